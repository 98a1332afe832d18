// The shape every compiled unit of the game shares, in a few functions, so no unit repeats it: the
// frame, the cells of self and the global object, built-in variables, the five accesses to another
// object's variables, calls by id and comparisons. A unit is then only what it does.
#pragma once

#include "game_units.h"
#include "script/stack_trace.h"
#include "value/vx_rvalue.h"

class CInstance;
class VXObjectBase;

namespace unit {

// A unit with statements pushes its stack-trace frame and makes self the array owner; the frame is
// popped however the unit ends, a script error passing through included. `line` is stored per
// statement so an error report names it.
class Frame : public SVXStackTrace {
public:
    Frame(const char* name, CInstance* self);
};

// A script's prologue beyond the frame: its result starts undefined and its static-variables
// object is fetched (made on first use) through its own link record.
void ScriptPrologue(VXRValue& result, const LinkRecord& script);

// ---- Cells of self and of the global object, fetched once per run ----

// The global object's variable: its own, then its prototype chain, else created unset.
VXRValue& Global(const LinkRecord& var);
// Self's own variable, created unset when self lacks it.
VXRValue& Self(CInstance* self, const LinkRecord& var);
// A computed value into a global: the write is bracketed by the global object on the context
// stack, so the collector sees where the value went.
void AssignGlobal(VXRValue& cell, const VXRValue& value);

// ---- Built-in variables, through their getters and setters (array index "none") ----

VXRValue Get(CInstance* self, const LinkRecord& builtin);
void Set(CInstance* self, const LinkRecord& builtin, const VXRValue& value);
// The game-wide ones (room, mouse_x, mouse_y, keyboard_string, undefined).
VXRValue GetGame(const LinkRecord& builtin);
void SetGame(const LinkRecord& builtin, const VXRValue& value);

// ---- Variables of another object: every active instance of it and of its descendants ----

// A constant into a game variable: nothing happens, and nothing is reported, without instances.
void ObjectSetConstant(int object, const LinkRecord& var, const VXRValue& constant);
// A computed value into a game variable: no instance is a script error.
void ObjectSetComputed(int object, const LinkRecord& var, const VXRValue& value);
// A built-in variable through its setter: no instance is a script error.
void ObjectSetBuiltin(int object, const LinkRecord& builtin, const VXRValue& value);
// A game variable from the first instance; without instances the read yields the real 0 and
// reports nothing, as the runner's entry point answers it.
VXRValue ObjectGet(int object, const LinkRecord& var);
// A built-in variable from the first instance: no instance is a script error.
VXRValue ObjectGetBuiltin(CInstance* self, CInstance* other, int object, const LinkRecord& builtin);

// ---- Calls by id ----

// Calls a built-in through the gateway: result is released and set undefined first and holds the
// built-in's result after.
VXRValue& CallById(CInstance* self, CInstance* other, VXRValue& result, const LinkRecord& function, int argc,
                   VXRValue** args);
// The arguments travel in slots of their own, as pointers.
template <typename... Args>
VXRValue& Call(CInstance* self, CInstance* other, VXRValue& result, const LinkRecord& function, const Args&... args)
{
    VXRValue slots[sizeof...(Args) + 1] = {VXRValue(args)...};
    VXRValue* pointers[sizeof...(Args) + 1];
    for (size_t i = 0; i < sizeof...(Args); ++i) pointers[i] = &slots[i];
    return CallById(self, other, result, function, static_cast<int>(sizeof...(Args)), pointers);
}
// A script runs through script_execute with its record's id word, never directly.
VXRValue& CallScript(CInstance* self, CInstance* other, VXRValue& result, const LinkRecord& script);

// ---- Comparisons ----

// `==` between two values under the script epsilon; an unset left value against a number or truth
// value is the script error "Cannot compare unset variables", against a text merely unequal.
bool Equal(const VXRValue& left, const VXRValue& right);
inline bool NotEqual(const VXRValue& left, const VXRValue& right) { return !Equal(left, right); }
// A condition from a value.
bool Truth(const VXRValue& value);

// ---- Text constants ----

// A text constant of a unit: a constant string over the literal, made on first use and kept for
// the life of the process (never released, so no exit-time order can free it twice).
const VXRValue& ConstText(const char* literal);

// ---- Binders ----

// The global-script binder's body: the global named after the script holds a method value that
// calls the script's compiled function bound to the global object.
VXRValue& BindScript(CInstance* self, VXRValue& result, const char* binderName, const LinkRecord& global,
                     PFUNC_VXC_SCRIPT script);

}  // namespace unit
