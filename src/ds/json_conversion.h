// JSON text and runtime values: a JSON object is a map and a JSON array a list, nested ones held
// by handle with the map or list mark on the value. NaN, the infinities and int64 values a real
// cannot hold travel as special strings.
#pragma once

#include "value/rvalue.h"

class CInstance;
struct json_object;
class CDS_Map;
class VXObjectBase;

// A new json-c object for the value (null for JSON null). Under the data-structure lock.
json_object* EncodeValue(const RValue* value);
// A new json-c object of the map's pairs in iteration order; the map itself is not marked
// as being written.
json_object* EncodeDSMap(CDS_Map* map);
// A new json-c object of the struct's members and those up its prototype chain.
json_object* EncodeObject(VXObjectBase* object);

// When the map exists, *text (a memory-manager block, or null) is replaced by the map's JSON
// in json-c's spaced form; otherwise nothing changes.
void DSMapToJSON(int map, char** text);
// Parses text: -1 when it does not parse or its top level is not an object. With a negative
// map the pairs go into a new map whose handle is returned; with the handle of an existing map
// they are added to it and the result is -1.
int JSONToDSMap(const char* text, int map);

// The value of JSON text: objects are structs, arrays script arrays, integers beyond 32 bits int64.
// The result is undefined first; true when the text was null or parsed.
bool JsonParse(RValue* result, const char* text);

#define JSON_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
JSON_BUILTIN(F_JsonEncode);
JSON_BUILTIN(F_JsonDecode);
JSON_BUILTIN(F_JsonStringify);
JSON_BUILTIN(F_JsonParse);
#undef JSON_BUILTIN
