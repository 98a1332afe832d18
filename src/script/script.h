// Scripts: the named top-level functions of the game, each bound to the code entry of its body.
#pragma once

#include <cstddef>
#include <cstdint>
#include "value/rvalue.h"

class CCode;
class CInstance;
class VXObjectBase;
struct SCompiledFunction;
template <typename T> struct _RefThing;
using RefString = _RefThing<char const*>;

// The runner's plain argument array.
struct DynamicArrayOfRValue {
    int length;
    RValue* arr;
};

class CScript {
public:
    explicit CScript(const char* name);
    virtual ~CScript();

    void Clear();
    void Free();
    CCode* GetCode() const { return m_pCode; }
    // Fills the script from its record in the data file (already checked by Script_Load).
    void LoadFromChunk(const uint8_t* record, const uint8_t* file);
    // Binds the script to its body; false, with Code_Error_String saying why, when it cannot.
    bool Compile();

    CCode* m_pCode = nullptr;                  // bytecode entry (bytecode runner only), owned
    SCompiledFunction* m_pFunction = nullptr;  // compiled body
    VXObjectBase* m_pStatic = nullptr;         // static-variables struct, made on first use
    uint32_t m_index = 0;                      // code index; bit 31 marks a constructor
    const char* m_pName = nullptr;             // points into the data file
    int m_extra = 0;
};

// Script table: position p has script id 100000 + p; positions may be empty.
extern CScript** Script_Main_items;
extern char** Script_Main_names;
extern int Script_Main_number;

// Text of the last code error.
extern RefString* Code_Error_String;

// Reads the SCPT chunk. Every record and name must lie inside the data file of fileSize bytes;
// a chunk that breaks that is reported and leaves the table as it was (false).
bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* file, size_t fileSize);
// Binds every script to its body; false after a compilation error.
bool Script_Prepare();
void Script_Init();
void Script_Free();
void FINALIZE_Script_Main();

int Script_Find(const char* name);
int Script_Find_Id(const char* name);
CScript* Script_Data(int position);
int Script_Number();
bool Script_Exists(int id);
const char* Script_Name(int position);
const char* Script_Id_Name(int id);
// Runs script id (or position) with the arguments; false when there is no such script to run.
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, DynamicArrayOfRValue* args);
