// 32-bit MurmurHash3 (x86 variant): the hash of the runner's text-keyed maps.
#pragma once

#include <cstdint>

// Blocks are read little-endian whatever the host, so hashes are stable across machines.
uint32_t murmurhash(const char* data, uint32_t length, uint32_t seed);
