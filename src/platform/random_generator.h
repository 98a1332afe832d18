// The runner's one pseudo-random generator (WELL512a). Every consumer shares the state, so a
// sequence repeats from its seed only while nothing else draws in between.
#pragma once

#include <cstdint>

// A saved generator state: the 16 words, the current word index and the seed last used.
struct RndState {
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};

// Current word index (0..15) and the seed last used.
extern uint32_t g_RndIndex;
extern uint32_t g_nRandSeed;

// Seeds the generator; returns s. The process starts in the state of seed 0.
uint32_t InitRandom(uint32_t s);
// One step: the 32-bit output.
uint32_t VXRandom();
// One step: the output scaled into [0, x) for positive x.
double fVXRandom(double x);
// One step: the output modulo |n|, in [0, |n|). n = 0 still steps and gives 0.
int VXRandom(int n);
void GetRndState(RndState& out);
// The index is taken modulo 16.
void SetRndState(RndState& in);
