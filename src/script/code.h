// Code entries: one body of script code (an event, a script, creation code), bound by its code
// index to a compiled function of the game.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CInstance;
class VMBuffer;
class VXObjectBase;
struct SCompiledFunction;
struct SLLVMVars;

class CCode {
public:
    // The top bit of index marks a constructor function.
    CCode(int index, bool flag);
    virtual ~CCode();

    const char* GetText() const { return m_pText; }
    // The function's static-variables struct, made on first use and kept.
    VXObjectBase* GetStatic();

    CCode* m_pNext = nullptr;        // list of all code entries, newest first
    uint32_t m_kind = 1;             // 1 or 2: run the body; 3: yield m_value
    const char* m_pText = nullptr;
    RValue m_value;                  // what a kind-3 entry yields
    VMBuffer* m_pVM = nullptr;       // bytecode body; null for compiled entries
    VMBuffer* m_pVMDebugInfo = nullptr;
    const char* m_pSource = nullptr;
    const char* m_pName = nullptr;
    uint32_t m_index = 0;            // code index without its top bit
    SCompiledFunction* m_pFunction = nullptr;
    bool m_unlinked = false;         // destruction leaves the list of all entries alone
    uint32_t m_isScript = 0;         // compiled: called in script form; bytecode: start offset
    uint32_t m_numLocals = 0;
    int32_t m_numArgs = 0;
    uint32_t m_flags = 0;            // bit 31 constructor; bits 0-2 from the code record
    VXObjectBase* m_pStatic = nullptr;
};

// Compiled runner: every code entry is bound to a compiled function.
extern bool g_fVXC;
// The data file carries bytecode.
extern bool g_fCompiledToVM;

// Code table of room and instance creation code, by position; a position may hold null.
extern CCode** g_ppCodeEntries;
extern int g_nCodeEntries;
extern int g_nCodeCurrEntry;
// List of all code entries.
extern CCode* g_pFirstCode;
extern int g_TotalCodeBlocks;
extern uint8_t Argument_Relative;

// A new static-variables struct ("[[Method]]", the standard Object prototype), kept alive as a
// global object for the rest of the run.
VXObjectBase* Code_CreateStatic();

int Code_CreateEntry(unsigned index, bool flag);
CCode* Code_GetEntry(int position);
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int argRelative);
bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int argRelative);
int Code_Main_GET_Argument_Relative();
void Code_Main_SET_Argument_Relative(int value);
void FINALIZE_Code_Main();

// End of loading: every called-function record gets the id its name finds (-1 when none), and
// every compiled function whose own name finds an id above 0 writes it into its link record.
void Code_Function_BindCompiled(SLLVMVars* vars);
