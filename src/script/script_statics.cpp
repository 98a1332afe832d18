/*
 * Finds or makes static structs, the objects that hold a script's static variables, and links them
 * into prototype chains. A lookup by function id goes to a lazily made map, then to the script
 * record, then to the list of code entries, and caches whatever it finds. Other functions set or
 * read an instance's prototype, link a child static to its parent's, and record a constructor's
 * class name once. VXSetScriptRef builds a method object for a compiled function and attaches its
 * script's static struct, making one if needed.
 */
#include "script/script_statics.h"

#include "script/arg_getters.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/script.h"
#include "value/gc.h"
#include "platform/hash_map.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"

namespace {

inline VXObjectBase* AsObject(CInstance* p) { return reinterpret_cast<VXObjectBase*>(p); }

// Static structs by script index, null answers included.
CHashMap<int, VXObjectBase*, 3>* g_pHashStaticObjs = nullptr;

}  // namespace

// For id 100005 the index is 5. A script record gets its static struct made on first request.
// Without one, the linked code list is scanned for a matching m_index. A null answer is cached
// too, so a missing index scans the list only once.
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
    // An instance's static struct is its prototype.
    return obj != nullptr ? AsObject(obj)->m_prototype : nullptr;
}

void VXQSL_SetStaticObject(CInstance* obj, CInstance* s)
{
    if (obj == nullptr) return;
    JS_SetPrototype(AsObject(obj), AsObject(s));
}

void VXQSL_CopyStatic(CInstance* self, VXObjectBase* childStatic, VXObjectBase* parentStatic)
{
    // The child is linked to the parent before self takes the child, so self's chain is complete
    // once it is set.
    if (childStatic != nullptr) JS_SetPrototype(childStatic, parentStatic);
    if (self != nullptr) JS_SetPrototype(AsObject(self), childStatic);
}

void F_CopyStatic(RValue&, CInstance* selfInstance, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    const int id = VXGetInt32(args, 0);
    // Takes a function id or a bare index, so 100005 and 5 both name script 5.
    const int index = id >= FUNCTION_ID_SCRIPT ? id - FUNCTION_ID_SCRIPT : id;
    CScript* script = Script_Data(index);
    if (script == nullptr) return;
    // A code entry's static struct takes precedence over the script's own.
    VXObjectBase* statics = script->m_pCode != nullptr ? script->m_pCode->m_pStatic : script->m_pStatic;
    VXObjectBase* self = AsObject(selfInstance);
    // Nothing changes when self has no prototype to relink.
    if (statics == nullptr || self == nullptr || self->m_prototype == nullptr) return;
    JS_SetPrototype(self->m_prototype, statics);
}

void VXQSL_SetObjectConstructorName(CInstance* selfInstance, const char* name)
{
    VXObjectBase* self = AsObject(selfInstance);
    // The flag makes later names ignored.
    if (self == nullptr || (self->m_flags & OBJECT_FLAG_CLASSNAME_SET) != 0) return;
    self->m_class = name;
    self->m_flags |= OBJECT_FLAG_CLASSNAME_SET;
}

VXObjectBase* VXSetScriptRef(RValue* v, PFUNC_VXC_SCRIPT fn, VXObjectBase* self)
{
    VXSetScriptRef(v);
    auto* method = static_cast<CScriptRef*>(v->pObj);
    if (self != nullptr) {
        method->m_boundThis.pObj = self;
        method->m_boundThis.flags = 0;
        method->m_boundThis.kind = VALUE_OBJECT;
        // Tells the collector the method now refers to self.
        DeterminePotentialRoot(method, self);
    }
    method->m_callVXC = fn;
    CScript* script = fn != nullptr ? Script_FindCallVXC(fn) : nullptr;
    if (script == nullptr) return nullptr;
    // The top bit of the script index marks a constructor.
    if ((script->m_index & 0x80000000u) != 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    VXObjectBase* statics = script->m_pStatic;
    if (statics == nullptr) {
        statics = Code_CreateStatic();
        // A new static struct is classed under the script's name.
        statics->m_class = script->m_pName;
        script->m_pStatic = statics;
    }
    method->m_pStaticObject = statics;
    DeterminePotentialRoot(method, statics);
    return statics;
}
