// Where the runner's random generator stands, for tests that count the draws a built-in makes.
#pragma once

#include <cstdint>
#include <cstring>
#include "platform/random_generator.h"

namespace testsupport {

// True when the generator stands where seed leaves it after that many draws (the generator is
// left there).
inline bool RandomStandsAfter(uint32_t seed, int draws)
{
    RndState now;
    GetRndState(now);
    InitRandom(seed);
    for (int i = 0; i < draws; ++i) VXRandom();
    RndState expected;
    GetRndState(expected);
    return std::memcmp(&now, &expected, sizeof now) == 0;
}

}  // namespace testsupport
