// Variable names and ids: what the object base needs of it so far. User variables
// (instance variables, struct members, globals) have ids from 100000 up, one id per name, the same
// in every object. The loader's binding, the global-name table, the older layout's name list and
// the name-from-id lookups come with the variable layer.
#pragma once

#include "platform/memory_manager.h"
#include "value/hash_map.h"

class VXObjectBase;

constexpr int VARIABLE_ID_FIRST_USER = 100000;

// Growable table of pointers (the name tables).
template <typename T>
class cARRAY_OF_POINTERS {
public:
    int Length = 0;   // capacity in entries
    int Count = 0;    // entries in use
    int m_growBy = 8; // entries added when an append finds the table full
    T** pArray = nullptr;

    explicit cARRAY_OF_POINTERS(int capacity = 8, int growBy = 8) : m_growBy(growBy) { SetLength(capacity); }
    // Frees the entries (when Length is not 0); Length and Count become 0.
    ~cARRAY_OF_POINTERS()
    {
        if (Length != 0) {
            for (int i = 0; i < Count; ++i) MemoryManager::Free(pArray[i]);
            MemoryManager::Free(pArray);
        }
        pArray = nullptr;
        Length = 0;
        Count = 0;
    }
    cARRAY_OF_POINTERS(const cARRAY_OF_POINTERS&) = delete;
    cARRAY_OF_POINTERS& operator=(const cARRAY_OF_POINTERS&) = delete;

    void SetLength(int length)
    {
        if (length < 0) length = 0;
        pArray = static_cast<T**>(
            MemoryManager::ReAlloc(pArray, sizeof(T*) * static_cast<size_t>(length), __FILE__, __LINE__, true));
        Length = length;
        if (Count > Length) Count = Length;
    }

    // Index where p was put: the first null entry below Count, else Count (growing first when
    // the table is full); Count becomes at least index + 1.
    int AddPointer(T* p)
    {
        int index = 0;
        while (index < Count && pArray[index] != nullptr) ++index;
        if (index >= Length) SetLength(Length + m_growBy);
        pArray[index] = p;
        if (Count < index + 1) Count = index + 1;
        return index;
    }
};

// Entry k: the name of user id 100000 + k. Names are heap copies owned by the table.
extern cARRAY_OF_POINTERS<char> g_VarNamesInstance;
// User variable names to ids; 128 buckets at first. Its keys are the table's name copies.
extern CHashMap<const char*, int, 7>* g_instanceVarLookup;
// Instance variable count from the data file (0 until a game is loaded).
extern int g_nInstanceVariables;

// The user id of the name, else (once the built-in variable table exists) its built-in id, else
// a new user id. obj is not used.
int Code_Variable_FindAlloc_Slot_From_Name(VXObjectBase* obj, const char* name);
// The user id of the name, or -1; never creates an id. obj is not used.
int Code_Variable_Find_Slot_From_Name(VXObjectBase* obj, const char* name);
// The same lookup, or -1.
int Code_Variable_Find_Slot_From_Local_Name(const char* name);
