/*
 * Turns a block of script bytecode into the tables the interpreter runs, checks the bytecode
 * before it first runs, writes new bytecode, and maps code offsets back to source lines.
 * convertBuffer walks the variable-length instructions twice: once to size the tables and once to
 * fill a handler and a decoded fast op per instruction. It also fills a word-to-instruction index,
 * and VM_FuseOps then merges some adjacent pairs. Buffers over the same code address share one set
 * of tables through a static map, and only the buffer that built them frees them. Validate runs
 * ValidateWords and then the stack analysis, and remembers each accepted entry point so repeat
 * calls are cheap.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>
#include "platform/hash_map.h"
#include "platform/memory_manager.h"
#include "script/interp.h"
#include "script/interp_debug.h"
#include "script/interp_handlers.h"
#include "script/interp_shapes.h"
#include "value/ref_string.h"

// Immediate-data byte counts indexed by the 4-bit type field of an instruction word; types 7 to 15
// carry no data.
const int g_paramSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

int ParamSize(int type)
{
    // Answers 0 for types 7 to 15 even though the table has entries for them.
    return type >= 0 && type <= 6 ? g_paramSize[type] : 0;
}

int ParamSizeOnStack(int type)
{
    // On the stack, types 5 and 6 take 16 and 8 bytes, against the 4 they take as immediate data.
    static const int kSizes[7] = {8, 4, 4, 8, 4, 16, 8};
    return type >= 0 && type <= 6 ? kSizes[type] : 0;
}

namespace {

// Code pointer to the first buffer converted for it.
CHashMap<uint8_t*, VMBuffer*, 3>& LiveBuffers()
{
    // Function-local static, so the map is built on first use.
    static CHashMap<uint8_t*, VMBuffer*, 3> map;
    return map;
}

inline uint32_t WordAt(const uint8_t* p)
{
    uint32_t w;
    // Copying the bytes avoids an unaligned 32-bit read, since data words follow instructions at
    // any word offset.
    std::memcpy(&w, p, 4);
    return w;
}

inline int InstructionBytes(uint32_t word)
{
    // A word with the immediate bit and type 0 is 4 + 8 = 12 bytes; without the bit, any word is
    // 4.
    return 4 + ((word & VM_IMMEDIATE_BIT) ? g_paramSize[(word >> 16) & 15] : 0);
}

inline uint32_t InstructionAt(const uint8_t* p)
{
    // Goes through VM_InstructionAt so that a planted breakpoint never changes the length or
    // decoding of an instruction.
    return VM_InstructionAt(p);
}

}  // namespace

uint32_t VM_InstructionAt(const uint8_t* p)
{
    const uint32_t word = WordAt(p);
    // A breakpoint overwrites the instruction word in place; the saved word is returned instead,
    // or the breakpoint word itself if no record is found.
    if (word != VM_BREAKPOINT_WORD) return word;
    const VMBreakpoint* b = VM::GetBreakpoint(reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(p)));
    return b != nullptr ? b->savedWord : word;
}

// Keeps the caller's pointer rather than copying the code; the destructor frees it only when
// ownsCode is set.
VMBuffer::VMBuffer(const uint8_t* code, int bytes, uint32_t locals, uint32_t args)
    : size(bytes), localCount(locals), argInfo(args), pCode(const_cast<uint8_t*>(code))
{
}

VMBuffer::~VMBuffer()
{
    // Runs before the code is freed, because freeBuffer looks up the live-buffer map by the code
    // address.
    freeBuffer();
    delete pShapes;
    if (ownsCode) MemoryManager::Free(pCode);
}

void VMBuffer::convertBuffer()
{
    // Already converted; the tables are built at most once per buffer.
    if (pHandlers != nullptr) return;
    auto& live = LiveBuffers();
    // Keys are compared, not only hashed: code addresses a multiple of 2^31 apart hash alike.
    if (const int p = live.FindPositionCheckKey(pCode); p >= 0) {
        // Borrows the first buffer's tables without owning them; freeBuffer only clears the
        // pointers for a borrower.
        const VMBuffer* first = live.m_elements[p].v;
        pHandlers = first->pHandlers;
        pIndex = first->pIndex;
        pOps = first->pOps;
        return;
    }
    // Registered before building, so later buffers at this address borrow these tables.
    live.Insert(pCode, this);
    const int words = size / 4;
    int count = 0;
    // First pass only counts instructions; a trailing fragment of under 4 bytes is not an
    // instruction.
    for (int o = 0; o + 4 <= size; o += InstructionBytes(InstructionAt(pCode + o))) ++count;
    // One extra slot in the handler and op arrays holds the end sentinel.
    pHandlers = static_cast<VMHandler*>(
        MemoryManager::Alloc(sizeof(VMHandler) * static_cast<size_t>(count + 1), __FILE__, __LINE__, true));
    // One index entry per code word plus one for the end; words holding immediate data keep -1. A
    // 12-byte push followed by a 4-byte op gives {0, -1, -1, 1, 2}.
    pIndex = static_cast<int32_t*>(MemoryManager::Alloc(4 * static_cast<size_t>(words + 1), __FILE__, __LINE__, true));
    pOps = static_cast<VMOp*>(MemoryManager::Alloc(sizeof(VMOp) * static_cast<size_t>(count + 1), __FILE__, __LINE__, true));
    for (int i = 0; i < words; ++i) pIndex[i] = -1;
    // A branch to the very end of the code lands on the sentinel instruction.
    pIndex[words] = count;
    int k = 0;
    for (int o = 0; o + 4 <= size; o += InstructionBytes(InstructionAt(pCode + o)), ++k) {
        const uint32_t word = InstructionAt(pCode + o);
        pIndex[o / 4] = k;
        const int opcode = static_cast<int>((word >> 24) & 31);
        VMHandler h = g_instructions[opcode];
        // Particular pop and conv encodings, picked out by these masks alone, get specialised
        // handlers that VM_DecodeOp then recognises.
        if (opcode == OP_POP && (word & 0x40FFFFFFu) == 0x4055FFF9u) {
            h = DoPopLocalVariable;
        } else if (opcode == OP_CONV && (word & 0xFF0F00u) == 0x520000u) {
            h = DoConvIntToVariable;
        } else if (opcode == OP_CALL && ((word >> 16) & 15) == VMT_INT && (word & VM_IMMEDIATE_BIT) && o + 8 <= size) {
            const int32_t id = static_cast<int32_t>(WordAt(pCode + o + 4));
            if (id == 499999 || id > 500000) h = DoCall;
            else if (id >= 100000) h = DoCallRIR;
            else h = DoCallLibrary;
        }
        pHandlers[k] = h;
    }
    // Running off the last instruction reaches this handler.
    pHandlers[count] = g_instructions[OP_POPZ];
    // Decoded once the index table is whole: branches name their targets' instruction numbers.
    k = 0;
    // Second decode pass, matching the first walk instruction for instruction so k stays in step
    // with pIndex.
    for (int o = 0; o + 4 <= size; o += InstructionBytes(InstructionAt(pCode + o)), ++k)
        pOps[k] = VM_DecodeOp(pHandlers[k], InstructionAt(pCode + o), pCode, size, o, pIndex);
    // Sentinel op at position size, matching pIndex[words] == count.
    pOps[count] = VMOp{FAST_END, 0, 0, size, {0.0}};
    // Fusion runs after decoding because it reads each op's successor.
    VM_FuseOps(pOps, count);
}

void VM_FuseOps(VMOp* ops, int count)
{
    // Stops before the last real op, so the sentinel is never read as a successor.
    for (int k = 0; k + 1 < count; ++k) {
        VMOp& op = ops[k];
        const VMOp& next = ops[k + 1];
        if (op.kind >= FAST_ADD_VV && op.kind <= FAST_MUL_VD && next.kind == FAST_POPLOC) {
            // Relies on the fused kinds lying in the same order as the plain arithmetic kinds; the
            // pop's local index moves into the fused op, and the pop op itself stays in the array.
            op.kind = static_cast<uint8_t>(FAST_ADD_VV_POP + (op.kind - FAST_ADD_VV));
            op.x.i = next.x.i;
        } else if (op.kind >= FAST_CMP_VV && op.kind <= FAST_CMP_VD && next.kind == FAST_BRANCH_FALSE) {
            // Same ordering rule for compares; the branch's target instruction number is carried
            // over.
            op.kind = static_cast<uint8_t>(FAST_CMP_VV_BF + (op.kind - FAST_CMP_VV));
            op.x.i = next.x.i;
        }
    }
}

VMOp VM_DecodeOp(VMHandler h, uint32_t word, const uint8_t* code, int size, int o, const int32_t* index)
{
    // Starts as FAST_NONE, which leaves the instruction to its handler; detail holds both type
    // fields, bits 16 to 23.
    VMOp op{FAST_NONE, 0, static_cast<uint16_t>((word >> 16) & 0xFF), o, {0.0}};
    const int dataBytes = size - o - 4;
    const uint8_t* data = code + o + 4;
    // Immediate data counts only if at least 4 bytes remain, so a truncated instruction is never
    // read past the end.
    const bool imm = (word & VM_IMMEDIATE_BIT) != 0 && dataBytes >= 4;
    const uint32_t ref = imm ? WordAt(data) : 0;
    const int t1 = static_cast<int>((word >> 16) & 15), t2 = static_cast<int>((word >> 20) & 15);
    const bool plainMode = (word & 0xF00u) == 0;
    auto set = [&op](VMFast kind) {
        op.kind = kind;
        return op;
    };
    if (h == DoPushLocal && imm) {
        op.x.i = static_cast<int32_t>(ref & 0x07FFFFFFu);
        return set(FAST_PUSHLOC);
    }
    if (h == DoPopLocalVariable && imm && (ref & 0xA0000000u) == 0xA0000000u) {
        op.x.i = static_cast<int32_t>(ref & 0x07FFFFFFu);
        return set(FAST_POPLOC);
    }
    if (h == DoPushImmediate) {
        // The low 16 bits are sign-extended, so 0xFFFF pushes -1.
        op.x.i = static_cast<int16_t>(word & 0xFFFF);
        return set(FAST_PUSH4);
    }
    // Doubles need the full 8 data bytes.
    if (h == DoPush && imm && t1 == VMT_DOUBLE && dataBytes >= 8) {
        std::memcpy(&op.x.l, data, 8);
        return set(FAST_PUSH8);
    }
    if (h == DoPush && imm && t1 == VMT_INT) {
        op.x.i = static_cast<int32_t>(ref);
        return set(FAST_PUSH4);
    }
    if (h == DoPush && imm && t1 == VMT_VARIABLE && (word & 0xFFFF) == 0xFFF3u && (ref & 0xF000FF00u) == 0xA0000000u) {
        op.x.i = static_cast<int32_t>(ref & 0xFF);
        return set(FAST_PUSH_ARG);
    }
    if (h == DoBranch || h == DoBranchFalse || h == DoBranchTrue) {
        // A target the validator would refuse keeps the handler, which reports it.
        const int64_t target = static_cast<int64_t>(o) + 4 * static_cast<int64_t>(static_cast<int32_t>(word << 9) >> 9);
        // index < 0 means the target lies inside immediate data; target == size is allowed and
        // maps to the sentinel.
        if (target < 0 || target > size || (target & 3) != 0 || index[target / 4] < 0) return op;
        op.x.i = index[target / 4];
        return set(h == DoBranch ? FAST_BRANCH : h == DoBranchFalse ? FAST_BRANCH_FALSE : FAST_BRANCH_TRUE);
    }
    if (h == DoConvIntToVariable) return set(FAST_CONV_INT_VAR);
    // Operand pairs with a case of their own: a variable on the left, a variable, int or double on
    // the right.
    const int pair = t2 != VMT_VARIABLE ? -1 : t1 == VMT_VARIABLE ? 0 : t1 == VMT_INT ? 1 : t1 == VMT_DOUBLE ? 2 : -1;
    // Three fast kinds per operation, so subtraction with an int operand is FAST_ADD_VV + 3 * 1 +
    // 1; any other type pair falls back to the generic FAST_ARITH with detail naming the
    // operation.
    auto arithmetic = [&](int which) {
        op.detail = static_cast<uint8_t>(which);
        if (pair < 0) return set(FAST_ARITH);
        return set(static_cast<VMFast>(FAST_ADD_VV + 3 * which + pair));
    };
    // Only words with bits 8 to 11 clear take the fast arithmetic path.
    if (h == DoAdd && plainMode) return arithmetic(0);
    if (h == DoSub && plainMode) return arithmetic(1);
    if (h == DoMul && plainMode) return arithmetic(2);
    const int compare = static_cast<int>((word >> 8) & 15);
    // Compare codes 7 to 15 pass validation but stay on the handler path.
    if (h == DoSet && compare >= 1 && compare <= 6) {
        op.detail = static_cast<uint8_t>(compare);
        return set(pair < 0 ? FAST_CMP : static_cast<VMFast>(FAST_CMP_VV + pair));
    }
    return op;
}

void VMBuffer::freeBuffer()
{
    // Never converted, or already freed.
    if (pHandlers == nullptr) return;
    auto& live = LiveBuffers();
    const int p = live.FindPositionCheckKey(pCode);
    // Only the buffer registered in the map frees the tables; a borrower just forgets them.
    if (p >= 0 && live.m_elements[p].v == this) {
        // A later buffer at the same address must not find these tables once they are freed.
        live.DeleteCheckKey(pCode);
        MemoryManager::Free(pHandlers);
        MemoryManager::Free(pIndex);
        MemoryManager::Free(pOps);
    }
    pHandlers = nullptr;
    pIndex = nullptr;
    pOps = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Validation: once per buffer, before it first runs.

namespace {

bool TypeAllowed(int opcode, int t1, int t2, uint32_t word)
{
    const bool hasData = (word & VM_IMMEDIATE_BIT) != 0;
    const bool structMode = (word & 0xF00u) != 0;
    // Types 0 to 6, plus 9 (undefined).
    auto numeric = [](int t) { return t <= 6 || t == 9; };
    switch (opcode) {
    case OP_PUSH:
        // A short-typed push must carry no data word.
        if (t1 == VMT_SHORT) return !hasData;
        if (t1 >= 8) return false;
        return hasData || t1 == VMT_VARIABLE;
    case OP_PUSHLOC: case OP_PUSHGLB: case OP_PUSHBLTN:
        return t1 == VMT_VARIABLE && hasData;
    case OP_PUSHI:
        return !hasData;
    case OP_POP:
        if (t1 == VMT_SHORT) return !hasData && t2 <= 6;
        if (t1 != VMT_INT && t1 != VMT_VARIABLE) return false;
        if (t2 == 1 || t2 == 7 || t2 > 9) return false;
        if (t2 == 8 && t1 != VMT_VARIABLE) return false;
        return true;
    case OP_DUP:
        return !hasData;
    case OP_CONV:
        // With bits 8 or 9 set, the source may be undefined (type 9) and the target type is not
        // limited.
        if (word & 0x300u) return numeric(t1) && !hasData;  // script-object conversion: to bool or number
        return numeric(t1) && t1 != 9 && t2 <= 6 && !hasData;
    case OP_NEG: case OP_NOT:
        return (t1 <= 6 || (t1 == 9 && structMode)) && !hasData;
    case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB: case OP_AND:
    case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR: {
        // The script-object semantics also take undefined operands (type 9, no stack entry).
        const bool undefinedOk = structMode && opcode != OP_REM;
        return (t1 <= 6 || (t1 == 9 && undefinedOk)) && (t2 <= 6 || (t2 == 9 && undefinedOk)) && !hasData;
    }
    case OP_SET: {
        const int code = static_cast<int>((word >> 8) & 15);
        // Unlike the fast decoder, the validator accepts compare codes up to 15.
        return numeric(t1) && numeric(t2) && code >= 1 && code <= 15 && !hasData;
    }
    case OP_B: case OP_BT: case OP_BF: case OP_PUSHENV: case OP_POPENV:
        return !hasData;
    case OP_CALL:
        // A call by number must carry its id as data; a call through a variable carries none.
        if (t1 == VMT_INT) return hasData;
        return t1 == VMT_VARIABLE && !hasData;
    case OP_RET:
        return (t1 <= 6 || t1 == VMT_SHORT) && !hasData;
    case OP_EXIT:
        return !hasData;
    // Every opcode not listed above is checked as a discard.
    default:  // discard
        return t1 <= 6 && !hasData;
    }
}

}  // namespace

bool VMBuffer::IsInstructionStart(int offset) const
{
    // Lengths vary, so an offset can only be checked by walking from the start; cost grows with
    // the offset.
    if (pCode == nullptr || offset < 0 || offset >= size || (offset & 3) != 0) return false;
    for (int o = 0; o < size;) {
        if (o == offset) return true;
        if (o > offset) return false;
        o += InstructionBytes(InstructionAt(pCode + o));
    }
    return false;
}

std::string VMBuffer::Validate(int stringCount, int start)
{
    // An entry point that already passed the stack analysis is accepted again without any
    // re-check.
    if (pShapes != nullptr && validated > 0 &&
        std::find(pShapes->entries.begin(), pShapes->entries.end(), start) != pShapes->entries.end()) {
        lastAccepted = start;
        return std::string();
    }
    const bool wasAccepted = validated > 0;
    std::string why = ValidateWords(stringCount);
    if (why.empty()) {
        std::vector<int32_t> entries;
        // The analysis reruns over all earlier entries plus the new one, so the shapes stay
        // consistent for every accepted entry.
        if (pShapes != nullptr) entries = pShapes->entries;
        entries.push_back(start);
        auto* shapes = new VMShapes;
        // Analysed into a fresh object so that a refusal leaves the previous shapes in place.
        why = VM_AnalyseStack(*this, entries, *shapes);
        if (why.empty()) {
            delete pShapes;
            pShapes = shapes;
        } else {
            delete shapes;
        }
    }
    // A refused further entry leaves the entries accepted before runnable.
    if (!wasAccepted) validated = why.empty() ? 1 : -1;
    if (why.empty()) lastAccepted = start;
    return why;
}

std::string VMBuffer::ValidateWords(int stringCount) const
{
    char text[160];
    if (size < 0 || (size & 3) != 0 || (size > 0 && pCode == nullptr)) return "code size is not a whole number of words";
    const int words = size / 4;
    // One flag per word plus one for the end, marking where instructions begin.
    std::string starts(static_cast<size_t>(words) + 1, '\0');
    for (int o = 0; o < size;) {
        const uint32_t word = InstructionAt(pCode + o);
        const int len = InstructionBytes(word);
        // Every instruction, data included, must fit inside the code before the second pass reads
        // any data word.
        if (len > size - o) {
            std::snprintf(text, sizeof text, "instruction at %d runs past the end of the code", o);
            return text;
        }
        starts[static_cast<size_t>(o / 4)] = 1;
        o += len;
    }
    starts[static_cast<size_t>(words)] = 1;  // the end is a valid target: the code ends there
    for (int o = 0; o < size;) {
        const uint32_t word = InstructionAt(pCode + o);
        const int len = InstructionBytes(word);
        const int t1 = static_cast<int>((word >> 16) & 15), t2 = static_cast<int>((word >> 20) & 15);
        // A top byte of 0xFF is a break instruction; only codes -10 through 0 are known.
        if ((word >> 24) == 0xFF) {
            const int code = static_cast<int16_t>(word & 0xFFFF);
            if (code > 0 || code < -10) {
                std::snprintf(text, sizeof text, "unknown break code %d at %d", code, o);
                return text;
            }
            o += len;
            continue;
        }
        const int opcode = static_cast<int>((word >> 24) & 31);
        // Bits 29 and 31 must be clear.
        if (((word >> 29) & 5) != 0 || !TypeAllowed(opcode, t1, t2, word)) {
            std::snprintf(text, sizeof text, "malformed instruction %08x at %d", word, o);
            return text;
        }
        if (opcode == OP_B || opcode == OP_BT || opcode == OP_BF || opcode == OP_PUSHENV || opcode == OP_POPENV) {
            // A pushenv with bit 23 set and a popenv with type byte 0xF0 carry no branch target,
            // so they skip the target check.
            if (!(opcode == OP_PUSHENV && (word & 0x800000u)) && !(opcode == OP_POPENV && ((word >> 16) & 0xFF) == 0xF0)) {
                const int32_t delta = static_cast<int32_t>(word << 9) >> 9;
                const int64_t target = static_cast<int64_t>(o) + 4 * static_cast<int64_t>(delta);
                // Instruction lengths are multiples of 4, so the target is always word-aligned and
                // target / 4 stays within the starts table.
                if (target < 0 || target > size || !starts[static_cast<size_t>(target / 4)]) {
                    std::snprintf(text, sizeof text, "branch at %d lands outside the instructions", o);
                    return text;
                }
            }
        }
        // A negative stringCount skips the string-table check.
        if ((word & VM_IMMEDIATE_BIT) && opcode == OP_PUSH && t1 == VMT_STRING && stringCount >= 0) {
            const uint32_t index = WordAt(pCode + o + 4);
            if (index >= static_cast<uint32_t>(stringCount)) {
                std::snprintf(text, sizeof text, "string %u at %d is outside the string table", index, o);
                return text;
            }
        }
        o += len;
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------------
// The writer

VMWriteBuffer::VMWriteBuffer(int capacity)
{
    // A capacity of at least 4 lets Reserve grow by doubling.
    if (capacity < 4) capacity = 4;
    pCode = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, true));
    ownsCode = true;
    m_pCursor = pCode;
    m_capacity = capacity;
    // size tracks the allocated capacity, not the bytes written so far.
    size = capacity;
}

void VMWriteBuffer::Reserve(int bytes)
{
    const int used = Used();
    if (m_capacity - used >= bytes) return;
    int capacity = m_capacity;
    while (capacity - used < bytes) capacity *= 2;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, true));
    // Only the written bytes are carried over to the new block.
    std::memcpy(block, pCode, static_cast<size_t>(used));
    MemoryManager::Free(pCode);
    pCode = block;
    // The cursor is rebased because the old block has just been freed.
    m_pCursor = block + used;
    m_capacity = capacity;
    size = capacity;
}

void VMWriteBuffer::Add(int count, ...)
{
    // Reserves for every word first, so the loop never writes past the block.
    Reserve(4 * count);
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        // Each variadic argument is read as a 32-bit value, so callers must pass words of that
        // size.
        const uint32_t w = va_arg(ap, uint32_t);
        std::memcpy(m_pCursor, &w, 4);
        m_pCursor += 4;
    }
    va_end(ap);
}

void VMWriteBuffer::AddVal(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Low word first, then the high word.
    Add(2, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

void VMWriteBuffer::AddVal(long long v)
{
    const auto bits = static_cast<uint64_t>(v);
    Add(2, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

void VMWriteBuffer::AddVal(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Add(1, bits);
}

void VMWriteBuffer::AddVal(int v)
{
    Add(1, static_cast<uint32_t>(v));
}

void VMWriteBuffer::AddVal(bool v)
{
    Add(1, v ? 1u : 0u);
}

// ---------------------------------------------------------------------------------------------
// Debug information

namespace {

struct LineStart {
    int position;
    int line;
    std::string file;
};

// Line table of a source text, built once per text address.
const std::vector<LineStart>& LinesOf(const char* source)
{
    // Keyed by the text's address and never invalidated, so the text at an address must not change
    // after its first lookup.
    static std::unordered_map<const void*, std::vector<LineStart>> cache;
    auto found = cache.find(source);
    if (found != cache.end()) return found->second;
    auto* lines = &cache[source];
    // The first line starts at character 0, numbered 1.
    lines->push_back({0, 1, std::string()});
    int line = 1;
    std::string file;
    int chars = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(source);
    bool atLineStart = true;
    for (; *p; ++p) {
        // A directive is only recognised at the start of a line.
        if (atLineStart && std::strncmp(reinterpret_cast<const char*>(p), "#line ", 6) == 0) {
            // "#line N [file]": the lines after it are numbered from N.
            const char* q = reinterpret_cast<const char*>(p) + 6;
            char* end = nullptr;
            const long n = std::strtol(q, &end, 10);
            if (end != q) {
                // Set to n - 1 because the newline ending the directive adds one, so the next line
                // is numbered n.
                line = static_cast<int>(n) - 1;
                while (*end == ' ' || *end == '\t') ++end;
                const char* stop = end;
                while (*stop && *stop != '\n' && *stop != '\r') ++stop;
                file.assign(end, static_cast<size_t>(stop - end));
                // Quotes around the file name are removed.
                if (!file.empty() && file.front() == '"' ) file = file.substr(1, file.find('"', 1) - 1);
            }
        }
        atLineStart = false;
        // Positions count characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped.
        if ((*p & 0xC0) != 0x80) ++chars;
        if (*p == '\n') {
            ++line;
            // Each entry records where the line after a newline begins, with the number and file
            // in force there.
            lines->push_back({chars, line, file});
            atLineStart = true;
        }
    }
    // End sentinel with a position no source reaches, so a binary search always has an upper
    // bound.
    lines->push_back({INT32_MAX, line, file});
    return *lines;
}

}  // namespace

namespace VM {

VMDebugInfo* DebugInfo(VMBuffer* debugInfo, int offset)
{
    if (debugInfo == nullptr || debugInfo->size < 8 || debugInfo->pCode == nullptr) return nullptr;
    // The debug buffer is read as 8-byte pairs, which must be in ascending codeOffset order for
    // this scan.
    auto* pairs = reinterpret_cast<VMDebugInfo*>(debugInfo->pCode);
    const int n = debugInfo->size / 8;
    if (pairs[0].codeOffset > offset) return nullptr;
    int i = 0;
    while (i + 1 < n && pairs[i + 1].codeOffset <= offset) ++i;
    return &pairs[i];
}

int DebugLineNumber(VMDebugInfo* pair, const char* source, char** fileName)
{
    if (pair == nullptr || source == nullptr) return -1;
    const auto& lines = LinesOf(source);
    // The table always has a start and an end entry; fewer means there is no line to report.
    if (lines.size() < 2) return -1;
    size_t lo = 0, hi = lines.size() - 1;  // lines[hi] is the end entry
    if (pair->sourcePosition < 0) return -1;
    // Keeps lines[lo].position <= sourcePosition < lines[hi].position until the two meet, leaving
    // lo on the line that holds the position.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (lines[mid].position <= pair->sourcePosition) lo = mid;
        else hi = mid;
    }
    // The file name is only reported when a #line directive supplied one.
    if (fileName != nullptr && !lines[lo].file.empty()) *fileName = VXStrDup(lines[lo].file.c_str());
    return lines[lo].line;
}

const char* DebugLine(VMDebugInfo* pair, const char* source)
{
    // A shared static buffer: each call overwrites the previous result, and lines are cut to 255
    // characters.
    static char line[256];
    if (pair == nullptr || source == nullptr) return "<unknown source line>";
    const char* p = source;
    const char* lineStart = source;
    // Counts characters the same way LinesOf does, so both agree on which line a position falls
    // in.
    for (int chars = 0; *p && chars < pair->sourcePosition; ++p) {
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++chars;
        if (*p == '\n') lineStart = p + 1;
    }
    size_t n = 0;
    for (const char* q = lineStart; *q && *q != '\n' && n < sizeof line - 1; ++q) line[n++] = *q;
    line[n] = '\0';
    return line;
}

}  // namespace VM
