// String built-ins on large texts: counting characters, replacing every occurrence and splitting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include "builtin/string_builtins.h"
#include "builtin/string_format.h"
#include "value/utf8.h"
#include "value/array.h"
#include "value/vx_rvalue.h"

namespace {

// Words of one- to four-byte characters separated by ", ", about `bytes` long.
std::string MixedText(size_t bytes)
{
    // Pieces are picked from the generator's top bits, so every piece has the same chance.
    const char* const pieces[] = {"a", "b", "c", "\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    std::string text;
    text.reserve(bytes + 16);
    // A fixed seed makes the text identical on every run and for every benchmark that builds it.
    uint32_t x = 12345;
    while (text.size() < bytes) {
        x = x * 1664525u + 1013904223u;
        // (x >> 28) % 8 is 0 to 7, so a word has 2 to 9 pieces.
        const int word = 2 + static_cast<int>((x >> 28) % 8);
        for (int i = 0; i < word; ++i) {
            x = x * 1664525u + 1013904223u;
            text += pieces[(x >> 24) % 8];
        }
        text += ", ";
    }
    return text;
}

// Built-ins are called with null self and other instances, which these string functions are given
// here.
void Call(BuiltinFunction native, VXRValue& result, VXRValue* args, int argc)
{
    native(result, nullptr, nullptr, argc, args);
}

void BM_Utf8Strlen(benchmark::State& state)
{
    const std::string text = MixedText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(utf8_strlen(text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8Strlen)->Arg(64)->Arg(1 << 20);

void BM_StringLength(benchmark::State& state)
{
    const std::string text = MixedText(static_cast<size_t>(state.range(0)));
    // The argument is built once; only the call itself is timed.
    VXRValue args[1] = {VXRValue(text.c_str())};
    VXRValue result;
    for (auto _ : state) {
        Call(F_StringLength, result, args, 1);
        benchmark::DoNotOptimize(result.val);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StringLength)->Arg(64)->Arg(1 << 20);

void BM_StringReplaceAll(benchmark::State& state)
{
    const std::string text = MixedText(1 << 20);
    // Argument 0 replaces the ", " separator with ";"; argument 1 replaces a three-byte character
    // with ";".
    VXRValue args[3] = {VXRValue(text.c_str()), VXRValue(state.range(0) == 0 ? ", " : "\xE2\x82\xAC"), VXRValue(";")};
    VXRValue result;
    for (auto _ : state) {
        Call(F_StringReplaceAll, result, args, 3);
        benchmark::DoNotOptimize(result.pRefString);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// 0: the separator, about 20 every 100 bytes; 1: a three-byte character, about 12 every 100 bytes.
BENCHMARK(BM_StringReplaceAll)->Arg(0)->Arg(1);

void BM_StringSplit(benchmark::State& state)
{
    const std::string text = MixedText(1 << 20);
    VXRValue args[2] = {VXRValue(text.c_str()), VXRValue(", ")};
    int64_t pieces = 0;
    for (auto _ : state) {
        // A fresh result each iteration, so no earlier array is held across iterations.
        VXRValue result;
        Call(F_StringSplit, result, args, 2);
        RefDynamicArrayOfRValue* array = result.pArray;
        // Kept from the last iteration for the "pieces" counter.
        pieces = array->length;
        // Freeing the pieces is the collector's work, not the split's.
        state.PauseTiming();
        // The value is made undefined before its array is freed by hand, outside the timed part.
        SetUndefined(&result);
        VXObjectBase::Free(array, false);
        state.ResumeTiming();
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StringSplit);

}  // namespace
