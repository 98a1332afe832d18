/*
 * Holds the game options as globals with their defaults and fills them from the data file's
 * options chunk or from options.ini. Option_Load reads either of two fixed layouts: a negative
 * first word selects the newer one, which packs its switches into a 64-bit mask. After the fixed
 * part comes a count of name/value reference pairs. The chunk is fully checked before
 * ReadNewerLayout or ReadOlderLayout and ReadConstants write anything. Option_Init resets values
 * and Option_Quit frees the constant copies. Option_ReadIni loads options.ini and Platform_Setup
 * applies its "Mac" keys.
 */
#include "runner/options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "buffer/ini_file.h"
#include "buffer/load_save.h"
#include "camera/window_state.h"
#include "draw/draw_color.h"
#include "draw/graphics_perf.h"
#include "instance/instance.h"
#include "physics/physics_world.h"
#include "platform/console.h"
#include "platform/game_folder.h"
#include "platform/memory_manager.h"
#include "runner/command_line.h"
#include "platform/timing.h"
#include "runner/platform_setup.h"
#include "value/array.h"
#include "value/conversions.h"

bool option_fullscreen = false;
bool option_interpolate = false;
bool option_noborder = false;
bool option_showcursor = true;
int32_t option_scale = 100;
bool option_sizeable = false;
bool option_stayontop = false;
uint32_t option_windowcolor = 0xffffff;
bool option_nobuttons = false;
bool option_freeze = false;
int32_t option_sync_vertex = 0;
bool option_screenkey = true;
bool option_helpkey = true;
bool option_quitkey = true;
bool option_savekey = true;
bool option_screenshotkey = true;
bool option_closeesc = true;
int32_t option_priority = 0;
bool option_use_front_touch = false;
bool option_use_rear_touch = false;
bool option_showprogress = true;
const uint8_t* option_WADloadimage = nullptr;
bool option_loadtransparent = false;
int32_t option_loadalpha = 255;
bool option_scaleprogress = true;
bool option_displayerrors = true;
bool option_writeerrors = false;
bool option_aborterrors = false;
bool option_variableerrors = false;
bool option_CreationEventOrder = false;
int32_t g_GameVersionMajor = 0;
int32_t g_GameVersionMinor = 0;
int32_t g_GameVersionBuild = 0;
int32_t g_GameVersionRevision = 0;
char** option_const_name = nullptr;
char** option_const_val = nullptr;
int32_t option_const_numb = 0;

bool g_DefaultOrient_landscape = false;
bool g_DefaultOrient_landscapeFlipped = false;
bool g_DefaultOrient_portrait = false;
bool g_DefaultOrient_portraitFlipped = false;

namespace {

// These are the lengths of each layout's fixed part. Its last word is the constant count, and the
// 8-byte pairs start right after it.
constexpr uint32_t kOlderFixedSize = 144;
constexpr uint32_t kNewerFixedSize = 64;
constexpr int32_t kNewerLayoutVersion = 2;

// memcpy reads the word at any alignment, in host byte order.
int32_t S32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t U64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The file image the chunk lies in; references are offsets into it.
struct Image {
    const uint8_t* base;
    uint64_t length;

    // The terminated text at a non-zero reference, or null.
    const char* Text(uint32_t ref) const
    {
        // Reference 0 means absent. A string is accepted only if a zero byte occurs before the
        // image ends, so the returned text never runs past the file.
        if (ref == 0 || ref >= length) return nullptr;
        return std::memchr(base + ref, 0, length - ref) ? reinterpret_cast<const char*>(base + ref) : nullptr;
    }
};

bool Damaged(const char* why)
{
    // Returns false so that Option_Load can hand the result straight back to its caller.
    dbg_csol->Output("OPTN chunk is damaged (%s); options keep their defaults\n", why);
    return false;
}

void FreeConstants()
{
    for (int32_t i = 0; i < option_const_numb; ++i) {
        MemoryManager::Free(option_const_name[i]);
        MemoryManager::Free(option_const_val[i]);
    }
    MemoryManager::Free(option_const_name);
    MemoryManager::Free(option_const_val);
    // The lists are left null with a count of 0, so a second call frees nothing again.
    option_const_name = nullptr;
    option_const_val = nullptr;
    option_const_numb = 0;
}

// Named constants: the sleep margin and draw colour act and leave the list; the version numbers
// act and leave an empty entry at the list's end; the rest are kept in chunk order.
void ReadConstants(const char* const* names, const char* const* values, int32_t count)
{
    // The first pass applies the two settings that leave the list and reduces kept for each one. A
    // name that appears twice is applied twice, and the later value wins.
    int32_t kept = count;
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(names[i], "@@SleepMargin") == 0) {
            g_SleepMargin = vx_atoi(values[i]);
            --kept;
        } else if (std::strcmp(names[i], "@@DrawColour") == 0) {
            // vx_strtoll is called with base 0, so the value may be written in hex or in decimal.
            // It sets both the current colour and the initial colour.
            Draw_Color = g_InitialDrawColor = static_cast<uint32_t>(vx_strtoll(values[i], nullptr, 0));
            --kept;
        }
    }
    FreeConstants();
    // At least one slot is allocated, so the arrays are non-null even when no constant is kept.
    option_const_name = static_cast<char**>(VX_MM_ALLOC(sizeof(char*) * (kept > 0 ? kept : 1), true));
    option_const_val = static_cast<char**>(VX_MM_ALLOC(sizeof(char*) * (kept > 0 ? kept : 1), true));
    option_const_numb = kept;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i];
        // The version names still count in kept but are not stored. For example, with
        // @@SleepMargin, @@VersionMajor, A, B and C, kept is 4: A, B and C fill slots 0-2, and the
        // loop below fills slot 3 with empty strings.
        const int v = vx_atoi(values[i]);
        if (std::strcmp(name, "@@SleepMargin") == 0 || std::strcmp(name, "@@DrawColour") == 0) continue;
        if (std::strcmp(name, "@@VersionMajor") == 0) g_GameVersionMajor = v;
        else if (std::strcmp(name, "@@VersionMinor") == 0) g_GameVersionMinor = v;
        else if (std::strcmp(name, "@@VersionBuild") == 0) g_GameVersionBuild = v;
        else if (std::strcmp(name, "@@VersionRevision") == 0) g_GameVersionRevision = v;
        else {
            option_const_name[n] = vx_strdup(name);
            option_const_val[n] = vx_strdup(values[i]);
            ++n;
        }
    }
    for (; n < kept; ++n) {
        option_const_name[n] = vx_strdup("");
        option_const_val[n] = vx_strdup("");
    }
}

void ReadOlderLayout(const uint8_t* d)
{
    // Full screen is refused when g_fInAWindow is set, whatever the chunk says.
    option_fullscreen = S32(d + 0) != 0 && !g_fInAWindow;
    option_interpolate = S32(d + 4) != 0;
    g_UseNewAudio = S32(d + 8) != 0;
    option_noborder = S32(d + 12) != 0;
    option_showcursor = S32(d + 16) != 0;
    option_scale = S32(d + 20);
    option_sizeable = S32(d + 24) != 0;
    option_stayontop = S32(d + 28) != 0;
    option_windowcolor = U32(d + 32);
    GR_Window_Set_Color(option_windowcolor);
    // Bytes 36-51, 96-103 and 120-123 are not read here. Bytes 104-107 hold the load image
    // reference, which Option_Load reads.
    option_nobuttons = S32(d + 52) != 0;
    option_sync_vertex = S32(d + 56);
    option_screenkey = S32(d + 60) != 0;
    option_helpkey = S32(d + 64) != 0;
    option_quitkey = S32(d + 68) != 0;
    option_savekey = S32(d + 72) != 0;
    option_screenshotkey = S32(d + 76) != 0;
    option_closeesc = S32(d + 80) != 0;
    option_priority = S32(d + 84);
    option_freeze = S32(d + 88) != 0;
    // This layout has no touch fields, so both flags are cleared.
    option_use_front_touch = option_use_rear_touch = false;
    option_showprogress = S32(d + 92) != 0;
    option_loadtransparent = S32(d + 108) != 0;
    // Any non-zero word becomes 1. After a load the value is therefore 0 or 1, while the default
    // is 255.
    option_loadalpha = S32(d + 112) != 0 ? 1 : 0;
    option_scaleprogress = S32(d + 116) != 0;
    option_writeerrors = S32(d + 124) != 0;
    option_aborterrors = S32(d + 128) != 0;
    option_variableerrors = S32(d + 132) != 0;
    // Present in every format the header reader accepts (version 6 and later).
    option_CreationEventOrder = S32(d + 136) != 0;
}

void ReadNewerLayout(const uint8_t* d)
{
    // The switches sit in a 64-bit mask at offset 8, one bit each. For example, bits = 0x5 turns
    // on full screen and new audio. Bits 7, 19, 26 and 30 and above are not read.
    const uint64_t bits = U64(d + 8);
    auto bit = [bits](int n) { return ((bits >> n) & 1u) != 0; };
    option_fullscreen = bit(0) && !g_fInAWindow;
    option_interpolate = bit(1);
    g_UseNewAudio = bit(2);
    option_noborder = bit(3);
    option_showcursor = bit(4);
    option_sizeable = bit(5);
    option_stayontop = bit(6);
    option_nobuttons = bit(8);
    option_screenkey = bit(9);
    option_helpkey = bit(10);
    option_quitkey = bit(11);
    option_savekey = bit(12);
    option_screenshotkey = bit(13);
    option_closeesc = bit(14);
    option_freeze = bit(15);
    option_showprogress = bit(16);
    option_loadtransparent = bit(17);
    option_scaleprogress = bit(18);
    option_writeerrors = bit(20);
    option_aborterrors = bit(21);
    option_variableerrors = bit(22);
    option_CreationEventOrder = bit(23);
    option_use_front_touch = bit(24);
    option_use_rear_touch = bit(25);
    g_Collision_Compatibility_Mode = bit(27);
    option_disablesandbox = bit(28);
    g_fCopyOnWriteEnabled = bit(29);
    option_scale = S32(d + 16);
    option_windowcolor = U32(d + 20);
    GR_Window_Set_Color(option_windowcolor);
    option_sync_vertex = S32(d + 36);
    option_priority = S32(d + 40);
    option_loadalpha = S32(d + 56) != 0 ? 1 : 0;
}

}  // namespace

void Option_Init()
{
    option_fullscreen = false;
    option_interpolate = false;
    option_noborder = false;
    option_showcursor = true;
    option_scale = 100;
    option_sizeable = false;
    option_stayontop = false;
    option_windowcolor = 0xffffff;
    option_nobuttons = false;
    option_freeze = false;
    option_sync_vertex = 0;
    option_screenkey = option_helpkey = option_quitkey = option_savekey = option_screenshotkey = option_closeesc = true;
    option_priority = 0;
    option_showprogress = true;
    option_loadtransparent = false;
    option_loadalpha = 255;
    option_scaleprogress = true;
    option_displayerrors = true;
    option_writeerrors = false;
    option_aborterrors = false;
    option_variableerrors = false;
    g_Collision_Compatibility_Mode = false;
    g_fCopyOnWriteEnabled = true;
    g_UseNewAudio = false;
    g_SleepMargin = 10;
    Draw_Color = 0xFF000000u;
    g_InitialDrawColor = 0xFFFFFFFFu;
    g_GameVersionMajor = g_GameVersionMinor = g_GameVersionBuild = g_GameVersionRevision = 0;
    FreeConstants();
}

void Option_Quit()
{
    FreeConstants();
}

bool Option_Load(const uint8_t* data, uint32_t size, const uint8_t* base, const uint8_t* end)
{
    // The chunk must lie wholly between base and end. The size is compared with the room left
    // after data, so the addition data + size is never formed.
    if (data == nullptr || base == nullptr || end < base || data < base || data > end ||
        size > static_cast<uint64_t>(end - data))
        return Damaged("outside the file");
    const Image image{base, static_cast<uint64_t>(end - base)};
    if (size < 4) return Damaged("too short");

    // For the newer layout the second word is its version. Any version other than 2 returns false
    // at once, changes nothing and prints no console line.
    const bool newer = S32(data) < 0;
    uint32_t fixed = kOlderFixedSize;
    if (newer) {
        if (size < 8) return Damaged("too short");
        if (S32(data + 4) != kNewerLayoutVersion) return false;
        fixed = kNewerFixedSize;
    }
    if (size < fixed) return Damaged("too short");
    const int32_t count = S32(data + fixed - 4);
    // The product is taken in 64 bits so a large count cannot wrap. Example: an older chunk of 200
    // bytes leaves 56 bytes after its 144-byte fixed part, so at most 7 pairs fit.
    if (count < 0 || static_cast<uint64_t>(count) * 8 > size - fixed) return Damaged("constant count past the chunk");

    // Everything is checked before anything is set.
    const uint32_t loadImage = U32(data + (newer ? 52 : 104));
    // A zero reference means no load image. A non-zero one only has to lie inside the file, with
    // no terminator check, since it points to image bytes rather than text.
    if (loadImage >= image.length) return Damaged("load image reference outside the file");
    std::vector<const char*> names(static_cast<size_t>(count));
    std::vector<const char*> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* pair = data + fixed + static_cast<size_t>(i) * 8;
        // Each pair is a name reference and then a value reference. Both must be non-zero and
        // terminated within the file, or the whole chunk is rejected before any option changes.
        names[i] = image.Text(U32(pair));
        values[i] = image.Text(U32(pair + 4));
        if (names[i] == nullptr || values[i] == nullptr) return Damaged("constant without a name or value text");
    }

    if (newer) ReadNewerLayout(data);
    else ReadOlderLayout(data);
    option_WADloadimage = loadImage != 0 ? base + loadImage : nullptr;
    ReadConstants(names.data(), values.data(), count);
    return true;
}

IniFile* Option_ReadIni(const char* gamePath)
{
    std::string folder;
    if (!GameFolderOf(gamePath, &folder)) return nullptr;
    const std::string path = folder + "/options.ini";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 30)) text.append(chunk, n);
    const bool failed = std::ferror(file) != 0 || text.size() >= (1u << 30);
    std::fclose(file);
    if (failed) {
        dbg_csol->Output("Cannot read %s\n", path.c_str());
        return nullptr;
    }
    // The IniFile comes from new, so the caller owns it.
    auto* ini = new IniFile();
    ini->SetText(text.data(), static_cast<int>(text.size()));
    return ini;
}

void Platform_Setup(IniFile* ini)
{
    if (ini == nullptr) return;
    // The shell keys and the pre-graphics hooks are handled first, before the orientation keys are
    // read.
    Platform_SetupM(ini);

    auto orientation = [ini](const char* key, bool& flag) {
        // A missing key leaves the flag as it was. Exactly "True" or "False" set it directly, and
        // any other text counts as true when its integer value is non-zero.
        const char* value = ini->ReadString("Mac", key, nullptr);
        if (value == nullptr) return;
        if (std::strcmp(value, "True") == 0) flag = true;
        else if (std::strcmp(value, "False") == 0) flag = false;
        else flag = vx_atoi(value) != 0;
    };
    orientation("OrientLandscape", g_DefaultOrient_landscape);
    orientation("OrientLandscapeFlipped", g_DefaultOrient_landscapeFlipped);
    orientation("OrientPortrait", g_DefaultOrient_portrait);
    orientation("OrientPortraitFlipped", g_DefaultOrient_portraitFlipped);
    RestrictOrientation(g_DefaultOrient_landscape, g_DefaultOrient_portrait, g_DefaultOrient_landscapeFlipped,
                        g_DefaultOrient_portraitFlipped);

    // The debug state changes only when the key is present. A present key with value 0 turns debug
    // mode off, but it does not undo the display flags or a SetDebugMode call made earlier.
    if (ini->GetKey("Mac", "Debug") != nullptr) {
        g_LaunchDebugMode = ini->ReadInt("Mac", "Debug", 0) != 0;
        if (g_LaunchDebugMode) GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kDebugFlags;
        if (g_LaunchDebugMode) SetDebugMode();
    }
    if (ini->GetKey("Mac", "Trace") != nullptr) g_fVMTrace = ini->ReadInt("Mac", "Trace", 0) != 0;
}
