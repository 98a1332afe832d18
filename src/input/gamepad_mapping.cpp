/*
 * Parses controller-database lines into SGamepadMapping objects and writes them back as text. A
 * line is a GUID of 32 hex digits, then a name, then key:value fields. Each known control key
 * fills one SGamepadEntry that names a raw axis, button or hat, and a platform key sets which
 * platform the mapping serves. The database is a singly linked list headed by
 * s_pGPDatabaseEntries: CreateFromFileAsString splits a file into lines, and AddToDatabase links
 * each parsed line in, keeping it until ClearDatabase. Lookups match the GUID only among mappings
 * for kGPRunningPlatform. GetMappedPadValue then turns a device's raw readings into the value of
 * one standard control.
 */
#include "input/gamepad_mapping.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include "buffer/load_save.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

// Null when the database is empty; otherwise the newest mapping, because AddToDatabase links each
// one at the head.
SGamepadMapping* SGamepadMapping::s_pGPDatabaseEntries = nullptr;

namespace {

// Positions here are the control ids: the full axes at 16, 19, 22 and 25 are each followed by
// their "+" and "-" halves, and "back" sits last at 28.
const char* const kControlNames[kGPControlCount] = {
    "a",       "b",      "x",         "y",      "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",   "start",  "leftstick", "rightstick", "dpup",    "dpdown",        "dpleft",      "dpright",
    "leftx",   "+leftx", "-leftx",    "lefty",  "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx", "righty", "+righty",   "-righty", "back",
};

int ControlId(const std::string& name)
{
    // The match ignores case, so a key written as "LeftX" finds id 16.
    for (int i = 0; i < kGPControlCount; ++i)
        if (strcasecmp(kControlNames[i], name.c_str()) == 0) return i;
    return -1;
}

bool IsFullAxis(int id)
{
    return id == kGPControl_LeftX || id == kGPControl_LeftY || id == kGPControl_RightX || id == kGPControl_RightY;
}

bool IsNegativeHalf(int id)
{
    // These are the "-" half names: 18 is "-leftx", 21 "-lefty", 24 "-rightx" and 27 "-righty".
    // GetMappedPadValue gives them the range -1..0.
    return id == 18 || id == 21 || id == 24 || id == 27;
}

const char* PlatformName(int32_t platform)
{
    switch (platform) {
    case kGPPlatform_MacOSX: return "Mac OS X";
    case kGPPlatform_Android: return "android";
    case kGPPlatform_Linux: return "linux";
    default: return "Windows";
    }
}

int32_t PlatformFromName(const std::string& name)
{
    if (strcasecmp(name.c_str(), "Mac OS X") == 0) return kGPPlatform_MacOSX;
    if (strcasecmp(name.c_str(), "linux") == 0) return kGPPlatform_Linux;
    if (strcasecmp(name.c_str(), "android") == 0) return kGPPlatform_Android;
    // Unknown names fall back to Windows, as PlatformName does for unknown values.
    return kGPPlatform_Windows;
}

bool IsGuidText(const std::string& text)
{
    if (text.size() != 32) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A decimal number at p, or -1 when there is none.
int ReadIndex(const char*& p)
{
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits past a million stop adding but are still consumed: "12345678" reads as 1234567,
        // so the result always fits in an int.
        if (v < 1000000) v = v * 10 + (*p - '0');
        ++p;
    }
    return static_cast<int>(v);
}

}  // namespace

const char* GamepadControlName(int id)
{
    return id >= 0 && id < kGPControlCount ? kControlNames[id] : nullptr;
}

void GamepadGuidToText(const uint8_t guid[16], char out[33])
{
    // Each write puts two digits and a terminator at offset 2i; the last write, at offset 30,
    // leaves the terminator at out[32].
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", guid[i]);
}

bool SGamepadEntry::FromString(const char* text)
{
    const char* p = text;
    int32_t newFlags = 0;
    // A leading sign marks the entry as reading only that half of its axis.
    if (*p == '+') {
        newFlags |= kPositiveHalf;
        ++p;
    } else if (*p == '-') {
        newFlags |= kNegativeHalf;
        ++p;
    }
    const char letter = *p++;
    switch (letter) {
    case 'a':
        kind = kAxis;
        // With no digits after the letter, index is -1.
        index = ReadIndex(p);
        hatMask = -1;
        if (*p == '~') newFlags |= kInverted;
        break;
    case 'b':
        kind = kButton;
        index = ReadIndex(p);
        hatMask = -1;
        break;
    case 'h':
        kind = kHat;
        index = ReadIndex(p);
        hatMask = -1;
        // "h0.4" gives hat 0 with mask 4; without the dot, the mask stays -1.
        if (*p == '.') {
            ++p;
            hatMask = ReadIndex(p);
        }
        break;
    default: rel_csol->Output("Unable to parse gamepad mapping value - %s", text); return false;
    }
    // Flags are written only on success; a bad letter leaves both kind and flags as they were.
    flags = newFlags;
    return true;
}

SGamepadMapping::SGamepadMapping(const char* guid, const char* name)
    : m_pGUID(vx_strdup(guid != nullptr ? guid : "")), m_pName(vx_strdup(name != nullptr ? name : ""))
{
}

SGamepadMapping::~SGamepadMapping()
{
    vx_free(m_pGUID);
    vx_free(m_pName);
}

SGamepadMapping* SGamepadMapping::CreateFromString(const char* line)
{
    if (line == nullptr) return nullptr;
    const std::string text(line);
    // The GUID ends at the first comma and the name at the second.
    const size_t first = text.find(',');
    if (first == std::string::npos) return nullptr;
    const size_t second = text.find(',', first + 1);
    if (second == std::string::npos) return nullptr;
    const std::string guid = text.substr(0, first);
    // Bytes that are not a GUID mean the line is not a mapping at all (a damaged or binary file).
    if (!IsGuidText(guid)) return nullptr;
    auto* mapping = new SGamepadMapping(guid.c_str(), text.substr(first + 1, second - first - 1).c_str());
    size_t pos = second + 1;
    while (pos < text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(pos, end - pos);
        // pos moves past the comma; after the last field it goes past the end of the text, and the
        // loop stops.
        pos = end + 1;
        const size_t colon = field.find(':');
        // A field with no colon ends the parse, though the fields before it are kept; in
        // "...,a:b0,,b:b1" the empty field stops it before "b".
        if (colon == std::string::npos) break;
        const std::string key = field.substr(0, colon);
        const std::string value = field.substr(colon + 1);
        if (strcasecmp(key.c_str(), "platform") == 0) {
            mapping->m_platform = PlatformFromName(value);
            continue;
        }
        const int id = ControlId(key);
        // Unknown keys and empty values are skipped. A repeated key is parsed again into the same
        // entry, so the later valid value wins.
        if (id < 0 || value.empty()) continue;
        mapping->m_entries[id].FromString(value.c_str());
    }
    return mapping;
}

void SGamepadMapping::AddToDatabase(SGamepadMapping* mapping)
{
    mapping->m_inDatabase = true;
    // Linking at the head means lookups and DatabaseToString meet the newest mapping first; an
    // older mapping with the same GUID stays in the list but is never found.
    mapping->m_pNext = s_pGPDatabaseEntries;
    s_pGPDatabaseEntries = mapping;
}

void SGamepadMapping::ClearDatabase()
{
    while (SGamepadMapping* m = s_pGPDatabaseEntries) {
        s_pGPDatabaseEntries = m->m_pNext;
        delete m;
    }
}

int SGamepadMapping::CreateFromFileAsString(const char* bytes, int length)
{
    if (bytes == nullptr || length <= 0) return 0;
    int added = 0;
    int i = 0;
    while (i < length) {
        while (i < length && (bytes[i] == '\n' || bytes[i] == '\r')) ++i;
        if (i >= length) break;
        int end = i;
        while (end < length && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        const std::string line(bytes + i, bytes + end);
        i = end;
        // The line has at least one byte here, because the scan stopped on a byte that is not a
        // line break.
        if (line[0] == '#') continue;
        // A zero byte would cut the line short where the rest of it still reads as fields.
        SGamepadMapping* mapping = line.find('\0') == std::string::npos ? CreateFromString(line.c_str()) : nullptr;
        if (mapping == nullptr) {
            rel_csol->Output("Unable to parse mapping string - %s\n", line.c_str());
            continue;
        }
        AddToDatabase(mapping);
        ++added;
    }
    return added;
}

int SGamepadMapping::CreateFromFile(const char* name)
{
    int length = 0;
    uint8_t* bytes = nullptr;
    // A file in the save area wins over a bundled file of the same name.
    if (LoadSave::SaveFileExists(name)) bytes = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name)) bytes = LoadSave::ReadBundleFile(name, &length);
    if (bytes == nullptr) return 0;
    const int added = CreateFromFileAsString(reinterpret_cast<const char*>(bytes), length);
    // Each line was copied into a std::string before parsing, so the buffer is no longer needed.
    VX_MM_FREE(bytes);
    return added;
}

SGamepadMapping* SGamepadMapping::FindFromGUIDText(const char* guid)
{
    if (guid == nullptr) return nullptr;
    for (SGamepadMapping* m = s_pGPDatabaseEntries; m != nullptr; m = m->m_pNext)
        if (m->m_platform == kGPRunningPlatform && strcasecmp(m->m_pGUID, guid) == 0) return m;
    return nullptr;
}

SGamepadMapping* SGamepadMapping::FindFromGUID(const uint8_t guid[16])
{
    char text[33];
    GamepadGuidToText(guid, text);
    return FindFromGUIDText(text);
}

char* SGamepadMapping::ToString() const
{
    std::string out = std::string(m_pGUID) + "," + m_pName + ",platform:" + PlatformName(m_platform) + ",";
    char value[48];
    for (int id = 0; id < kGPControlCount; ++id) {
        const SGamepadEntry& e = m_entries[id];
        switch (e.kind) {
        case SGamepadEntry::kAxis: std::snprintf(value, sizeof value, "a%d", e.index); break;
        case SGamepadEntry::kButton: std::snprintf(value, sizeof value, "b%d", e.index); break;
        case SGamepadEntry::kHat: std::snprintf(value, sizeof value, "h%d.%d", e.index, e.hatMask); break;
        // Controls with no entry are left out of the text.
        default: continue;
        }
        out += std::string(kControlNames[id]) + ":" + value + ",";
    }
    return vx_strdup(out.c_str());
}

char* SGamepadMapping::DatabaseToString()
{
    std::string out;
    for (const SGamepadMapping* m = s_pGPDatabaseEntries; m != nullptr; m = m->m_pNext) {
        char* line = m->ToString();
        out += line;
        out += "\n";
        vx_free(line);
    }
    return vx_strdup(out.c_str());
}

float SGamepadMapping::GetMappedPadValue(int id, const float* axes, int axisCount, const float* buttons,
                                         int buttonCount, const int32_t* hats, int hatCount) const
{
    if (id < 0 || id >= kGPControlCount) return 0.0f;
    int ids[3] = {id, -1, -1};
    int n = 1;
    // For a full axis, the two half entries are tried first and the whole axis last; the first
    // entry that is set and applies gives the result.
    if (IsFullAxis(id)) {
        ids[0] = id + 1;
        ids[1] = id + 2;
        ids[2] = id;
        n = 3;
    }
    for (int k = 0; k < n; ++k) {
        const int cid = ids[k];
        float low = 0.0f, high = 1.0f;
        if (IsFullAxis(cid)) low = -1.0f;
        else if (IsNegativeHalf(cid)) {
            low = -1.0f;
            high = 0.0f;
        }
        const SGamepadEntry& e = m_entries[cid];
        float v = 0.0f;
        switch (e.kind) {
        case SGamepadEntry::kNone: continue;
        case SGamepadEntry::kAxis:
            if (e.index >= 0 && e.index < axisCount) {
                const float a = axes[e.index];
                if (e.flags & SGamepadEntry::kPositiveHalf) {
                    // A half entry that reads the wrong side of its axis moves on to the next
                    // candidate; a control with only one candidate then returns 0.
                    if (a < 0.0f) continue;
                    v = a;
                } else if (e.flags & SGamepadEntry::kNegativeHalf) {
                    if (a > 0.0f) continue;
                    // A negative half maps -1..0 onto 0..1, so -0.6 gives 0.4; a "-leftx" range of
                    // -1..0 turns that back into -0.6.
                    v = a + 1.0f;
                } else {
                    // A whole axis maps -1..1 onto 0..1: a trigger read as "a2" gives 0 at rest
                    // (-1) and 1 when fully pressed.
                    v = (a + 1.0f) * 0.5f;
                }
            }
            break;
        case SGamepadEntry::kButton: v = e.index >= 0 && e.index < buttonCount ? buttons[e.index] : 0.0f; break;
        // A hat reads 1 when any of its current bits overlaps the mask.
        case SGamepadEntry::kHat: v = e.index >= 0 && e.index < hatCount && (hats[e.index] & e.hatMask) != 0 ? 1.0f : 0.0f; break;
        default:
            rel_csol->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.kind);
            continue;
        }
        // v in 0..1 is stretched onto low..high: for leftx, v = 0.2 gives 2 × 0.2 − 1 = −0.6.
        return (high - low) * v + low;
    }
    return 0.0f;
}

void SGamepadMapping::GetMappedAxes(bool* flags, int length) const
{
    // Every flag is cleared first, so only the indices some entry reads end up true.
    for (int i = 0; i < length; ++i) flags[i] = false;
    for (const SGamepadEntry& e : m_entries)
        if (e.kind == SGamepadEntry::kAxis && e.index >= 0 && e.index < length) flags[e.index] = true;
}

void SGamepadMapping::GetMappedButtons(bool* flags, int length) const
{
    for (int i = 0; i < length; ++i) flags[i] = false;
    for (const SGamepadEntry& e : m_entries)
        if (e.kind == SGamepadEntry::kButton && e.index >= 0 && e.index < length) flags[e.index] = true;
}
