#include "value/struct_property.h"

#include "script/variable_names.h"
#include "value/hash_map.h"
#include "value/object_base.h"

void JS_DefaultGetOwnProperty(VXObjectBase* obj, RValue* out, const char* name)
{
    out->kind = VALUE_UNSET;
    if (obj == nullptr || obj->m_yyvarsMap == nullptr) return;
    const int id = Code_Variable_FindAlloc_Slot_From_Name(obj, name);
    if (id < 0) return;
    CVariableMap::Element* e = obj->m_yyvarsMap->Find(id);
    if (e != nullptr && e->v != nullptr) *out = *e->v;
}
