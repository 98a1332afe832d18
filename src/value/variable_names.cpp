/*
 * Maps variable names to ids and back through several tables: a hash lookup from name to user id,
 * the slot array g_VarNamesInstance, a global name list, the separate VarNames table, and
 * per-function local names read from a data block. User ids are VARIABLE_ID_FIRST_USER plus a slot
 * index; built-in names are found, and lower ids named, by callbacks set with
 * Code_Variable_SetBuiltinTable. Code_Variable_Init empties the global and instance lists and
 * rebuilds the lookup at each load, the find functions then add unknown names, and
 * Code_Variable_Bind_User_Name writes one id into VarNames, the slot array and the lookup. Each
 * table keeps its own name copies.
 */
#include "value/variable_names.h"

#include <cstring>
#include "platform/error_raise.h"

// Names by user slot, indexed by id - VARIABLE_ID_FIRST_USER; Code_Variable_Find_Name reads it
// while g_subFunctionsOption is set.
cARRAY_OF_POINTERS<char> g_VarNamesInstance(8, 8);
// Searched linearly by FindGlobalPosition; global lookups return a position here, not an offset
// id.
cARRAY_OF_POINTERS<char> g_VarNamesGlobal(8, 8);
cARRAY_OF_POINTERS<char> g_VarNamesLocal(8, 8);
// Owns its keys; created on demand by Lookup, or afresh by Code_Variable_Init.
CHashMap<const char*, int, 7>* g_instanceVarLookup = nullptr;
// VarNumb owned copies, indexed by id - VARIABLE_ID_FIRST_USER, filled by Variable_FindName and
// read by Variable_GetName.
char** VarNames = nullptr;
int VarNumb = 0;
int g_nGlobalVariables = 0;
int g_nInstanceVariables = 0;
bool g_subFunctionsOption = true;
// g_numFunctionsForLocalVars entries, replaced as a whole by Code_Variable_Read_Local_Names.
SLocalVariableNames* g_localVariableNamesForFunctions = nullptr;
int g_numFunctionsForLocalVars = 0;

namespace {

constexpr const char* kUnknownVariable = "<unknown variable>";

BuiltinVariableTable g_builtinTable = {nullptr, nullptr};

const char* BuiltinName(int id)
{
    // Without an installed table, every built-in id gets the same fallback text.
    return g_builtinTable.name != nullptr ? g_builtinTable.name(id) : "<unknown built-in variable>";
}

using NameLookup = CHashMap<const char*, int, 7>;

char* CopyName(const char* name)
{
    const size_t n = std::strlen(name);
    auto* copy = static_cast<char*>(VX_MM_ALLOC(n + 1, false));
    std::memcpy(copy, name, n + 1);
    return copy;
}

// The lookup owns its keys; they are freed with it.
void DestroyLookup(NameLookup* map)
{
    if (map == nullptr) return;
    for (int i = 0; i < map->m_curSize; ++i) {
        // A zero hash marks an unused slot, whose key is not freed.
        if (map->m_elements[i].hash != 0) MemoryManager::Free(map->m_elements[i].k);
    }
    delete map;
}

// Code_Variable_Init makes the lookup at each load pass; a lookup before any load (struct members
// of code that runs before the game is loaded, tests) makes it the same way.
NameLookup* Lookup()
{
    if (g_instanceVarLookup == nullptr) g_instanceVarLookup = new NameLookup();
    return g_instanceVarLookup;
}

int FindUserId(const char* name)
{
    if (name == nullptr) return -1;
    NameLookup* map = Lookup();
    const int p = map->FindPositionCheckKey(name);
    if (p < 0) return -1;
    const int id = map->m_elements[p].v;
    // A stored negative id counts as a miss, so callers see -1 for every failure.
    return id >= 0 ? id : -1;
}

void InsertName(const char* name, int id)
{
    NameLookup* map = Lookup();
    // A name entered again keeps the first key copy; the map replaces the entry in place.
    const int p = map->FindPositionCheckKey(name);
    if (p >= 0) {
        map->m_elements[p].v = id;
        return;
    }
    map->Insert(CopyName(name), id);
}

int FindGlobalPosition(const char* name)
{
    if (name == nullptr) return -1;
    // Only slots that are both counted and allocated are read; null slots are skipped.
    const int n = g_VarNamesGlobal.Count < g_VarNamesGlobal.Length ? g_VarNamesGlobal.Count : g_VarNamesGlobal.Length;
    for (int i = 0; i < n; ++i) {
        const char* entry = g_VarNamesGlobal.pArray[i];
        if (entry != nullptr && std::strcmp(entry, name) == 0) return i;
    }
    return -1;
}

// VarNames position of the name, or -1.
int FindInVarNames(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < VarNumb; ++i) {
        if (VarNames[i] != nullptr && std::strcmp(VarNames[i], name) == 0) return i;
    }
    return -1;
}

void SetVarNamesLength(int n)
{
    if (n < 0) n = 0;
    // Names beyond the new length are freed before the shrink; when growing, the loop does
    // nothing.
    for (int i = n; i < VarNumb; ++i) MemoryManager::Free(VarNames[i]);
    VarNames = static_cast<char**>(
        MemoryManager::ReAlloc(VarNames, sizeof(char*) * static_cast<size_t>(n), __FILE__, __LINE__, true));
    VarNumb = n;
}

int AppendToVarNames(const char* name)
{
    SetVarNamesLength(VarNumb + 1);
    // VarNumb already includes the new slot: with 3 names the new one lands at index 3 and gets id
    // VARIABLE_ID_FIRST_USER + 3.
    VarNames[VarNumb - 1] = CopyName(name);
    return VARIABLE_ID_FIRST_USER + VarNumb - 1;
}

void FreeLocalNames()
{
    for (int f = 0; f < g_numFunctionsForLocalVars; ++f) {
        SLocalVariableNames& r = g_localVariableNamesForFunctions[f];
        MemoryManager::Free(r.pFunctionName);
        for (int i = 0; i < r.count; ++i) MemoryManager::Free(r.ppNames[i]);
        MemoryManager::Free(r.ppNames);
    }
    MemoryManager::Free(g_localVariableNamesForFunctions);
    g_localVariableNamesForFunctions = nullptr;
    g_numFunctionsForLocalVars = 0;
}

// Little-endian reads inside [block, end).
class BlockReader {
public:
    BlockReader(const uint8_t* p, const uint8_t* end) : m_p(p), m_end(end) {}
    bool U32(uint32_t& out)
    {
        // With fewer than 4 bytes left, it fails without moving, so the position stays put.
        if (m_end - m_p < 4) return false;
        // Example: bytes 01 02 00 00 read as 0x0201.
        out = uint32_t(m_p[0]) | uint32_t(m_p[1]) << 8 | uint32_t(m_p[2]) << 16 | uint32_t(m_p[3]) << 24;
        m_p += 4;
        return true;
    }
    const uint8_t* Position() const { return m_p; }
    size_t Remaining() const { return size_t(m_end - m_p); }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

// A name offset of 0 gives no name; any other must start a NUL-terminated text inside the file.
bool NameInFile(uint32_t offset, const uint8_t* file, size_t fileSize)
{
    if (offset == 0) return true;
    if (offset >= fileSize) return false;
    // The search for a NUL ends at the file's end, so a later CopyName cannot read past the file.
    return std::memchr(file + offset, 0, fileSize - offset) != nullptr;
}

char* NameAt(uint32_t offset, const uint8_t* file)
{
    return offset == 0 ? nullptr : CopyName(reinterpret_cast<const char*>(file + offset));
}

}  // namespace

void Code_Variable_Init(int globals, int instances, int /*locals*/)
{
    // The local count is not used, and VarNames and the local names are left untouched.
    g_VarNamesGlobal.Destroy();
    if (globals > 0) g_VarNamesGlobal.SetLength(globals);
    g_VarNamesInstance.Destroy();
    if (instances > 0) g_VarNamesInstance.SetLength(instances);
    // Keys of the old lookup are freed with it before a fresh, empty one replaces it.
    DestroyLookup(g_instanceVarLookup);
    g_instanceVarLookup = new NameLookup();
}

int Code_Variable_Find_Set(const char* name, int /*kind*/, int /*id*/)
{
    if (name == nullptr) return -1;
    // 1. A name already listed as a global.
    const int global = FindGlobalPosition(name);
    if (global >= 0) return global;
    // 2. A user variable.
    const int user = FindUserId(name);
    if (user >= 0) return user;
    // 3. A built-in variable.
    const int builtin = Code_Variable_Find_BuiltIn(name);
    if (builtin >= 0) return builtin;
    // 4. The next user id. The loader sizes the table for its names; a table that is full grows
    // rather than being written past its end.
    const int k = g_VarNamesInstance.Count;
    g_VarNamesInstance.SetPointer(k, CopyName(name));
    InsertName(name, VARIABLE_ID_FIRST_USER + k);
    return VARIABLE_ID_FIRST_USER + k;
}

int Code_Variable_FindAlloc_Slot_From_Name(VXObjectBase* /*obj*/, const char* name)
{
    if (name == nullptr) return -1;
    // Unlike Code_Variable_Find_Set, global names are not consulted, and the new slot is wherever
    // AddPointer appends.
    const int id = FindUserId(name);
    if (id >= 0) return id;
    const int builtin = Code_Variable_Find_BuiltIn(name);
    if (builtin >= 0) return builtin;
    const int k = g_VarNamesInstance.AddPointer(CopyName(name));
    InsertName(name, VARIABLE_ID_FIRST_USER + k);
    return VARIABLE_ID_FIRST_USER + k;
}

int Code_Variable_Find_Slot_From_Name(VXObjectBase* /*obj*/, const char* name)
{
    // Looks up only; an unknown name is not added.
    return FindUserId(name);
}

int Code_Variable_Find_Slot_From_Local_Name(const char* name)
{
    return FindUserId(name);
}

int Code_Variable_Find_Slot_From_Global_Name(const char* name)
{
    return FindGlobalPosition(name);
}

void InsertToInstanceVarLookup(const char* name, int id)
{
    if (name == nullptr) return;
    InsertName(name, id);
}

int New_Code_Variable_Find(const char* name, EVariableType kind)
{
    if (name == nullptr) return -1;
    // Built-ins take precedence over user names; kinds other than 0, 1, 2 and 4 then find nothing.
    const int builtin = Code_Variable_Find_BuiltIn(name);
    if (builtin >= 0) return builtin;
    switch (static_cast<int>(kind)) {
    case 0:
    case 1:
    case 2:
    case 4:
        return FindUserId(name);
    default:
        return -1;
    }
}

int Code_Variable_Find(const char* name)
{
    if (name == nullptr) return -1;
    const int builtin = Code_Variable_Find_BuiltIn(name);
    if (builtin >= 0) return builtin;
    // This path adds unknown names to VarNames, not to g_VarNamesInstance or the lookup.
    return Variable_FindName(name);
}

const char* Code_Variable_Find_Name(int /*scope*/, int id)
{
    if (id < VARIABLE_ID_FIRST_USER) return BuiltinName(id);
    const int k = id - VARIABLE_ID_FIRST_USER;
    if (g_subFunctionsOption) {
        // A hole in the table (a slot no name was bound to) has no name either.
        if (k < g_VarNamesInstance.Count && k < g_VarNamesInstance.Length && g_VarNamesInstance.pArray[k] != nullptr)
            return g_VarNamesInstance.pArray[k];
        return kUnknownVariable;
    }
    // With the option off, the name comes from VarNames instead.
    return Variable_GetName(id);
}

const char* Variable_GetName_Scope(int scope, int id)
{
    // Unlike Code_Variable_Find_Name, built-in ids here get the unknown-variable text, not their
    // built-in name.
    if (id < VARIABLE_ID_FIRST_USER) return kUnknownVariable;
    return Code_Variable_Find_Name(scope, id);
}

int Variable_FindName(const char* name)
{
    if (name == nullptr) return -1;
    const int i = FindInVarNames(name);
    if (i >= 0) return VARIABLE_ID_FIRST_USER + i;
    // An unknown name is appended, so a non-null name never yields -1.
    return AppendToVarNames(name);
}

int Variable_FindNameNoAlloc(const char* name)
{
    // FindInVarNames gives -1 for a null name, so no separate check is needed.
    const int i = FindInVarNames(name);
    return i >= 0 ? VARIABLE_ID_FIRST_USER + i : -1;
}

const char* Variable_GetName(int id)
{
    const long k = static_cast<long>(id) - VARIABLE_ID_FIRST_USER;
    // A negative k, meaning an id below the first user id, fails the range check.
    if (k >= 0 && k < VarNumb && VarNames[k] != nullptr) return VarNames[k];
    return kUnknownVariable;
}

const uint8_t* Code_Variable_Read_Local_Names(const uint8_t* block, size_t blockSize, const uint8_t* file,
                                              size_t fileSize)
{
    // Everything is checked before anything is kept, so a bad block leaves the table as it was.
    BlockReader check(block, block + blockSize);
    uint32_t count = 0;
    // Each function entry takes at least 8 bytes, so a count above Remaining() / 8 is refused
    // before anything is allocated; 20 bytes leave 16 after the count, allowing at most 2.
    bool good = block != nullptr && file != nullptr && check.U32(count) && count <= check.Remaining() / 8;
    for (uint32_t f = 0; good && f < count; ++f) {
        uint32_t locals = 0;
        uint32_t nameOffset = 0;
        good = check.U32(locals) && check.U32(nameOffset) && NameInFile(nameOffset, file, fileSize) &&
               locals <= check.Remaining() / 8;
        for (uint32_t i = 0; good && i < locals; ++i) {
            uint32_t index = 0;
            uint32_t localName = 0;
            // The index is read only to step past it; it is not kept.
            good = check.U32(index) && check.U32(localName) && NameInFile(localName, file, fileSize);
        }
    }
    if (!good) {
        VXError("Error on load\nThe local variable names of the FUNC chunk lie outside the data file\n");
        return nullptr;
    }

    // The old table is released only here, once every read below is known to succeed.
    FreeLocalNames();
    BlockReader in(block, block + blockSize);
    in.U32(count);
    g_localVariableNamesForFunctions =
        static_cast<SLocalVariableNames*>(VX_MM_ALLOC(sizeof(SLocalVariableNames) * (count == 0 ? 1 : count), true));
    g_numFunctionsForLocalVars = static_cast<int>(count);
    for (uint32_t f = 0; f < count; ++f) {
        SLocalVariableNames& r = g_localVariableNamesForFunctions[f];
        uint32_t locals = 0;
        uint32_t nameOffset = 0;
        in.U32(locals);
        in.U32(nameOffset);
        r.pFunctionName = NameAt(nameOffset, file);
        r.count = static_cast<int>(locals);
        r.ppNames = static_cast<char**>(VX_MM_ALLOC(sizeof(char*) * (locals == 0 ? 1 : locals), true));
        for (uint32_t i = 0; i < locals; ++i) {
            uint32_t index = 0;
            uint32_t localName = 0;
            in.U32(index);
            in.U32(localName);
            r.ppNames[i] = NameAt(localName, file);
        }
    }
    // The first byte after the last entry read, which can lie before the block's end.
    return in.Position();
}

void FINALIZE_Code_Variable()
{
}

BuiltinVariableTable Code_Variable_SetBuiltinTable(BuiltinVariableTable table)
{
    const BuiltinVariableTable previous = g_builtinTable;
    // The replaced table is returned, so a caller can put it back.
    g_builtinTable = table;
    return previous;
}

int Code_Variable_Find_BuiltIn(const char* name)
{
    return g_builtinTable.find != nullptr ? g_builtinTable.find(name) : -1;
}

void Code_Variable_Add_Global_Name(const char* name)
{
    // Appends at Count, the slot after the last counted global.
    g_VarNamesGlobal.SetPointer(g_VarNamesGlobal.Count, CopyName(name));
}

void Code_Variable_Reset_VarNames(int count)
{
    // Shrinking to 0 first frees every held name, so the regrown table keeps none of them.
    SetVarNamesLength(0);
    SetVarNamesLength(count);
}

void Code_Variable_Bind_User_Name(const char* name, int id)
{
    const int k = id - VARIABLE_ID_FIRST_USER;
    // The binding's ids come from its first step, so k lies inside the tables; should it not, the
    // tables grow instead of being written past their end.
    if (k >= VarNumb) SetVarNamesLength(k + 1);
    // The slot's old name is released before the new copy replaces it.
    MemoryManager::Free(VarNames[k]);
    VarNames[k] = CopyName(name);
    // Each table gets its own copy: VarNames, g_VarNamesInstance, and the lookup key, which is
    // copied only when the name is new to the lookup.
    g_VarNamesInstance.SetPointer(k, CopyName(name));
    InsertToInstanceVarLookup(name, id);
}
