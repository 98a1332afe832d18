/*
 * Converts between the runtime's values and json-c objects in both directions. Encoding starts at
 * EncodeValue, EncodeDSMap or EncodeObject and recurses through lists, maps, arrays and struct
 * members. Each top-level call uses one thread-local path, so a container met again on its own
 * path becomes JSON null. Decoding has two targets: FillMap and FillList turn JSON objects and
 * arrays into new ds maps and lists referenced by flagged handles, while DecodeValue builds
 * structs and arrays. Reals JSON cannot express and large 64-bit integers travel as marker strings
 * that DecodeString turns back into numbers.
 */
#include "ds/json_conversion.h"

#include <json-c/json.h>
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "script/variable_access.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"

namespace {

// JSON has no literal for NaN or infinities, so EncodeReal writes these marker strings and
// DecodeString reads them back as reals.
constexpr const char kNaN[] = "@@nan$$";
constexpr const char kInfinity[] = "@@infinity$$";
constexpr const char kMinusInfinity[] = "@@-infinity$$";
// A 64-bit integer that no double holds exactly is written in hexadecimal between these two
// markers.
constexpr const char kInt64Head[] = "@i64@";
constexpr const char kInt64Tail[] = "$i64$";

// The containers on the path being written; meeting one again writes null.
struct WritePath {
    std::vector<const void*> open;
    bool Contains(const void* p) const { return std::find(open.begin(), open.end(), p) != open.end(); }
};
// Set only while a top-level encode runs on this thread; nested encoders push onto it and pop from
// it.
thread_local WritePath* t_path = nullptr;

struct PathEntry {
    // The container stays on the path only for this entry's lifetime, so only the current branch
    // counts. The same list reached through two sibling members is written twice, while a list
    // inside itself becomes null.
    explicit PathEntry(const void* p) { t_path->open.push_back(p); }
    ~PathEntry() { t_path->open.pop_back(); }
    PathEntry(const PathEntry&) = delete;
    PathEntry& operator=(const PathEntry&) = delete;
};

// Gives the encoders one path for a whole top-level call.
struct PathScope {
    WritePath path;
    WritePath* outer;
    // Only the outermost scope installs its path; nested scopes find a path already set and leave
    // it, and only the installing scope clears it.
    PathScope() : outer(t_path) { if (outer == nullptr) t_path = &path; }
    ~PathScope() { if (outer == nullptr) t_path = nullptr; }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;
};

json_object* EncodeReal(double d)
{
    if (std::isnan(d)) return json_object_new_string(kNaN);
    if (std::isinf(d)) return json_object_new_string(d < 0 ? kMinusInfinity : kInfinity);
    return json_object_new_double(d);
}

json_object* EncodeInt64(int64_t v)
{
    // Only values strictly between INT32_MIN and INT32_MAX become JSON ints. For example, 2^40
    // converts to a double exactly and is written as one, while 2^53 + 1 fails the exact check and
    // becomes the marker string around 20000000000001.
    if (v > INT32_MIN && v < INT32_MAX) return json_object_new_int(static_cast<int32_t>(v));
    const double d = static_cast<double>(v);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == v)
        return json_object_new_double(d);
    char text[64];
    std::snprintf(text, sizeof(text), "%s%" PRIx64 "%s", kInt64Head, static_cast<uint64_t>(v), kInt64Tail);
    return json_object_new_string(text);
}

json_object* EncodeList(int handle)
{
    if (handle < 0 || handle >= listnumb || thelists.m_pEntries[handle] == nullptr) return nullptr;
    CDS_List* list = thelists.m_pEntries[handle];
    // A handle naming no list gives null, and so does a list already open on this path.
    if (t_path->Contains(list)) return nullptr;
    PathEntry entry(list);
    json_object* array = json_object_new_array();
    // Each element goes through EncodeValue, which keeps the current path because a scope is
    // already installed.
    for (int i = 0; i < list->Size(); ++i) json_object_array_add(array, EncodeValue(list->GetValue(i)));
    return array;
}

json_object* EncodeNestedMap(int handle)
{
    if (handle < 0 || handle >= mapnumb || themaps.m_pEntries[handle] == nullptr) return nullptr;
    CDS_Map* map = themaps.m_pEntries[handle];
    if (t_path->Contains(map)) return nullptr;
    PathEntry entry(map);
    return EncodeDSMap(map);
}

json_object* EncodeArray(const RValue* value)
{
    RefDynamicArrayOfRValue* array = value->pArray;
    if (array == nullptr || t_path->Contains(array)) return nullptr;
    PathEntry entry(array);
    json_object* out = json_object_new_array();
    RValue* holder = const_cast<RValue*>(value);
    for (int i = 0; i < array->length; ++i) {
        HeldRValue element;
        // An element that GET_RValue cannot read becomes JSON null, keeping later elements at
        // their indices.
        if (GET_RValue(&element.value, holder, nullptr, i)) json_object_array_add(out, EncodeValue(&element.value));
        else json_object_array_add(out, nullptr);
    }
    return out;
}

// The key as a member name: its text, or the runtime's text form of it.
std::string KeyText(const RValue* key)
{
    if (KIND_RValue(key) == VALUE_STRING) {
        const char* text = StringText(key);
        return text != nullptr ? text : "";
    }
    char* block = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    // STRING_RValue allocates the text block, which is copied into the std::string and then
    // released.
    STRING_RValue(&cursor, &block, &capacity, key);
    std::string text = block != nullptr ? block : "";
    MemoryManager::Free(block);
    return text;
}

bool IsMethodValue(const RValue* v)
{
    // Script references stored as members are methods, and AddMember leaves them out.
    return KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

void AddMember(json_object* out, VXObjectBase* obj, int id)
{
    HeldRValue value;
    if (!Variable_GetValue_Direct(obj, id, ARRAY_INDEX_NO_INDEX, &value.value, false, false)) return;
    // Unset members and methods are skipped entirely, so they do not appear in the output.
    if (KIND_RValue(&value.value) == VALUE_UNSET || IsMethodValue(&value.value)) return;
    const char* name = Code_Variable_Find_Name(0, id);
    json_object_object_add(out, name != nullptr ? name : "", EncodeValue(&value.value));
}

// ---- Reading ----

void StoreNested(RValue* out, int handle, uint32_t mark)
{
    out->v64 = 0;
    // The handle is stored as a real, with the nested flag ORed into the kind so encoders
    // recognise it.
    out->val = handle;
    out->flags = 0;
    out->kind = VALUE_REAL | mark;
}

void FillMap(CDS_Map* map, json_object* object);
void FillList(CDS_List* list, json_object* array);

// A new structure in the slot, stored before it is filled so that nested ones take other slots.
template <typename T> int NewStructure(DsPool<T>& pool, int slot, json_object* json, void (*fill)(T*, json_object*))
{
    auto* structure = new T();
    pool.m_pEntries[slot] = structure;
    fill(structure, json);
    return slot;
}

int NewMap(json_object* object) { return NewStructure(themaps, FindFreeDsMapIndex(), object, FillMap); }
int NewList(json_object* array) { return NewStructure(thelists, FindFreeDsListIndex(), array, FillList); }

// A JSON string: the special strings become their numbers, anything else a string.
void DecodeString(RValue* out, const char* text)
{
    const size_t n = std::strlen(text);
    // The kind stays VALUE_REAL, as the caller set it, so the three special strings become reals.
    if (std::strcmp(text, kNaN) == 0) {
        out->val = std::nan("");
    } else if (std::strcmp(text, kInfinity) == 0) {
        out->val = HUGE_VAL;
    } else if (std::strcmp(text, kMinusInfinity) == 0) {
        out->val = -HUGE_VAL;
    } else if (n > 10 && std::strncmp(text, kInt64Head, 5) == 0 && std::strcmp(text + n - 5, kInt64Tail) == 0) {
        out->v64 = static_cast<int64_t>(std::strtoull(std::string(text + 5, n - 10).c_str(), nullptr, 16));
        out->kind = VALUE_INT64;
    } else {
        VXCreateString(out, text);
    }
}

// One JSON value; inArray says how JSON null is kept.
void Decode(RValue* out, json_object* value, bool inArray)
{
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_REAL;
    switch (json_object_get_type(value)) {
    case json_type_null:
        // A null inside a JSON array becomes undefined. A null object member becomes a pointer
        // kind with a zero payload, which EncodeValue writes back as null.
        out->kind = inArray ? VALUE_UNDEFINED : VALUE_PTR;
        break;
    case json_type_object: StoreNested(out, NewMap(value), DS_FLAG_NESTED_MAP); break;
    case json_type_array: StoreNested(out, NewList(value), DS_FLAG_NESTED_LIST); break;
    case json_type_boolean: out->val = json_object_get_boolean(value) ? 1.0 : 0.0; break;
    case json_type_double: out->val = json_object_get_double(value); break;
    // Integers are read as 32-bit values and stored as reals in ds maps and lists.
    case json_type_int: out->val = json_object_get_int(value); break;
    case json_type_string: DecodeString(out, json_object_get_string(value)); break;
    }
}

void FillMap(CDS_Map* map, json_object* object)
{
    json_object_object_foreach(object, name, member)
    {
        HeldRValue key;
        HeldRValue value;
        VXCreateString(&key.value, name);
        Decode(&value.value, member, false);
        // Map keys are always strings here, made from the member names.
        map->Add(&key.value, &value.value);
    }
}

void FillList(CDS_List* list, json_object* array)
{
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        HeldRValue value;
        Decode(&value.value, json_object_array_get_idx(array, i), true);
        list->Add(&value.value);
    }
}

// ---- Reading into values ----

void DecodeValue(RValue* out, json_object* value);

void DecodeStruct(RValue* out, json_object* object)
{
    JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = out->pObj;
    obj->m_class = "___struct___";
    json_object_object_foreach(object, name, member)
    {
        HeldRValue value;
        // Members are decoded recursively into ordinary values, never into ds handles.
        DecodeValue(&value.value, member);
        obj->Add(name, value.value, 7);
    }
}

void DecodeArray(RValue* out, json_object* array)
{
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    out->pArray = a;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    Array_IncRef(a);
    const int64_t owner = g_CurrentArrayOwner;
    // The current array owner is cleared while the elements are written and restored afterwards,
    // so the caller's owner is kept.
    g_CurrentArrayOwner = 0;
    for (int i = static_cast<int>(json_object_array_length(array)) - 1; i >= 0; --i) {
        HeldRValue element;
        DecodeValue(&element.value, json_object_array_get_idx(array, static_cast<size_t>(i)));
        SET_RValue_Array(out, &element.value, nullptr, i);
    }
    g_CurrentArrayOwner = owner;
}

void DecodeValue(RValue* out, json_object* value)
{
    SetUndefined(out);
    out->v64 = 0;
    out->kind = VALUE_REAL;
    switch (json_object_get_type(value)) {
    case json_type_null: out->kind = VALUE_PTR; break;
    case json_type_boolean: out->val = json_object_get_boolean(value) ? 1.0 : 0.0; break;
    case json_type_double: out->val = json_object_get_double(value); break;
    case json_type_int: {
        const int64_t v = json_object_get_int64(value);
        // Values above INT32_MAX or below -INT32_MAX stay 64-bit integers and anything between
        // becomes a real, so INT32_MIN itself is kept as an int64.
        if (v > INT32_MAX || v < -INT32_MAX) {
            out->v64 = v;
            out->kind = VALUE_INT64;
        } else {
            out->val = static_cast<double>(v);
        }
        break;
    }
    case json_type_object: DecodeStruct(out, value); break;
    case json_type_array: DecodeArray(out, value); break;
    case json_type_string: DecodeString(out, json_object_get_string(value)); break;
    }
}

// ---- The built-ins' text ----

void SetText(RValue& result, const char* text)
{
    // The result is set to undefined before the string is created in it.
    SetResult(result, VALUE_UNDEFINED, 0);
    VXCreateString(&result, text);
}

// The object as text (compact, or two-space pretty), released; "null" for JSON null.
void SetJsonText(RValue& result, json_object* object, bool pretty)
{
    SetText(result, json_object_to_json_string_ext(object, pretty ? JSON_C_TO_STRING_PRETTY : 0));
    // In json-c the text belongs to the object, so the object is released only after
    // VXCreateString has used the text.
    json_object_put(object);
}

bool IsJsonBlank(char c)
{
    // The six C white-space characters, checked without depending on the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The whole text as one JSON value, or null when it does not parse or has more after it.
json_object* ParseWhole(const char* text, size_t length)
{
    json_tokener* tokener = json_tokener_new();
    if (tokener == nullptr) return nullptr;
    // The length is capped at INT32_MAX because the tokener takes an int.
    json_object* object = json_tokener_parse_ex(tokener, text, static_cast<int>(std::min<size_t>(length, INT32_MAX)));
    if (object != nullptr) {
        // Only blanks may follow the parse end; for example, "[1]  " is kept, but "[1] x" stops at
        // x and is refused.
        size_t end = json_tokener_get_parse_end(tokener);
        while (end < length && IsJsonBlank(text[end])) ++end;
        if (json_tokener_get_error(tokener) != json_tokener_success || end != length) {
            json_object_put(object);
            object = nullptr;
        }
    }
    json_tokener_free(tokener);
    return object;
}

// {"default": value}; the value is taken over.
json_object* Wrapped(json_object* value)
{
    json_object* object = json_object_new_object();
    json_object_object_add(object, "default", value);
    return object;
}

// The object json_decode reads its map from: the text's own object, an array or text wrapped as
// "default", or null. Wrapping builds the object rather than splicing the text into JSON, so no
// text can add members of its own.
json_object* DecodeObject(const char* text)
{
    // A leading UTF-8 byte order mark is skipped.
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    const size_t length = std::strlen(text);
    size_t first = 0;
    while (first < length && IsJsonBlank(text[first])) ++first;
    size_t last = length;
    while (last > first && IsJsonBlank(text[last - 1])) --last;
    const char head = first < length ? text[first] : '\0';
    const char tail = last > first ? text[last - 1] : '\0';
    // The choice rests on the first and last non-blank characters. "[1,2]" must parse fully as an
    // array and becomes {"default": [1,2]}; otherwise the result is null.
    if (head == '[' && tail == ']') {
        json_object* array = ParseWhole(text, length);
        if (array != nullptr && json_object_get_type(array) == json_type_array) return Wrapped(array);
        json_object_put(array);
        return nullptr;
    }
    if (head == '{' && tail == '}') {
        if (json_object* object = json_tokener_parse(text)) return object;
        // Text with quotes or escapes would have added members of its own when wrapped.
        if (std::strpbrk(text, "\"\\") != nullptr) return nullptr;
    }
    // Any other text, including brace text without quotes or backslashes that failed to parse,
    // becomes {"default": text}.
    return Wrapped(json_object_new_string(text));
}

}  // namespace

json_object* EncodeValue(const RValue* value)
{
    DS_AutoMutex lock;
    PathScope scope;
    // Flagged values hold a ds handle as a real. They are checked first because the switch below
    // compares the whole kind word.
    if ((value->kind & DS_FLAG_NESTED_MAP) != 0) return EncodeNestedMap(static_cast<int>(REAL_RValue(value)));
    if ((value->kind & DS_FLAG_NESTED_LIST) != 0) return EncodeList(static_cast<int>(REAL_RValue(value)));
    switch (value->kind) {
    case VALUE_REAL: return EncodeReal(value->val);
    case VALUE_STRING: {
        const char* text = StringText(value);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case VALUE_ARRAY: return EncodeArray(value);
    case VALUE_PTR: {
        // A null pointer writes JSON null, and any other pointer writes its %p text.
        if (value->ptr == nullptr) return nullptr;
        char text[64];
        std::snprintf(text, sizeof(text), "%p", value->ptr);
        return json_object_new_string(text);
    }
    case VALUE_OBJECT: return value->pObj != nullptr ? EncodeObject(value->pObj) : nullptr;
    case VALUE_INT32:
    // References encode their 32-bit payload as a JSON int.
    case VALUE_REF: return json_object_new_int(value->v32);
    case VALUE_INT64: return EncodeInt64(value->v64);
    case VALUE_BOOL: return json_object_new_boolean(value->val != 0.0);
    default: return nullptr;
    }
}

json_object* EncodeDSMap(CDS_Map* map)
{
    DS_AutoMutex lock;
    PathScope scope;
    json_object* out = json_object_new_object();
    // Keys become text through KeyText. json-c replaces an existing member, so keys whose text
    // forms match leave one member: the one visited last.
    map->ForEach([out](MapStore* pair) { json_object_object_add(out, KeyText(&pair->m_key).c_str(), EncodeValue(&pair->m_value)); });
    return out;
}

json_object* EncodeObject(VXObjectBase* object)
{
    PathScope scope;
    // An object already open on this path becomes null, which breaks cycles through struct
    // members.
    if (t_path->Contains(object)) return nullptr;
    PathEntry entry(object);
    json_object* out = json_object_new_object();
    // Members of the object and of each prototype are gathered into one JSON object; the walk
    // stops at a prototype already open on the path.
    for (VXObjectBase* o = object; o != nullptr; o = o->m_prototype) {
        if (o != object && t_path->Contains(o)) break;
        if (o->m_yyvarsMap != nullptr) {
            for (int i = 0; i < o->m_yyvarsMap->m_curSize; ++i) {
                const auto& e = o->m_yyvarsMap->m_elements[i];
                // Only occupied hash slots that hold a value are taken, and e.k is the member id
                // used to fetch and name each one.
                if (e.hash != 0 && e.v != nullptr) AddMember(out, o, e.k);
            }
        }
        if (o->m_yyvars != nullptr)
            for (uint32_t id = 0; id < o->m_nvars; ++id) AddMember(out, o, static_cast<int>(id));
    }
    return out;
}

void DSMapToJSON(int map, char** text)
{
    DS_AutoMutex lock;
    CDS_Map* m = DS_GetMap(map);
    // A missing map leaves *text untouched.
    if (m == nullptr) return;
    json_object* object = EncodeDSMap(m);
    const char* json = json_object_to_json_string(object);
    const size_t n = std::strlen(json);
    // The JSON text is copied into a memory-manager block before the json object is released; the
    // caller's old block is then freed and replaced.
    char* copy = static_cast<char*>(VX_MM_ALLOC(n + 1, false));
    std::memcpy(copy, json, n + 1);
    json_object_put(object);
    MemoryManager::Free(*text);
    *text = copy;
}

int JSONToDSMap(const char* text, int map)
{
    if (text == nullptr) return -1;
    json_object* object = json_tokener_parse(text);
    if (object == nullptr) return -1;
    int result = -1;
    if (json_object_get_type(object) == json_type_object) {
        DS_AutoMutex lock;
        // A map below zero creates a new map and returns its index. Filling an existing map leaves
        // the result at -1, as does any text that is not a JSON object.
        if (map < 0) result = NewMap(object);
        else if (CDS_Map* m = DS_GetMap(map)) FillMap(m, object);
    }
    json_object_put(object);
    return result;
}

bool JsonParse(RValue* result, const char* text)
{
    SetUndefined(result);
    // Null text counts as success with an undefined result; only text that json-c cannot parse
    // returns false.
    if (text == nullptr) return true;
    json_object* object = json_tokener_parse(text);
    if (object == nullptr) return false;
    DecodeValue(result, object);
    json_object_put(object);
    return true;
}

void F_JsonEncode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetText(result, "");
    const bool pretty = argc > 1 && VXGetBool(args, 1);
    DS_AutoMutex lock;
    CDS_Map* map = DS_GetMap(VXGetInt32(args, 0));
    // An unknown map handle leaves the empty string as the result.
    if (map != nullptr) SetJsonText(result, EncodeDSMap(map), pretty);
}

void F_JsonDecode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    json_object* object = nullptr;
    if (KIND_RValue(&args[0]) != VALUE_STRING) {
        char number[512];
        // A non-string argument is formatted with two decimals, so 3 becomes "3.00", and is stored
        // as the default member.
        std::snprintf(number, sizeof(number), "%.2f", VXGetReal(args, 0));
        object = Wrapped(json_object_new_string(number));
    } else {
        const char* text = StringText(&args[0]);
        if (text == nullptr) return;
        object = DecodeObject(text);
    }
    if (object == nullptr) return;
    DS_AutoMutex lock;
    // The result is the new map's index; -1 remains when the text gives no object.
    SetResultReal(result, NewMap(object));
    json_object_put(object);
}

void F_JsonStringify(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        VXError("json_stringify expects a parameter");
        return;
    }
    const bool pretty = argc > 1 && VXGetBool(args, 1);
    json_object* object = EncodeValue(&args[0]);
    if (object == nullptr) {
        // A value with no JSON form, such as undefined, yields the text null.
        SetText(result, "null");
        return;
    }
    SetJsonText(result, object, pretty);
}

void F_JsonParse(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (KIND_RValue(&args[0]) != VALUE_STRING) {
        VXError("json_parse : expects a string argument");
        return;
    }
    HeldRValue value;
    if (!JsonParse(&value.value, StringText(&args[0]))) {
        VXError("JSON parse error");
        return;
    }
    // The parsed value is moved into result and the holder is left undefined, so the result keeps
    // the only reference.
    FREE_RValue(&result);
    result = value.value;
    SetUndefined(&value.value);
}
