#include "value/struct_builtins.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "builtin/builtin_table.h"
#include "builtin/method.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/code.h"
#include "script/error.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/script.h"
#include "script/variable_names.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/object_hash_keys.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_property.h"
#include "value/gc_containers.h"
#include "value/method_call.h"
#include "value/vx_rvalue.h"

VXObjectBase* g_VXJSStandardBuiltInObjectPrototype = nullptr;
VXObjectBase* g_pVXQSLMethodPrototype = nullptr;
VXObjectBase* JS_Standard_Builtin_Function_Prototype = nullptr;
VXObjectBase* g_pQSLPrototype = nullptr;
VXObjectBase* JS_Standard_Builtin_Array_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_Error_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_EvalError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_RangeError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_ReferenceError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_SyntaxError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_TypeError_Prototype = nullptr;
VXObjectBase* JS_Standard_Builtin_URIError_Prototype = nullptr;

// Static structs by script index, null answers included.
static CHashMap<int, VXObjectBase*, 3>* g_pHashStaticObjs = nullptr;

namespace {

inline VXObjectBase* AsObject(CInstance* p) { return reinterpret_cast<VXObjectBase*>(p); }
inline CInstance* AsInstance(VXObjectBase* p) { return reinterpret_cast<CInstance*>(p); }

void SetObjectValue(RValue& v, VXObjectBase* obj)
{
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
}

bool HoldsObject(const RValue* v) { return v != nullptr && v->kind == VALUE_OBJECT; }

bool HoldsMethod(const RValue* v)
{
    return HoldsObject(v) && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

// Pops the context stack on every way out of a scope, exceptions included.
struct ContextStackScope {
    explicit ContextStackScope(VXObjectBase* obj) { PushContextStack(obj); }
    ~ContextStackScope() { PopContextStack(1); }
    ContextStackScope(const ContextStackScope&) = delete;
    ContextStackScope& operator=(const ContextStackScope&) = delete;
};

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
        AddGlobalObject(proto);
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

namespace {

// The own variables of obj as "name : value" entries separated by ", ".
void AppendVariableList(std::string& text, VXObjectBase* self)
{
    if (self == nullptr || self->m_yyvarsMap == nullptr) return;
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

}  // namespace

void F_QSL_Object_prototype_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*)
{
    std::string text = "{ ";
    AppendVariableList(text, AsObject(selfInstance));
    text += " }";
    FREE_RValue(&result);
    VXCreateString(&result, text.c_str());
}

void F_Shared_prototype_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*)
{
    VXObjectBase* self = AsObject(selfInstance);
    std::string text = "{ ";
    AppendVariableList(text, self);
    // A prototype chain that loops back would never end: each object is listed once.
    std::vector<VXObjectBase*> seen{self};
    for (VXObjectBase* p = self != nullptr ? self->m_prototype : nullptr; p != nullptr; p = p->m_prototype) {
        bool looped = false;
        for (VXObjectBase* q : seen) looped = looped || q == p;
        if (looped) break;
        seen.push_back(p);
        text += ", ";
        AppendVariableList(text, p);
    }
    text += " }";
    FREE_RValue(&result);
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

// ---------------------------------------------------------------------------------------------
// Generic, shared-prototype and function-object constructors

void JS_GenericObjectConstructor(RValue& value, CInstance*, CInstance*, int, RValue*)
{
    if (!HoldsObject(&value) || value.pObj == nullptr) return;
    VXObjectBase* obj = value.pObj;
    SetStandardStruct(obj, "Object");
    if (g_pQSLPrototype == nullptr) {
        VXObjectBase* proto = NewStruct();
        proto->m_class = "[[Object]]";
        proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
        proto->Add("toString", JS_SetupFunction(F_QSL_Object_prototype_toString, 0, false), 6);
        g_pQSLPrototype = proto;
        AddGlobalObject(proto);
    }
    SetPrototype(obj, g_pQSLPrototype);
}

void JS_SharedPrototypeObjectConstructor(VXObjectBase* obj, VXObjectBase** protoSlot, const char* className,
                                         const char* protoClassName, const PropListEntry* props, int count)
{
    if (obj == nullptr) return;
    SetStandardStruct(obj, className);
    if (protoSlot == nullptr) return;
    if (*protoSlot == nullptr) {
        VXObjectBase* proto = NewStruct();
        proto->m_class = protoClassName;
        proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
        proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
        for (int i = 0; props != nullptr && i < count; ++i)
            proto->SetProperty(props[i].name, true, props[i].getter, props[i].setter, 0);
        if (g_pGCObjectContainer != nullptr) {
            g_pGCObjectContainer->AddObject(proto);
            DeterminePotentialRoot(g_pGCObjectContainer, proto);
        }
        *protoSlot = proto;
    }
    SetPrototype(obj, *protoSlot);
}

void JS_StandardScriptRefConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FREE_RValue(&result);
    VXSetScriptRef(&result);
    VXObjectBase* method = result.pObj;
    SetPrototype(method, JS_Standard_Builtin_Function_Prototype);
    SetStandardStruct(method, "Function");
}

void F_JSObjectConstructor(RValue& result, CInstance* selfInstance, CInstance* other, int argc, RValue* args)
{
    FREE_RValue(&result);
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* self = AsObject(selfInstance);
    if (self == nullptr || self->m_kind != OBJECT_KIND_SCRIPTREF) return;
    auto* method = static_cast<CScriptRef*>(self);
    RValue* key0 = ObjectVarReadCell(self, 0);
    SetPrototype(result.pObj, HoldsObject(key0) ? key0->pObj : nullptr);
    if (method->m_callScript != nullptr) {
        HeldRValue temporary;
        Call_ScriptRef(result.pObj, AsObject(other), &temporary.value, method, argc, args);
    }
}

// ---------------------------------------------------------------------------------------------
// new

namespace {

// The method value that constructs for script id: the global of the script's name, made as the
// method built-in makes it when the global does not exist.
const RValue* ConstructorOfScript(CScript* script, int id, CInstance* self, CInstance* other, RValue* scratch)
{
    const char* name = script->m_pName != nullptr ? script->m_pName : "";
    name += std::min<size_t>(std::strlen(name), 11);
    if (g_pGlobal != nullptr) {
        const int slot = Code_Variable_Find_Slot_From_Name(g_pGlobal, name);
        RValue* cell = slot < 0 ? nullptr : ObjectVarReadCell(g_pGlobal, slot);
        if (cell != nullptr) return cell;
    }
    RValue methodArgs[2];
    SetObjectValue(methodArgs[0], nullptr);
    methodArgs[1].val = id;
    methodArgs[1].flags = 0;
    methodArgs[1].kind = VALUE_REAL;
    F_Method(*scratch, self, other, 2, methodArgs);
    if (g_pGlobal == nullptr) return scratch;
    g_pGlobal->Add(name, *scratch, 0);
    const int slot = Code_Variable_Find_Slot_From_Name(g_pGlobal, name);
    RValue* cell = slot < 0 ? nullptr : ObjectVarReadCell(g_pGlobal, slot);
    return cell != nullptr ? cell : scratch;
}

}  // namespace

void F_JSNewQSLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    FREE_RValue(&result);
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* made = result.pObj;

    HeldRValue scratch;
    const RValue* c = nullptr;
    if (argc > 0 && HoldsObject(&args[0])) {
        c = &args[0];
    } else if (argc > 0 && KIND_RValue(&args[0]) == VALUE_UNSET) {
        JSThrowReferenceError("Trying to find a constructor which does not exist");
        c = &args[0];
    } else if (argc > 0) {
        const int id = VXGetInt32(args, 0);
        CScript* script = id >= FUNCTION_ID_SCRIPT ? Script_Data(id - FUNCTION_ID_SCRIPT) : nullptr;
        c = script != nullptr ? ConstructorOfScript(script, id, self, other, &scratch.value) : &args[0];
    }

    if (c == nullptr || !HoldsMethod(c)) {
        VXError("Trying to construct something that isn't a function");
        return;
    }
    // The constructor's cell may be overwritten while it runs: work on a copy of the reference.
    RValue method = *c;
    auto* m = static_cast<CScriptRef*>(method.pObj);
    SetPrototype(made, m->m_pStaticObject);
    ContextStackScope scope(made);
    m->m_boundThis.pObj = made;
    DeterminePotentialRoot(m, made);
    if (m->m_callScript != nullptr) {
        made->m_class = m->m_callScript->m_pName;
        if (made->m_prototype != nullptr) made->m_prototype->m_class = m->m_callScript->m_pName;
    }
    std::vector<VXRValue*> pointers;
    for (int i = 1; i < argc; ++i) pointers.push_back(static_cast<VXRValue*>(&args[i]));
    if ((m->m_flags & OBJECT_FLAG_CONSTRUCTOR) == 0) VXError("target function for 'new' must be a constructor");
    VXRValue temporary;
    SetUndefined(&temporary);
    VXQSL_CallMethod(AsInstance(made), self, temporary, argc > 0 ? argc - 1 : 0, static_cast<const VXRValue&>(method),
                     pointers.empty() ? nullptr : pointers.data());
    FREE_RValue(&temporary);
}

void F_JSNew(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    if (argc > 0 && HoldsObject(&args[0])) {
        VXObjectBase* obj = args[0].pObj;
        if (obj == nullptr || obj->m_kind != OBJECT_KIND_SCRIPTREF) {
            VXError("Trying to construct something that isn't a function");
            return;
        }
        auto* m = static_cast<CScriptRef*>(obj);
        if (m->m_construct == nullptr) {
            VXError("Trying to construct something that does not have a constructor");
            return;
        }
        ContextStackScope scope(m);
        m->m_construct(result, AsInstance(m), other, argc - 1, args + 1);
        return;
    }
    if (argc > 0 && KIND_RValue(&args[0]) == VALUE_UNSET) {
        JSThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    VXError("Trying to construct something which isn't an object");
}

// ---------------------------------------------------------------------------------------------
// Statics and constructor names

VXObjectBase* VXQSL_GetStaticObject(int functionId)
{
    if (functionId < FUNCTION_ID_SCRIPT) return nullptr;
    const int index = functionId - FUNCTION_ID_SCRIPT;
    if (g_pHashStaticObjs == nullptr) g_pHashStaticObjs = new CHashMap<int, VXObjectBase*, 3>();
    if (auto* hit = g_pHashStaticObjs->Find(index)) return hit->v;
    VXObjectBase* statics = nullptr;
    if (CScript* script = Script_Data(index)) {
        if (script->m_pStatic == nullptr) script->m_pStatic = Code_CreateStatic();
        statics = script->m_pStatic;
    } else {
        for (CCode* code = g_pFirstCode; code != nullptr; code = code->m_pNext) {
            if (static_cast<int>(code->m_index) == index) {
                statics = code->GetStatic();
                break;
            }
        }
    }
    g_pHashStaticObjs->Insert(index, statics);
    return statics;
}

VXObjectBase* VXQSL_GetStaticObject(CInstance* obj)
{
    return obj != nullptr ? AsObject(obj)->m_prototype : nullptr;
}

void VXQSL_SetStaticObject(CInstance* obj, CInstance* s)
{
    if (obj == nullptr) return;
    SetPrototype(AsObject(obj), AsObject(s));
}

void VXQSL_CopyStatic(CInstance* self, VXObjectBase* childStatic, VXObjectBase* parentStatic)
{
    if (childStatic != nullptr) SetPrototype(childStatic, parentStatic);
    if (self != nullptr) SetPrototype(AsObject(self), childStatic);
}

void F_CopyStatic(RValue&, CInstance* selfInstance, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const int id = VXGetInt32(args, 0);
    const int index = id >= FUNCTION_ID_SCRIPT ? id - FUNCTION_ID_SCRIPT : id;
    CScript* script = Script_Data(index);
    if (script == nullptr) return;
    VXObjectBase* statics = script->m_pCode != nullptr ? script->m_pCode->m_pStatic : script->m_pStatic;
    VXObjectBase* self = AsObject(selfInstance);
    if (statics == nullptr || self == nullptr || self->m_prototype == nullptr) return;
    SetPrototype(self->m_prototype, statics);
}

void VXQSL_SetObjectConstructorName(CInstance* selfInstance, const char* name)
{
    VXObjectBase* self = AsObject(selfInstance);
    if (self == nullptr || (self->m_flags & OBJECT_FLAG_CLASSNAME_SET) != 0) return;
    self->m_class = name;
    self->m_flags |= OBJECT_FLAG_CLASSNAME_SET;
}

// ---------------------------------------------------------------------------------------------
// typeof and instanceof

void F_JSTypeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = "undefined";
    if (argc > 0) {
        switch (KIND_RValue(&args[0])) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_REF:
            text = "number";
            break;
        case VALUE_STRING:
            text = "string";
            break;
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
            text = "undefined";
            break;
        case VALUE_OBJECT:
            text = HoldsMethod(&args[0]) ? "function" : "object";
            break;
        case VALUE_NULL:
            text = "object";
            break;
        case VALUE_BOOL:
            text = "boolean";
            break;
        default:
            text = "[[unknown]]";
            break;
        }
    }
    FREE_RValue(&result);
    VXCreateString(&result, text);
}

void F_JSInstanceOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2 || KIND_RValue(&args[1]) == VALUE_UNSET) JSThrowReferenceError("lhs of instanceof does not exist");
    if (argc < 1 || KIND_RValue(&args[0]) == VALUE_UNSET) JSThrowReferenceError("rhs of instanceof does not exist");
    FREE_RValue(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
    // With errors suppressed a missing operand reads as undefined.
    RValue missing;
    SetUndefined(&missing);
    RValue* function = argc > 0 ? &args[0] : &missing;
    RValue* value = argc > 1 ? &args[1] : &missing;
    if (KIND_RValue(function) != VALUE_OBJECT) {
        VXError("Trying to look for instances of something which isn't an object");
        return;
    }
    VXObjectBase* obj = function->pObj;
    if (obj == nullptr) return;
    if (obj->m_kind != OBJECT_KIND_SCRIPTREF) {
        VXError("Trying to find instances of something which isn't a function (2)");
        return;
    }
    auto* m = static_cast<CScriptRef*>(obj);
    if (m->m_hasInstance == nullptr) {
        VXError("Trying to find instances of something which isn't a function (1)");
        return;
    }
    const int r = m->m_hasInstance(obj, value);
    if (r == 2) {
        VXError("Left-hand side of instanceof is not an object");
        return;
    }
    result.v64 = r == 1 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Error objects

void NativeErrorCall(const char* className, VXObjectBase* proto, RValue& result, CInstance*, CInstance*, int argc,
                     RValue* args)
{
    std::string message = argc > 0 && args != nullptr ? VXGetString(args, 0) : "";
    FREE_RValue(&result);
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* error = result.pObj;
    SetPrototype(error, proto);
    error->m_class = "Error";
    error->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    error->Add("message", message.c_str(), 0);
    error->Add("name", className, 0);
    error->Add("callstack", vmGetCallStack(), 0);

    VXObjectBase* link = VXObjectBase::Alloc(static_cast<uint32_t>(g_nInstanceVariables), VALUE_UNSET,
                                             OBJECT_KIND_STRUCT, false);
    link->Add("constructor", error, 6);
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr)
        g_VXJSStandardBuiltInObjectPrototype = Create_StandardBuiltInObjectPrototype();
    SetPrototype(link, g_VXJSStandardBuiltInObjectPrototype);

    RValue* key0 = ObjectVarCell(error, 0);
    FREE_RValue(key0);
    key0->pObj = link;
    key0->flags = 6;
    key0->kind = VALUE_OBJECT;
    DeterminePotentialRoot(error, link);
}

#define VX_ERROR_BUILDER(fn, className, proto)                                                   \
    void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                      \
    {                                                                                            \
        NativeErrorCall(className, proto, result, nullptr, nullptr, argc, args);                 \
    }

VX_ERROR_BUILDER(F_JSReferenceErrorCall, "ReferenceError", JS_Standard_Builtin_ReferenceError_Prototype)
VX_ERROR_BUILDER(F_JSSyntaxErrorCall, "SyntaxError", JS_Standard_Builtin_SyntaxError_Prototype)
VX_ERROR_BUILDER(F_JSRangeErrorCall, "RangeError", JS_Standard_Builtin_RangeError_Prototype)
VX_ERROR_BUILDER(F_JSTypeErrorCall, "TypeError", JS_Standard_Builtin_TypeError_Prototype)
VX_ERROR_BUILDER(F_JSURIErrorCall, "URIError", JS_Standard_Builtin_URIError_Prototype)

#undef VX_ERROR_BUILDER

namespace {

// Throws a new error object of the class as the pending script exception. With errors suppressed
// it is only noted, as every script error is.
void ThrowNativeError(const char* className, VXObjectBase* proto, const char* message)
{
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        return;
    }
    HeldRValue text;
    VXCreateString(&text.value, message != nullptr ? message : "");
    HeldRValue error;
    NativeErrorCall(className, proto, error.value, nullptr, nullptr, 1, &text.value);
    throw VXQSLException(error.value);
}

}  // namespace

void JSThrowReferenceError(const char* message)
{
    ThrowNativeError("ReferenceError", JS_Standard_Builtin_ReferenceError_Prototype, message);
}

void JSThrowSyntaxError(const char* message)
{
    ThrowNativeError("SyntaxError", JS_Standard_Builtin_SyntaxError_Prototype, message);
}

void JSThrowRangeError(const char* message)
{
    ThrowNativeError("RangeError", JS_Standard_Builtin_RangeError_Prototype, message);
}

void JSThrowTypeError(const char* message)
{
    VXErrorC(message != nullptr ? message : "");
}

void JS_Global_unimplemented(RValue&, CInstance*, CInstance*, int, RValue*)
{
    JSThrowReferenceError("unimplemented function");
}

// ---------------------------------------------------------------------------------------------
// Internal built-ins

void F_JSThis(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    result.pObj = AsObject(self);
    result.kind = VALUE_OBJECT;
}

void F_JSOther(RValue& result, CInstance*, CInstance* other, int, RValue*)
{
    result.pObj = AsObject(other);
    result.kind = VALUE_OBJECT;
}

void F_JSGlobal(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.pObj = g_pGlobal;
    result.kind = VALUE_OBJECT;
}

void F_JSGlobalScope(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.pObj = g_pScopeHead;
    result.kind = VALUE_OBJECT;
}

void F_JSNull(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.v64 = 0;
    result.kind = VALUE_NULL;
}

void F_JSNullObject(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.pObj = nullptr;
    result.kind = VALUE_OBJECT;
}

CInstance* VXQSL_GetObject(CInstance* self, CInstance* other, int target)
{
    // The targets that name one instance; the object-wide ones need the with-iterator over the
    // room's instance lists.
    if (target == -1) return self;
    if (target == -2) return other;
    if (target >= FUNCTION_ID_SCRIPT) {
        CInstance* inst = g_ID2Instance.Find(target);
        // Marked or waiting for a deferred destroy: gone for scripts.
        if (inst != nullptr && (inst->m_Instflags & 0x100001u) == 0) return inst;
    }
    return nullptr;
}

void F_JSGetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CInstance* inst = argc > 0 ? VXQSL_GetObject(self, other, VXGetInt32(args, 0)) : nullptr;
    FREE_RValue(&result);
    SetObjectValue(result, AsObject(inst));
}

void F_JSNewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FREE_RValue(&result);
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = result.pObj;
    if (argc % 2 != 0) {
        VXError("@@NewObject@@ :: the members must come as name and value pairs, got %d arguments", argc);
        return;
    }
    ContextStackScope scope(obj);
    for (int i = 0; i + 1 < argc; i += 2) {
        if (KIND_RValue(&args[i]) != VALUE_STRING || StringText(&args[i]) == nullptr) {
            VXError("@@NewObject@@ :: member name %d is not a string", i / 2);
            return;
        }
        const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, StringText(&args[i]));
        RValue* cell = ObjectVarCell(obj, id);
        FREE_RValue(cell);
        COPY_RValue(cell, &args[i + 1]);
        cell->flags = 7;
    }
}

void F_NewQSLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    FREE_RValue(&result);
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    result.pArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    Array_IncRef(array);
    const int64_t owner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = 0;
    ContextStackScope scope(AsObject(self));
    for (int i = argc - 1; i >= 0; --i) SET_RValue_Array(&result, &args[i], nullptr, i);
    g_CurrentArrayOwner = owner;
}

void F_JSDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) {
        FREE_RValue(&args[0]);
        SetUndefined(&args[0]);
    }
    FREE_RValue(&result);
    SetUndefined(&result);
}

void F_JSPrint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const char* text = VXGetString(args, 0);
    if (dbg_csol != nullptr && text != nullptr) dbg_csol->Write(text);
}

void F_JSError(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VXErrorC(argc > 0 ? VXGetString(args, 0) : "");
}

// ---------------------------------------------------------------------------------------------
// Registration

void InitJavaScriptFunctions()
{
    // The 27 rows of the registration table; the exception layer's five hooks are
    // not built yet and raise the error that names them.
    Builtin_Register(BuiltinGroup::InitJavaScriptFunctions);
}
