/*
 * Implements the helpers declared in game/unit.h on top of the runner's variable-access, call and
 * comparison entry points. Cells of the global object and of self come back as references into
 * those objects' own storage, and values handed to the runner's setters travel as RValue pointers.
 * Calls and script prologues release and reset the result before the runner writes into it. Writes
 * into the global object, in AssignGlobal and BindScript, keep g_pGlobal on the context stack
 * while the assignment runs.
 */
#include "game/unit.h"

#include "instance/instance.h"
#include "room/variable_targets.h"
#include "script/builtin_variables.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/script_statics.h"
#include "script/variable_access.h"
#include "value/array.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/global_scope.h"
#include "value/ref_string.h"

namespace unit {

namespace {
// Views a VXRValue as the RValue it derives from; const is dropped only because the runner's
// setters take a plain pointer.
RValue* AsCell(const VXRValue& value)
{
    return const_cast<RValue*>(static_cast<const RValue*>(&value));
}
// The reverse view: a cell the runner hands back is used as the VXRValue over it, so a caller's
// assignment lands in the variable itself.
VXRValue& AsValue(RValue* cell)
{
    return *static_cast<VXRValue*>(cell);
}
}  // namespace

Frame::Frame(const char* name, CInstance* self) : SVXStackTrace(name)
{
    VXC_SetArrayOwner(self);
}

void ScriptPrologue(VXRValue& result, const LinkRecord& script)
{
    // What result held before is released first, then it is marked undefined, so a result reused
    // across calls starts empty.
    FREE_RValue(&result);
    SetUndefined(&result);
    // Only the fetch matters here; the returned object is not kept.
    VXQSL_GetStaticObject(script.id);
}

VXRValue& Global(const LinkRecord& var)
{
    return AsValue(g_pGlobal->InternalGetVXVarRef(var.id));
}

VXRValue& Self(CInstance* self, const LinkRecord& var)
{
    return AsValue(self->InternalGetVXVarRefL(var.id));
}

void AssignGlobal(VXRValue& cell, const VXRValue& value)
{
    // The scope pushes the global object and pops it when the block ends, so the assignment runs
    // entirely inside it.
    ContextStackScope scope(g_pGlobal);
    cell = value;
}

VXRValue Get(CInstance* self, const LinkRecord& builtin)
{
    VXRValue out;
    Variable_GetValue_Direct(self, builtin.id, ARRAY_INDEX_NO_INDEX, &out, false, false);
    return out;
}

void Set(CInstance* self, const LinkRecord& builtin, const VXRValue& value)
{
    Variable_SetValue_Direct(self, builtin.id, ARRAY_INDEX_NO_INDEX, AsCell(value));
}

VXRValue GetGame(const LinkRecord& builtin)
{
    VXRValue out;
    // No instance is passed because these variables belong to the game, not to any instance.
    Variable_GetBuiltIn_Direct(nullptr, builtin.id, ARRAY_INDEX_NO_INDEX, &out);
    return out;
}

void SetGame(const LinkRecord& builtin, const VXRValue& value)
{
    Variable_SetBuiltIn_Direct(nullptr, builtin.id, ARRAY_INDEX_NO_INDEX, AsCell(value));
}

void ObjectSetConstant(int object, const LinkRecord& var, const VXRValue& constant)
{
    VXQSL_Variable_SetValue(object, var.id, ARRAY_INDEX_NO_INDEX, AsCell(constant));
}

void ObjectSetComputed(int object, const LinkRecord& var, const VXRValue& value)
{
    // The lookup reports an object without instances before anything is written.
    VXObjectBase* first = VXQSL_FindInstance(object);
    ContextStackScope scope(first);
    VXQSL_Variable_SetValue(object, var.id, ARRAY_INDEX_NO_INDEX, AsCell(value));
}

void ObjectSetBuiltin(int object, const LinkRecord& builtin, const VXRValue& value)
{
    Variable_SetValue(object, builtin.id, ARRAY_INDEX_NO_INDEX, AsCell(value));
}

VXRValue ObjectGet(int object, const LinkRecord& var)
{
    // The read starts from the real 0, which it keeps when the object has no instance.
    VXRValue out(0.0);
    VXQSL_Variable_GetValue(object, var.id, ARRAY_INDEX_NO_INDEX, &out, false, false);
    return out;
}

VXRValue ObjectGetBuiltin(CInstance* self, CInstance* other, int object, const LinkRecord& builtin)
{
    VXRValue out;
    // This error-checking entry takes the object id as a value, together with self and other,
    // unlike the direct read in ObjectGet.
    VXQSL_ErrCheck_Variable_GetValue(VXRValue(object), builtin.id, ARRAY_INDEX_NO_INDEX, &out, self, other);
    return out;
}

VXRValue& CallById(CInstance* self, CInstance* other, VXRValue& result, const LinkRecord& function, int argc,
                   VXRValue** args)
{
    // Same reset as ScriptPrologue, so the gateway always writes into an undefined value.
    FREE_RValue(&result);
    SetUndefined(&result);
    return VXQSL_CallLegacyFunction(self, other, result, argc, function.id, args);
}

VXRValue& CallScript(CInstance* self, CInstance* other, VXRValue& result, const LinkRecord& script)
{
    // The script's id goes in as a real, the one argument script_execute receives.
    return Call(self, other, result, g_FUNC_script_execute, static_cast<double>(script.id));
}

bool Equal(const VXRValue& left, const VXRValue& right)
{
    // VXCompareVal returns 0 for equal, so values that differ by less than the epsilon count as
    // equal.
    return VXCompareVal(left, right, g_QSLMathEpsilon, false) == 0;
}

bool Truth(const VXRValue& value)
{
    return BOOL_RValue(&value);
}

const VXRValue& ConstText(const char* literal)
{
    // Each call allocates a new value; units keep the reference in a function-local static, as
    // sc_fclothes does, so each literal is made once.
    auto* value = new VXRValue();
    VXConstString(value, literal);
    return *value;
}

VXRValue& BindScript(CInstance* self, VXRValue& result, const char* binderName, const LinkRecord& global,
                     PFUNC_VXC_SCRIPT script)
{
    Frame frame(binderName, self);
    SetUndefined(&result);
    VXRValue& cell = Global(global);
    VXRValue method;
    // The method value is bound to the global object, then stored through AssignGlobal; result
    // stays undefined and is returned as it is.
    VXSetScriptRef(&method, script, g_pGlobal);
    AssignGlobal(cell, method);
    return result;
}

}  // namespace unit
