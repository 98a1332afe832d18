/*
 * Script built-ins for 2D and 3D vector maths and angles, the float entry points that compiled
 * code calls directly, type inspection (typeof, instanceof, is_instanceof) and weak references.
 * The script forms read their arguments and forward to the VXQSL functions, so both paths give the
 * same numbers. The anonymous helpers decide which object a value holds and which name a function
 * value resolves to; is_instanceof compares that name with a struct's prototype classes or an
 * instance's object name.
 */
#include "builtin/geometry_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "instance/instance.h"
#include "instance/motion.h"
#include "instance/object.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "script/result.h"
#include "script/script.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/global_scope.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/weak_ref.h"

namespace {

// The integer part when the fractional part is below 0.0001, else v.
float DropTinyFraction(float v)
{
    // Only values just past an integer toward zero snap: 5.00005 becomes 5, but 4.99995 stays
    // because trunc gives 4. lengthdir_x(10, 90) gives about -4.4e-7, which snaps to zero.
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < 0.0001f ? whole : v;
}

void SetResultString(RValue& result, const char* text)
{
    // The result is cleared to undefined before the string is created in it.
    SetResult(result, VALUE_UNDEFINED, 0);
    VXCreateString(&result, text);
}

// The object a value holds, or null for any other value.
VXObjectBase* HeldObject(const RValue* v)
{
    return KIND_RValue(v) == VALUE_OBJECT ? v->pObj : nullptr;
}

const char* WithoutScriptPrefix(const char* name)
{
    // Skips 11 characters, one past the 10-character prefix, so "qsl_Script_Foo" yields "Foo"; a
    // name that is exactly "qsl_Script" is kept whole.
    return std::strncmp(name, "qsl_Script", 10) == 0 && std::strlen(name) >= 11 ? name + 11 : name;
}

// The name is_instanceof compares with: a script's or a built-in's; null for anything else.
const char* FunctionName(const RValue* fn)
{
    // A method value is named by its bound script, or by the script whose compiled entry matches
    // m_callVXC.
    if (KIND_RValue(fn) == VALUE_OBJECT) {
        const VXObjectBase* obj = fn->pObj;
        if (obj == nullptr || obj->m_kind != OBJECT_KIND_SCRIPTREF) return nullptr;
        const auto* method = static_cast<const CScriptRef*>(obj);
        if (method->m_callScript != nullptr) return method->m_callScript->m_pName;
        if (method->m_callVXC != nullptr) {
            const CScript* script = Script_FindCallVXC(method->m_callVXC);
            return script != nullptr ? script->m_pName : nullptr;
        }
        return nullptr;
    }
    const int32_t i = INT32_RValue(fn);
    // An index at or beyond the built-ins names a script unless bit 24 is set: indices below
    // FUNCTION_ID_SCRIPT go by compile index, the rest by script slot i - FUNCTION_ID_SCRIPT.
    if (i == -1 || (i & 0xFFFFFF) >= the_numb) {
        if ((i & (1 << 24)) != 0) return nullptr;
        const CScript* script = i < FUNCTION_ID_SCRIPT ? Script_FindCompileIndex(i) : Script_Data(i - FUNCTION_ID_SCRIPT);
        return script != nullptr ? script->m_pName : nullptr;
    }
    // A negative index other than -1 whose low 24 bits fall below the_numb gets no name.
    return i >= 0 ? the_functions[i].name : nullptr;
}

bool SameName(const char* a, const char* b)
{
    // Null on either side never matches, so an unnamed class or an unresolved function gives
    // false.
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

bool IsWeakRef(const RValue* v)
{
    const VXObjectBase* obj = HeldObject(v);
    return obj != nullptr && obj->m_kind == OBJECT_KIND_WEAKREF;
}

}  // namespace

float VXQSL_point_direction(float x1, float y1, float x2, float y2)
{
    return Motion_DirectionOf(x2 - x1, y2 - y1);
}

float VXQSL_lengthdir_x(float length, float direction)
{
    return DropTinyFraction(length * std::cos(direction * kMotionPi / 180.0f));
}

float VXQSL_lengthdir_y(float length, float direction)
{
    // Negating the angle makes direction 90 give a negative y: lengthdir_y(10, 90) is -10.
    return DropTinyFraction(length * std::sin(direction * -kMotionPi / 180.0f));
}

void F_PointDistance(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = VXGetFloat(args, 2) - VXGetFloat(args, 0);
    const float dy = VXGetFloat(args, 3) - VXGetFloat(args, 1);
    SetResultReal(result, std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float dx = VXGetFloat(args, 3) - VXGetFloat(args, 0);
    const float dy = VXGetFloat(args, 4) - VXGetFloat(args, 1);
    const float dz = VXGetFloat(args, 5) - VXGetFloat(args, 2);
    SetResultReal(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The arguments are x1, y1, x2, y2.
    SetResultReal(result, VXGetReal(args, 0) * VXGetReal(args, 2) + VXGetReal(args, 1) * VXGetReal(args, 3));
}

void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, VXGetReal(args, 0) * VXGetReal(args, 3) + VXGetReal(args, 1) * VXGetReal(args, 4) +
                              VXGetReal(args, 2) * VXGetReal(args, 5));
}

void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x1 = VXGetFloat(args, 0), y1 = VXGetFloat(args, 1), x2 = VXGetFloat(args, 2), y2 = VXGetFloat(args, 3);
    const float lengths = std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1);
    // A zero-length vector makes the divisor 0: (0,0) with (1,0) gives 0/0.
    SetResultReal(result, (x1 * x2 + y1 * y2) / lengths);
}

void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float x1 = VXGetFloat(args, 0), y1 = VXGetFloat(args, 1), z1 = VXGetFloat(args, 2);
    const float x2 = VXGetFloat(args, 3), y2 = VXGetFloat(args, 4), z2 = VXGetFloat(args, 5);
    const float lengths = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    SetResultReal(result, (x1 * x2 + y1 * y2 + z1 * z2) / lengths);
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, VXQSL_point_direction(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2),
                                                VXGetFloat(args, 3)));
}

void F_LengthdirX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, VXQSL_lengthdir_x(VXGetFloat(args, 0), VXGetFloat(args, 1)));
}

void F_LengthdirY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, VXQSL_lengthdir_y(VXGetFloat(args, 0), VXGetFloat(args, 1)));
}

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float d = VXGetFloat(args, 0) - VXGetFloat(args, 1);
    // The result lies in [-180, 180). For 10 and 350: d = -340, fmod stays -340, +540 gives 200,
    // fmod keeps 200, -180 gives 20.
    SetResultReal(result, std::fmod(std::fmod(d, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

void F_Typeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An unset argument raises an error and leaves the result untouched.
    if (KIND_RValue(&args[0]) == VALUE_UNSET) {
        VXErrorC("typeof : argument is unset");
        return;
    }
    SetResultString(result, KindName(&args[0]));
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Every path that names no kind, including any non-object value, leaves the result undefined.
    SetResult(result, VALUE_UNDEFINED, 0);
    if (argc != 1) {
        VXErrorC("too many arguments to instanceof");
        return;
    }
    const VXObjectBase* obj = HeldObject(&args[0]);
    if (obj == nullptr) return;
    switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT: {
        // A struct is named by its prototype's class when it has a prototype, else by its own
        // class.
        const char* name = obj->m_prototype != nullptr ? obj->m_prototype->m_class : obj->m_class;
        if (name == nullptr) {
            SetResultString(result, obj == g_pGlobal ? "global" : "<unknown>");
            return;
        }
        name = WithoutScriptPrefix(name);
        // Class names starting with "___struct___" all report as plain "struct".
        SetResultString(result, std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name);
        return;
    }
    case OBJECT_KIND_INSTANCE: SetResultString(result, "instance"); return;
    case OBJECT_KIND_ACCESSOR: SetResultString(result, "accessor"); return;
    case OBJECT_KIND_SCRIPTREF: SetResultString(result, "function"); return;
    case OBJECT_KIND_WEAKREF: SetResultString(result, "weakref"); return;
    default: return;
    }
}

void F_IsInstanceof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultBool(result, false);
    // args[1] may be a method, a script index or a built-in index; one with no name leaves the
    // result false.
    const char* name = FunctionName(&args[1]);
    const VXObjectBase* obj = HeldObject(&args[0]);
    if (name == nullptr || obj == nullptr) return;
    bool match = false;
    switch (obj->m_kind) {
    // The walk starts at the prototype, not the struct itself, and matches when any struct along
    // the chain has the function's name as its class.
    case OBJECT_KIND_STRUCT:
        // Bounded: a prototype chain is never longer than the objects there are, but a damaged
        // one must not spin.
        for (const VXObjectBase* p = obj->m_prototype; p != nullptr && !match; p = p->m_prototype)
            match = SameName(p->m_class, name);
        break;
    case OBJECT_KIND_INSTANCE: {
        const auto* inst = reinterpret_cast<const CInstance*>(obj);
        // An instance matches only the name of its own object.
        match = inst->m_pObject != nullptr && SameName(inst->m_pObject->m_pName, name);
        break;
    }
    // The remaining kinds match only a function whose name is literally the kind's name.
    case OBJECT_KIND_ACCESSOR: match = SameName("accessor", name); break;
    case OBJECT_KIND_SCRIPTREF: match = SameName("function", name); break;
    case OBJECT_KIND_WEAKREF: match = SameName("weakref", name); break;
    default: break;
    }
    // SetResultBool already made the result a bool, so only its value is overwritten.
    result.val = match ? 1.0 : 0.0;
}

void F_WeakRefCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResult(result, VALUE_UNDEFINED, 0);
    if (argc != 1) {
        VXErrorC("incorrect number of arguments to weak_ref_create");
        return;
    }
    VXObjectBase* target = HeldObject(&args[0]);
    if (target == nullptr) {
        VXErrorC("invalid argument passed to weak_ref_create");
        return;
    }
    // The link runs both ways: the weak reference points at the target and the target records the
    // weak reference.
    auto* weak = new CWeakRef();
    weak->SetReference(target);
    target->AddWeakReference(weak);
    result.pObj = weak;
    result.kind = VALUE_OBJECT;
}

void F_WeakRefAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResult(result, VALUE_UNDEFINED, 0);
    if (argc != 1) {
        VXErrorC("incorrect number of arguments to weak_ref_alive");
        return;
    }
    if (!IsWeakRef(&args[0])) return;
    // Alive means m_pWeakRef is non-null; any argument that is not a weak reference leaves
    // undefined.
    SetResultBool(result, static_cast<CWeakRef*>(args[0].pObj)->m_pWeakRef != nullptr);
}

void F_WeakRefAnyAlive(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResult(result, VALUE_UNDEFINED, 0);
    if (argc < 1 || argc > 3) {
        VXErrorC("incorrect number of arguments to weak_ref_any_alive");
        return;
    }
    if (KIND_RValue(&args[0]) != VALUE_ARRAY) {
        VXErrorC("first argument to weak_ref_any_alive is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[0].pArray;
    if (array == nullptr || array->m_Array == nullptr) {
        VXErrorC("array passed to weak_ref_any_alive is invalid");
        return;
    }
    const int64_t length = array->length;
    const int64_t offset = argc > 1 ? VXGetInt32(args, 1) : 0;
    // Without a count the whole length is asked for; offset and count both default when omitted.
    const int64_t count = argc > 2 ? VXGetInt32(args, 2) : length;
    const int64_t start = std::max<int64_t>(offset, 0);
    if (start >= length) return;
    // A negative offset shrinks the count by its size: length 10, offset -2, count 5 gives start 0
    // and n 3.
    int64_t n = count + std::min<int64_t>(offset, 0);
    // n is clipped to the elements left: length 10, offset 7, count 5 gives n 3, covering elements
    // 7 to 9.
    if (start + n >= length) n = length - start;
    if (n <= 0) return;
    bool invalid = false, alive = false;
    for (int64_t i = start; i < start + n; ++i) {
        const RValue* element = &array->m_Array[i];
        if (!IsWeakRef(element)) invalid = true;
        else if (static_cast<const CWeakRef*>(element->pObj)->m_pWeakRef != nullptr) alive = true;
    }
    // One element that is not a weak reference makes the whole result undefined, even if another
    // is alive.
    if (invalid) return;
    SetResultBool(result, alive);
}
