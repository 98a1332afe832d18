// The runner's one pseudo-random generator (WELL512a) and the random built-ins that draw from it.
// Every consumer shares the state, so a sequence repeats from its seed only while nothing else
// draws in between.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;

// A saved generator state: the 16 words, the current word index and the seed last used.
struct RndState {
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};

// Current word index (0..15) and the seed last used.
extern uint32_t g_RndIndex;
extern uint32_t g_nRandSeed;
// While set, the built-ins that reseed raise an error (a rollback session owns the state).
extern bool g_randomSeedGuard;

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

// "random"(x), "random_range"(a, b), "irandom"(n), "irandom_range"(a, b), "random_set_seed"(s),
// "random_get_seed"(), and "randomize" / "randomise"() (one native for both names).
void F_Random(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Irandom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IrandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomSetSeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomGetSeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Randomize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Typed entries of the compiled code: the same values from plain arguments.
double VXQSL_random(double x);
double VXQSL_random_range(double a, double b);
double VXQSL_irandom(int64_t n);
double VXQSL_irandom_range(int64_t a, int64_t b);
