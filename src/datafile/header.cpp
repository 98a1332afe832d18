/*
 * Reads the data file's header record in two passes. Header_ReadInfo, from the resolution scan,
 * records the game's identity, names, variant flags and window settings. Header_Load, from the
 * full load, records where the record lies, the GUID, the window fields and, on newer files, the
 * game speed. Both passes first run CheckHeader, which tests the version, the chunk's length up to
 * the room order, the room count and the name offsets against the image from Wad(). That is what
 * keeps the later fixed-offset reads inside the chunk. The name texts are heap copies owned
 * through Replace and released by Header_Free.
 */
#include "datafile/header.h"

#include <cstring>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "value/ref_string.h"
#include "datafile/load_error.h"
#include "platform/timing.h"
#include "datafile/wad_span.h"
#include "datafile/data_file.h"
#include "script/function_table.h"
#include "value/variable_names.h"

const uint8_t* g_pVXHeader = nullptr;
int g_wadVersion = 0;
bool g_isOstrel = false;
bool g_DebugBuild = false;
char* g_pVexloConfig = nullptr;
char* g_pGameProjectName = nullptr;
char* g_pGameDisplayName = nullptr;
int32_t Game_Id = 0;
uint8_t Game_GUID[16] = {};
int g_IDE_Version = 3;
bool g_SteamWorkshop = false;
bool g_IsRunningFromIDE = false;
uint64_t g_HeaderMask104 = 0;
uint64_t g_FunctionClassifications = ~0ull;
uint32_t g_SteamAppId = 0;
int g_DebuggerServerPort = 6502;
int g_InitialScreenSizeX = 800;
int g_InitialScreenSizeY = 480;
uint32_t g_InitialScreenFlags = 2;
int g_ApplicationWidth = 800;
int g_ApplicationHeight = 480;
float g_WadGameSpeed = 0.0f;

uint32_t Header_RoomOrderOffset(int version)
{
    // Each format version widens the fixed fields. For example, version 12 puts the count at 120,
    // so the chunk needs at least 124 bytes; every version from 14 up uses 128.
    if (version <= 7) return 44;
    if (version <= 9) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

namespace {

constexpr const char* kDefaultDisplayName = "Made with Quillstone";

void Replace(char*& slot, const char* text)
{
    // The slot's old text is freed before the new copy is stored, so the slot owns one allocation
    // at a time. A null text leaves the slot null.
    MemoryManager::Free(slot);
    slot = text ? VXStrDup(text) : nullptr;
}

// The header's layout checks, shared by both reads: version, size, project name, room order.
// The room order's count and address go to the out parameters.
bool CheckHeader(const uint8_t* data, uint32_t size, int& count, const int32_t*& order)
{
    const WadSpan wad = Wad();
    // The version sits in byte 1, so two bytes must be present before it is read.
    if (size < 2) {
        LoadError("The header chunk is truncated (%u bytes)", size);
        return false;
    }
    const int version = data[1];
    if (version < WAD_VERSION_OLDEST) {
        LoadError("The data file has format version %d; this runner reads version %d and later", version,
                  WAD_VERSION_OLDEST);
        return false;
    }
    // The version is checked before it picks the room-order offset, so that offset is only looked
    // up for readable formats.
    const uint32_t r = Header_RoomOrderOffset(version);
    if (size < r + 4) {
        LoadError("The header chunk is truncated (%u bytes, version %d needs %u)", size, version, r + 4);
        return false;
    }
    const uint32_t c = WadU32(data + r);
    // (size - r - 4) / 4 room entries fit after the count. With size 140 and r 128, at most 2
    // rooms are allowed. Dividing keeps a huge count from overflowing.
    if (c > (size - r - 4) / 4) {
        LoadError("The header's room order lists %u rooms but the chunk holds %u bytes", c, size);
        return false;
    }
    const uint32_t project = WadU32(data + 40);
    // The project-name offset is required; 0 counts as absent. Its text must end with a NUL inside
    // the image.
    if (project == 0 || wad.Text(project) == nullptr) {
        LoadError("The header has no project name");
        return false;
    }
    const uint32_t config = WadU32(data + 8);
    // The configuration name is optional, but a non-zero offset must name a text that ends inside
    // the image.
    if (config != 0 && wad.Text(config) == nullptr) {
        LoadError("The header's configuration name lies outside the data file");
        return false;
    }
    // order points at the first room entry, just past the count.
    count = static_cast<int>(c);
    order = reinterpret_cast<const int32_t*>(data + r + 4);
    return true;
}

// The window fields exist from version 8 on; older files keep the defaults.
void ReadWindow(const uint8_t* data)
{
    // The defaults are put back on every call, so reading an older file after a newer one does not
    // keep the newer window values.
    g_InitialScreenSizeX = 800;
    g_InitialScreenSizeY = 480;
    g_InitialScreenFlags = 2;
    if (data[1] < 8) return;
    g_InitialScreenSizeX = static_cast<int>(WadU32(data + 60));
    g_InitialScreenSizeY = static_cast<int>(WadU32(data + 64));
    g_InitialScreenFlags = WadU32(data + 68);
}

}  // namespace

bool Header_ReadInfo(uint8_t* data, uint32_t size, uint8_t* /*base*/)
{
    if (init_csol) init_csol->Output("Get Header Information\n");
    const WadSpan wad = Wad();
    int count = 0;
    const int32_t* order = nullptr;
    if (!CheckHeader(data, size, count, order)) return false;
    const int version = data[1];
    // Any non-zero first byte marks a debug build.
    g_DebugBuild = data[0] != 0;
    const uint32_t config = WadU32(data + 8);
    // A file without a configuration name gets "Default".
    Replace(g_pVexloConfig, config ? wad.Text(config) : "Default");
    Replace(g_pGameProjectName, wad.Text(WadU32(data + 40)));
    Game_Id = WadS32(data + 20);
    // Versions 6 and 7 carry no flags: the variant keeps its default.
    const uint32_t flags = version >= 8 ? WadU32(data + 68) : 0;
    // Both bits 0x600 together give variant 4, which is why the combined test comes first; 0x200
    // alone gives 1, 0x400 alone gives 2, and neither gives 3.
    if ((flags & 0x600) == 0x600) g_IDE_Version = 4;
    else if (flags & 0x200) g_IDE_Version = 1;
    else if (flags & 0x400) g_IDE_Version = 2;
    else g_IDE_Version = 3;
    // The header can only add the mark; "-steam" on the command line sets it too.
    if (flags & 0x1000) g_SteamWorkshop = true;
    g_IsRunningFromIDE = (flags & 0x10000) != 0;
    // The default name is stored first, so variants 1 and 4, versions before 10, a zero offset, or
    // a failure just below all leave it in place.
    Replace(g_pGameDisplayName, kDefaultDisplayName);
    const uint32_t display = version >= 10 ? WadU32(data + 100) : 0;
    if (display != 0 && (g_IDE_Version == 2 || g_IDE_Version == 3)) {
        const char* text = wad.Text(display);
        if (text == nullptr) {
            LoadError("The header's display name lies outside the data file");
            return false;
        }
        Replace(g_pGameDisplayName, text);
    }
    // CheckHeader made sure the chunk reaches the room order, past every field of the version.
    g_HeaderMask104 = 0;
    // memcpy takes the eight raw bytes without any alignment demand on data + 104.
    if (version >= 11) std::memcpy(&g_HeaderMask104, data + 104, 8);
    g_FunctionClassifications = ~0ull;
    if (version >= 12) std::memcpy(&g_FunctionClassifications, data + 112, 8);
    g_SteamAppId = version >= 13 ? WadU32(data + 120) : 0;
    // Versions before 14 keep the default port 6502.
    g_DebuggerServerPort = version >= 14 ? static_cast<int>(WadU32(data + 124)) : 6502;
    ReadWindow(data);
    // The application size starts as the header's initial window size.
    g_ApplicationWidth = g_InitialScreenSizeX;
    g_ApplicationHeight = g_InitialScreenSizeY;
    g_subFunctionsOption = version >= WAD_VERSION_CURRENT_LAYOUT;
    g_wadVersion = version;
    g_isOstrel = WadS32(data + 44) >= 2;
    return true;
}

bool Header_Load(uint8_t* data, uint32_t size, uint8_t* /*base*/)
{
    // Header_Load redoes every layout check, so it stands alone even when Header_ReadInfo ran on
    // another chunk.
    int count = 0;
    const int32_t* order = nullptr;
    if (!CheckHeader(data, size, count, order)) return false;
    const int version = data[1];
    const uint32_t r = Header_RoomOrderOffset(version);
    const bool readSpeed = version >= 14 && g_isOstrel;
    // The game speed lies 44 bytes past the last room entry. With version 14 (r 128) and 3 rooms
    // it is at 128 + 44 + 12 = 184, so the chunk needs 188 bytes. The sum is kept in 64 bits.
    const uint64_t speedAt = static_cast<uint64_t>(r) + 44 + 4 * static_cast<uint64_t>(count);
    // This is checked before any global is written, so a failed load changes nothing.
    if (readSpeed && speedAt + 4 > size) {
        LoadError("The header chunk is truncated (%u bytes; its game speed lies at %llu)", size,
                  static_cast<unsigned long long>(speedAt));
        return false;
    }
    g_pVXHeader = data;
    g_wadVersion = version;
    Game_Id = WadS32(data + 20);
    std::memcpy(Game_GUID, data + 24, 16);
    ReadWindow(data);
    // Versions 6 and 7 end their fixed fields at 44: there is no checksum to log.
    if (init_csol && version >= 8) {
        // The 16 MD5 bytes follow the 32-bit CRC at offset 72.
        const uint8_t* m = data + 76;
        init_csol->Output("crc=%08lx md5=%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x\n",
                         static_cast<unsigned long>(WadU32(data + 72)), m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                         m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]);
    }
    if (readSpeed) {
        float speed = 0.0f;
        // The speed is copied as a raw 32-bit float and then becomes the game timer's frame rate.
        std::memcpy(&speed, data + speedAt, 4);
        g_WadGameSpeed = speed;
        g_GameTimer.SetFrameRate(speed);
    }
    return true;
}

void Header_Free()
{
    Replace(g_pVexloConfig, nullptr);
    Replace(g_pGameProjectName, nullptr);
    Replace(g_pGameDisplayName, nullptr);
    // With the record pointer cleared, debug_mode reads false until the next full load.
    g_pVXHeader = nullptr;
}
