// JSON text into maps and lists, and the base64 that carries it in device-bound saves: any bytes
// are read or refused without a crash, leak or over-read, and a text that reads writes back to a
// text that reads; after one more round (small int64 values come back as reals) the written text
// is stable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/base64.h"
#include "ds/json_conversion.h"
#include "ds/ds_pools.h"
#include "platform/memory_manager.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

std::string Written(int map)
{
    char* text = nullptr;
    DSMapToJSON(map, &text);
    CHECK(text != nullptr);
    std::string out = text;
    MemoryManager::Free(text);
    return out;
}

void Check(const std::string& text)
{
    const int map = JSONToDSMap(text.c_str(), -1);
    if (map >= 0) {
        const std::string once = Written(map);
        const int again = JSONToDSMap(once.c_str(), -1);
        CHECK(again >= 0);
        const std::string twice = Written(again);
        const int third = JSONToDSMap(twice.c_str(), -1);
        CHECK(third >= 0);
        CHECK(Written(third) == twice);
    }
    FreeAllDataStructures();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string cut = text.c_str();  // the text as a reader sees it: up to its first zero
    Check(cut);

    // The same bytes as base64: never more than asked for is written.
    std::vector<unsigned char> out(size + 2, 0xA5);
    const int outSize = static_cast<int>(size / 2);
    const int n = base64_decode(cut.c_str(), outSize, out.data(), true);
    CHECK(n >= 0 && n <= outSize);
    CHECK(out[static_cast<size_t>(outSize) + 1] == 0xA5);
    if (base64_decoded_length(cut.c_str()) >= 0) {
        std::vector<unsigned char> json(static_cast<size_t>(base64_decoded_length(cut.c_str())) + 1);
        base64_decode(cut.c_str(), static_cast<int>(json.size()), json.data(), true);
        json.back() = 0;
        Check(reinterpret_cast<const char*>(json.data()));
    }
    return 0;
}
