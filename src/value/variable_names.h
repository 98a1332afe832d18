// Variable names and ids. Built-in variables have their built-in table index (below 10000);
// every other variable (instance variable, struct member, global) has one id from 100000 up, the
// same in every object that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include "platform/hash_map.h"
#include "platform/memory_manager.h"

class VXObjectBase;

constexpr int VARIABLE_ID_FIRST_USER = 100000;
// Ids below this are built-in variables.
constexpr int VARIABLE_ID_BUILTIN_LIMIT = 10000;

// Growable table of pointers (the name tables). The table owns its entries.
template <typename T>
class cARRAY_OF_POINTERS {
public:
    int Length = 0;   // capacity in entries
    int Count = 0;    // entries in use
    int m_growBy = 8; // entries added when an append finds the table full
    T** pArray = nullptr;

    explicit cARRAY_OF_POINTERS(int capacity = 8, int growBy = 8) : m_growBy(growBy) { SetLength(capacity); }
    // Frees the entries (when Length is not 0); Length and Count become 0.
    ~cARRAY_OF_POINTERS() { Destroy(); }
    cARRAY_OF_POINTERS(const cARRAY_OF_POINTERS&) = delete;
    cARRAY_OF_POINTERS& operator=(const cARRAY_OF_POINTERS&) = delete;

    // Frees every entry and the storage; the table is left with no storage.
    void Destroy()
    {
        if (Length != 0) {
            for (int i = 0; i < Count; ++i) MemoryManager::Free(pArray[i]);
            MemoryManager::Free(pArray);
        }
        pArray = nullptr;
        Length = 0;
        Count = 0;
    }

    // New entries are null; entries cut off are freed.
    void SetLength(int length)
    {
        if (length < 0) length = 0;
        for (int i = length; i < Count; ++i) MemoryManager::Free(pArray[i]);
        if (Count > length) Count = length;
        pArray = static_cast<T**>(
            MemoryManager::ReAlloc(pArray, sizeof(T*) * static_cast<size_t>(length), __FILE__, __LINE__, true));
        Length = length;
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

    // Stores p at index i (growing the table to cover it; an entry already there is freed);
    // Count becomes at least i + 1.
    void SetPointer(int i, T* p)
    {
        if (i < 0) return;
        if (i >= Length) SetLength(i + m_growBy);
        if (i < Count && pArray[i] != p) MemoryManager::Free(pArray[i]);
        pArray[i] = p;
        if (Count < i + 1) Count = i + 1;
    }
};

// The kind of reference the debugger's expression loader passes with a variable name.
enum EVariableType : int {};

// Entry k: the name of user id 100000 + k.
extern cARRAY_OF_POINTERS<char> g_VarNamesInstance;
// Entry i: the name of the i-th global variable.
extern cARRAY_OF_POINTERS<char> g_VarNamesGlobal;
// Made empty at start; nothing fills or reads it.
extern cARRAY_OF_POINTERS<char> g_VarNamesLocal;
// User variable names to ids; 128 buckets at first. Its keys are its own copies of the names.
extern CHashMap<const char*, int, 7>* g_instanceVarLookup;
// Older data-file layout: user id 100000 + i is entry i (entries may be null).
extern char** VarNames;
extern int VarNumb;
// Variable counts of the loaded game (0 until a game is loaded).
extern int g_nGlobalVariables;
extern int g_nInstanceVariables;
// Set by the data file's header read when the bytecode version is above 14: names of user ids
// then come from g_VarNamesInstance, else from VarNames. The game this runner plays has the
// current layout.
extern bool g_subFunctionsOption;

// Per function of the data file, its local names (kept for the debugger).
struct SLocalVariableNames {
    char* pFunctionName;
    int count;
    char** ppNames;  // count entries; an entry may be null
};
extern SLocalVariableNames* g_localVariableNamesForFunctions;
extern int g_numFunctionsForLocalVars;

// Empties the global and instance name tables and gives them capacities globals and instances
// (no storage for 0); starts a new empty lookup. locals is not used.
void Code_Variable_Init(int globals, int instances, int locals);
// The position of the name in the global name table; else its user id; else its built-in id;
// else a new user id. The two integers are not used.
int Code_Variable_Find_Set(const char* name, int kind, int id);
// The user id of the name, else its built-in id, else a new user id. obj is not used.
int Code_Variable_FindAlloc_Slot_From_Name(VXObjectBase* obj, const char* name);
// The user id of the name, or -1; never creates an id. obj is not used.
int Code_Variable_Find_Slot_From_Name(VXObjectBase* obj, const char* name);
// The same lookup, or -1.
int Code_Variable_Find_Slot_From_Local_Name(const char* name);
// The name's position in the global name table, or -1.
int Code_Variable_Find_Slot_From_Global_Name(const char* name);
// Adds a copy of the name with the id to the lookup.
void InsertToInstanceVarLookup(const char* name, int id);
// The built-in id; else for the kinds 0, 1, 2 and 4 the user id; else -1. Never creates an id.
int New_Code_Variable_Find(const char* name, EVariableType kind);
// Older layout: the built-in id; else the id of the name in VarNames, appended when missing.
int Code_Variable_Find(const char* name);
// The name of an id: the built-in's for ids below 100000, else the user variable's, or
// "<unknown variable>". scope is not used.
const char* Code_Variable_Find_Name(int scope, int id);
// As Code_Variable_Find_Name, but "<unknown variable>" for every id below 100000.
const char* Variable_GetName_Scope(int scope, int id);
// The id of the name in VarNames, appended when missing.
int Variable_FindName(const char* name);
// The id of the name in VarNames, or -1.
int Variable_FindNameNoAlloc(const char* name);
// Entry id - 100000 of VarNames, or "<unknown variable>".
const char* Variable_GetName(int id);
// Reads the local-names block at block (blockSize bytes to the end of its chunk) of the data
// file file (fileSize bytes; name offsets count from its start) into
// g_localVariableNamesForFunctions. Returns the position after the block, or null, with the
// table unchanged and an error reported, when the block or a name lies outside the file.
const uint8_t* Code_Variable_Read_Local_Names(const uint8_t* block, size_t blockSize, const uint8_t* file,
                                              size_t fileSize);
void FINALIZE_Code_Variable();

// The built-in variable table stands on a higher floor and answers for built-in names through
// this pair, installed at start-up; until then no name is a built-in one.
struct BuiltinVariableTable {
    int (*find)(const char* name);  // the built-in id of the name, or -1
    const char* (*name)(int id);    // the name of a built-in id
};
// Installs the pair (null members: none) and returns the one it replaced.
BuiltinVariableTable Code_Variable_SetBuiltinTable(BuiltinVariableTable table);
// The built-in id of the name, or -1.
int Code_Variable_Find_BuiltIn(const char* name);

// What the binding of the compiled code's variable list (script/variable_binding) writes.
// Appends a copy of the name to the global name table.
void Code_Variable_Add_Global_Name(const char* name);
// Empties VarNames and gives it count empty entries.
void Code_Variable_Reset_VarNames(int count);
// Enters the name of user id in VarNames, the instance name table and the lookup; the tables grow
// to take the id.
void Code_Variable_Bind_User_Name(const char* name, int id);
