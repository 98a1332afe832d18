#include "value/struct_builtins.h"

#include <string>
#include "platform/memory_manager.h"
#include "script/variable_names.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/hash_map.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_property.h"

VXObjectBase* g_VXJSStandardBuiltInObjectPrototype = nullptr;
VXObjectBase* g_pVXQSLMethodPrototype = nullptr;
VXObjectBase* JS_Standard_Builtin_Function_Prototype = nullptr;

namespace {

inline VXObjectBase* AsObject(CInstance* p) { return reinterpret_cast<VXObjectBase*>(p); }

// The default property callbacks, the class name and the extensible flag. The delete and define
// callbacks come with the rest of the property model; until then they stay empty.
void SetStandardStruct(VXObjectBase* obj, const char* className)
{
    obj->m_class = className;
    obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
    obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
}

void SetPrototype(VXObjectBase* obj, VXObjectBase* proto)
{
    obj->m_prototype = proto;
    DeterminePotentialRoot(obj, proto);
}

VXObjectBase* NewStruct()
{
    RValue v;
    SetUndefined(&v);
    VXSetInstance(&v);
    return v.pObj;
}

// The text form of one value, appended to text.
void AppendTextForm(std::string& text, const RValue* value)
{
    struct Block {
        char* block = nullptr;
        ~Block() { MemoryManager::Free(block); }
    } b;
    char* cursor = nullptr;
    int capacity = 0;
    STRING_RValue(&cursor, &b.block, &capacity, value);
    if (b.block != nullptr) text += b.block;
}

}  // namespace

VXObjectBase* Create_StandardBuiltInObjectPrototype()
{
    VXObjectBase* proto = NewStruct();
    SetStandardStruct(proto, "Object");
    // The prototype is not rooted while the function object is made: no collection runs here.
    proto->Add("toString", JS_SetupFunction(F_QSL_Object_prototype_toString, 0, false), 6);
    return proto;
}

void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr)
        g_VXJSStandardBuiltInObjectPrototype = Create_StandardBuiltInObjectPrototype();
    VXSetInstance(&result);
    VXObjectBase* obj = result.pObj;
    SetPrototype(obj, g_VXJSStandardBuiltInObjectPrototype);
    SetStandardStruct(obj, "Object");
}

VXObjectBase* JS_SetupFunction(JSNativeFunction fn, int argc, bool isConstructor)
{
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    auto* method = static_cast<CScriptRef*>(v.pObj);
    SetPrototype(method, JS_Standard_Builtin_Function_Prototype);
    SetStandardStruct(method, "Function");
    method->m_callCpp = fn;
    method->m_hasInstance = HasInstance;
    if (isConstructor) method->m_construct = JS_StandardBuiltInObjectConstructor;
    method->Add("length", argc, 0);
    return method;
}

VXObjectBase* GetMethodPrototype()
{
    if (g_pVXQSLMethodPrototype == nullptr) {
        VXObjectBase* proto = NewStruct();
        proto->m_class = "[[Method]]";
        proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
        // Stored before its toString is made: that function object is a method object too and
        // takes this prototype.
        g_pVXQSLMethodPrototype = proto;
        proto->Add("toString", JS_SetupFunction(F_QSL_Method_toString, 0, false), 6);
    }
    return g_pVXQSLMethodPrototype;
}

int HasInstance(VXObjectBase* function, RValue* value)
{
    if (value == nullptr || KIND_RValue(value) != VALUE_OBJECT) return 0;
    RValue* p = function != nullptr ? function->InternalReadVXVar(0) : nullptr;
    if (p == nullptr || KIND_RValue(p) != VALUE_OBJECT) return 2;
    if (value->pObj == nullptr) return 0;
    for (VXObjectBase* o = value->pObj->m_prototype; o != nullptr; o = o->m_prototype) {
        if (o == p->pObj) return 1;
    }
    return 0;
}

void F_QSL_Object_prototype_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*)
{
    VXObjectBase* self = AsObject(selfInstance);
    std::string text = "{ ";
    if (self != nullptr && self->m_yyvarsMap != nullptr) {
        CVariableMap* map = self->m_yyvarsMap;
        bool first = true;
        for (int i = 0; i < map->m_curSize; ++i) {
            const CVariableMap::Element& e = map->m_elements[i];
            if (e.hash == 0 || e.v == nullptr || KIND_RValue(e.v) == VALUE_UNSET) continue;
            if (!first) text += ", ";
            first = false;
            if (const char* name = Code_Variable_Find_Name(-1, e.k)) text += name;
            text += " : ";
            RValue* cell = e.v;
            if (KIND_RValue(cell) == VALUE_UNDEFINED) {
                text += "undefined";
            } else if (cell->kind == VALUE_OBJECT && STRING_HasBeenVisited(cell->pObj)) {
                text += "\"Warning: recursive struct found\"";
            } else {
                HeldRValue copy;
                GET_RValue(&copy.value, cell, self, ARRAY_INDEX_NO_INDEX);
                AppendTextForm(text, &copy.value);
            }
        }
    }
    text += " }";
    VXCreateString(&result, text.c_str());
}

void F_QSL_Method_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*)
{
    VXObjectBase* self = AsObject(selfInstance);
    std::string text = "function";
    if (self != nullptr && self->m_kind == OBJECT_KIND_SCRIPTREF) {
        const char* name = static_cast<CScriptRef*>(self)->m_tag;
        if (name != nullptr) {
            text += " ";
            text += name;
        }
    }
    VXCreateString(&result, text.c_str());
}
