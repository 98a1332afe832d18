/*
 * Builds and caches descriptions of layer effects and their parameters. A JSON description can
 * come from the data file's FEDS chunk through EffectDefs_Load or from a game global string named
 * after the effect. When neither exists, EffectInfo_Get makes one from the name alone. Every info
 * ends up in g_EffectInfos, which owns it through a unique_ptr. SetupFromValue reads the name,
 * type and parameter list, and ReadParam fills each EffectParameterInfo, whose defaults, min and
 * max are packed byte arrays of Count() values of ValueSize() bytes. Sampler defaults hold heap
 * text pointers that the parameter's destructor frees, so the type is move-only and its move
 * constructor empties the source.
 */
#include "room/effect_info.h"

#include <cstring>
#include <unordered_map>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "ds/json_conversion.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/layer.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

// Keyed by name. A pointer handed out by EffectInfo_Get or EffectInfo_Add stays valid until its
// entry is replaced or EffectInfo_Clear runs, because replacing the unique_ptr deletes the old
// info.
std::unordered_map<std::string, std::unique_ptr<EffectInfo>> g_EffectInfos;

// More values than any shader takes for one parameter: a description asking for more is damage.
constexpr int64_t kMaxParamValues = 65536;

// Gives null both for a non-object and for a missing member, so callers test one pointer instead
// of the found flag.
const RValue* Member(const RValue& object, const char* name)
{
    if (KIND_RValue(&object) != VALUE_OBJECT || object.pObj == nullptr) return nullptr;
    bool found = false;
    const RValue* v = GetObjectVar(object.pObj, name, &found);
    return found ? v : nullptr;
}

const char* TextMember(const RValue& object, const char* name)
{
    const RValue* v = Member(object, name);
    // A member of any other kind, such as a number, counts as absent.
    return v != nullptr && KIND_RValue(v) == VALUE_STRING ? StringText(v) : nullptr;
}

// Bools count as numbers, so a bool min or max passes the numbersOnly check in ReadValues.
bool IsNumber(const RValue* v)
{
    const uint32_t k = v != nullptr ? KIND_RValue(v) : VALUE_UNDEFINED;
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// A missing or non-numeric member gives 0. An absent "elements" therefore leaves the parameter
// with Count() 0, and it gets no defaults, min or max.
int32_t IntMember(const RValue& object, const char* name)
{
    const RValue* v = Member(object, name);
    return IsNumber(v) ? INT32_RValue(v) : 0;
}

RefDynamicArrayOfRValue* ArrayMember(const RValue& object, const char* name)
{
    const RValue* v = Member(object, name);
    return v != nullptr && KIND_RValue(v) == VALUE_ARRAY ? v->pArray : nullptr;
}

// Copies the text with new[] to match the delete[] in ~EffectParameterInfo; null stays null.
char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// Writes value i of the parameter's type; numbers only when `numbersOnly`.
void PutValue(std::vector<uint8_t>& out, const EffectParameterInfo& p, int i, const RValue* v, bool numbersOnly)
{
    // Value i starts at i times ValueSize(); for i = 2 and a 4-byte type it starts at byte 8. out
    // must already hold that slot, and ReadValues assigns Count() values before calling.
    uint8_t* at = out.data() + static_cast<size_t>(i) * static_cast<size_t>(p.ValueSize());
    switch (p.type) {
    case FAE_PARAM_FLOAT: {
        const float f = static_cast<float>(REAL_RValue(v));
        std::memcpy(at, &f, 4);
        break;
    }
    case FAE_PARAM_INT: {
        const int32_t n = INT32_RValue(v);
        std::memcpy(at, &n, 4);
        break;
    }
    // With numbersOnly set, bool and sampler slots keep the zeros the caller assigned.
    case FAE_PARAM_BOOL:
        if (!numbersOnly) *at = BOOL_RValue(v) ? 1 : 0;
        break;
    case FAE_PARAM_SAMPLER:
        if (!numbersOnly) {
            // The slot stores a raw pointer to a fresh copy of the text, or null for a non-string.
            // Only defaults are read with numbersOnly false, so only defaults own such pointers,
            // and the destructor frees only defaults.
            char* text = KIND_RValue(v) == VALUE_STRING ? CopyText(StringText(v)) : nullptr;
            std::memcpy(at, &text, sizeof text);
        }
        break;
    default:
        break;
    }
}

// Values from an array, or a scalar for a single-component parameter; empty when neither.
std::vector<uint8_t> ReadValues(const EffectParameterInfo& p, const RValue& desc, const char* key, const char* other,
                                bool numbersOnly)
{
    std::vector<uint8_t> out;
    // An unknown type has size 0 and so never gets values.
    if (p.ValueSize() == 0) return out;
    const bool numbers = p.type == FAE_PARAM_FLOAT || p.type == FAE_PARAM_INT;
    if (numbersOnly && !numbers) {
        // Arrays still give zeroed values of the type's size.
        if (ArrayMember(desc, key) != nullptr) out.assign(static_cast<size_t>(p.Count() * p.ValueSize()), 0);
        return out;
    }
    RefDynamicArrayOfRValue* array = ArrayMember(desc, key);
    // For arrays the first key is tried before the alternative, so "defaults" wins over "default".
    if (array == nullptr && other != nullptr) array = ArrayMember(desc, other);
    if (array != nullptr) {
        out.assign(static_cast<size_t>(p.Count() * p.ValueSize()), 0);
        // Extra array entries are ignored and missing ones stay zero: a 4-value parameter given 2
        // entries keeps zeros in its last two slots.
        const int n = std::min(p.Count(), array->length);
        for (int i = 0; i < n; ++i) PutValue(out, p, i, Array_GetEntry(array, i), numbersOnly);
        return out;
    }
    // A scalar fills only a single value: elements 1 with arraysize 0, where Count() is 1.
    if (p.elements != 1 || p.arraySize != 0) return out;
    // For scalars the order flips, and "default" is looked up before "defaults".
    const RValue* v = Member(desc, other != nullptr ? other : key);
    if (v == nullptr && other != nullptr) v = Member(desc, key);
    if (v == nullptr || (numbersOnly && !IsNumber(v))) return out;
    out.assign(static_cast<size_t>(p.ValueSize()), 0);
    PutValue(out, p, 0, v, numbersOnly);
    return out;
}

// False, with a console line, for a parameter that cannot be used.
bool ReadParam(EffectParameterInfo& p, const RValue& desc, const std::string& effect)
{
    const char* type = TextMember(desc, "type");
    const char* name = TextMember(desc, "name");
    // Only a missing or non-string type rejects the parameter. An unknown type string is kept as
    // type 0 and then gets no values.
    if (type == nullptr) {
        dbg_csol->Output("Parameter %s of filter/effect %s has no type\n", name != nullptr ? name : "", effect.c_str());
        return false;
    }
    p.name = name != nullptr ? name : "";
    if (const char* d = TextMember(desc, "displayname")) p.displayName = d;
    p.type = std::strcmp(type, "float") == 0     ? FAE_PARAM_FLOAT
             : std::strcmp(type, "int") == 0     ? FAE_PARAM_INT
             : std::strcmp(type, "bool") == 0    ? FAE_PARAM_BOOL
             : std::strcmp(type, "sampler") == 0 ? FAE_PARAM_SAMPLER
                                                 : 0;
    p.elements = IntMember(desc, "elements");
    p.arraySize = IntMember(desc, "arraysize");
    // The product is formed in 64 bits before the bound, so elements 70000 with arraysize 70000 is
    // refused instead of overflowing Count(). As in Count(), an arraysize of 0 counts as 1.
    if (p.elements < 0 || p.arraySize < 0 ||
        static_cast<int64_t>(p.elements) * std::max<int64_t>(p.arraySize, 1) > kMaxParamValues) {
        dbg_csol->Output("Parameter %s of filter/effect %s has a size out of range\n", p.name.c_str(), effect.c_str());
        return false;
    }
    p.defaults = ReadValues(p, desc, "defaults", "default", false);
    p.min = ReadValues(p, desc, "min", nullptr, true);
    p.max = ReadValues(p, desc, "max", nullptr, true);
    if (p.type == FAE_PARAM_SAMPLER) {
        if (const char* options = TextMember(desc, "options")) {
            std::string all = options;
            size_t start = 0;
            // Testing start <= size also takes the piece after the last bar. For "repeat|filter"
            // (size 13) the tokens are "repeat", then "filter", and the loop ends when start
            // reaches 14.
            while (start <= all.size()) {
                // find gives npos when no bar is left; min clamps it to the end of the text.
                const size_t end = std::min(all.find('|', start), all.size());
                const std::string token = all.substr(start, end - start);
                if (token == "repeat") p.repeat = true;
                if (token == "filter") p.filter = true;
                start = end + 1;
            }
        }
    }
    return true;
}

bool StartsWith(const char* text, const char* prefix)
{
    // Compares only the prefix's length of characters; text must not be null.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

EffectParameterInfo::~EffectParameterInfo()
{
    // Only sampler parameters own memory. Each pointer-sized slot of defaults is read back and
    // deleted, and null slots are harmless to delete[].
    if (type != FAE_PARAM_SAMPLER) return;
    // The bound stops before a partial slot, so an empty or moved-from defaults frees nothing.
    for (size_t at = 0; at + sizeof(char*) <= defaults.size(); at += sizeof(char*)) {
        char* text = nullptr;
        std::memcpy(&text, defaults.data() + at, sizeof text);
        delete[] text;
    }
}

EffectParameterInfo::EffectParameterInfo(EffectParameterInfo&& o) noexcept
    : name(std::move(o.name)), displayName(std::move(o.displayName)), type(o.type), elements(o.elements),
      arraySize(o.arraySize), defaults(std::move(o.defaults)), min(std::move(o.min)), max(std::move(o.max)),
      repeat(o.repeat), filter(o.filter)
{
    // Emptying the source's defaults stops its destructor from deleting the texts the new object
    // now owns; a moved-from vector is otherwise only valid, not guaranteed empty.
    o.defaults.clear();
}

int EffectParameterInfo::ValueSize() const
{
    switch (type) {
    case FAE_PARAM_FLOAT:
    case FAE_PARAM_INT: return 4;
    case FAE_PARAM_BOOL: return 1;
    case FAE_PARAM_SAMPLER: return 8;
    default: return 0;
    }
}

int EffectParameterInfo::Count() const
{
    // With elements 3 and arraySize 4 this is 12; with arraySize 0 it is 3.
    return elements * (arraySize > 0 ? arraySize : 1);
}

void EffectInfo::SetupFromJson(const char* text)
{
    RValue parsed;
    SetUndefined(&parsed);
    if (!JsonParse(&parsed, text)) {
        VXErrorC("JSON parse error");
        return;
    }
    // SetupFromValue copies every text into strings or new[] buffers, so the parsed value can be
    // freed right after it returns.
    SetupFromValue(parsed);
    FREE_RValue(&parsed);
}

void EffectInfo::SetupFromValue(const RValue& d)
{
    if (KIND_RValue(&d) != VALUE_OBJECT || d.pObj == nullptr) return;
    const char* n = TextMember(d, "name");
    const char* type = TextMember(d, "type");
    if (n == nullptr || type == nullptr) {
        dbg_csol->Output("Filter/effect description without a name or a type: passed over\n");
        return;
    }
    name = n;
    if (const char* dn = TextMember(d, "displayname")) displayName = dn;
    // Type "effect" uses the effect's own name as its script. Any other type uses "<name>_shader",
    // but only "filter" sets the filter kind: "blur" of type "filter" gets shader "blur_shader".
    if (std::strcmp(type, "effect") == 0) {
        kind = EFFECT_KIND_EFFECT;
        shaderOrScript = name;
    } else {
        kind = std::strcmp(type, "filter") == 0 ? EFFECT_KIND_FILTER : EFFECT_KIND_NONE;
        shaderOrScript = name + "_shader";
    }
    RefDynamicArrayOfRValue* list = ArrayMember(d, "parameters");
    if (list == nullptr) return;
    for (int i = 0; i < list->length; ++i) {
        const RValue* p = Array_GetEntry(list, i);
        // A malformed entry is skipped on its own, and the remaining parameters still load.
        if (KIND_RValue(p) != VALUE_OBJECT || p->pObj == nullptr) {
            dbg_csol->Output("Malformed parameter in filter/effect %s\n", name.c_str());
            continue;
        }
        EffectParameterInfo param;
        if (ReadParam(param, *p, name)) params.push_back(std::move(param));
    }
}

const EffectParameterInfo* EffectInfo::FindParam(const char* n) const
{
    if (n == nullptr) return nullptr;
    // Linear, exact, case-sensitive match; with duplicate names the first one is found.
    for (const EffectParameterInfo& p : params)
        if (p.name == n) return &p;
    return nullptr;
}

EffectInfo* EffectInfo_Add(const char* name, const char* json)
{
    auto info = std::make_unique<EffectInfo>();
    info->SetupFromJson(json);
    EffectInfo* raw = info.get();
    // Assigning into the map destroys any earlier info of that name, so older pointers to it no
    // longer hold. A null name is stored under the empty key.
    g_EffectInfos[name != nullptr ? name : ""] = std::move(info);
    return raw;
}

EffectInfo* EffectInfo_Get(const char* name)
{
    const std::string key = name != nullptr ? name : "";
    auto it = g_EffectInfos.find(key);
    if (it != g_EffectInfos.end()) return it->second.get();
    // The game's global "<name>_info" string is consulted only on a map miss. A hit is parsed and
    // cached, so the global is read once per name until the map is cleared.
    if (g_pGlobal != nullptr) {
        bool found = false;
        const RValue* v = GetObjectVar(g_pGlobal, (key + "_info").c_str(), &found);
        if (found && v != nullptr && KIND_RValue(v) == VALUE_STRING && StringText(v) != nullptr) {
            dbg_csol->Output("Info string found for filter/effect \"%s\":\n%s\n", key.c_str(), StringText(v));
            return EffectInfo_Add(key.c_str(), StringText(v));
        }
    }
    auto info = std::make_unique<EffectInfo>();
    info->name = key;
    info->displayName = key;
    // Without a description the name decides. "effect_x" or "_effect_x" becomes a script effect
    // named after itself; any other name becomes a filter drawn by "<name>_shader".
    if (StartsWith(key.c_str(), "effect_") || StartsWith(key.c_str(), "_effect_")) {
        info->kind = EFFECT_KIND_EFFECT;
        info->shaderOrScript = key;
    } else {
        info->kind = EFFECT_KIND_FILTER;
        info->shaderOrScript = key + "_shader";
    }
    EffectInfo* raw = info.get();
    // Caching the made-up info means later requests for the name return this same object.
    g_EffectInfos[key] = std::move(info);
    return raw;
}

void EffectInfo_Clear()
{
    g_EffectInfos.clear();
}

bool EffectDefs_Load(uint8_t* chunk, uint32_t size, uint8_t* /*base*/)
{
    // The count sits at offset 4, so a chunk needs at least 8 bytes before the count can be read.
    if (size < 8) {
        LoadError("FEDS chunk of %u bytes is too short for its count", size);
        return false;
    }
    const int32_t count = WadS32(chunk + 4);
    // A zero or negative count loads nothing and still succeeds.
    if (count <= 0) return true;
    // The offset table follows the count at 4 bytes per entry, so a 20-byte chunk holds room for
    // (20-8)/4 = 3 entries.
    if (static_cast<uint64_t>(count) > (size - 8) / 4) {
        LoadError("FEDS chunk lists %d effects but holds %u bytes", count, size);
        return false;
    }
    const WadSpan wad = Wad();
    // Record offsets are counted from the start of the data file, so the chunk's span is computed
    // in the same terms.
    const uint64_t chunkStart = wad.OffsetOf(chunk), chunkEnd = chunkStart + size;
    // Every record is checked before the map changes.
    std::vector<std::pair<const char*, const char*>> records;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 8 + 4 * static_cast<size_t>(i));
        // Each record needs 8 bytes inside the chunk for its name and JSON references. The offset
        // > chunkEnd test comes first, so chunkEnd - offset cannot wrap.
        if (offset < chunkStart || offset > chunkEnd || chunkEnd - offset < 8) {
            LoadError("effect %d's record (offset %u) lies outside the FEDS chunk", i, offset);
            return false;
        }
        const uint32_t nameRef = WadU32(wad.base + offset), jsonRef = WadU32(wad.base + offset + 4);
        // A zero reference means no text; a nonzero one that wad.Text cannot resolve fails the
        // whole load.
        const char* name = nameRef != 0 ? wad.Text(nameRef) : nullptr;
        const char* json = jsonRef != 0 ? wad.Text(jsonRef) : nullptr;
        if ((nameRef != 0 && name == nullptr) || (jsonRef != 0 && json == nullptr)) {
            LoadError("effect %d names a text outside the data file", i);
            return false;
        }
        records.emplace_back(name, json);
    }
    // Records are added in table order, so a later record with the same name replaces the earlier
    // one.
    for (const auto& [name, json] : records) {
        if (name == nullptr) {
            dbg_csol->Output("Effect definition without a name: passed over\n");
            continue;
        }
        EffectInfo_Add(name, json);
    }
    return true;
}
