/*
 * Wraps one native call in two scopes that both end when fn returns: the current-function scope
 * from its table entry, and a built-in profiling scope keyed by the entry's table index, or -1
 * when fn has no entry.
 */
#include "script/native_call.h"

#include "script/profiler.h"

void Function_CallNative(BuiltinFunction fn, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    BuiltinFunctionEntry* entry = Function_FindEntry(fn);
    CurrentFunctionScope current(entry, args, argc);
    ProfileScope profile(PROFILE_KIND_BUILTIN, entry != nullptr ? static_cast<int>(entry - the_functions) : -1);
    fn(result, self, other, argc, args);
}
