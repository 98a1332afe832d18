// The bytecode interpreter: buffers of 32-bit instruction words with their per-buffer handler and
// index tables, activations with their stack block and frame records, and the dispatch loops.
// Code entries whose body is bytecode, method calls of such entries and the debugger's
// expressions run here. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "value/rvalue.h"

class CCode;
class VXObjectBase;
class VMExec;
struct VMShapes;
struct VMOp;

// ---- Instruction format ----
// Opcode in bits 24-28, immediate data follows when bit 30 is set, type codes in bits 16-19
// (first) and 20-23 (second), a signed 16-bit field in bits 0-15; an opcode byte 0xFF is a break.
enum VMType : int {
    VMT_DOUBLE = 0, VMT_FLOAT = 1, VMT_INT = 2, VMT_LONG = 3, VMT_BOOL = 4, VMT_VARIABLE = 5,
    VMT_STRING = 6, VMT_DBGSTRING = 7, VMT_DELETE = 8, VMT_UNDEFINED = 9, VMT_SHORT = 15,
};
enum VMOpcode : int {
    OP_PUSH = 0, OP_PUSHLOC, OP_PUSHGLB, OP_PUSHBLTN, OP_PUSHI, OP_POP, OP_DUP, OP_CONV, OP_MUL,
    OP_DIV, OP_REM, OP_MOD, OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_NEG, OP_NOT, OP_SHL, OP_SHR,
    OP_SET, OP_B, OP_BT, OP_BF, OP_CALL, OP_PUSHENV, OP_POPENV, OP_RET, OP_EXIT, OP_POPZ, OP_POPZ2,
};
constexpr uint32_t VM_IMMEDIATE_BIT = 0x40000000u;
constexpr uint32_t VM_FRAME_MARKER = 0xAABBCCDDu;

// Immediate bytes of a type (types 0-6; 0 otherwise) and its stack-entry bytes.
extern const int g_paramSize[16];
int ParamSize(int type);
int ParamSizeOnStack(int type);

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* data, VMExec* exec);
extern const VMHandler g_instructions[32];

// ---- Buffers ----
class VMBuffer {
public:
    VMBuffer() = default;
    // A buffer over code it does not own (inside the data file, or kept alive by the caller).
    VMBuffer(const uint8_t* code, int size, uint32_t locals, uint32_t argInfo);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Builds (or borrows from the first buffer of the same code) the handler and index tables.
    void convertBuffer();
    // Frees the tables when this buffer is the one that built them.
    void freeBuffer();
    // Checks every instruction once: decodes inside the buffer, handler-accepted opcode and
    // types, branch and with targets on instruction boundaries, string indices inside their
    // table (stringCount < 0 skips that check), and every path from the entry start (and the
    // entries checked before) reads stack entries of the types that were pushed. Empty on
    // success, else the reason.
    std::string Validate(int stringCount, int start = 0);
    // The per-word checks of Validate (decoding, types, targets, strings).
    std::string ValidateWords(int stringCount) const;
    // Whether an instruction starts at offset (the end is not one); break words written over
    // instructions decode as the instructions they replaced.
    bool IsInstructionStart(int offset) const;
    // Whether the entry at start was the last one accepted (the cheap check before every call).
    bool AcceptedAt(int start) const { return validated > 0 && start == lastAccepted; }

    int32_t size = 0;
    uint32_t localCount = 0;
    uint32_t argInfo = 0;
    uint8_t* pCode = nullptr;
    VMHandler* pHandlers = nullptr;
    int32_t* pIndex = nullptr;
    // Built with the tables: every instruction decoded for the release loop, one more at the end.
    VMOp* pOps = nullptr;
    bool ownsCode = false;   // pCode is a memory-manager block of this buffer
    int8_t validated = 0;    // 0 not yet, 1 accepted, -1 refused
    VMShapes* pShapes = nullptr;  // what validation proved about the stack (owned)
    int32_t lastAccepted = -1;    // the entry start Validate accepted last
};

class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int capacity);
    void Reserve(int bytes);
    void Add(int count, ...);
    void AddVal(double v);
    void AddVal(long long v);
    void AddVal(float v);
    void AddVal(int v);
    void AddVal(bool v);
    // Bytes written so far; size follows it once the buffer is finished.
    int Used() const { return static_cast<int>(m_pCursor - pCode); }
    // Sets size to the bytes written (the capacity stays).
    void Finish() { size = Used(); }

private:
    uint8_t* m_pCursor;
    int m_capacity;
};

// A pair of the debug-information buffer: code offset to source position.
struct VMDebugInfo {
    int32_t codeOffset;
    int32_t sourcePosition;
};

// ---- Activations ----
struct VMTryRecord;

struct VMStackFrame {
    uint32_t marker;
    int32_t returnOffset;
    int32_t callerArgCount;
    int32_t callerFrame;     // offset from the top of the stack block, -1 for none
    int32_t callerLocalsSupplied;
    int32_t callerArgs;      // offset from the top of the stack block
    VXObjectBase* callerSelf;
    VXObjectBase* callerOther;
    CCode* callerCode;
    VMBuffer* callerBuffer;  // null marks the base frame
    VMBuffer* callerDebugInfo;
    const char* callerSource;
    const char* callerName;
    VMTryRecord* pTryInfo;
    VXObjectBase* callerLocals;
    VXObjectBase* savedPrototype;
    // Bytes the arguments were moved down to align the frame (stack entries of 4 bytes leave the
    // stack pointer 4-aligned); the return puts the result back in their original place.
    uint64_t alignPad;
    uint64_t reserved;
};
static_assert(sizeof(VMStackFrame) == 120, "frame records are 120 bytes");

class VMExec {
public:
    VMExec* pNext = nullptr;
    VMExec* pPrev = nullptr;
    uint8_t* pStack = nullptr;
    // 0: the running frame made its locals and frees them on return; 1: they were given to it;
    // 2: it made them to outlive the call, so the return only lets the collector take them.
    int32_t localsSupplied = 0;
    VXObjectBase* pLocals = nullptr;
    VXObjectBase* pSelf = nullptr;
    VXObjectBase* pOther = nullptr;
    CCode* pCCode = nullptr;
    RValue* pArgs = nullptr;
    int32_t argCount = 0;
    uint8_t* pCode = nullptr;
    VMStackFrame* pBP = nullptr;
    VMBuffer* pBuffer = nullptr;
    const char* pName = nullptr;
    VMBuffer* pDebugInfo = nullptr;
    const char* pSource = nullptr;
    int32_t stackSize = 0;
    int32_t offs = 0;
    int32_t nextIndex = 0;
    int32_t retCount = 0;
    int32_t bufferSize = 0;
    VMHandler* pHandlers = nullptr;
    int32_t* pIndex = nullptr;
    // Strings of a debugger expression (type 7), not owned; null outside one.
    const char* const* pDebugStrings = nullptr;
    int32_t debugStringCount = 0;
    bool stackFromPool = false;
    // The stack pointer before the running instruction, and where an error stopped the activation
    // (instruction number and script frames), so the values it held are released.
    uint8_t* instrSP = nullptr;
    int32_t stopIndex = -1;
    int32_t stopRetCount = 0;
    // The return or exit that ended the entry code (-1: it ran off its end).
    int32_t endIndex = -1;
    bool endedByReturn = false;

    uint8_t* Top() const { return pStack + stackSize; }
    int32_t OffsetFromTop(const void* p) const { return static_cast<int32_t>(Top() - static_cast<const uint8_t*>(p)); }
    uint8_t* FromTop(int32_t offset) const { return Top() - offset; }
};

constexpr int VM_STACK_STEP = 16384;
constexpr int VM_RED_ZONE = 1024;
// Growth stops here with an error instead of exhausting memory.
constexpr int VM_STACK_LIMIT = 16 * 1024 * 1024;

// ---- Interpreter globals ----
extern VMExec* g_pCurrentExec;
// g_ArgumentCount and Argument (script/builtin_variables.h) and g_CurrentArrayOwner
// (value/array.h) are the running code's too.
// The data file's string table for type-6 pushes: each entry points at a 4-byte length then text.
extern const uint8_t* const* g_ppVMStrings;
extern int g_nVMStrings;

// ---- Exceptions ----
extern RValue g_exceptionVar;
extern bool g_fThrownExceptionUnwinding;
extern bool g_fDoExceptionUnwind;
extern uint8_t* g_pExceptionSP;
extern VMExec* g_caughtExec;
extern RValue* g_caughtArg;
extern int g_caughtArgCount;

struct VMTryRecord {
    VMTryRecord* next;
    VXObjectBase* self;
    VXObjectBase* other;
    int32_t stackOffset;    // from the top of the stack block, so growth keeps it right
    int32_t catchOffset;
    int32_t finallyOffset;
    int32_t argCount;
    int32_t argOffset;      // from the top of the stack block
};

// The interpreter's throw: the pending value becomes a copy, then the handler is looked for.
void VXThrow(const RValue& value);
void UnwindExceptionStack();
bool HasQSLExceptionHandler();
// The try built-ins ("@@try_hook@@" .. "@@finish_finally@@").
class CInstance;
void F_JSTryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSTryUnHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSThrow(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSFinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSFinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Running ----
namespace VM {
// Runs code to completion with its value in result (may be null). A buffer that fails validation
// is refused with an error naming the reason and never runs.
void Exec(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* locals,
          int argc, RValue* argv);
// Runs a validated debugger expression with the given self, other, locals (null: a fresh block) and
// string table (type-7 pushes); false when the buffer was not accepted by Validate.
bool ExecExpression(VMBuffer* buffer, VXObjectBase* self, VXObjectBase* other, VXObjectBase* locals,
                    const char* const* strings, int stringCount, RValue* result);
void ExecRelease(VMExec& exec, RValue* result);
void ExecDebug(VMExec& exec, RValue* result, bool unused);

// The pair covering offset, or null before the first pair or without one.
VMDebugInfo* DebugInfo(VMBuffer* debugInfo, int offset);
// Line of the pair's position in source ("#line" directives honoured), or -1; fileName gets a copy
// of the directive's file name when it gave one (freed by the caller with VXStrFree).
int DebugLineNumber(VMDebugInfo* pair, const char* source, char** fileName);
// The text of the pair's source line (static, overwritten by the next call).
const char* DebugLine(VMDebugInfo* pair, const char* source);
}  // namespace VM

// A plain object with slots variable slots, class "Locals": a local-variable scope.
VXObjectBase* VXAllocLocalStackNew(int slots);
// The running code's locals scope; a script call's is made here on its first use (null when the
// code runs without one).
VXObjectBase* VM_Locals(VMExec* exec);
uint8_t* PerformReturn(uint8_t* unused, VMExec* exec);
uint8_t* CheckForStackResize(uint8_t* sp, VMExec* exec, int needed = VM_RED_ZONE);
// Pushes a script frame for the script's code and switches the activation to it.
class CScript;
uint8_t* DoCallScript(CScript* script, int argc, uint8_t* sp, VMExec* exec, VXObjectBase* locals);
// The source line of the activation's current instruction, or 0 without debug information.
int VM_CurrentLine(const VMExec* exec, char** fileName);
