#include "platform/random_generator.h"

#include <array>
#include <cstring>

uint32_t g_RndIndex = 0;
uint32_t g_nRandSeed = 0;

namespace {

// The 16 words of a seed: each step feeds its shifted value back, so every word is below 65536.
constexpr std::array<uint32_t, 16> SeededWords(uint32_t s)
{
    std::array<uint32_t, 16> words{};
    uint32_t x = s;
    for (uint32_t& word : words) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    return words;
}

// The process starts as seed 0 leaves it: a game that never seeds gets the same sequence each run.
std::array<uint32_t, 16> g_state = SeededWords(0);

}  // namespace

uint32_t InitRandom(uint32_t s)
{
    g_nRandSeed = s;
    g_state = SeededWords(s);
    g_RndIndex = 0;
    return s;
}

uint32_t VXRandom()
{
    uint32_t i = g_RndIndex;
    const uint32_t a = g_state[i];
    const uint32_t b = g_state[(i + 13) & 15];
    uint32_t c = g_state[(i + 9) & 15];
    c ^= c >> 11;
    const uint32_t n = a ^ b ^ (a << 16) ^ (b << 15) ^ c;
    g_state[i] = n;
    i = (i + 15) & 15;
    g_RndIndex = i;
    const uint32_t d = g_state[i];
    const uint32_t r = c ^ ((a ^ b) << 18) ^ (c << 28) ^ ((n << 5) & 0xDA442D20u) ^ d ^ (d << 2);
    g_state[i] = r;
    return r;
}

double fVXRandom(double x)
{
    const double r = static_cast<double>(VXRandom()) * (1.0 / 4294967296.0);
    return x == 1.0 ? r : r * x;
}

int VXRandom(int n)
{
    const uint32_t output = VXRandom();
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return magnitude == 0 ? 0 : static_cast<int>(output % magnitude);
}

void GetRndState(RndState& out)
{
    std::memcpy(out.state, g_state.data(), sizeof out.state);
    out.index = g_RndIndex;
    out.seed = g_nRandSeed;
}

void SetRndState(RndState& in)
{
    std::memcpy(g_state.data(), in.state, sizeof in.state);
    g_RndIndex = in.index & 15;
    g_nRandSeed = in.seed;
}
