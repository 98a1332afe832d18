#include "script/interp_load.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include "script/code.h"
#include "script/interp.h"

const uint8_t g_o2nIns[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                              20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

namespace {

VMCodeTable g_table;
// Per code index, made on first use: code entries of one index share one buffer, so the tables
// its conversion builds live as long as the data file, whichever entry ran first.
std::vector<VMBuffer*> g_buffers;
std::vector<VMBuffer*> g_debugBuffers;

inline uint32_t U32At(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t U16At(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

bool Inside(uint64_t offset, uint64_t n)
{
    return offset <= g_table.fileSize && n <= g_table.fileSize - offset;
}

// The record of a code index, with its bytecode's place; false when it has none or it does not lie
// inside the file on word boundaries.
struct Record {
    const uint8_t* at;
    uint64_t code;
    uint32_t length;
};

bool FindRecord(uint32_t index, Record& r)
{
    if (g_table.records == nullptr || index >= g_table.count) return false;
    const uint32_t ref = U32At(reinterpret_cast<const uint8_t*>(g_table.records + index));
    const uint32_t fixed = g_table.currentLayout ? 20 : 8;
    if (ref == 0 || !Inside(ref, fixed)) return false;
    r.at = g_table.file + ref;
    r.length = U32At(r.at + 4);
    const int64_t code = g_table.currentLayout ? static_cast<int64_t>(ref) + 12 + static_cast<int32_t>(U32At(r.at + 12))
                                               : static_cast<int64_t>(ref) + 8;
    if (code < 0 || (code & 3) != 0 || (r.length & 3) != 0 || !Inside(static_cast<uint64_t>(code), r.length) ||
        r.length > 0x7FFFFFFCu)
        return false;
    r.code = static_cast<uint64_t>(code);
    return true;
}

// Bytes of the instruction: the same sizes the interpreter decodes with.
inline int InstructionLength(uint32_t word)
{
    return 4 + ((word & VM_IMMEDIATE_BIT) ? g_paramSize[(word >> 16) & 15] : 0);
}

void FreeBuffers()
{
    for (VMBuffer* b : g_buffers) delete b;
    for (VMBuffer* b : g_debugBuffers) delete b;
    g_buffers.clear();
    g_debugBuffers.clear();
}

}  // namespace

void VM_SetCodeTable(const VMCodeTable& table)
{
    FreeBuffers();
    g_table = table;
    g_buffers.assign(table.count, nullptr);
    g_debugBuffers.assign(table.count, nullptr);
}

void VM_FreeCodeTable()
{
    FreeBuffers();
    g_table = VMCodeTable();
}

bool VM_HasCodeTable()
{
    return g_table.records != nullptr;
}

uint32_t VM_CodeRecordCount()
{
    return g_table.count;
}

void Code_BindBytecode(CCode* code, uint32_t index, uint32_t constructorFlag)
{
    code->m_pText = "";
    code->m_pSource = code->m_pText;
    Record r{};
    if (!FindRecord(index, r)) return;
    const uint32_t name = U32At(r.at);
    code->m_pName = name != 0 && name < g_table.fileSize &&
                            std::memchr(g_table.file + name, 0, g_table.fileSize - name) != nullptr
                        ? reinterpret_cast<const char*>(g_table.file + name)
                        : nullptr;
    code->m_pText = g_table.source != nullptr ? g_table.source(static_cast<int>(index)) : nullptr;
    code->m_pSource = code->m_pText;
    uint32_t argWord = 0;
    if (g_table.currentLayout) {
        code->m_numLocals = U16At(r.at + 8);
        argWord = U16At(r.at + 10);
        code->m_numArgs = static_cast<int32_t>(argWord & 0x1FFFu);
        const uint32_t start = U32At(r.at + 16);
        code->m_isScript = start;
    }
    code->m_flags = constructorFlag | (argWord >> 13);

    VMBuffer*& buffer = g_buffers[index];
    if (buffer == nullptr)
        buffer = new VMBuffer(g_table.file + r.code, static_cast<int>(r.length), code->m_numLocals, argWord);
    code->m_pVM = buffer;
    // A start offset that is no instruction of the body would run its immediate data as code.
    if (code->m_isScript != 0 && !buffer->IsInstructionStart(static_cast<int>(code->m_isScript))) {
        code->m_pVM = nullptr;
        return;
    }

    const uint32_t* record = g_table.debugRecord != nullptr ? g_table.debugRecord(static_cast<int>(index)) : nullptr;
    if (record != nullptr) {
        VMBuffer*& pairs = g_debugBuffers[index];
        const uint32_t words = U32At(reinterpret_cast<const uint8_t*>(record));
        if (pairs == nullptr && words <= 0x1FFFFFFFu)
            pairs = new VMBuffer(reinterpret_cast<const uint8_t*>(record + 1), static_cast<int>(4 * words), 0, 0);
        code->m_pVMDebugInfo = pairs;
    }
}

int RewriteOldCodeInstruction(uint8_t* code, int offset, int length)
{
    if (offset < 0 || offset > length - 4) return -1;
    const uint32_t old = U32At(code + offset);
    const int next = offset + InstructionLength(old);
    if (next > length) return -1;
    const uint32_t opcode = g_o2nIns[(old >> 24) & 31];
    uint32_t word = (old & 0xE0FFFFFFu) | (opcode << 24);
    // The six old comparisons become one, with the comparison code from their old opcode byte.
    if (opcode == OP_SET) word = (word & 0xFFFF00FFu) | (((((old >> 24) & 0xFFu) - 16u) & 0xFFu) << 8);
    std::memcpy(code + offset, &word, 4);
    return next;
}

bool RewriteOldCode(uint8_t* code, int length, std::string* why)
{
    // Decoding depends only on bits the rewrite keeps, so the whole block is checked before a word
    // changes.
    for (int o = 0; o < length;) {
        const uint32_t word = U32At(code + o);
        const int next = o + InstructionLength(word);
        if (length - o < 4 || next > length) {
            if (why != nullptr) {
                char text[96];
                std::snprintf(text, sizeof text, "the instruction at %d runs past the end of the code (%d bytes)", o,
                              length);
                *why = text;
            }
            return false;
        }
        o = next;
    }
    for (int o = 0; o < length;) o = RewriteOldCodeInstruction(code, o, length);
    return true;
}
