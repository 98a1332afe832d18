// CRC-32 throughput of the data-structure checksum against zlib's crc32.
#include <benchmark/benchmark.h>

#include <vector>
#include <zlib.h>
#include "value/crc32.h"

namespace {

// Gives the same pseudo-random bytes on every call from the fixed seed, so both checksums run over
// identical data at each size.
std::vector<char> Buffer(size_t size)
{
    std::vector<char> bytes(size);
    uint32_t x = 12345;
    for (char& b : bytes) {
        // Unsigned arithmetic wraps modulo 2^32; the top byte is taken because the low bits of
        // such a generator repeat with short periods.
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

void BM_CrcCalcCRC(benchmark::State& state)
{
    const std::vector<char> bytes = Buffer(static_cast<size_t>(state.range(0)));
    // CalcCRC takes an int length; the largest size, 1 << 20, fits easily.
    for (auto _ : state) benchmark::DoNotOptimize(CalcCRC(bytes.data(), static_cast<int>(bytes.size())));
    // Reports throughput in bytes: for example, 1000 iterations of 4096 bytes count as 4,096,000
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcCalcCRC)->Arg(4096)->Arg(1 << 20);

void BM_CrcZlib(benchmark::State& state)
{
    const std::vector<char> bytes = Buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcZlib)->Arg(4096)->Arg(1 << 20);

}  // namespace
