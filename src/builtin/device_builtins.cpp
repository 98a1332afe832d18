/*
 * Implements script built-ins for the host device: opening URLs, the clipboard, OS and device
 * queries, cloud and analytics entry points with fixed answers, Base64 and MD5/SHA-1 hashing, and
 * the GUI layer's size and scale. Most functions read their arguments by index, call a platform or
 * library routine, and store one real or string in result; SetString releases the previous result
 * first. File-based features (URL file references, cloud file saves, file hashes) resolve names
 * through FileReference, which prefers a saved file over an included one. The GUI functions share
 * the g_GUI_* globals and recalculate the scale at once only while g_InGUI_Zone is set.
 */
#include "builtin/device_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>
#include "buffer/base64.h"
#include "buffer/load_save.h"
#include "buffer/md5.h"
#include "datafile/header.h"
#include "draw/surface.h"
#include "ds/ds_services.h"
#include "gfx/gl_api.h"
#include "gfx/view_extents.h"
#include "platform/console.h"
#include "platform/device_id.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/error_raise.h"
#include "platform/sha1.h"
#include "platform/system_info.h"
#include "platform/timing.h"
#include "platform/window_manage.h"
#include "room/room_draw.h"
#include "room/window_views.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/utf8.h"

namespace {

void SetString(RValue& result, const char* text)
{
    FREE_RValue(&result);
    VXCreateString(&result, text);
}

// A file reference names a saved file, else an included one; empty when neither exists.
std::string FileReference(const char* name)
{
    // Stays empty when neither file exists, which callers take as not found.
    char path[LoadSave::kPathSize] = "";
    if (LoadSave::SaveFileExists(name)) LoadSave::_GetSaveFileName(path, sizeof path, name);
    else if (LoadSave::BundleFileExists(name)) LoadSave::_GetBundleFileName(path, sizeof path, name);
    return path;
}

void OpenUrlOf(RValue& result, int argc, RValue* args, int expectedCount)
{
    // The result is 0 on every path, errors and success alike; only the side effect differs.
    SetResultReal(result, 0);
    // Each variant demands its own exact count (1, 2 or 3), although only the first argument is
    // read here.
    if (argc != expectedCount) {
        VXErrorC("Illegal argument count");
        return;
    }
    if (KIND_RValue(&args[0]) != VALUE_STRING || StringText(&args[0]) == nullptr) {
        VXErrorC("Illegal argument type");
        return;
    }
    const std::string url = StringText(&args[0]);
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 1) {
        const std::string path = FileReference(url.c_str());
        if (path.empty()) {
            VXErrorC("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                     "included file.");
            return;
        }
        // The path is absolute, so the address gets an empty host: file:///...
        OpenURL(("file://" + path).c_str());
        return;
    }
    // Compared case-insensitively, so "FILE:/x" and "JavaScript:x" are refused as well. Every
    // other scheme goes to OpenURL unchanged.
    if (strncasecmp(url.c_str(), "file:/", 6) == 0 || strncasecmp(url.c_str(), "javascript:", 11) == 0) {
        VXErrorC("Requested URI protocol is not supported.");
        return;
    }
    OpenURL(url.c_str());
}

const char* GLText(GLenum name)
{
    // Empty when the GL entry point is not loaded or returns null, so the map always receives a
    // string.
    const GLubyte* text = GL_HasFunction(VXGL_GetString) ? gl.GetString(name) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void AddCut(int map, const char* key, const char* text)
{
    // Keeps at most the first 2047 bytes of the text.
    F_DsMapAdd_Internal(map, key, std::string(text).substr(0, 2047).c_str());
}

}  // namespace

void F_Vexlo_OpenURL(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OpenUrlOf(result, argc, args, 1);
}

void F_Vexlo_OpenURL_ext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OpenUrlOf(result, argc, args, 2);
}

void F_Vexlo_OpenURL_full(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OpenUrlOf(result, argc, args, 3);
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultBool(result, ClipboardHasText());
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const std::optional<std::string> text = ClipboardGetText();
    // When the clipboard has no text, result stays as it was.
    if (text) SetString(result, text->c_str());
}

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing argument leaves the clipboard untouched; the result is 0 either way.
    const char* text = argc >= 1 ? VXGetString(args, 0) : nullptr;
    if (text != nullptr) ClipboardSetText(text);
    SetResultReal(result, 0);
}

void F_Vexlo_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int map = CreateDsMap(0);
    AddCut(map, "gl_vendor_string", GLText(GL_VENDOR));
    AddCut(map, "gl_renderer_string", GLText(GL_RENDERER));
    AddCut(map, "gl_version_string", GLText(GL_VERSION));
    char* udid = GetUDID();
    // The "NOT YET SUPPORTED" text is left out of the map. The string is freed in every case, and
    // freeing null does nothing.
    if (udid != nullptr && std::string(udid) != "NOT YET SUPPORTED") AddCut(map, "udid", udid);
    std::free(udid);
    F_DsMapAdd_Internal(map, "is64bit", 1.0);
    // The new map's index is the result.
    SetResultReal(result, map);
}

void F_Vexlo_GetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Falls back to "Default" when no configuration name is set.
    SetString(result, g_pVexloConfig != nullptr ? g_pVexloConfig : "Default");
}

void F_Vexlo_OSPauseEvent(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_OSPauseEvent ? 1.0 : 0.0);
}

void F_Vexlo_OSHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 1.0);
}

void F_Vexlo_GetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetString(result, GetLanguageString());
}

void F_Vexlo_GetRegion(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetString(result, GetRegionString());
}

// Permission requests and checks both answer 0.
void F_Vexlo_RequestPermission(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_CheckPermission(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_IsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultBool(result, false);
    // Defaults to 1 when omitted. Only 0 to 3 are accepted; anything else raises an error and
    // answers false.
    const int attempt = argc >= 1 ? VXGetInt32(args, 0) : 1;
    if (attempt < 0 || attempt > 3) {
        VXError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
        return;
    }
    SetResultBool(result, GetIsNetworkConnected());
}

void F_Vexlo_GetDPIX(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GetDPIX());
}

void F_Vexlo_GetDPIY(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GetDPIY());
}

void F_Vexlo_PowersaveEnable(RValue&, CInstance*, CInstance*, int, RValue*)
{
}

void F_Vexlo_LockOrientation(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_SetLockOrientation(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

// ---- Fixed services ----

void F_Vexlo_GetDomain(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetString(result, "localhost");
}

namespace {

// The cloud saves' argument rule: two arguments, at least one of them a string.
bool CloudArgumentsValid(int argc, RValue* args)
{
    if (argc != 2) {
        VXErrorC("Illegal argument count");
        return false;
    }
    if (KIND_RValue(&args[0]) != VALUE_STRING && KIND_RValue(&args[1]) != VALUE_STRING) {
        VXErrorC("Illegal argument type");
        return false;
    }
    return true;
}

// No cloud service is reachable from here, so a save answers failure (-1) rather than a request
// id for which no completion would ever come.
constexpr double kNoCloudRequest = -1.0;

}  // namespace

void F_Vexlo_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    if (!CloudArgumentsValid(argc, args)) return;
    // The name comes only from a string first argument. When only the second argument is a string,
    // name is null, and the save fails with an empty name in the message.
    const char* name = KIND_RValue(&args[0]) == VALUE_STRING ? StringText(&args[0]) : nullptr;
    const std::string path = name != nullptr ? FileReference(name) : std::string();
    if (path.empty()) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    // The file is opened only to show that it can be read, then closed, and nothing is sent. The
    // result stays 0 when the file is missing or unreadable and becomes -1 once it opens.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    std::fclose(f);
    SetResultReal(result, kNoCloudRequest);
}

void F_Vexlo_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    // Valid arguments give -1; invalid ones leave the result at 0.
    if (!CloudArgumentsValid(argc, args)) return;
    SetResultReal(result, kNoCloudRequest);
}

void F_Vexlo_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, kNoCloudRequest);
}

void F_Vexlo_LeaveRating(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_Vexlo_AnalyticsEvent(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_Vexlo_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Every pair is looked at before the error; a last argument without a partner is ignored.
    bool malformed = false;
    // Pairs start at index 1, which leaves the first argument out. Example: with argc 4, only the
    // pair (1, 2) is checked and index 3 is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (KIND_RValue(&args[i]) != VALUE_STRING || KIND_RValue(&args[i + 1]) != VALUE_REAL) malformed = true;
    }
    if (malformed) VXErrorC("malformed analytics parameter must be string, number pair");
}

// ---- Device queries ----

void F_Vexlo_GetTimer(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, static_cast<double>(Timing_Time()));
}

void F_Vexlo_GetPlatform(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, Vexlo_GetPlatform_DoWork());
}

void F_Vexlo_GetDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GetDeviceM());
}

void F_Vexlo_GetCPUDetails(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 1);
}

// No accelerometer and no on-screen keypad on this platform.
void F_Vexlo_GetTiltX(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_GetTiltY(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_GetTiltZ(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_IsKeypadOpen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_MouseX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The argument is passed on as the window-view index.
    SetResultReal(result, GR_Window_Views_Mouse_Get_X(VXGetInt32(args, 0)));
}

void F_Vexlo_MouseY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, GR_Window_Views_Mouse_Get_Y(VXGetInt32(args, 0)));
}

// ---- Base64 and hashes ----

void F_Vexlo_Base64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = VXGetString(args, 0);
    const int length = static_cast<int>(std::strlen(text));
    // Example: 10 bytes give 10*4/3 + 4 = 17 bytes, room for 16 Base64 characters and a
    // terminating zero.
    std::vector<char> out(static_cast<size_t>(length) * 4 / 3 + 4);
    // A negative return leaves result unchanged.
    if (base64_encode(text, length, out.data(), static_cast<int>(out.size())) < 0) return;
    SetString(result, out.data());
}

void F_Vexlo_Base64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = VXGetString(args, 0);
    // Zero-filled, so zeros follow the decoded bytes. For 8 input characters the buffer is 8*3/4 +
    // 4 = 10 bytes.
    std::vector<unsigned char> out(std::strlen(text) * 3 / 4 + 4, 0);
    base64_decode(text, static_cast<int>(out.size()) - 1, out.data(), true);
    // The text ends at the first zero byte the data holds.
    SetString(result, reinterpret_cast<const char*>(out.data()));
}

namespace {

// The text as 16-bit little-endian units: each character's low 16 bits, and for a character above
// U+FFFF a second unit with its bits above 16 (not a surrogate pair).
std::vector<uint8_t> UnicodeUnits(const char* text)
{
    std::vector<uint8_t> bytes;
    const char* cursor = text;
    // Example: "A" gives 41 00, and U+1F600 gives 00 F6 01 00. An empty text gives no bytes.
    while (*cursor != 0) {
        const uint32_t c = utf8_extract_char(&cursor);
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
        if (c > 0xFFFF) {
            bytes.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
            bytes.push_back(static_cast<uint8_t>((c >> 24) & 0xFF));
        }
    }
    return bytes;
}

// Feeds the bytes of a saved file, else of an included one, in 2048-byte pieces; false when
// neither exists or it cannot be read.
template <typename Feed> bool FeedFile(const char* name, Feed&& feed)
{
    const std::string path = name != nullptr ? FileReference(name) : std::string();
    if (path.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t piece[2048];
    size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) feed(piece, static_cast<unsigned>(n));
    // The loop ends at end of file or on a read error, and ferror tells the two apart. A failed
    // read returns false even after some pieces were fed.
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Wraps the MD5 routines. Each instance hashes one stream of bytes added in any number of pieces,
// and Hex finalises the context and renders the 16-byte digest as 32 lowercase hex digits.
class Md5 {
public:
    Md5() { MD5Init(&m_ctx); }
    void Add(const uint8_t* bytes, unsigned length) { MD5Update(&m_ctx, bytes, length); }
    std::string Hex()
    {
        MD5Final(&m_ctx);
        char out[33];
        // Each snprintf writes two digits and a zero, which the next call overwrites. The last
        // zero ends the 32-digit text in out's 33rd byte.
        for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", m_ctx.digest[i]);
        return out;
    }

private:
    MD5_CTX m_ctx;
};

// Same interface over the SHA-1 routines. Hex prints the five 32-bit words of the result as 8 hex
// digits each, 40 in all.
class Sha1 {
public:
    Sha1() { SHA1Reset(&m_ctx); }
    void Add(const uint8_t* bytes, unsigned length) { SHA1Input(&m_ctx, bytes, length); }
    std::string Hex()
    {
        SHA1Result(&m_ctx);
        char out[41];
        for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", m_ctx.Intermediate_Hash[i]);
        return out;
    }

private:
    SHA1Context m_ctx;
};

template <typename Hash> void HashUtf8(RValue& result, RValue* args)
{
    const char* text = VXGetString(args, 0);
    Hash hash;
    // Hashes the string's bytes as stored, without the terminating zero.
    hash.Add(reinterpret_cast<const uint8_t*>(text), static_cast<unsigned>(std::strlen(text)));
    SetString(result, hash.Hex().c_str());
}

template <typename Hash> void HashUnicode(RValue& result, RValue* args)
{
    const std::vector<uint8_t> units = UnicodeUnits(VXGetString(args, 0));
    Hash hash;
    hash.Add(units.data(), static_cast<unsigned>(units.size()));
    SetString(result, hash.Hex().c_str());
}

template <typename Hash> void HashFile(RValue& result, RValue* args)
{
    Hash hash;
    const bool read = FeedFile(VXGetString(args, 0), [&](const uint8_t* b, unsigned n) { hash.Add(b, n); });
    // A missing or unreadable file yields an empty string, not the digest of the bytes read so
    // far.
    SetString(result, read ? hash.Hex().c_str() : "");
}

}  // namespace

void F_Vexlo_MD5Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HashUtf8<Md5>(result, args);
}

void F_Vexlo_MD5Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HashUnicode<Md5>(result, args);
}

void F_Vexlo_MD5File(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HashFile<Md5>(result, args);
}

void F_Vexlo_SHA1Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HashUtf8<Sha1>(result, args);
}

void F_Vexlo_SHA1Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HashUnicode<Sha1>(result, args);
}

void F_Vexlo_SHA1File(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HashFile<Sha1>(result, args);
}

// ---- The GUI layer and the application surface ----

namespace {

void RecalculateGUIWhileDrawingIt()
{
    // Outside g_InGUI_Zone the new values are only stored here.
    if (g_InGUI_Zone) Calc_GUI_Scale();
}

// The GUI size over its scale; when no size is set, the window's when maximised, else the
// application surface's (surfaceSize, -1 without one), else the window's.
int GUIExtent(int size, int surfaceSize, int windowSize, float scale)
{
    int base = size;
    // Example: no size set (-1), not maximised, a 1280-wide application surface and scale 2 give
    // 640. A scale of 0 counts as 1, so there is no division by zero.
    if (base < 0) base = !g_GUI_Maximise && surfaceSize >= 0 ? surfaceSize : windowSize;
    return static_cast<int>(static_cast<float>(base) / (scale == 0.0f ? 1.0f : scale));
}

bool HasApplicationSurface()
{
    return g_ApplicationSurface != kNoApplicationSurface && GR_Surface_Exists(g_ApplicationSurface);
}

}  // namespace

void F_Vexlo_SetGUISize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_GUI_Width = VXGetInt32(args, 0);
    g_GUI_Height = VXGetInt32(args, 1);
    // Setting a size ends maximised mode and resets both offsets and both scales.
    g_GUI_Maximise = false;
    g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
    g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
    RecalculateGUIWhileDrawingIt();
    SetResultReal(result, 0);
}

void F_Vexlo_SetGUIMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_GUI_Maximise = true;
    g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
    g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
    // -1 marks no fixed size, so GUIExtent falls back to the window size.
    g_GUI_Width = g_GUI_Height = -1;
    // One argument sets only the x scale; the y scale stays 1.
    if (argc == 1) {
        g_GUI_X_Scale = VXGetFloat(args, 0);
    } else if (argc == 2) {
        const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
        // Two arguments of -1 keep the scale of 1 on both axes; any other pair is used as given.
        if (x != -1.0f || y != -1.0f) {
            g_GUI_X_Scale = x;
            g_GUI_Y_Scale = y;
        }
    } else if (argc >= 3) {
        g_GUI_X_Scale = VXGetFloat(args, 0);
        g_GUI_Y_Scale = VXGetFloat(args, 1);
        g_GUI_Xoffset = VXGetFloat(args, 2);
        // The y offset needs a fourth argument; with three, it stays unset.
        if (argc >= 4) g_GUI_Yoffset = VXGetFloat(args, 3);
    }
    RecalculateGUIWhileDrawingIt();
}

void F_Vexlo_GetGUIWidth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // -1 tells GUIExtent there is no application surface, so it falls back to the window width.
    SetResultReal(result, GUIExtent(g_GUI_Width, HasApplicationSurface() ? GR_Surface_Get_Width(g_ApplicationSurface) : -1,
                                    GR_Window_Get_Width(), g_GUI_X_Scale));
}

void F_Vexlo_GetGUIHeight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GUIExtent(g_GUI_Height, HasApplicationSurface() ? GR_Surface_Get_Height(g_ApplicationSurface) : -1,
                                    GR_Window_Get_Height(), g_GUI_Y_Scale));
}

void F_ApplicationGetPos(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int edges[4] = {};
    Get_FullScreenOffset(edges[0], edges[1], edges[2], edges[3]);
    // The result becomes a new array, and the four edges are appended in the order
    // Get_FullScreenOffset fills them.
    CreateArray(&result, 0);
    for (int edge : edges) {
        RValue v;
        v.kind = VALUE_REAL;
        v.flags = 0;
        v.val = edge;
        AddRValueToArray(&result, &v);
    }
}
