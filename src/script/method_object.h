// Method objects of functions: a built-in's, or a script's with its static struct. The unbound
// methods made from an index are kept by that index, so each function has one.
#pragma once

#include "value/rvalue.h"

class CScript;
class CScriptRef;
class VXObjectBase;
template <typename K, typename V, int N> class CHashMap;

// Unbound methods of scripts made from an index, by that index; each is a global object.
extern CHashMap<int, CScriptRef*, 3>* g_MethodCache;

// A method object for a built-in index, a script id or a code index, bound to boundSelf unless it
// is null. An index of no script gives a null object; one with bit 24 set leaves result alone.
void Method_FromIndex(RValue& result, int function, VXObjectBase* boundSelf);
// A method object of the script, bound to boundSelf unless it is null; never cached.
void Method_FromScript(RValue& result, CScript* script, VXObjectBase* boundSelf);
// Forgets the cached methods (the script table they index is being emptied) and lets the
// collector have them.
void Method_ClearCache();
