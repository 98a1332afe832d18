/*
 * Implements the script built-ins for method values. F_Method turns its first argument into a
 * bound self through ResolveSelf, then builds a method either from a script reference or from a
 * function index. F_MethodGetIndex and F_MethodGetSelf first pass their argument through
 * MethodArg's callable test and then take the method apart. F_MethodCall chooses a slice of an
 * array and hands references to those elements to VXQSL_CallMethod. MethodGetIndex maps a method
 * back to an index by searching the script list and then the built-in table, each from its last
 * entry down.
 */
#include "builtin/method.h"

#include <algorithm>
#include <vector>
#include "instance/instance.h"
#include "instance/with_iterator.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/method_object.h"
#include "script/result.h"
#include "script/script.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/vx_rvalue.h"

namespace {

// For this id, finding no instance is not an error: ResolveSelf returns true and leaves the self
// null.
constexpr int kNoInstanceError = -16;

// The self of the first argument: none for undefined, the object of an object value, else the
// first instance a with-iteration over the number yields. False after an error.
bool ResolveSelf(const RValue* arg, CInstance* self, CInstance* other, VXObjectBase** out)
{
    *out = nullptr;
    switch (arg->kind & KIND_MASK) {
    case VALUE_UNDEFINED:
        return true;
    case VALUE_OBJECT:
        *out = arg->pObj;
        return true;
    default:
        break;
    }
    // Any other kind is read as an instance id, and the first instance the iterator yields becomes
    // the self.
    const int n = INT32_RValue(arg);
    WithObjIterator it(n, self, other, false);
    *out = *it;
    if (*out != nullptr || n == kNoInstanceError) return true;
    VXError("Unable to find instance for id %d", n);
    return false;
}

// The method object a callable argument holds, after the callable test (whose error names the
// kinds outside the struct model); null when it holds none.
CScriptRef* MethodArg(int argc, RValue* args)
{
    if (argc < 1 || args == nullptr || !JS_IsCallable(args[0])) return nullptr;
    return static_cast<CScriptRef*>(args[0].pObj);
}

}  // namespace

void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2 || args == nullptr) {
        VXError("method :: expects 2 arguments, got %d", argc < 0 ? 0 : argc);
        return;
    }
    VXObjectBase* boundSelf = nullptr;
    if (!ResolveSelf(&args[0], self, other, &boundSelf)) return;

    const RValue* function = &args[1];
    if ((function->kind & KIND_MASK) == VALUE_OBJECT) {
        // An object that is not a script reference returns without touching result.
        if (function->pObj == nullptr || function->pObj->m_kind != OBJECT_KIND_SCRIPTREF) return;
        auto* given = static_cast<CScriptRef*>(function->pObj);
        CScript* script = given->m_callScript;
        // A reference that holds only a compiled function is matched against the script table to
        // find its script.
        if (script == nullptr) script = Script_FindCallVXC(given->m_callVXC);
        if (script == nullptr) {
            // A built-in's method is handed back as it is, still bound to its first self.
            COPY_RValue(&result, function);
            return;
        }
        Method_FromScript(result, script, boundSelf);
        return;
    }

    // Any value that is not an object is taken as a function index, and Method_FromIndex decides
    // what it names.
    Method_FromIndex(result, INT32_RValue(function), boundSelf);
}

int32_t MethodGetIndex(const RValue& value)
{
    if (KIND_RValue(&value) != VALUE_OBJECT || value.pObj == nullptr) return -1;
    const auto* method = static_cast<const CScriptRef*>(value.pObj);
    if (method->m_callScript != nullptr || method->m_callVXC != nullptr) {
        // Positions are walked from the last one down, so when several scripts match, the highest
        // position wins. Scripts with code compare by identity with m_callScript, and the rest
        // compare their compiled function with m_callVXC; a match at position 3 gives
        // FUNCTION_ID_SCRIPT + 3.
        for (int p = Script_Number() - 1; p >= 0; --p) {
            const CScript* script = Script_Data(p);
            if (script == nullptr) continue;
            const bool matches = script->m_pCode != nullptr
                                     ? script == method->m_callScript
                                     : script->m_pFunction != nullptr && method->m_callVXC != nullptr &&
                                           script->m_pFunction->pFunc.script == method->m_callVXC;
            if (matches) return FUNCTION_ID_SCRIPT + p;
        }
        // A script-bound method whose script is not listed gives -1 and never reaches the built-in
        // search.
        return -1;
    }
    if (method->m_callCpp == nullptr) return -1;
    for (int id = the_numb - 1; id >= 0; --id)
        if (the_functions[id].function == method->m_callCpp) return id;
    return -1;
}

void F_MethodGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (MethodArg(argc, args) == nullptr) return;
    // A non-callable argument leaves result unset, which makes it undefined.
    SetResultReal(result, MethodGetIndex(args[0]));
}

void F_MethodGetSelf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const CScriptRef* method = MethodArg(argc, args);
    // An unbound method, or one bound to a null object, leaves result unset.
    if (method == nullptr || KIND_RValue(&method->m_boundThis) != VALUE_OBJECT || method->m_boundThis.pObj == nullptr)
        return;
    VXObjectBase* bound = method->m_boundThis.pObj;
    // An instance comes back as its id number, and any other bound object is copied back as it is.
    if (bound->m_kind == OBJECT_KIND_INSTANCE) {
        SetResultReal(result, static_cast<CInstance*>(bound)->i_id);
        return;
    }
    COPY_RValue(&result, &method->m_boundThis);
}

void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2 || args == nullptr) return;
    // The kind is compared unmasked, so only a plain array kind is accepted.
    if (args[1].kind != VALUE_ARRAY) {
        VXError("method_call : argument 1 must be an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].pArray;
    const int64_t len = array != nullptr ? array->length : 0;
    // Worked example with a length of 5: offset -2 becomes 3, and the default count is min(5, 2) =
    // 2, so elements 3 and 4 are passed. With offset 4 and count -2, the walk goes back over
    // elements 4 and 3. With offset 1 and count -5, start + count is below 0, so count becomes 2
    // and elements 1 and 0 are passed.
    int64_t offset = argc > 2 ? VXGetInt32(args, 2) : 0;
    int64_t count = argc > 3 ? VXGetInt32(args, 3) : len;
    if (offset < 0) offset += len;
    const int64_t start = std::min(offset, len);
    int64_t step = 1;
    if (count >= 0) {
        count = std::min(count, len - start);
    } else {
        step = -1;
        count = start + count >= 0 ? -count : start + 1;
    }
    // Positions outside the array (an offset at the end walking back, or one below -length
    // walking forward) pass nothing.
    std::vector<VXRValue*> passed;
    for (int64_t k = 0; k < count; ++k) {
        const int64_t i = start + k * step;
        if (i >= 0 && i < len) passed.push_back(static_cast<VXRValue*>(&array->m_Array[i]));
    }
    VXRValue returned;
    SetUndefined(&returned);
    VXQSL_CallMethod(self, other, returned, static_cast<int>(passed.size()), *static_cast<VXRValue*>(&args[0]),
                     passed.data());
    // The old result is freed before it is overwritten. returned is then reset so it no longer
    // refers to the value that result now holds.
    FREE_RValue(&result);
    result = returned;
    SetUndefined(&returned);
}

VXRValue& VXQSL_method(CInstance*, VXRValue& a, VXRValue&)
{
    // The function value is returned as it is, and the second argument is ignored.
    return a;
}
