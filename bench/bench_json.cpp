// json_parse and json_stringify of a 10 MB nested document beside json-c's own parse and write of
// the same text, and Python's json module (run once, in a child process) for scale.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include "ds/json_conversion.h"
#include "support/value_tree.h"
#include "value/ref_string.h"

namespace {

// About 10 MB: records with nested objects, arrays, strings, integers, reals and bools.
const std::string& Document()
{
    // Built on the first call and then shared by every benchmark in the file, the static keeps one
    // copy of the roughly 10 MB text.
    static const std::string text = [] {
        std::string out = "{\"records\":[";
        char record[512];
        for (int i = 0; i < 40000; ++i) {
            // Only the first record has no leading comma, so the array stays valid JSON. "big"
            // starts at 3000000000, which is above 2147483647, so it does not fit a 32-bit int.
            // "x" and "y" become reals such as 999.5 and -776.25.
            std::snprintf(record, sizeof record,
                          "%s{\"id\":%d,\"name\":\"item %d with a longer name\",\"tags\":[\"red\",\"green\",\"blue\"],"
                          "\"pos\":{\"x\":%d.5,\"y\":-%d.25,\"deep\":{\"k\":[1,2,{\"z\":true,\"n\":null}]}},"
                          "\"big\":%lld,\"note\":\"line \\\"quoted\\\" \\/ slash\"}",
                          i == 0 ? "" : ",", i, i, i % 1000, i % 777, 3000000000LL + i);
            out += record;
        }
        out += "]}";
        return out;
    }();
    return text;
}

// Returns a string RValue holding a copy of the text. The caller releases it with FREE_RValue.
RValue TextValue(const std::string& text)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text.c_str());
    return v;
}

// One untimed parse first: the heap then holds what a parse needs, as it does in a running game.
void BM_JsonParse(benchmark::State& state)
{
    RValue arg = TextValue(Document());
    RValue warm;
    // The warm parse calls JsonParse directly, then frees the whole tree.
    JsonParse(&warm, Document().c_str());
    testsupport::FreeValueTree(&warm);
    for (auto _ : state) {
        RValue result;
        SetUndefined(&result);
        // The timed call goes through the script builtin with a string argument. The resulting
        // tree is freed with the timer paused, so only the parse is counted.
        F_JsonParse(result, nullptr, nullptr, 1, &arg);
        state.PauseTiming();
        testsupport::FreeValueTree(&result);
        state.ResumeTiming();
    }
    FREE_RValue(&arg);
    // Bytes processed turns the report into a parse throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_JsonParse)->MinTime(2)->Unit(benchmark::kMillisecond);

void BM_JsonParse_JsonC(benchmark::State& state)
{
    // The json-c side also gets one untimed parse first. Its timed loop includes json_object_put,
    // so freeing the tree is counted there.
    json_object_put(json_tokener_parse(Document().c_str()));
    for (auto _ : state) {
        json_object* object = json_tokener_parse(Document().c_str());
        benchmark::DoNotOptimize(object);
        json_object_put(object);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_JsonParse_JsonC)->MinTime(2)->Unit(benchmark::kMillisecond);

void BM_JsonStringify(benchmark::State& state)
{
    RValue value;
    // Parsed once, untimed; each iteration stringifies the same tree and frees only the resulting
    // string.
    JsonParse(&value, Document().c_str());
    for (auto _ : state) {
        RValue result;
        SetUndefined(&result);
        F_JsonStringify(result, nullptr, nullptr, 1, &value);
        benchmark::DoNotOptimize(result);
        FREE_RValue(&result);
    }
    testsupport::FreeValueTree(&value);
}
BENCHMARK(BM_JsonStringify)->MinTime(2)->Unit(benchmark::kMillisecond);

void BM_JsonStringify_JsonC(benchmark::State& state)
{
    json_object* object = json_tokener_parse(Document().c_str());
    for (auto _ : state) {
        // The returned text is owned by object and released with it by json_object_put, so the
        // loop frees nothing.
        const char* text = json_object_to_json_string_ext(object, 0);
        benchmark::DoNotOptimize(text);
    }
    json_object_put(object);
}
BENCHMARK(BM_JsonStringify_JsonC)->MinTime(2)->Unit(benchmark::kMillisecond);

// Python's json.loads and json.dumps of the same text, best of three, as counters.
void BM_JsonPython(benchmark::State& state)
{
    // The process id in the name keeps simultaneous runs from sharing a file.
    const std::string path = "/tmp/vx_bench_json_" + std::to_string(::getpid()) + ".json";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(Document().data(), 1, Document().size(), f);
        std::fclose(f);
    }
    double loads = 0, dumps = 0;
    for (auto _ : state) {
        // The script reads the file named by argv[1] and keeps the fastest of three loads and
        // three dumps. It prints both in milliseconds, separated by a space.
        const std::string command =
            "python3 -c 'import json,sys,time\n"
            "t=open(sys.argv[1]).read()\n"
            "l=d=1e9\n"
            "for _ in range(3):\n"
            " a=time.perf_counter(); v=json.loads(t); b=time.perf_counter(); json.dumps(v); c=time.perf_counter()\n"
            " l=min(l,b-a); d=min(d,c-b)\n"
            "print(l*1000, d*1000)' " + path;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            // If two numbers do not come back, the run is marked as an error and loads and dumps
            // keep their earlier values.
            if (std::fscanf(p, "%lf %lf", &loads, &dumps) != 2) state.SkipWithError("python3 gave no times");
            ::pclose(p);
        }
        // Manual time is the sum of Python's best loads and dumps, in seconds, not the child
        // process's lifetime.
        state.SetIterationTime((loads + dumps) / 1000.0);
    }
    std::remove(path.c_str());
    state.counters["loads_ms"] = loads;
    state.counters["dumps_ms"] = dumps;
}
BENCHMARK(BM_JsonPython)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
