// JSON text into values (json_parse) and into maps (json_decode): any bytes are read or refused
// without a crash, leak or over-read; a text that reads writes back to a text that reads, and
// that text is stable from then on; json_decode gives a map or -1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <json-c/json.h>

#include "ds/ds_pools.h"
#include "ds/json_conversion.h"
#include "support/value_tree.h"
#include "value/ref_string.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

std::string Written(const RValue* v)
{
    json_object* object = EncodeValue(v);
    std::string text = object != nullptr ? json_object_to_json_string_ext(object, 0) : "null";
    json_object_put(object);
    return text;
}

void Decode(const std::string& text)
{
    RValue arg;
    SetUndefined(&arg);
    VXCreateString(&arg, text.c_str());
    RValue result;
    SetUndefined(&result);
    F_JsonDecode(result, nullptr, nullptr, 1, &arg);
    CHECK(KIND_RValue(&result) == VALUE_REAL);
    CHECK(result.val == -1 || DS_GetMap(static_cast<int>(result.val)) != nullptr);
    FREE_RValue(&arg);
    FreeAllDataStructures();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = std::string(reinterpret_cast<const char*>(data), size).c_str();
    RValue value;
    if (JsonParse(&value, text.c_str())) {
        const std::string once = Written(&value);
        testsupport::FreeValueTree(&value);
        CHECK(JsonParse(&value, once.c_str()));
        const std::string twice = Written(&value);
        testsupport::FreeValueTree(&value);
        CHECK(JsonParse(&value, twice.c_str()));
        CHECK(Written(&value) == twice);
    }
    testsupport::FreeValueTree(&value);
    Decode(text);
    return 0;
}
