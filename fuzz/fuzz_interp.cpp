// The interpreter's validator on any words: no crash, no read past the code, and a refused buffer
// never runs. An accepted buffer whose branches all go forward and that calls nothing (so it ends)
// runs through both loops, the release loop with a breakpoint on its first instruction, with
// errors suppressed: no crash, no leak. Then a program built from the same bytes out of
// instructions whose stack entries match runs the same way.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error_raise.h"
#include "script/code.h"
#include "script/exception.h"
#include "script/interp.h"
#include "script/interp_debug.h"
#include "value/gc_containers.h"
#include "value/object_base.h"
#include "value/rvalue.h"

namespace {

uint32_t Word(int opcode, int t1, int t2, uint32_t low)
{
    return (static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(t2) << 20) | (static_cast<uint32_t>(t1) << 16) |
           (low & 0xFFFFu);
}

// Builds a program whose stack holds only variables between instructions: each step pushes,
// combines or discards whole values, and branches jump forward to instruction starts.
std::vector<uint32_t> Typed(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> words;
    int depth = 0;
    for (size_t i = 0; i + 1 < size && words.size() < 512; i += 2) {
        const uint8_t op = data[i], arg = data[i + 1];
        switch (op % 10) {
        case 0:  // a double as a variable
            words.push_back(Word(0, 0, 0, 0) | VM_IMMEDIATE_BIT);
            words.push_back(static_cast<uint32_t>(arg) << 20);
            words.push_back(static_cast<uint32_t>(arg) * 0x01010101u);
            words.push_back(Word(7, 0, 5, 0));
            ++depth;
            break;
        case 1:  // an int as a variable
            words.push_back(Word(4, 15, 0, static_cast<uint32_t>(static_cast<int8_t>(arg))));
            words.push_back(Word(7, 2, 5, 0));
            ++depth;
            break;
        case 2:  // a string as a variable
            words.push_back(Word(0, 6, 0, 0) | VM_IMMEDIATE_BIT);
            words.push_back(arg % 3u);
            words.push_back(Word(7, 6, 5, 0));
            ++depth;
            break;
        case 3:  // a binary operation of two variables
            if (depth >= 2) {
                static const int ops[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20};
                words.push_back(Word(ops[arg % 11], 5, 5, (arg & 0x80) ? 0x8000u : 0));
                --depth;
            }
            break;
        case 4:  // a comparison, back to a variable
            if (depth >= 2) {
                words.push_back(Word(21, 5, 5, static_cast<uint32_t>(1 + arg % 15) << 8));
                words.push_back(Word(7, 4, 5, 0));
                --depth;
            }
            break;
        case 5:  // store into a local, or read one back
            if (depth >= 1 && (arg & 1)) {
                words.push_back(Word(5, 5, 5, 0xFFF9u) | VM_IMMEDIATE_BIT);
                words.push_back(0xA0000000u | (arg % 4u));
                --depth;
            } else {
                words.push_back(Word(0, 5, 0, 0xFFF9u) | VM_IMMEDIATE_BIT);
                words.push_back(0xA0000000u | (arg % 4u));
                ++depth;
            }
            break;
        case 6:  // unary
            if (depth >= 1) words.push_back(Word((arg & 1) ? 17 : 18, 5, 0, 0));
            break;
        case 7:  // discard
            if (depth >= 1) {
                words.push_back(Word(30, 5, 0, 0));
                --depth;
            }
            break;
        case 8:  // a forward branch over a block that leaves the stack as it was
            words.push_back(Word(22, 0, 0, 3));
            words.push_back(Word(4, 15, 0, arg));
            words.push_back(Word(30, 2, 0, 0));
            break;
        default:  // conversions through other types and back
            if (depth >= 1) {
                const int to = arg % 5;  // double, float, int, long, bool
                words.push_back(Word(7, 5, to, 0));
                words.push_back(Word(7, to, 5, 0));
            }
            break;
        }
    }
    while (depth-- > 0) words.push_back(Word(30, 5, 0, 0));
    return words;
}

// Whether the accepted code surely ends: every branch goes forward and nothing is called.
bool Ends(const VMBuffer& buffer)
{
    for (int o = 0; o < buffer.size;) {
        uint32_t word;
        std::memcpy(&word, buffer.pCode + o, 4);
        const int opcode = static_cast<int>((word >> 24) & 31);
        if (word < 0xFF000000u) {
            if (opcode == 25) return false;
            if ((opcode >= 22 && opcode <= 24) || opcode == 26) {
                const int32_t delta = static_cast<int32_t>(word << 9) >> 9;
                if (delta <= 0 && !(opcode == 26 && (word & 0x800000u))) return false;
            }
        }
        o += 4 + ((word & VM_IMMEDIATE_BIT) ? g_paramSize[(word >> 16) & 15] : 0);
    }
    return true;
}

void RunOnce(VMBuffer& buffer, bool debugLoop, bool breakpoint)
{
    CCode code(0, false);
    code.m_pVM = &buffer;
    code.m_numLocals = 4;
    code.m_pName = "fuzz";
    RValue result;
    SetUndefined(&result);
    auto* first = reinterpret_cast<uint32_t*>(buffer.pCode);
    if (breakpoint && buffer.size >= 4) {
        VM::SetBreakpoint(first, 0, nullptr);
        VM::WriteBreakpointsToMemory();
    }
    g_fSuppressErrors = true;
    g_fVMDebuggerConnected = debugLoop;
    try {
        VM::Exec(&code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    } catch (const VXQSLException&) {
    }
    g_fVMDebuggerConnected = false;
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
    FREE_RValue(&result);
    // The static struct that break codes -6 and -7 make belongs to the code entry.
    if (code.m_pStatic != nullptr) {
        RemoveGlobalObject(code.m_pStatic);
        VXObjectBase::Free(code.m_pStatic, false);
    }
}

void RunWords(const std::vector<uint32_t>& words, bool mustAccept)
{
    VMWriteBuffer buffer(4);
    for (uint32_t w : words) buffer.Add(1, w);
    buffer.Finish();
    const std::string why = buffer.Validate(3);
    if (!why.empty()) {
        if (mustAccept) std::abort();
        return;
    }
    buffer.convertBuffer();
    if (!Ends(buffer)) {
        if (mustAccept) std::abort();
        return;
    }
    RunOnce(buffer, false, false);
    RunOnce(buffer, true, false);
    RunOnce(buffer, false, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t s0[] = {2, 0, 0, 0, '1', '2', 0};
    static const uint8_t s1[] = {3, 0, 0, 0, 'a', 'b', 'c', 0};
    static const uint8_t s2[] = {4, 0, 0, 0, '0', 'b', '1', '1', 0};
    static const uint8_t* strings[] = {s0, s1, s2};
    g_ppVMStrings = strings;
    g_nVMStrings = 3;
    std::vector<uint32_t> raw(size / 4);
    if (!raw.empty()) std::memcpy(raw.data(), data, raw.size() * 4);
    RunWords(raw, false);
    RunWords(Typed(data, size), true);
    return 0;
}
