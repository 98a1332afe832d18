/*
 * Builds the objects of the struct model and the small built-ins that work on them. Fresh structs
 * come from NewStruct. SetStandardStruct gives them a class name, the default own-property
 * callback and the extensible flag. JS_SetPrototype then links them, and every link passes through
 * DeterminePotentialRoot so the collector sees it. Several prototypes live in file-level globals
 * and are made by the first constructor or getter that needs them, so the order of first calls
 * decides which prototypes exist when a function object is set up. The toString built-ins walk a
 * struct's variable map into text, and the @@ built-ins return this, other, global, null or fresh
 * structs and arrays.
 */
#include "value/struct_builtins.h"

#include <string>
#include <vector>
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "platform/hash_map.h"
#include "value/gc_containers.h"
#include "value/global_scope.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/object_hash_keys.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_property.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"

VXObjectBase* g_VXJSStandardBuiltInObjectPrototype = nullptr;
VXObjectBase* g_pVXQSLMethodPrototype = nullptr;
// Read by JS_SetupFunction and JS_StandardScriptRefConstructor at the moment they run; nothing in
// this file assigns it, so function objects made while it is null get a null prototype.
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

namespace {

// Reinterprets the instance pointer as an object pointer without any check; every built-in here
// takes self and other this way.
inline VXObjectBase* AsObject(CInstance* p) { return reinterpret_cast<VXObjectBase*>(p); }

// Checks the kind only; the object pointer itself may still be null, and callers test that
// separately.
bool HoldsObject(const RValue* v) { return v != nullptr && v->kind == VALUE_OBJECT; }

// The default property callbacks, the class name and the extensible flag. The delete and define
// callbacks come with the rest of the property model; until then they stay empty.
void SetStandardStruct(VXObjectBase* obj, const char* className)
{
    // Overwrites any class name set before; every caller in this file passes a string literal.
    obj->m_class = className;
    obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
    // Or-ed in, so other flag bits already on the object are kept.
    obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
}

// VXSetInstance fills a local undefined value and only the raw pointer is returned; the caller
// must keep the struct reachable through a prototype link, a global slot or AddGlobalObject.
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
    // Owns the buffer that STRING_RValue allocates, so MemoryManager::Free releases it on every
    // exit.
    struct Block {
        char* block = nullptr;
        ~Block() { MemoryManager::Free(block); }
    } b;
    // STRING_RValue starts from a null buffer and zero capacity and writes the text into b.block.
    char* cursor = nullptr;
    int capacity = 0;
    STRING_RValue(&cursor, &b.block, &capacity, value);
    // A null buffer means nothing was written, and text is left as it was.
    if (b.block != nullptr) text += b.block;
}

}  // namespace

// True only for a non-null object whose kind is a script reference; a null object value is not a
// method.
bool JS_IsMethodValue(const RValue* v)
{
    return HoldsObject(v) && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

// Every prototype store in this file goes through here so the write barrier runs; proto may be
// null, as F_JSObjectConstructor can pass.
void JS_SetPrototype(VXObjectBase* obj, VXObjectBase* proto)
{
    obj->m_prototype = proto;
    DeterminePotentialRoot(obj, proto);
}

VXObjectBase* Create_StandardBuiltInObjectPrototype()
{
    // The new prototype gets no prototype of its own and is not added as a global object; only the
    // caller's global slot refers to it.
    VXObjectBase* proto = NewStruct();
    SetStandardStruct(proto, "Object");
    // The prototype is not rooted while the function object is made: no collection runs here.
    proto->Add("toString", JS_SetupFunction(F_QSL_Object_prototype_toString, 0, false), 6);
    return proto;
}

void JS_StandardBuiltInObjectConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Made on the first call; after that every standard struct shares this one prototype.
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr)
        g_VXJSStandardBuiltInObjectPrototype = Create_StandardBuiltInObjectPrototype();
    // Callers in this file free result before calling, because it is overwritten here.
    VXSetInstance(&result);
    VXObjectBase* obj = result.pObj;
    JS_SetPrototype(obj, g_VXJSStandardBuiltInObjectPrototype);
    SetStandardStruct(obj, "Object");
}

// Builds the object as JS_StandardScriptRefConstructor does, then attaches the native callback and
// the HasInstance check, and for constructors the standard object constructor.
VXObjectBase* JS_SetupFunction(JSNativeFunction fn, int argc, bool isConstructor)
{
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    auto* method = static_cast<CScriptRef*>(v.pObj);
    JS_SetPrototype(method, JS_Standard_Builtin_Function_Prototype);
    SetStandardStruct(method, "Function");
    method->m_callCpp = fn;
    method->m_hasInstance = HasInstance;
    if (isConstructor) method->m_construct = JS_StandardBuiltInObjectConstructor;
    // length is an ordinary property holding the argument count; for example, toString is set up
    // with argc 0 and so has length 0.
    method->Add("length", argc, 0);
    return method;
}

// Unlike the other prototypes, this one is not given the extensible flag.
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
        // Registered as a global object only after its toString is attached.
        AddGlobalObject(proto);
    }
    return g_pVXQSLMethodPrototype;
}

// Reads the function's internal variable 0 as its prototype link and walks value's prototype chain
// one step above value itself. Example: value's chain is A -> B -> null and slot 0 holds B; A is
// checked, then B, and 1 is returned.
int HasInstance(VXObjectBase* function, RValue* value)
{
    // Non-objects are tested first, so a primitive gives 0 even when the function's link is bad.
    if (value == nullptr || KIND_RValue(value) != VALUE_OBJECT) return 0;
    RValue* p = function != nullptr ? function->InternalReadVXVar(0) : nullptr;
    if (p == nullptr || KIND_RValue(p) != VALUE_OBJECT) return 2;
    // A null object value passes the kind check but has no chain to walk.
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
    // Walks the map's raw element table in table order; a null object or an object with no map
    // adds nothing.
    if (self == nullptr || self->m_yyvarsMap == nullptr) return;
    CVariableMap* map = self->m_yyvarsMap;
    bool first = true;
    for (int i = 0; i < map->m_curSize; ++i) {
        const CVariableMap::Element& e = map->m_elements[i];
        // Skips empty slots (hash 0), missing cells and unset values, and no separator is written
        // for them.
        if (e.hash == 0 || e.v == nullptr || KIND_RValue(e.v) == VALUE_UNSET) continue;
        if (!first) text += ", ";
        first = false;
        // An id with no known name still gives an entry, with only " : value".
        if (const char* name = Code_Variable_Find_Name(-1, e.k)) text += name;
        text += " : ";
        RValue* cell = e.v;
        if (KIND_RValue(cell) == VALUE_UNDEFINED) {
            text += "undefined";
        } else if (cell->kind == VALUE_OBJECT && STRING_HasBeenVisited(cell->pObj)) {
            text += "\"Warning: recursive struct found\"";
        } else {
            // The value is read through GET_RValue into a held copy, which is released when it
            // leaves scope.
            HeldRValue copy;
            GET_RValue(&copy.value, cell, self, ARRAY_INDEX_NO_INDEX);
            AppendTextForm(text, &copy.value);
        }
    }
}

}  // namespace

// A null or empty struct gives "{  }", with the two spaces of the braces.
void F_QSL_Object_prototype_toString(RValue& result, CInstance* selfInstance, CInstance*, int, RValue*)
{
    std::string text = "{ ";
    AppendVariableList(text, AsObject(selfInstance));
    text += " }";
    // Freed first because VXCreateString writes a new string over result.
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
        // Compares p by pointer with every object listed so far.
        for (VXObjectBase* q : seen) looped = looped || q == p;
        if (looped) break;
        seen.push_back(p);
        // A separator is written before each prototype's list, whatever that prototype holds.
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
    // Only script references carry a tag; any other self, or a null tag, gives the bare word
    // "function".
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
    // Does nothing unless value already holds a non-null object; this constructor only sets up an
    // existing struct.
    if (!HoldsObject(&value) || value.pObj == nullptr) return;
    VXObjectBase* obj = value.pObj;
    SetStandardStruct(obj, "Object");
    // The shared "[[Object]]" prototype is made on first use and is not given the extensible flag.
    if (g_pQSLPrototype == nullptr) {
        VXObjectBase* proto = NewStruct();
        proto->m_class = "[[Object]]";
        proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
        proto->Add("toString", JS_SetupFunction(F_QSL_Object_prototype_toString, 0, false), 6);
        g_pQSLPrototype = proto;
        // Registered so the prototype stays reachable through the global object list.
        AddGlobalObject(proto);
    }
    JS_SetPrototype(obj, g_pQSLPrototype);
}

void JS_SharedPrototypeObjectConstructor(VXObjectBase* obj, VXObjectBase** protoSlot, const char* className,
                                         const char* protoClassName, const PropListEntry* props, int count)
{
    // A null obj is ignored. With no slot the object gets its class and flags but keeps whatever
    // prototype it had.
    if (obj == nullptr) return;
    SetStandardStruct(obj, className);
    if (protoSlot == nullptr) return;
    if (*protoSlot == nullptr) {
        VXObjectBase* proto = NewStruct();
        proto->m_class = protoClassName;
        proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
        proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
        // Each entry becomes a native property with its getter and setter; null props or a count
        // of 0 leave the prototype empty.
        for (int i = 0; props != nullptr && i < count; ++i)
            proto->SetProperty(props[i].name, true, props[i].getter, props[i].setter, 0);
        // The prototype joins the GC object container and the barrier records the container's new
        // reference; with no container, only protoSlot holds it.
        if (g_pGCObjectContainer != nullptr) {
            g_pGCObjectContainer->AddObject(proto);
            DeterminePotentialRoot(g_pGCObjectContainer, proto);
        }
        *protoSlot = proto;
    }
    // Every object built with the same slot shares the prototype made by the first call.
    JS_SetPrototype(obj, *protoSlot);
}

void JS_StandardScriptRefConstructor(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FREE_RValue(&result);
    // Same setup as JS_SetupFunction, but without a native callback or a length property.
    VXSetScriptRef(&result);
    VXObjectBase* method = result.pObj;
    JS_SetPrototype(method, JS_Standard_Builtin_Function_Prototype);
    SetStandardStruct(method, "Function");
}

void F_JSObjectConstructor(RValue& result, CInstance* selfInstance, CInstance* other, int argc, RValue* args)
{
    FREE_RValue(&result);
    // The struct is built first, so result holds a standard struct even when self is not a
    // function object.
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* self = AsObject(selfInstance);
    if (self == nullptr || self->m_kind != OBJECT_KIND_SCRIPTREF) return;
    auto* method = static_cast<CScriptRef*>(self);
    // Variable 0 of the function object supplies the prototype; any non-object replaces the
    // standard prototype with null.
    RValue* key0 = ObjectVarReadCell(self, 0);
    JS_SetPrototype(result.pObj, HoldsObject(key0) ? key0->pObj : nullptr);
    // The script runs with the new struct as self and the caller's other. Its return value goes to
    // a temporary that is dropped, so result stays the struct.
    if (method->m_callScript != nullptr) {
        HeldRValue temporary;
        Call_ScriptRef(result.pObj, AsObject(other), &temporary.value, method, argc, args);
    }
}

// ---------------------------------------------------------------------------------------------
// typeof

void F_JSTypeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // With no argument the answer is "undefined".
    const char* text = "undefined";
    if (argc > 0) {
        switch (KIND_RValue(&args[0])) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        // References count as numbers here, as in the conversions.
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
            // Script references are "function"; every other object, a null pointer included, is
            // "object".
            text = JS_IsMethodValue(&args[0]) ? "function" : "object";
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

// ---------------------------------------------------------------------------------------------
// Internal built-ins

void F_JSThis(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // Overwrites result without freeing it and without checking self, so a null self gives an
    // object value with a null pointer.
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
    // The whole 64-bit payload is cleared before the kind is set.
    result.v64 = 0;
    result.kind = VALUE_NULL;
}

void F_JSNullObject(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // An object kind with a null pointer, which differs from the null kind of F_JSNull; typeof
    // answers "object" for both.
    result.pObj = nullptr;
    result.kind = VALUE_OBJECT;
}

void F_JSNewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    FREE_RValue(&result);
    // The struct is built before the arguments are checked, so an odd count or a bad name still
    // returns a struct, holding the members set so far.
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = result.pObj;
    // Example: argc 3 reports an error and returns an empty struct; argc 4 sets two members.
    if (argc % 2 != 0) {
        VXError("@@NewObject@@ :: the members must come as name and value pairs, got %d arguments", argc);
        return;
    }
    // The new struct is the current context for the whole loop while slots are found.
    ContextStackScope scope(obj);
    for (int i = 0; i + 1 < argc; i += 2) {
        // Names are checked one pair at a time. Example: for ("a", 1, 2, 3) member a is set, then
        // name 1 fails and the loop stops.
        if (KIND_RValue(&args[i]) != VALUE_STRING || StringText(&args[i]) == nullptr) {
            VXError("@@NewObject@@ :: member name %d is not a string", i / 2);
            return;
        }
        // Finds or allocates the slot, so a repeated name writes over the earlier value.
        const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, StringText(&args[i]));
        RValue* cell = ObjectVarCell(obj, id);
        // The old cell value is freed before the copy, so a repeated name does not keep its first
        // value alive.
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
    // The array is given one reference, held by result.
    Array_IncRef(array);
    // The stores run with the array owner set to 0; the previous owner is put back after the loop.
    const int64_t owner = g_CurrentArrayOwner;
    g_CurrentArrayOwner = 0;
    ContextStackScope scope(AsObject(self));
    // Filled from the last index down. Example: three arguments are stored at 2, then 1, then 0;
    // with argc 0 the array stays empty.
    for (int i = argc - 1; i >= 0; --i) SET_RValue_Array(&result, &args[i], nullptr, i);
    g_CurrentArrayOwner = owner;
}

void F_JSDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc > 0) {
        // The caller's own argument is freed in place, not a copy of it.
        FREE_RValue(&args[0]);
        SetUndefined(&args[0]);
    }
    FREE_RValue(&result);
    SetUndefined(&result);
}
