// The method built-in: method objects made from a function index or from another method.
#pragma once

#include "value/rvalue.h"

class CInstance;
class CScriptRef;
template <typename K, typename V, int N> class CHashMap;

// Unbound methods of scripts made from an index, by that index; each is a global object.
extern CHashMap<int, CScriptRef*, 3>* g_MethodCache;

// "method"(self, function): a method object for a built-in index, a script id or code index, or
// a method of a script rebound to self; undefined when function names nothing callable.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Forgets the cached methods (the script table they index is being emptied) and lets the
// collector have them.
void Method_ClearCache();
