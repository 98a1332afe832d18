// Device-bound map files: the device tag, then the base64 of the map's JSON and its zero byte.
// The tag ties a file to the device that wrote it; a file from elsewhere does not load.
#include <cstring>
#include <string>
#include <vector>
#include "buffer/base64.h"
#include "buffer/buffer_manager.h"
#include "ds/json_conversion.h"
#include "buffer/load_save.h"
#include "ds/ds_builtins.h"
#include "ds/ds_map.h"
#include "ds/ds_native.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"

using namespace ds_builtin;

namespace {
// Length of the device tag that leads every saved file and buffer; the local tag arrays add one
// byte for DS_DeviceTag's zero.
constexpr int kTagLength = 80;

// Tag and base64 text of the map; a handle naming no map gives the text "{ }".
std::string SecureText(int map)
{
    // DSMapToJSON gets a block already holding "{ }" and its zero, so a handle naming no map still
    // leaves JSON to encode.
    char* json = static_cast<char*>(VX_MM_ALLOC(4, false));
    std::memcpy(json, "{ }", 4);
    DSMapToJSON(map, &json);
    const int length = static_cast<int>(std::strlen(json)) + 1;
    // The zero byte is encoded too: every 3 bytes become 4 characters, plus one for the
    // terminator, so "{ }" (length 4) needs (4 + 2) / 3 * 4 + 1 = 9.
    std::vector<char> encoded(static_cast<size_t>(length + 2) / 3 * 4 + 1);
    base64_encode(json, length, encoded.data(), static_cast<int>(encoded.size()));
    MemoryManager::Free(json);
    char tag[kTagLength + 1];
    DS_DeviceTag(tag);
    // Tag first, then the base64 up to its zero; the saved form has no terminator after the
    // base64.
    return std::string(tag) + encoded.data();
}

bool TagMatches(const char* bytes, int count)
{
    char tag[kTagLength + 1];
    DS_DeviceTag(tag);
    // The count is checked first, so a short read fails without comparing bytes that were never
    // filled.
    return count == kTagLength && std::memcmp(bytes, tag, kTagLength) == 0;
}

// The map of the base64 text of count bytes, or -1.
int MapFromBase64(const char* text, int count)
{
    const std::string base64(text, static_cast<size_t>(count));
    std::vector<unsigned char> json(static_cast<size_t>(base64_decoded_length(base64.c_str())) + 1);
    base64_decode(base64.c_str(), static_cast<int>(json.size()), json.data(), true);
    // The spare final byte is forced to zero so JSONToDSMap always receives a terminated string.
    json.back() = 0;
    return JSONToDSMap(reinterpret_cast<const char*>(json.data()), -1);
}
}  // namespace

DS_NATIVE(F_DsMapSecureSave)
{
    const int map = VXGetInt32(args, 0);
    const char* name = VXGetString(args, 1);
    const std::string text = SecureText(map);
    LoadSave::WriteFile(name, text.data(), static_cast<int>(text.size()));
    SetReal(result, 0);
}

DS_NATIVE(F_DsMapSecureLoad)
{
    SetReal(result, -1);
    const char* name = VXGetString(args, 0);
    char path[LoadSave::kPathSize];
    LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, name);
    _VXFILE* file = LoadSave::fopen(path, "rb");
    if (file == nullptr) return;
    const int length = LoadSave::fseek(file, 0, 2);
    LoadSave::fseek(file, 0, 0);
    char tag[kTagLength];
    const int got = LoadSave::fread(tag, 1, kTagLength, file);
    if (TagMatches(tag, got)) {
        // A matched tag means 80 bytes were read, so the rest is the length less 80; the extra
        // byte keeps the block non-empty.
        std::vector<char> rest(static_cast<size_t>(length - kTagLength) + 1);
        const int n = LoadSave::fread(rest.data(), 1, length - kTagLength, file);
        SetReal(result, MapFromBase64(rest.data(), n));
    }
    LoadSave::fclose(file);
}

DS_NATIVE(F_DsMapSecureSaveBuffer)
{
    const int map = VXGetInt32(args, 0);
    const int buffer = VXGetInt32(args, 1);
    const VXRValue text(SecureText(map).c_str());
    SetReal(result, VXQSL_BUFFER_Write(buffer, eBuffer_Text, text));
}

DS_NATIVE(F_DsMapSecureLoadBuffer)
{
    SetReal(result, -1);
    IBuffer* buffer = GetIBuffer(VXGetInt32(args, 0));
    if (buffer == nullptr) return;
    char tag[kTagLength];
    const int got = buffer->Read(tag, 1, kTagLength);
    if (!TagMatches(tag, got)) return;
    // The buffer's size less the tag, floored at zero for a buffer shorter than a tag.
    const int room = std::max(buffer->m_Size - kTagLength, 0);
    std::vector<char> rest(static_cast<size_t>(room) + 1);
    const int n = buffer->Read(rest.data(), 1, static_cast<unsigned long>(room));
    SetReal(result, MapFromBase64(rest.data(), n));
}
