// The random built-ins: they draw from and reseed the runner's one generator.
#pragma once

#include <cstdint>
#include "platform/random_generator.h"
#include "value/rvalue.h"

class CInstance;

// While set, the built-ins that reseed raise an error (a rollback session owns the state).
extern bool g_randomSeedGuard;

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
