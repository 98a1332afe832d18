#include "script/variable_names.h"

#include <cstring>

cARRAY_OF_POINTERS<char> g_VarNamesInstance(8, 8);
CHashMap<const char*, int, 7>* g_instanceVarLookup = nullptr;
int g_nInstanceVariables = 0;

namespace {
// Code_Variable_Init makes the lookup at each load pass; until the loader exists the first
// lookup makes it, the same way (128 buckets, grow threshold 76).
CHashMap<const char*, int, 7>* Lookup()
{
    if (g_instanceVarLookup == nullptr) g_instanceVarLookup = new CHashMap<const char*, int, 7>();
    return g_instanceVarLookup;
}

int FindUserId(const char* name)
{
    if (name == nullptr) return -1;
    CHashMap<const char*, int, 7>* map = Lookup();
    const int p = map->FindPositionCheckKey(name);
    if (p < 0) return -1;
    const int id = map->m_elements[p].v;
    return id >= 0 ? id : -1;
}

char* CopyName(const char* name)
{
    const size_t n = std::strlen(name);
    auto* copy = static_cast<char*>(VX_MM_ALLOC(n + 1, false));
    std::memcpy(copy, name, n + 1);
    return copy;
}
}

int Code_Variable_FindAlloc_Slot_From_Name(VXObjectBase* /*obj*/, const char* name)
{
    if (name == nullptr) return -1;
    // 1. A user id.
    const int id = FindUserId(name);
    if (id >= 0) return id;
    // 2. A built-in variable's id: the built-in variable table is not built yet, so
    // no name is a built-in.
    // 3. A new user id; the table and the lookup share the copy.
    char* copy = CopyName(name);
    const int k = g_VarNamesInstance.AddPointer(copy);
    Lookup()->Insert(copy, VARIABLE_ID_FIRST_USER + k);
    return VARIABLE_ID_FIRST_USER + k;
}

int Code_Variable_Find_Slot_From_Name(VXObjectBase* /*obj*/, const char* name)
{
    return FindUserId(name);
}

int Code_Variable_Find_Slot_From_Local_Name(const char* name)
{
    return FindUserId(name);
}
