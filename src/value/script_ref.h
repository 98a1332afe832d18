// Method objects: a script value that stands for a callable function (an interpreted script, a
// native built-in or a compiled game function), optionally bound to a self, with the function's
// static struct.
#pragma once

#include "value/object_base.h"

class CInstance;
class CScript;

// Native function of the built-in signature.
using JSNativeFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// instanceof test: 0 no, 1 yes, 2 the function's prototype link is no object.
using JSHasInstanceFunction = int (*)(VXObjectBase* function, RValue* value);

class CScriptRef : public VXObjectBase {
public:
    // The object base with the given slot count and initial variable kind; no function, both
    // values unset; kind 3; the method prototype; then a GC slot in the new-object generation.
    CScriptRef(int slotCount, int initialKind);
    ~CScriptRef() override = default;

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    // Marking is the base's: for method objects it also queues the enclosing scope, the bound self
    // and the static struct.
    // Method objects are never recycled: both release the variables and delete the object.
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    CScript* m_callScript = nullptr;             // run by the interpreter
    JSNativeFunction m_callCpp = nullptr;        // a native built-in
    PFUNC_VXC_SCRIPT m_callVXC = nullptr;        // a compiled game function
    RValue m_scope;                              // enclosing scope; unset by default
    RValue m_boundThis;                          // unset (unbound) or an object value
    VXObjectBase* m_pStaticObject = nullptr;     // static variables; prototype of structs made by new
    JSHasInstanceFunction m_hasInstance = nullptr;
    JSNativeFunction m_construct = nullptr;      // set for built-in constructors
    const char* m_tag = nullptr;                 // the function's name, not owned
};

// v becomes an object value holding a new method object with no function; v's old payload is not
// released.
void VXSetScriptRef(RValue* v);
// The method object of a compiled game function, which takes its script's statics, is made by
// script/script_statics.

// A copy of method bound to self instead; variables and the constructor flag are not copied.
CScriptRef* RebindMethod(const CScriptRef* method, VXObjectBase* self);
