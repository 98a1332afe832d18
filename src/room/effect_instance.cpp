/*
 * Runtime layer effects: an EffectInstance pairs an inner script object, which holds the parameter
 * values, with the EffectInfo that lists which parameters exist. SetParam turns the info's packed
 * defaults into members of the inner object, as reals, ints or arrays of them. The get and set
 * methods then read or write those members by name and refuse names the info does not list. The
 * instance registers with the garbage collector and marks its inner object when it is itself
 * marked.
 */
#include <cstring>
#include "room/effects.h"
#include "room/layer.h"
#include "room/layer_proxy.h"
#include "script/arg_getters.h"
#include "sprite/sprite_table.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_containers.h"
#include "value/method_call.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"

int32_t g_CurrEffectID = 0;

int32_t GetNextEffectID()
{
    // IDs count up from 1 and wrap to 0 after the largest int32, so they never go negative.
    g_CurrEffectID = g_CurrEffectID == 2147483647 ? 0 : g_CurrEffectID + 1;
    return g_CurrEffectID;
}

// The trailing bool is unused. Each construction takes the next id.
EffectInstance::EffectInstance(VXObjectBase* inner, EffectInfo* info, bool) : VXObjectBase(0, VALUE_UNSET), m_pInfo(info)
{
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_EFFECT_INSTANCE;
    m_pInner = inner;
    if (inner != nullptr) DeterminePotentialRoot(this, inner);
    m_id = GetNextEffectID();
}

bool EffectInstance::Mark4GC(uint32_t* bitmap, int bitCount)
{
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    // The inner object is reported only when the base call returns true.
    if (marked && m_pInner != nullptr) AddGCRefObj(m_pInner, false, this);
    return marked;
}

void EffectInstance::PreFree()
{
    // Clearing m_pInner before the base cleanup makes SetParam, GetVar and the other parameter
    // methods return early afterwards.
    m_pInner = nullptr;
    VXObjectBase::PreFree();
}

void EffectInstance::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void EffectInstance::ThreadFree(bool keepMap, GCContext* ctx)
{
    // Unlike Free, this skips PreFree, so m_pInner is not cleared before deletion.
    FreeVars(this, keepMap, ctx);
    delete this;
}

namespace {

void SetElement(RValue* cell, int type, const uint8_t* at)
{
    switch (type) {
    case FAE_PARAM_FLOAT: {
        float f;
        std::memcpy(&f, at, 4);
        *cell = RealRValue(f);
        break;
    }
    case FAE_PARAM_INT: {
        int32_t n;
        std::memcpy(&n, at, 4);
        // Ints are stored as VALUE_INT32, with the other words zeroed first.
        cell->v64 = 0, cell->flags = 0, cell->v32 = n, cell->kind = VALUE_INT32;
        break;
    }
    // A bool becomes int 0 or 1, not a bool value.
    case FAE_PARAM_BOOL: cell->v64 = 0, cell->flags = 0, cell->v32 = *at != 0 ? 1 : 0, cell->kind = VALUE_INT32; break;
    case FAE_PARAM_SAMPLER: {
        const char* text;
        std::memcpy(&text, at, sizeof text);
        // The stored sampler text is resolved to a sprite index through Sprite_Find; a null text
        // gives -1.
        cell->v64 = 0, cell->flags = 0, cell->v32 = text != nullptr ? Sprite_Find(text) : -1, cell->kind = VALUE_INT32;
        break;
    }
    // An unknown type leaves the cell as the caller set it, which in SetParam is undefined.
    default: break;
    }
}

int ValueSize(int type)
{
    switch (type) {
    case FAE_PARAM_FLOAT:
    case FAE_PARAM_INT: return 4;
    case FAE_PARAM_BOOL: return 1;
    // Here the sampler size is sizeof(char*), the width of the pointer copied into each slot.
    case FAE_PARAM_SAMPLER: return static_cast<int>(sizeof(char*));
    default: return 0;
    }
}


}  // namespace

RValue* ObjectMember(VXObjectBase* object, const char* name)
{
    bool found = false;
    RValue* v = GetObjectVar(object, name, &found);
    // Null when the object lacks the member.
    return found ? v : nullptr;
}

void EffectInstance::SetParam(const char* name, int type, int count, const void* data)
{
    if (m_pInner == nullptr || name == nullptr || data == nullptr) return;
    RValue* cell = m_pInner->FindOrAllocValue(name);
    // Releasing the old value first means an earlier array or string in the member is not kept.
    FREE_RValue(cell);
    SetUndefined(cell);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A count of 0 or 1 stores one scalar, not a one-element array.
    if (count < 2) {
        SetElement(cell, type, bytes);
        return;
    }
    // The context scope and DeterminePotentialRoot tie the new array to the inner object for the
    // collector.
    ContextStackScope owner(m_pInner);
    CreateArray(cell, 0);
    ResizeArray(cell->pArray, count);
    DeterminePotentialRoot(m_pInner, cell->pArray);
    const int size = ValueSize(type);
    for (int i = 0; i < count; ++i) {
        RValue* e = Array_GetEntry(cell->pArray, i);
        // For an unknown type every entry becomes 0.0, since there are no bytes to step through.
        if (size == 0) *e = RealRValue(0.0);
        else SetElement(e, type, bytes + static_cast<size_t>(i) * static_cast<size_t>(size));
    }
}

void EffectInstance::SetDefaultValues()
{
    if (m_pInfo == nullptr) return;
    // Parameters without defaults keep whatever the inner object already holds.
    for (const EffectParameterInfo& p : m_pInfo->params)
        if (!p.defaults.empty()) SetParam(p.name.c_str(), p.type, p.Count(), p.defaults.data());
}

RValue* EffectInstance::GetVar(const char* name)
{
    return m_pInner != nullptr && name != nullptr ? ObjectMember(m_pInner, name) : nullptr;
}

RValue* EffectInstance::GetParamVar(const char* name)
{
    if (m_pInner == nullptr || m_pInfo == nullptr || m_pInfo->FindParam(name) == nullptr) return nullptr;
    // Allocates the member when the info lists the name but the inner object does not hold it yet.
    return m_pInner->FindOrAllocValue(name);
}

VXObjectBase* EffectInstance::GetParamVars()
{
    if (m_pInner == nullptr || m_pInfo == nullptr || m_pInfo->params.empty()) return nullptr;
    RValue made;
    SetUndefined(&made);
    // Builds a fresh plain object whose own prototype carries only toString. Each listed parameter
    // is copied in from the inner object, and any that are missing are allocated first.
    JS_StandardBuiltInObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    VXObjectBase* values = made.pObj;
    values->m_class = "EffectParameterObject";
    RValue protoValue;
    SetUndefined(&protoValue);
    JS_StandardBuiltInObjectConstructor(protoValue, nullptr, nullptr, 0, nullptr);
    VXObjectBase* proto = protoValue.pObj;
    proto->m_prototype = nullptr;
    proto->m_class = "[[EffectParameterObject]]";
    proto->Add("toString", JS_SetupFunction(&F_QSL_Object_prototype_toString, 0, false), 6);
    JS_SetPrototype(values, proto);
    for (const EffectParameterInfo& p : m_pInfo->params) values->Add(p.name.c_str(), *m_pInner->FindOrAllocValue(p.name.c_str()), 0);
    return values;
}

void EffectInstance::GetParamNames(RValue& result)
{
    // With no inner object, no info or no params, result is left untouched rather than emptied.
    if (m_pInner == nullptr || m_pInfo == nullptr || m_pInfo->params.empty()) return;
    FREE_RValue(&result);
    CreateArray(&result, 0);
    ResizeArray(result.pArray, static_cast<int>(m_pInfo->params.size()));
    for (size_t i = 0; i < m_pInfo->params.size(); ++i)
        VXCreateString(Array_GetEntry(result.pArray, static_cast<int>(i)), m_pInfo->params[i].name.c_str());
}

bool EffectInstance::SetParamVar(const char* name, const RValue* value)
{
    // Names the info does not list are refused, so the inner object gains only declared
    // parameters.
    if (m_pInner == nullptr || m_pInfo == nullptr || value == nullptr || m_pInfo->FindParam(name) == nullptr) return false;
    m_pInner->Add(name, *value, 0);
    return true;
}

bool EffectInstance::SetParamVars(VXObjectBase* values)
{
    if (m_pInner == nullptr || m_pInfo == nullptr || m_pInfo->params.empty() || values == nullptr) return false;
    // Members of values that are not listed parameters are ignored, and missing ones keep their
    // current value; the call still returns true.
    for (const EffectParameterInfo& p : m_pInfo->params)
        if (RValue* v = ObjectMember(values, p.name.c_str())) SetParamVar(p.name.c_str(), v);
    return true;
}

void F_Effect_dispose(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // Runs the instance's own "cleanup" member, treating the self pointer as the object itself.
    CallObjectFunc(reinterpret_cast<VXObjectBase*>(self), "cleanup", 0, nullptr);
}

void CallObjectFunc(VXObjectBase* object, const char* name, int argc, RValue* args)
{
    if (object == nullptr) return;
    RValue* member = ObjectMember(object, name);
    // Anything but a script-reference object is skipped without notice, including a missing
    // member.
    if (member == nullptr || KIND_RValue(member) != VALUE_OBJECT || member->pObj == nullptr ||
        member->pObj->m_kind != OBJECT_KIND_SCRIPTREF)
        return;
    // The call runs on a copy of the member, and its result is released because nothing returns
    // it.
    RValue fn = *member;
    RValue result;
    SetUndefined(&result);
    Call_RValue(object, &result, &fn, argc, args);
    FREE_RValue(&result);
}

void CLayer::SetEffect(const RValue* value)
{
    Layer_StoreValue(this, &m_effect, value);
}
