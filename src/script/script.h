// Scripts: the named top-level functions of the game, each bound to the code entry of its body.
#pragma once

#include <cstddef>
#include <cstdint>
#include "value/rvalue.h"

class CCode;
class CInstance;
class VXObjectBase;
struct SCompiledFunction;
class VXRValue;
template <typename T> struct _RefThing;
using RefString = _RefThing<char const*>;
using PFUNC_VXC_SCRIPT = VXRValue& (*)(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);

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

// Global-initialisation code: the GLOB chunk's code indexes (stored by the data-file reader) and
// the code entries Script_Prepare makes for them.
extern int g_numGlobalScripts;
extern const uint32_t* g_pGlobalScripts;
extern CCode** g_ppGlobalScripts;

// Text of the last code error.
extern RefString* Code_Error_String;

// Reads the SCPT chunk. Every record and name must lie inside the data file of fileSize bytes;
// a chunk that breaks that is reported and leaves the table as it was (false).
bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* file, size_t fileSize);
// Makes the native function prototype, binds every script to its body and runs the
// global-initialisation code with the global object as self; false after a compilation error.
// The global-initialisation code stops once one of its scripts has ended the game.
bool Script_Prepare();
// Whether the game has been asked to end; the room layer installs it at start-up. Without one the
// global-initialisation code always runs to its end.
using PFUNC_GameEnding = bool (*)();
void Script_SetGameEndingHook(PFUNC_GameEnding hook);
void Script_Init();
void Script_Free();
void FINALIZE_Script_Main();

int Script_Find(const char* name);
int Script_Find_Id(const char* name);
CScript* Script_Data(int position);
// The first script, in table order, whose code index (respectively compiled function) is that
// one, or null.
CScript* Script_FindCompileIndex(int codeIndex);
CScript* Script_FindCallVXC(PFUNC_VXC_SCRIPT function);
int Script_Number();
bool Script_Exists(int id);
const char* Script_Name(int position);
const char* Script_Id_Name(int id);
// Runs script id (or position) with the arguments; false when there is no such script to run.
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, DynamicArrayOfRValue* args);
