// What the natives of stacks, queues, priority queues, lists and grids share: their signature,
// the handle lookup that raises the handle error and the result setters.
#pragma once

#include <string>
#include "value/rvalue.h"

class CInstance;
template <typename T> struct DsPool;

#define DS_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace ds_builtin {
// The structure that argument i names, or null after raising "Data structure with index does
// not exist." (the error returns only when errors are suppressed).
void* Lookup(void** entries, int count, const RValue* args, int i);
void* LookupHandle(void** entries, int count, int handle);
template <typename T> T* Arg(const DsPool<T>& pool, int count, const RValue* args, int i)
{
    return static_cast<T*>(Lookup(reinterpret_cast<void**>(pool.m_pEntries), count, args, i));
}
// Result helpers: the old result is released first.
void SetReal(RValue& r, double d);
// A copy of a stored value as scripts see it: without nesting flags.
void SetCopy(RValue& r, const RValue* v);
// Takes over a value removed from a structure.
void SetTaken(RValue& r, RValue& taken);
void SetString(RValue& r, const std::string& text);
}  // namespace ds_builtin
