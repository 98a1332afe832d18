// The bytecode interpreter: buffers and their tables, validation, the loop and frames, the
// instructions, calls, with-blocks, break codes, breakpoints and script exceptions. Programs are
// written in the test assembler's text form.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "script/interp.h"
#include "script/interp_debug.h"
#include "script/interp_targets.h"
#include "script/script.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_collect.h"
#include "value/gc_generation.h"
#include "value/gc_thread.h"
#include "value/slot_table.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "script/interp_asm.h"
#include "script/method_object.h"
#include "value/script_ref.h"
#include "value/struct_property.h"

using testsupport::ErrorMember;
using testsupport::ErrorText;

namespace {

// The interpreter's string table. The programs' push.s n takes entry n: for example entry 4,
// "0b101", converts to 5, and entry 7 is the empty string.
const char* const kStrings[] = {"ab", "cd", "1.9", "1", "0b101", "abc", "line one\nline two\nline three\n", ""};
// Each entry as a 4-byte length followed by the text and its terminator. The blocks live for the
// whole process, because the table pointers point into them.
std::vector<std::vector<uint8_t>> g_stringBlocks;
std::vector<const uint8_t*> g_stringTable;

std::vector<VXObjectBase*> g_seenSelf;
// Native that records the self it was called on. The with-block and call tests compare the
// recorded order.
void F_NoteSelf(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    g_seenSelf.push_back(reinterpret_cast<VXObjectBase*>(self));
    SetUndefined(&result);
}

// Native that raises a script error, used to test native errors inside bytecode.
void F_Fail(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VXError("native failure");
}

std::vector<VXObjectBase*> g_withTargets;
// Target hook: whatever the with target, it hands back the objects the test placed in
// g_withTargets, in that order.
void CollectTargets(int, VXObjectBase*, VXObjectBase*, std::vector<VXObjectBase*>& out)
{
    out.insert(out.end(), g_withTargets.begin(), g_withTargets.end());
}

// Turns a value into kind:text for exact comparison.
std::string Show(const RValue& v)
{
    switch (KIND_RValue(&v)) {
    case VALUE_REAL: {
        char b[64];
        // %.17g prints every significant digit, which is how 5 − 1.9 shows as 3.1000000000000001.
        std::snprintf(b, sizeof b, "real:%.17g", v.val);
        return b;
    }
    case VALUE_INT32: return "int32:" + std::to_string(v.v32);
    case VALUE_INT64: return "int64:" + std::to_string(v.v64);
    case VALUE_BOOL: return std::string("bool:") + (v.val != 0 ? "1" : "0");
    case VALUE_STRING: return "string:" + std::string(StringText(&v) ? StringText(&v) : "");
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_ARRAY: return "array";
    default: return "kind:" + std::to_string(KIND_RValue(&v));
    }
}

RValue Undefined()
{
    RValue r;
    SetUndefined(&r);
    return r;
}

// An int32 value. The full 64-bit field is zeroed first, so its upper bytes are defined.
RValue Int32(int v)
{
    RValue r;
    r.v64 = 0;
    r.v32 = v;
    r.flags = 0;
    r.kind = VALUE_INT32;
    return r;
}

// Sets up the interpreter for each test and undoes it afterwards: string table, exception
// built-ins, a 16-slot script table and a target hook. It also owns the code, buffers and objects
// the test makes.
class Interp : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        m_hadPrototype = g_VXJSStandardBuiltInObjectPrototype != nullptr;

        VM::Init();
        // The string blocks are built only on the first SetUp and reused after that.
        if (g_stringTable.empty()) {
            for (const char* s : kStrings) {
                // For "ab" this gives 4 + 2 + 1 = 7 bytes.
                std::vector<uint8_t> block(4 + std::strlen(s) + 1);
                const uint32_t n = static_cast<uint32_t>(std::strlen(s));
                std::memcpy(block.data(), &n, 4);
                std::memcpy(block.data() + 4, s, n + 1);
                g_stringBlocks.push_back(block);
            }
            for (auto& b : g_stringBlocks) g_stringTable.push_back(b.data());
        }
        g_ppVMStrings = g_stringTable.data();
        g_nVMStrings = static_cast<int>(g_stringTable.size());
        // Functions added after this point belong to the test. Id searches only them, and TearDown
        // truncates the table back to this count.
        m_functions = the_numb;
        // The try/throw/catch built-ins the bytecode calls by name through %name% substitution.
        Function_Add("@@try_hook@@", F_JSTryHook, 2, false);
        Function_Add("@@try_unhook@@", F_JSTryUnHook, 0, false);
        Function_Add("@@throw@@", F_JSThrow, 1, false);
        Function_Add("@@finish_catch@@", F_JSFinishCatch, 0, false);
        Function_Add("@@finish_finally@@", F_JSFinishFinally, 0, false);
        Function_Add("note_self", F_NoteSelf, 0, false);
        Function_Add("fail", F_Fail, 0, false);
        m_savedItems = Script_Main_items;
        m_savedNumber = Script_Main_number;
        // Sixteen script slots. A call to id 100000 + n runs the script placed at position n, as
        // the call tests show.
        Script_Main_items = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*) * 16, __FILE__, __LINE__, true));
        Script_Main_number = 16;
        g_seenSelf.clear();
        g_withTargets.clear();
        // Only the with-block target collector is set; the getter and setter hooks are cleared.
        VM_SetTargetHooks(nullptr, nullptr, CollectTargets);
    }

    void TearDown() override
    {
        VM_SetTargetHooks(nullptr, nullptr, nullptr);
        for (int i = 0; i < 16; ++i) {
            if (Script_Main_items[i] != nullptr) {
                Script_Main_items[i]->m_pCode = nullptr;  // the fixture owns the code entries
                delete Script_Main_items[i];
            }
        }
        MemoryManager::Free(Script_Main_items);
        Script_Main_items = m_savedItems;
        Script_Main_number = m_savedNumber;
        // Objects from Object() and method objects the tests registered are freed here.
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
        m_codes.clear();
        m_buffers.clear();
        the_numb = m_functions;
        g_ppVMStrings = nullptr;
        g_nVMStrings = 0;
        // Error and exception state is process-wide, so it is reset for the next test.
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        FREE_RValue(&g_exceptionVar);
        SetUndefined(&g_exceptionVar);
        g_fThrownExceptionUnwinding = false;
        g_fDoExceptionUnwind = false;
        g_caughtExec = nullptr;
        // The collection takes the error structs and scopes the tests left; the standard prototype
        // that other tests made before is kept through it, and one made here goes with them.
        //DoFullGC();
    }

    // Searches newest first, from the end down to the test's first function. A name added again in
    // a test therefore wins. It returns -1 when absent.
    int Id(const char* name)
    {
        for (int i = the_numb - 1; i >= m_functions; --i)
            if (std::strcmp(the_functions[i].name, name) == 0) return i;
        return -1;
    }

    // Replaces "%name%" with the id of the built-in of that name.
    std::string Ids(std::string text)
    {
        // Replaces each %name% pair in turn. For example "call %fail% 0" becomes "call " followed
        // by fail's function index and " 0".
        for (;;) {
            const auto a = text.find('%');
            if (a == std::string::npos) return text;
            const auto b = text.find('%', a + 1);
            const std::string name = text.substr(a + 1, b - a - 1);
            text.replace(a, b - a + 1, std::to_string(Id(name.c_str())));
        }
    }

    // Each word is added as one 4-byte unit. The buffer is owned by m_buffers until TearDown.
    VMBuffer* Buffer(const std::vector<uint32_t>& words)
    {
        auto buffer = std::make_unique<VMWriteBuffer>(4);
        for (uint32_t w : words) buffer->Add(1, w);
        buffer->Finish();
        m_buffers.push_back(std::move(buffer));
        return m_buffers.back().get();
    }

    // Assembles the text after substituting built-in ids. The code defaults to 8 locals and is
    // owned by m_codes.
    CCode* Code(const std::string& text, int args = 0, int locals = 8, const char* name = "test_code")
    {
        auto code = std::make_unique<CCode>(0, false);
        code->m_pVM = Buffer(interp_asm::Assemble(Ids(text)).words);
        code->m_numArgs = args;
        code->m_numLocals = static_cast<uint32_t>(locals);
        code->m_pName = name;
        m_codes.push_back(std::move(code));
        return m_codes.back().get();
    }

    // An empty text leaves the script without bytecode, the compiled-body case whose call yields
    // undefined.
    void Script(int position, const std::string& text, int args = 0)
    {
        auto* s = new CScript("test_script");
        s->m_pName = "test_script";
        if (!text.empty()) s->m_pCode = Code(text, args, 8, "test_script");
        Script_Main_items[position] = s;
    }

    // The same object is given as both self and other.
    RValue Run(CCode* code, std::vector<RValue> args = {}, VXObjectBase* self = nullptr)
    {
        RValue result;
        SetUndefined(&result);
        // The arguments stay the caller's however the run ends.
        struct Release {
            std::vector<RValue>& args;
            ~Release() { for (auto& a : args) FREE_RValue(&a); }
        } release{args};
        // If Exec throws, the exception passes to the caller, and Release still frees the
        // arguments on the way out.
        VM::Exec(code, self, self, &result, nullptr, static_cast<int>(args.size()), args.empty() ? nullptr : args.data());
        return result;
    }

    // Errors come back as "error:" plus their text, with the error struct freed. Results come back
    // in Show form and are then freed.
    std::string RunText(const std::string& text, std::vector<RValue> args = {})
    {
        RValue r;
        SetUndefined(&r);
        try {
            r = Run(Code(text), std::move(args));
        } catch (const VXQSLException& e) {
            const std::string text = "error:" + ErrorText(e);
            testsupport::FreeErrorStruct(e.GetExceptionObject());
            return text;
        }
        std::string shown = Show(r);
        FREE_RValue(&r);
        return shown;
    }

    // A plain kind-0 object with no slots, freed by TearDown.
    VXObjectBase* Object()
    {
        VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), 0, false);
        m_objects.push_back(obj);
        return obj;
    }

    std::vector<std::unique_ptr<CCode>> m_codes;
    std::vector<std::unique_ptr<VMBuffer>> m_buffers;
    std::vector<VXObjectBase*> m_objects;
    int m_functions = 0;
    bool m_hadPrototype = false;
    CScript** m_savedItems = nullptr;
    int m_savedNumber = 0;
};

// ---------------------------------------------------------------------------------------------
// Buffers

TEST_F(Interp, TablesHaveOneEntryPerInstructionAndASpare)
{
    VMBuffer* one = Buffer({0x84FF0005u});  // pushi 5
    one->convertBuffer();
    EXPECT_EQ(one->pIndex[0], 0);
    EXPECT_EQ(one->pIndex[1], 1);  // the spare index
    // Room for at least two handlers: the one instruction and the spare.
    EXPECT_EQ(MemoryManager::GetSize(one->pHandlers) >= 2 * sizeof(VMHandler), true);

    // Even a buffer with no words gets tables, with its spare index at 0.
    VMBuffer* empty = Buffer({});
    empty->convertBuffer();
    ASSERT_NE(empty->pHandlers, nullptr);
    EXPECT_EQ(empty->pIndex[0], 0);

    // push.d takes three words, the instruction and its 8-byte immediate. So words 1 and 2 index
    // -1, and pushi is instruction 1 at word 3.
    const auto program = interp_asm::Assemble("push.d 2.5\npushi 1\n").words;
    VMBuffer* dbl = Buffer(program);
    dbl->convertBuffer();
    EXPECT_EQ(dbl->pIndex[0], 0);
    EXPECT_EQ(dbl->pIndex[1], -1);
    EXPECT_EQ(dbl->pIndex[2], -1);
    EXPECT_EQ(dbl->pIndex[3], 1);
}

TEST_F(Interp, BuffersOnTheSameCodeShareTablesAndAFreedOwnerIsForgotten)
{
    VMBuffer* first = Buffer(interp_asm::Assemble("pushi 1\npopz.i\n").words);
    first->convertBuffer();
    // A second buffer over the same code pointer.
    VMBuffer second(first->pCode, first->size, 0, 0);
    // The second conversion borrows without walking: its code is not even readable as code.
    second.convertBuffer();
    EXPECT_EQ(second.pHandlers, first->pHandlers);
    EXPECT_EQ(second.pIndex, first->pIndex);
    second.freeBuffer();  // a borrower leaves the tables alone
    EXPECT_NE(first->pHandlers, nullptr);

    uint8_t* code = first->pCode;
    first->freeBuffer();
    // Built over the same address after the owner freed its tables.
    VMBuffer third(code, 8, 0, 0);
    third.convertBuffer();  // builds its own instead of taking the freed ones
    EXPECT_NE(third.pHandlers, nullptr);
    EXPECT_EQ(third.pIndex[0], 0);
    third.freeBuffer();
}

TEST_F(Interp, CodeAtAddressesThatHashAlikeKeepsItsOwnTables)
{
    // Two pages 2^31 bytes apart: their addresses agree in the low 31 bits.
    const size_t page = 4096;
    void* low = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(low, MAP_FAILED);
    // Mapped at exactly low + 2^31 and never over an existing mapping. The test is skipped if that
    // address is taken.
    void* high = mmap(static_cast<uint8_t*>(low) + (size_t{1} << 31), page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (high == MAP_FAILED) {
        munmap(low, page);
        GTEST_SKIP() << "no page free 2^31 bytes away";
    }
    const auto one = interp_asm::Assemble("pushi 1\npopz.i\n").words;
    // Six words and four instructions: push.d takes three words, each of the others one.
    const auto three = interp_asm::Assemble("push.d 2.5\npopz.d\npushi 1\npopz.i\n").words;
    std::memcpy(low, one.data(), 4 * one.size());
    std::memcpy(high, three.data(), 4 * three.size());
    {
        VMBuffer first(static_cast<uint8_t*>(low), static_cast<int>(4 * one.size()), 0, 0);
        VMBuffer second(static_cast<uint8_t*>(high), static_cast<int>(4 * three.size()), 0, 0);
        first.convertBuffer();
        second.convertBuffer();
        // Although the addresses agree in their low bits, each buffer gets its own index table.
        EXPECT_NE(second.pIndex, first.pIndex);
        EXPECT_EQ(second.pIndex[6], 4);  // its own instruction count, past its last word
        // Freeing the first buffer's tables leaves the second buffer's in place.
        first.freeBuffer();
        EXPECT_NE(second.pHandlers, nullptr);
        second.freeBuffer();
    }
    munmap(low, page);
    munmap(high, page);
}

TEST_F(Interp, DebugInfoFindsThePairCoveringAnOffset)
{
    // Pairs of (code offset, source position). Offset 4 comes before the first pair and finds
    // nothing. Offset 20 falls between 16 and 40, so it takes position 10. Offset 400 takes the
    // last pair.
    int32_t pairs[] = {8, 0, 16, 10, 40, 20};
    VMBuffer info(reinterpret_cast<uint8_t*>(pairs), sizeof pairs, 0, 0);
    EXPECT_EQ(VM::DebugInfo(&info, 4), nullptr);
    EXPECT_EQ(VM::DebugInfo(&info, 8)->sourcePosition, 0);
    EXPECT_EQ(VM::DebugInfo(&info, 20)->sourcePosition, 10);
    EXPECT_EQ(VM::DebugInfo(&info, 400)->sourcePosition, 20);
    EXPECT_EQ(VM::DebugInfo(nullptr, 8), nullptr);

    const char* source = "a = 1\n#line 40 \"other.txt\"\nb = 2\nc = 3\n";
    // Position 27 is the start of "b = 2", just after the #line directive; position 33 is the
    // start of "c = 3".
    VMDebugInfo at{0, 0}, third{0, 27}, fourth{0, 33};
    EXPECT_EQ(VM::DebugLineNumber(&at, source, nullptr), 1);
    char* file = nullptr;
    // The #line directive renumbers the following line as 40 and names its file. The name comes
    // back allocated, so it is freed below.
    EXPECT_EQ(VM::DebugLineNumber(&third, source, &file), 40);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "other.txt");
    VXStrFree(file);
    EXPECT_EQ(VM::DebugLineNumber(&fourth, source, nullptr), 41);
    EXPECT_STREQ(VM::DebugLine(&fourth, source), "c = 3");
    EXPECT_STREQ(VM::DebugLine(nullptr, source), "<unknown source line>");
    VMDebugInfo past{0, 1000};
    // A position past the end of a text with no line feed gives the whole text.
    EXPECT_STREQ(VM::DebugLine(&past, "no line feed"), "no line feed");
}

TEST_F(Interp, ValidationRefusesMalformedCodeBeforeItRuns)
{
    struct Case {
        std::vector<uint32_t> words;
        const char* why;
    } cases[] = {
        {{0x40020000u}, "runs past the end"},                  // push.i without its immediate
        {{0x40000000u, 0}, "runs past the end"},               // push.d with half its immediate
        {{0x16000005u}, "outside the instructions"},           // branch past the end
        {{0x40000000u, 0, 0, 0x16FFFFFEu}, "outside the instructions"},  // into immediate data
        {{0x40060000u, 99}, "outside the string table"},
        {{0x0C0A0000u}, "malformed instruction"},              // add of type 10
        {{0x05080000u}, "malformed instruction"},              // pop of a double
        {{0xFFFF0063u}, "unknown break code"},
        {{0x20000000u}, "malformed instruction"},              // opcode byte 0x20 (bits 29-31 not a break)
    };
    for (const Case& c : cases) {
        VMBuffer* b = Buffer(c.words);
        // Validate is given the string count, so a push.s of entry 99 lies outside the 8-entry
        // table.
        const std::string why = b->Validate(g_nVMStrings);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        CCode code(0, false);
        code.m_pVM = b;
        code.m_pName = "bad";
        // The same bytes, when run, are refused before any instruction executes, and the error
        // names the code.
        try {
            RValue r = Run(&code);
            FREE_RValue(&r);
            ADD_FAILURE() << "ran";
        } catch (const VXQSLException& e) {
            EXPECT_NE(ErrorText(e).find("bytecode of bad refused"), std::string::npos);
            testsupport::FreeErrorStruct(e.GetExceptionObject());
        }
    }
    // A loop with forward and backward branches validates to the empty string, which means
    // accepted.
    EXPECT_EQ(Buffer(interp_asm::Assemble("l:\npushi 1\nbt l\nb end\nend:\n").words)->Validate(0), "");
}

// ---------------------------------------------------------------------------------------------
// Loop and frames

TEST_F(Interp, MissingArgumentsAreUndefinedAndTheCallerGetsArgumentZeroBack)
{
    // Three arguments are declared but one is passed, so arguments 1 and 2 are both undefined and
    // compare equal. The bool is stored into argument 0 and reaches the caller's copy.
    CCode* code = Code("push.v argscope:1\npush.v argscope:2\ncmp.eq.v.v\npop.v.b argscope:0\nexit\n", 3);
    RValue arg = RealRValue(1.0);
    RValue result;
    SetUndefined(&result);
    VM::Exec(code, nullptr, nullptr, &result, nullptr, 1, &arg);
    EXPECT_EQ(Show(arg), "bool:1");
    EXPECT_EQ(Show(result), "undefined");  // nothing was left on the stack
    // No activation is left current after Exec returns.
    EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(Interp, ScriptEndsYieldZeroByFallingOffAndUndefinedByExit)
{
    // Falling off the end yields real 0, while exit yields undefined.
    Script(0, "pushi 1\npopz.i\n");
    Script(1, "exit\n");
    EXPECT_EQ(RunText("call 100000 0\nret.v\n"), "real:0");
    EXPECT_EQ(RunText("call 100001 0\nret.v\n"), "undefined");
}

TEST_F(Interp, ScriptCallLeavesOnlyTheResultWhereTheArgumentWas)
{
    // script 3 (id 100003) declares 3 arguments: arg0 * 2 when arguments 1 and 2 are undefined.
    Script(3, "push.v argscope:1\npush.v argscope:2\ncmp.eq.v.v\nbf no\npush.v argscope:0\npush.i 2\nmul.v.i\nret.v\n"
              "no:\npush.i -1\nret.i\n", 3);
    // One argument of the three: 5 × 2 = 10.
    EXPECT_EQ(RunText("push.d 5\nconv.d.v\ncall 100003 1\nret.v\n"), "real:10");
    // The 42 pushed before the call is untouched. After the result is popped, ret.i returns it.
    EXPECT_EQ(RunText("push.i 42\npush.d 5\nconv.d.v\ncall 100003 1\npopz.v\nret.i\n"), "real:42");
    Script(4, "");  // a compiled body: no bytecode
    EXPECT_EQ(RunText("push.i 42\npush.d 1\nconv.d.v\ncall 100004 1\nret.v\n"), "undefined");
    // No script is placed at position 9.
    EXPECT_EQ(RunText("call 100009 0\nret.v\n"), "error:call to non-existent script\n");
}

TEST_F(Interp, DeepRecursionGrowsTheStackWithFramesAndArgumentsIntact)
{
    // f(n) = n <= 0 ? 0 : f(n - 1) + n, through 3000 frames.
    Script(5, "push.v argscope:0\npush.i 0\ncmp.le.v.i\nbf rec\npush.i 0\nret.i\n"
              "rec:\npush.v argscope:0\npush.i 1\nsub.v.i\ncall 100005 1\npush.v argscope:0\nadd.v.v\nret.v\n", 1);
    // f(3000) = 3000 × 3001 / 2 = 4501500.
    EXPECT_EQ(RunText("push.d 3000\nconv.d.v\ncall 100005 1\nret.v\n"), "real:4501500");
    std::string pushes;
    for (int i = 0; i < 3000; ++i) pushes += "push.i 1\n";
    for (int i = 0; i < 2999; ++i) pushes += "add.i.i\n";
    // 3000 pushes, then 2999 adds, so the operand stack must grow past 3000 entries.
    EXPECT_EQ(RunText(pushes + "ret.i\n"), "real:3000");
}

TEST_F(Interp, ManyDeclaredArgumentsGrowTheStackBeforeTheFrameIsWritten)
{
    // The callee's frame needs room for 8000 arguments, although only one is passed.
    Script(6, "push.v argscope:0\nret.v\n", 8000);
    EXPECT_EQ(RunText("push.d 7\nconv.d.v\ncall 100006 1\nret.v\n"), "real:7");
}

TEST_F(Interp, BreakpointTableKeepsOneEntryPerAddressAndAtMost255)
{
    std::vector<uint32_t> words(300, 0x84FF0001u);
    // Setting the same address twice keeps a single entry.
    VM::SetBreakpoint(&words[0], 0, nullptr);
    VM::SetBreakpoint(&words[0], 0, nullptr);
    int used = 0;
    for (int i = 0; i < VM_BREAKPOINT_COUNT; ++i) used += VM::Breakpoints()[i].address != VM_BREAKPOINT_FREE;
    EXPECT_EQ(used, 1);
    // Only the first 255 addresses find room; the 256th, words[255], is not recorded.
    for (int i = 1; i < 300; ++i) VM::SetBreakpoint(&words[i], 0, nullptr);
    EXPECT_NE(VM::GetBreakpoint(&words[254]), nullptr);
    EXPECT_EQ(VM::GetBreakpoint(&words[255]), nullptr);
    // Writing puts the break word into the code; clearing puts the original instruction back.
    VM::WriteBreakpointsToMemory();
    EXPECT_EQ(words[0], VM_BREAKPOINT_WORD);
    VM::ClearBreakpointsFromMemory();
    EXPECT_EQ(words[0], 0x84FF0001u);
    VM::ClearBreakpoint(&words[0]);
    EXPECT_EQ(VM::GetBreakpoint(&words[0]), nullptr);
    VM::ResetBreakpoints();
}

std::vector<int> g_stops;
// Debugger loop: records the stopped line, then asks to step over from that line at the current
// call depth.
void NoteStop(VMExec* exec)
{
    g_stops.push_back(VM::CurrentLine(exec));
    g_DebugStepType = 1;  // keep stepping over
    g_SingleStepCurrentLine = VM::CurrentLine(exec);
    g_SingleStepCurrentScript = exec->pSource;
    g_SingleStepRetCount = VM::CallDepth();
}

TEST_F(Interp, StepOverStopsOnEachLineOfTheCallerButNotInTheCallee)
{
    // The callee has its own lines; stepping over the call never stops in it.
    static const char* calleeSource = "x\ny\n";
    static const char* source = "one\ntwo\nthree\n";
    Script(7, "pushi 1\npopz.i\npushi 2\npopz.i\n");
    CCode* callee = Script_Main_items[7]->m_pCode;
    int32_t calleePairs[] = {0, 0, 8, 2};
    VMBuffer calleeInfo(reinterpret_cast<uint8_t*>(calleePairs), sizeof calleePairs, 0, 0);
    callee->m_pVMDebugInfo = &calleeInfo;
    callee->m_pSource = calleeSource;
    CCode* code = Code("pushi 1\npopz.i\ncall 100007 0\npopz.v\npushi 3\npopz.i\n");
    int32_t pairs[] = {0, 0, 8, 4, 20, 8};  // line 1 at 0, line 2 at the call, line 3 after it
    VMBuffer info(reinterpret_cast<uint8_t*>(pairs), sizeof pairs, 0, 0);
    code->m_pVMDebugInfo = &info;
    code->m_pSource = source;
    g_stops.clear();
    VM_SetDebuggerLoop(NoteStop);
    g_fVMDebuggerConnected = true;
    g_DoSingleStep = true;
    RValue r = Run(code);
    g_fVMDebuggerConnected = false;
    g_DebugStepType = -1;
    g_DoSingleStep = false;
    VM_SetDebuggerLoop(nullptr);
    FREE_RValue(&r);
    // One stop per caller line and none inside script 7, although the callee has debug lines of
    // its own.
    EXPECT_EQ(g_stops, (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// Push, pop and compare

TEST_F(Interp, PushAndPopReachTheirScopes)
{
    VXObjectBase* self = Object();
    // Into self's variable 3 and back; into local 2 and back.
    CCode* code = Code("push.d 4.5\npop.i.d self:3\npush.v self:3\npop.v.v local:2\npushloc 2\nret.v\n");
    // Object() makes an empty object; the pop into self variable 3 still succeeds and reads back
    // 4.5.
    RValue r = Run(code, {}, self);
    EXPECT_EQ(Show(r), "real:4.5");
    // Source type 3: a real with the value on top, an int64 with the value below the reference.
    EXPECT_EQ(RunText("push.l 9\npop.i.l local:0\npushloc 0\nret.v\n"), "real:9");
    EXPECT_EQ(RunText("push.l 9\npop.v.l local:0\npushloc 0\nret.v\n"), "int64:9");
    // An unset local; argument 7 of three through the argument array is undefined.
    EXPECT_EQ(RunText("pushloc 5\nret.v\n").rfind("error:local variable", 0), 0u);
    EXPECT_NE(RunText("pushloc 5\nret.v\n").find("not set before reading it."), std::string::npos);
    // Argument n of the argument array is addressed as argBase + n. Reading 7 of three gives
    // undefined, and 1 of two gives the second value.
    const int argBase = g_nStartGlobalVariables + 2;
    EXPECT_EQ(RunText("push.v arg:" + std::to_string(argBase + 7) + "\nret.v\n",
                      {RealRValue(1), RealRValue(2), RealRValue(3)}),
              "undefined");
    EXPECT_EQ(RunText("push.v arg:" + std::to_string(argBase + 1) + "\nret.v\n", {RealRValue(1), RealRValue(2)}),
              "real:2");
}

TEST_F(Interp, InstanceIdScopesGoThroughTheTargetGetter)
{
    static int seenTarget;
    VM_SetTargetHooks(
        [](int target, int, int, RValue* out, bool, bool) {
            seenTarget = target;
            *out = RealRValue(11);
            return true;
        },
        nullptr, CollectTargets);
    EXPECT_EQ(RunText("push.v 100005:3\nret.v\n"), "real:11");
    EXPECT_EQ(seenTarget, 100005);
}

// Numbers that name objects where one object is needed: a scope value from the stack and the self
// of a call of a value. Object index 5 and instance 100005 answer; 7 and 9 name nothing.
std::map<int, VXObjectBase*> g_named;
VXObjectBase* FindNamed(int target, VXObjectBase*, VXObjectBase*)
{
    auto it = g_named.find(target);
    return it != g_named.end() ? it->second : nullptr;
}

TEST_F(Interp, NumbersNameTheirObjectThroughTheLookup)
{
    VXObjectBase* byIndex = Object();
    VXObjectBase* byId = Object();
    VXObjectBase* running = Object();
    *ObjectVarCell(byIndex, 3) = RealRValue(5);
    *ObjectVarCell(byId, 3) = RealRValue(100005);
    *ObjectVarCell(running, 3) = RealRValue(-1);
    // Object index 5 and instance 100005 are the only numbers the lookup knows.
    g_named = {{5, byIndex}, {100005, byId}};
    VM_SetTargetLookup(FindNamed);
    static int storedTarget;
    storedTarget = 0;
    // The setter hook records the target it was given and accepts any nonzero one.
    VM_SetTargetHooks(nullptr, [](int target, int, int, RValue*) { return (storedTarget = target) != 0; }, CollectTargets);
    struct Case {
        const char* value;  // pushes the scope value
        const char* read;   // its variable 3, or the error
    } cases[] = {
        {"push.i 5\nconv.i.v", "real:5"},
        {"push.d 100005\nconv.d.v", "real:100005"},
        {"push.l 5\nconv.l.v", "real:5"},
        {"push.s 3\nconv.s.v", "error:Unable to find instance for object index 1"},
        {"push.i 7\nconv.i.v", "error:Unable to find instance for object index 7"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        // Each scope value reads its object's variable 3. A string such as entry 3, "1", becomes
        // object index 1, which the lookup does not know.
        EXPECT_EQ(RunText(std::string(k.value) + "\npush.v stacktop:3\nret.v\n"), k.read);
    }
    // A store by number goes to the general setter with it; a string names nothing to store into.
    EXPECT_EQ(RunText("push.d 2\nconv.d.v\npush.i 100005\nconv.i.v\npop.v.v stacktop:3\npush.i 0\nret.i\n"), "real:0");
    EXPECT_EQ(storedTarget, 100005);
    EXPECT_NE(RunText("push.d 2\nconv.d.v\npush.s 3\nconv.s.v\npop.v.v stacktop:3\npush.i 0\nret.i\n").find("cannot be resolved"),
              std::string::npos);

    // The self of a call of a value: a native function runs on the named object, or on none after
    // the error; a script runs on it, or on the running self.
    RValue method;
    SetUndefined(&method);
    // A method object for note_self with no bound self. It is freed with the test's objects.
    Method_FromIndex(method, Id("note_self"), nullptr);
    m_objects.push_back(method.pObj);
    g_seenSelf.clear();
    const std::string callNative = "push.v argscope:0\npush.v argscope:1\ncallv 0\nret.v\n";
    RValue r = Run(Code(callNative), {Int32(5), method}, running);
    FREE_RValue(&r);
    // An int32 5 as the call's self names byIndex through the lookup.
    EXPECT_EQ(g_seenSelf, (std::vector<VXObjectBase*>{byIndex}));
    EXPECT_EQ(RunText(callNative, {Int32(9), method}), "error:Unable to get object for index 9\n");
    Script(2, "push.v self:3\nret.v\n");
    const std::string callScript = "push.v argscope:0\npush.i 100002\nconv.i.v\ncallv 0\nret.v\n";
    // Script 2 reads self variable 3. For 100005 it runs on byId and reads 100005. For 9, which
    // names nothing, and for -1, it runs on the running object and reads -1.
    for (const auto& [selfValue, seen] : std::vector<std::pair<int, double>>{{100005, 100005}, {9, -1}, {-1, -1}}) {
        SCOPED_TRACE(selfValue);
        r = Run(Code(callScript), {Int32(selfValue)}, running);
        EXPECT_EQ(Show(r), Show(RealRValue(seen)));
        FREE_RValue(&r);
    }
    VM_SetTargetLookup(nullptr);
}

TEST_F(Interp, ComparisonsByCode)
{
    struct Case {
        const char* program;
        const char* expected;
    } cases[] = {
        {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\ncmp.eq.d.d\nret.b\n", "bool:1"},
        {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\ncmp.14.d.d\nret.b\n", "bool:0"},
        {"push.s 5\npush.i 1\ncmp.eq.s.i\nret.b\n", "bool:0"},
        {"push.s 5\npush.i 1\ncmp.lt.s.i\nret.b\n", "error:unable to convert string \"abc\" to int64"},
        {"push.s 0\npush.s 1\ncmp.lt.s.s\nret.b\n", "bool:1"},
        {"push.i 3\npush.l 3\ncmp.ge.i.l\nret.b\n", "bool:1"},
        {"push.d 1\ncmp.eq.d.u\nret.b\n", "bool:0"},
        {"push.d 1\ncmp.ne.d.u\nret.b\n", "bool:1"},
        {"push.s 3\npush.i 1\ncmp.eq.s.i\nret.b\n", "bool:1"},
    };
    // Cases in order: 0.1 + 0.2 compares equal to 0.3 under cmp.eq; "abc" is not equal to 1, but
    // ordering it fails to convert; "ab" < "cd"; undefined is unequal to 1; and "1" equals 1.
    for (const Case& c : cases) EXPECT_EQ(RunText(c.program), c.expected) << c.program;
}

TEST_F(Interp, DupCopiesVariablesWithTheirReferences)
{
    RValue array;
    array.pArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    // The count before the run. Every copy dup takes must be released again before the program
    // ends.
    const int before = Array_GetRef(array.pArray);
    RefDynamicArrayOfRValue* a = array.pArray;
    // Keeps the array alive after Run releases the argument.
    Array_IncRef(a);  // the test's own hold
    EXPECT_EQ(RunText("push.v argscope:0\npush.v argscope:0\ndup.v 1\npopz.v\npopz.v\npopz.v\npopz.v\nexit\n", {array}),
              "undefined");
    EXPECT_EQ(Array_GetRef(a), before);  // every copy made by dup was released again
    RValue held;
    held.pArray = a;
    held.flags = 0;
    held.kind = VALUE_ARRAY;
    FREE_RValue(&held);
    // The array belongs to the collector in normal use, so the test frees it itself once its
    // references are gone.
    VXObjectBase::Free(a, false);
    // 1, 2 duplicated gives 1, 2, 1, 2, and three adds give 6.
    EXPECT_EQ(RunText("push.i 1\npush.i 2\ndup.i 1\nadd.i.i\nadd.i.i\nadd.i.i\nret.i\n"), "real:6");
    EXPECT_EQ(RunText("push.i 1\npush.i 2\npush.i 3\ndup.i.swap 1,2\nret.i\n"), "real:2");
}

// ---------------------------------------------------------------------------------------------
// Arithmetic

TEST_F(Interp, ArithmeticAndConversions)
{
    // Worked cases include: "" + "ab" + "" is "ab"; "0b101" converts to 5; -8 shifted right
    // unsigned by 1 is (2^64 − 8) / 2 = 9223372036854775804. Also, conv to bool makes 0.5 false
    // and 0.51 true, and the most negative int divided by -1 stays itself.
    struct Case {
        const char* program;
        std::vector<RValue> args;
        const char* expected;
    } cases[] = {
        {"push.i 7\npush.i 2\nadd.i.i\nret.i\n", {}, "real:9"},
        {"push.v argscope:0\npush.i 2\nadd.v.i\nret.v\n", {Int32(7)}, "int32:9"},
        {"push.v argscope:0\npush.i 1\nadd.v.i\nret.v\n", {RealRValue(2.5)}, "real:3.5"},
        {"push.s 0\npush.s 1\nadd.s.s\nret.s\n", {}, "string:abcd"},
        {"push.s 7\npush.s 0\nadd.s.s\npush.s 7\nadd.s.s\nret.s\n", {}, "string:ab"},
        {"push.d 3\npush.s 2\nadd.d.s\nret.d\n", {}, "real:4"},
        {"push.s 3\npush.d 3\nadd.s.d\nret.d\n", {}, "error:DoAdd :: Execution Error"},
        {"push.i 7\npush.i 2\nrem.i.i\nret.i\n", {}, "real:3"},
        {"push.d 7.9\npush.d 2.0\nrem.d.d\nret.d\n", {}, "real:3"},
        {"push.i 5\npush.d 0.5\nrem.i.d\nret.d\n", {}, "error:DoRem :: Divide by zero"},
        {"push.i -7\npush.i 3\nmod.i.i\nret.i\n", {}, "real:-1"},
        {"push.i 7\npush.i 0\nmod.i.i\nret.i\n", {}, "error:DoMod :: Divide by zero"},
        {"push.i 7\npush.i 0\ndiv.i.i\nret.i\n", {}, "error:DoDiv :: Divide by zero"},
        {"push.d 7\npush.d 0\ndiv.d.d\nret.d\n", {}, "real:inf"},
        {"push.i 3\npush.s 0\nmul.i.s\nret.s\n", {}, "string:ababab"},
        {"push.i 0\npush.s 0\nmul.i.s\nret.s\n", {}, "string:"},
        {"push.l -8\npush.i 1\nshr.l.i\nret.l\n", {}, "int64:-4"},
        {"push.l -8\npush.i 1\nshr.l.i.u\nret.l\n", {}, "int64:9223372036854775804"},
        {"push.s 4\nconv.s.i\nret.i\n", {}, "real:5"},
        {"push.d 0.5\nconv.d.b\nret.b\n", {}, "bool:0"},
        {"push.d 0.51\nconv.d.b\nret.b\n", {}, "bool:1"},
        {"push.f 2.7\nconv.f.d\nret.d\n", {}, "real:2"},
        {"push.i -2147483648\npush.i -1\ndiv.i.i\nret.i\n", {}, "real:-2147483648"},
        {"push.i -2147483648\npush.i -1\nrem.i.i\nret.i\n", {}, "real:-2147483648"},
        {"push.l -9223372036854775808\npush.l -1\nmod.l.l\nret.l\n", {}, "int64:0"},
        {"push.i 12\npush.i 10\nand.i.i\nret.i\n", {}, "real:8"},
        {"push.b 1\npush.b 0\nor.b.b\nret.b\n", {}, "bool:1"},
        {"push.i 1\npush.i 4\nshl.i.i\nret.i\n", {}, "real:16"},
        {"push.d 2.5\nneg.d\nret.d\n", {}, "real:-2.5"},
        {"push.i 0\nnot.i\nret.i\n", {}, "real:-1"},
        {"push.s 5\npush.s 2\nsub.s.s\nret.d\n", {}, "error:unable to convert string \"abc\" to float"},
        {"push.d 5\npush.s 2\nsub.d.s\nret.d\n", {}, "real:3.1000000000000001"},
        {"push.i 5\nconv.i.s\nret.s\n", {}, "string:5"},
        {"push.v argscope:0\npush.d 1\nsub.v.d\nret.v\n", {Undefined()}, "error:DoSub :2: undefined value"},
    };
    for (Case& c : cases) EXPECT_EQ(RunText(c.program, c.args), c.expected) << c.program;
}

// The release loop runs common instructions on plain values inline; the debug loop runs every
// instruction through its handler. Both must agree on every operand kind, edge and error.
TEST_F(Interp, InlineCasesAgreeWithTheHandlers)
{
    RValue int64;
    int64.v64 = 5;
    int64.flags = 0;
    int64.kind = VALUE_INT64;
    // The pairs cover NaN, infinities, undefined, -0.0, int32, int64 and bool operands, so both
    // loops meet every kind they could treat differently.
    const double nan = std::nan(""), inf = HUGE_VAL;
    const std::vector<std::vector<RValue>> pairs = {
        {RealRValue(2.5), RealRValue(1.25)}, {RealRValue(0.3), RealRValue(0.1 + 0.2)}, {Int32(7), RealRValue(2.5)},
        {RealRValue(2.5), Int32(7)},          {int64, RealRValue(1)},                  {BoolRValue(true), RealRValue(1)},
        {RealRValue(nan), RealRValue(1)},     {RealRValue(inf), RealRValue(inf)},      {Undefined(), RealRValue(1)},
        {RealRValue(1), Undefined()},         {RealRValue(-0.0), RealRValue(1e308)},
    };
    std::vector<std::string> programs;
    // For each operator there are forms with variable, int and double operands on either side.
    for (const char* op : {"add", "sub", "mul", "cmp.lt", "cmp.le", "cmp.eq", "cmp.ne", "cmp.ge", "cmp.gt"}) {
        const std::string ret = std::strncmp(op, "cmp", 3) == 0 ? "ret.b\n" : "ret.v\n";
        const std::string o = op;
        programs.push_back("push.v argscope:0\npush.v argscope:1\n" + o + ".v.v\n" + ret);
        programs.push_back("push.v argscope:0\npush.i 3\n" + o + ".v.i\n" + ret);
        programs.push_back("push.v argscope:0\npush.d 0.5\n" + o + ".v.d\n" + ret);
        programs.push_back("push.d 0.5\npush.v argscope:0\n" + o + ".d.v\n" + ret);
        // Fused with the instruction after: a local store, a branch-if-false.
        if (ret == "ret.v\n") {
            // The sum stored straight into a local.
            programs.push_back("push.v argscope:0\npush.i 3\n" + o + ".v.i\npop.v.v local:0\npushloc 0\nret.v\n");
            programs.push_back("push.s 0\nconv.s.v\npop.v.v local:1\npush.v argscope:0\npush.d 0.5\n" + o +
                               ".v.d\npop.v.v local:1\npushloc 1\nret.v\n");
        } else {
            // A comparison followed by a branch on its result, returning 1 when true and 2 when
            // false.
            programs.push_back("push.v argscope:0\npush.v argscope:1\n" + o +
                               ".v.v\nbf no\npush.i 1\nconv.i.v\nret.v\nno:\npush.i 2\nconv.i.v\nret.v\n");
        }
    }
    // A jump to the branch of a fused pair: the branch runs on its own.
    const char* jumpToBranch = "push.v argscope:0\npush.i 1\ncmp.gt.v.i\nb mid\npush.v argscope:0\npush.v argscope:1\n"
                               "cmp.lt.v.v\nmid:\nbf no\npush.i 1\nconv.i.v\nret.v\nno:\npush.i 2\nconv.i.v\nret.v\n";
    // The cmp.gt result on the stack is the one the jumped-to bf tests, as the two checks at the
    // end show.
    programs.push_back(jumpToBranch);
    // Locals through their slots and a script call's scope made on first use; a read before any
    // store reports the unset local.
    Script(3, "push.v argscope:0\npop.v.v local:0\npushloc 0\npush.v argscope:1\nadd.v.v\npop.v.v local:1\n"
              "pushloc 1\nret.v\n", 2);
    // Reads local 2 before any store, so both loops must report the same unset-local error.
    Script(4, "pushloc 2\nret.v\n", 0);
    programs.push_back("push.v argscope:1\npush.v argscope:0\ncall 100003 2\nret.v\n");
    programs.push_back("call 100004 0\nret.v\n");
    programs.push_back("push.v argscope:0\nconv.v.i\nconv.i.v\nret.v\n");
    programs.push_back("push.v argscope:0\npop.v.v local:0\npushloc 0\npushloc 0\nmul.v.v\nret.v\n");
    for (const std::string& program : programs) {
        for (const auto& args : pairs) {
            // Clearing this flag selects the release loop and setting it selects the debug loop.
            // It is cleared again after each pair so later tests run the release loop.
            g_fVMDebuggerConnected = false;
            const std::string inlined = RunText(program, args);
            g_fVMDebuggerConnected = true;
            const std::string handled = RunText(program, args);
            g_fVMDebuggerConnected = false;
            EXPECT_EQ(inlined, handled) << program << " with " << Show(args[0]) << ", " << Show(args[1]);
        }
    }
    // 2.5 + 1.25 = 3.75.
    EXPECT_EQ(RunText(programs[0], {RealRValue(2.5), RealRValue(1.25)}), "real:3.75");
    EXPECT_EQ(RunText("push.v argscope:0\npush.v argscope:1\ncmp.eq.v.v\nret.b\n", {RealRValue(0.3), RealRValue(0.1 + 0.2)}),
              "bool:1");
    EXPECT_EQ(RunText("push.v argscope:0\npush.i 3\nsub.v.i\nret.v\n", {Int32(7)}), "int32:4");
    // 0.5 > 1 is false and the branch goes to no, giving 2. For 1.5 the answer is 1.
    EXPECT_EQ(RunText(jumpToBranch, {RealRValue(0.5), RealRValue(9)}), "real:2");
    EXPECT_EQ(RunText(jumpToBranch, {RealRValue(1.5), RealRValue(0)}), "real:1");
}

// ---------------------------------------------------------------------------------------------
// With-blocks and break codes

TEST_F(Interp, WithBlocksRunTheirTargetsInRecordOrder)
{
    // Each case runs the same block on self. note_self records every target in turn and then self
    // after the block.
    VXObjectBase* a = Object();
    VXObjectBase* b = Object();
    VXObjectBase* c = Object();
    VXObjectBase* self = Object();
    const std::string block = "push.i 7\npushenv end\nbody:\ncall %note_self% 0\npopz.v\nend:\npopenv body\ncall %note_self% 0\n"
                              "popz.v\nexit\n";
    struct Case {
        std::vector<VXObjectBase*> targets;
        std::vector<VXObjectBase*> order;
    } cases[] = {
        {{}, {self}},
        {{a}, {a, self}},
        {{a, b}, {a, b, self}},
        {{a, b, c}, {c, b, a, self}},
    };
    // One or two targets run in the given order; three run last to first: c, b, a.
    for (const Case& k : cases) {
        g_withTargets = k.targets;
        g_seenSelf.clear();
        RValue r = Run(Code(block), {}, self);
        FREE_RValue(&r);
        EXPECT_EQ(g_seenSelf, k.order);
    }
    // Leaving a list early frees it and restores self.
    g_withTargets = {a, b, c, a, b};
    // A list of five targets, some repeated, left on the first pass by popenv.drop. Only the note
    // after the block runs, on self.
    g_seenSelf.clear();
    RValue r = Run(Code("push.i 7\npushenv end\nbody:\npopenv.drop\nb out\nend:\npopenv body\nout:\ncall %note_self% 0\n"
                        "popz.v\nexit\n"),
                   {}, self);
    FREE_RValue(&r);
    EXPECT_EQ(g_seenSelf, (std::vector<VXObjectBase*>{self}));
    // A struct target; global and local are no targets.
    RValue s = ObjectRValue(a);
    // A struct value pushed as the target runs the body on that struct, then self again after the
    // drop.
    g_seenSelf.clear();
    r = Run(Code("push.v argscope:0\npushenv.struct\ncall %note_self% 0\npopz.v\npopenv.drop\ncall %note_self% 0\n"
                 "popz.v\nexit\n"),
            {s}, self);
    FREE_RValue(&r);
    EXPECT_EQ(g_seenSelf, (std::vector<VXObjectBase*>{a, self}));
    // Target -5 is global, which a with statement refuses.
    EXPECT_EQ(RunText("push.i -5\npushenv end\nend:\npopenv end\nexit\n"), "error:Cannot use global in with statement");
}

TEST_F(Interp, BreakCodesCheckAndGrowArrays)
{
    // break -1 checks an index: 31999 passes, while 32000 and -1 fail.
    EXPECT_EQ(RunText("push.i 32000\nbreak -1\nret.i\n"), "error:Array index must be < 32000");
    EXPECT_EQ(RunText("push.i 31999\nbreak -1\nret.i\n"), "real:31999");
    EXPECT_EQ(RunText("push.i -1\nbreak -1\nret.i\n"), "error:Array index must be positive");
    // An unknown break code is refused by validation, with the code and its offset in the message.
    EXPECT_EQ(RunText("break -99\nexit\n"), "error:bytecode of test_code refused: unknown break code -99 at 0");

    RValue array;
    CreateArray(&array, 2, 1.0, 2.0);
    // An extra reference kept so the array outlives the run.
    RValue held = array;
    Array_IncRef(held.pArray);
    // Index 5 on a two-element array grows it to six elements, and the new last element holds an
    // array.
    EXPECT_EQ(RunText("push.v argscope:0\npush.i 5\nbreak -4\npopz.v\nexit\n", {array}), "undefined");
    ASSERT_EQ(Array_GetLength(held.pArray), 6);
    EXPECT_EQ(KIND_RValue(Array_GetEntry(held.pArray, 5)), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(Show(*Array_GetEntry(held.pArray, 0)), "real:1");
    // Reading element 1 through break -2.
    Array_IncRef(held.pArray);
    EXPECT_EQ(RunText("push.v argscope:0\npush.i 1\nbreak -2\nret.v\n", {held}), "real:2");
    // Arrays are the collector's: the test frees what it made.
    RValue* inner = Array_GetEntry(held.pArray, 5);
    // The nested array made by break -4 is freed by the test.
    VXObjectBase* innerArray = inner->pArray;
    SetUndefined(inner);
    VXObjectBase::Free(innerArray, false);
    VXObjectBase::Free(held.pArray, false);
    // The argument is undefined, and the result is 1.
    EXPECT_EQ(RunText("push.v argscope:0\nbreak -10\nret.i\n", {Undefined()}), "real:1");
}

// ---------------------------------------------------------------------------------------------
// Exceptions

TEST_F(Interp, TryCatchAndFinallyInBytecode)
{
    // try_hook takes a finally address (-1 for none) and a catch address. The thrown 5 is stored
    // in local 0 and one is added, giving 6.
    const std::string caught = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall %@@try_hook@@% 2\npopz.v\n"
                               "push.d 5\nconv.d.v\ncall %@@throw@@% 1\npopz.v\npush.i 1\nret.i\n"
                               "catch:\npop.v.v local:0\ncall %@@try_unhook@@% 0\npopz.v\ncall %@@finish_catch@@% 0\npopz.v\n"
                               "pushloc 0\npush.i 1\nadd.v.i\nret.v\n";
    EXPECT_EQ(RunText(caught), "real:6");
    // A native error inside the try block reaches the catch as the error struct.
    const std::string native = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall %@@try_hook@@% 2\npopz.v\n"
                               "call %fail% 0\npopz.v\npush.i 1\nret.i\n"
                               "catch:\npop.v.v local:0\ncall %@@finish_catch@@% 0\npopz.v\npushloc 0\nret.v\n";
    // The catch receives the error struct, and its message member holds the native text.
    RValue r = Run(Code(native));
    ASSERT_EQ(KIND_RValue(&r), static_cast<uint32_t>(VALUE_OBJECT));
    const int id = Code_Variable_Find_Slot_From_Name(r.pObj, "message");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Show(*r.pObj->InternalReadVXVar(id)), "string:native failure");
    testsupport::FreeErrorStruct(r);
    // A finally without a catch runs, then the exception goes on outward as a script error.
    const std::string finally = "push.i @fin\nconv.i.v\npush.i -1\nconv.i.v\ncall %@@try_hook@@% 2\npopz.v\n"
                                "push.d 5\nconv.d.v\ncall %@@throw@@% 1\npopz.v\nexit\n"
                                "fin:\npopz.v\ncall %note_self% 0\npopz.v\ncall %@@finish_finally@@% 0\npopz.v\nexit\n";
    // The finally body calls note_self once and then lets the exception continue outward.
    g_seenSelf.clear();
    EXPECT_EQ(RunText(finally), "error:Unable to find a handler for exception 5\n");
    EXPECT_EQ(g_seenSelf.size(), 1u);
    // No activation stays current after the exception leaves.
    EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(Interp, UncaughtThrowsLeaveTheInterpreterAsNativeExceptions)
{
    EXPECT_EQ(RunText("push.d 5\nconv.d.v\ncall %@@throw@@% 1\nexit\n"), "error:Unable to find a handler for exception 5\n");
    // A throw in a script called from a try block of its caller unwinds the script's frame.
    Script(8, "push.d 9\nconv.d.v\ncall %@@throw@@% 1\npopz.v\npush.i 1\nret.i\n");
    // The thrown 9 leaves script 8's frame and is caught in the caller. After finish_catch the
    // caller returns it.
    EXPECT_EQ(RunText("push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall %@@try_hook@@% 2\npopz.v\ncall 100008 0\nret.v\n"
                      "catch:\ncall %@@finish_catch@@% 0\npopz.v\nret.v\n"),
              "real:9");
    // No exception handler is left registered after the catch.
    EXPECT_TRUE(HasQSLExceptionHandler() == false);
}

TEST_F(Interp, ErrorsCarryTheInterpretedLine)
{
    static const char* source = "x = 1\ny = 2\nz = 1 / 0\n";
    CCode* code = Code("push.i 1\npopz.i\npush.i 1\npush.i 0\ndiv.i.i\nret.i\n", 0, 8, "gml_Script_divide");
    int32_t pairs[] = {0, 0, 8, 6, 12, 12};
    VMBuffer info(reinterpret_cast<uint8_t*>(pairs), sizeof pairs, 0, 0);
    code->m_pVMDebugInfo = &info;
    code->m_pSource = source;
    try {
        RValue r = Run(code);
        FREE_RValue(&r);
        FAIL() << "no error";
    } catch (const VXQSLException& e) {
        EXPECT_EQ(ErrorText(e), "DoDiv :: Divide by zero");
        // The error struct carries the line number and the code name, and the long message quotes
        // the failing source line.
        EXPECT_EQ(Show(*ErrorMember(e, "line")), "real:3");
        EXPECT_EQ(Show(*ErrorMember(e, "script")), "string:gml_Script_divide");
        const RValue* longMessage = ErrorMember(e, "longMessage");
        EXPECT_NE(std::string(StringText(longMessage)).find(" at gml_Script_divide (line 3) - z = 1 / 0"), std::string::npos);
        testsupport::FreeErrorStruct(e.GetExceptionObject());
    }
}

TEST_F(Interp, SuppressedErrorsStopTheActivation)
{
    g_fSuppressErrors = true;
    // With errors suppressed the activation stops at the division, so push.i 5 never runs and the
    // result is undefined.
    EXPECT_EQ(RunText("push.i 1\npush.i 0\ndiv.i.i\npush.i 5\nret.i\n"), "undefined");
    EXPECT_TRUE(Code_Error_Occured);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The stack as validation proves it, and what a stopped or unwound activation releases

namespace {

TEST_F(Interp, ValidationFollowsTheStackTypesOfEveryPath)
{
    struct Case {
        const char* program;
        const char* why;
    } cases[] = {
        {"pushi 1\npopz.v\nexit\n", "stack entry of the wrong type at 4"},
        {"popz.i\nexit\n", "stack underflow at 0"},
        {"pushi 1\nbt l\npush.d 1\nl:\nexit\n", "stack depth differs where paths meet"},
        {"pushi 1\nbt l\npush.d 1\nb m\nl:\npush.s 0\nm:\npopz.d\nexit\n", "stack entry types differ where paths meet"},
        {"push.d 1\nbt l\nl:\nexit\n", "stack entry of the wrong type at 12"},
        {"push.s 0\npush.s 1\nadd.s.s\npopz.d\nexit\n", "stack entry of the wrong type"},  // the sum is a string
        {"pushi 1\ndup.v 0\nexit\n", "stack entry of the wrong type"},
        {"push.s 0\npop.e.i 0,2\nexit\n", "drops a value it cannot release"},
        {"popenv.drop\nexit\n", "with-block end without its record"},
        {"break 0\nexit\n", "break instruction without a breakpoint"},
        {"push.v argscope:0\npush.i @c\nconv.i.v\ncall %@@try_hook@@% 2\npopz.v\nexit\nc:\npopz.v\nexit\n",
         "try block targets that are not constants"},
        {"push.i -1\nconv.i.v\npush.i 2\nconv.i.v\ncall %@@try_hook@@% 2\npopz.v\nexit\n",
         "try block target outside the instructions"},
    };
    for (const Case& c : cases) {
        VMBuffer* b = Buffer(interp_asm::Assemble(Ids(c.program)).words);
        // Validate is run a second time only to show its message when the check fails.
        EXPECT_NE(b->Validate(g_nVMStrings).find(c.why), std::string::npos) << c.program << " -> " << b->Validate(g_nVMStrings);
    }
    // A path that ends in an error needs no stack after it; loops keep their layout.
    EXPECT_EQ(Buffer(interp_asm::Assemble("push.s 3\npush.d 3\nadd.s.d\npopz.i\nexit\n").words)->Validate(g_nVMStrings), "");
    // The loop's back edge brings the same one-int stack each time.
    EXPECT_EQ(Buffer(interp_asm::Assemble("pushi 3\nl:\ndup.i 0\nbf e\npushi 1\nsub.i.i\nb l\ne:\npopz.i\nexit\n").words)
                  ->Validate(g_nVMStrings),
              "");
}

TEST_F(Interp, AScopeTakenFromTheStackNamesAValueOnlyWhereValidationProvedIt)
{
    // Scope -9 pushed as a constant: the struct below it is read.
    VXObjectBase* s = Object();
    // The struct's variable 4 holds 7, reached through scope -9 when -9 was pushed as a constant.
    RValue seven = RealRValue(7);
    s->InternalGetVXVar(4)->kind = VALUE_UNDEFINED;
    *s->InternalGetVXVar(4) = seven;
    EXPECT_EQ(RunText("push.v argscope:0\npushi -9\nraw 0x40050000\nraw 0x80000004\nret.v\n", {ObjectRValue(s)}), "real:7");
    // The same -9 computed at run time names nothing: no value below it is taken.
    EXPECT_EQ(RunText("push.v argscope:0\nconv.v.i\nraw 0x40050000\nraw 0x80000004\nret.v\n", {RealRValue(-9)})
                  .rfind("error:Push :: Execution Error - Variable Get -4", 0),
              0u);
}

TEST_F(Interp, EntryCodeResultIsItsTopEntryBoxedByType)
{
    // With no return instruction the top entry is the result. A string stays a string and an int
    // comes back as a real.
    EXPECT_EQ(RunText("push.d 2.5\n"), "real:2.5");
    EXPECT_EQ(RunText("pushi 7\n"), "real:7");
    // Two values pushed and then exit: the top one, 1, is the result.
    EXPECT_EQ(RunText("push.s 0\npushi 1\nexit\n"), "real:1");
    EXPECT_EQ(RunText("push.s 0\n"), "string:ab");
    EXPECT_EQ(RunText("push.l 5\npush.s 1\n"), "string:cd");
}

// An array whose reference count shows whether the interpreter gave back every copy it took.
class HeldArray {
public:
    // Takes the test's own reference and records the count. Extra() then shows only references the
    // interpreter still holds.
    HeldArray()
    {
        m_value.pArray = ARRAY_RefAlloc();
        m_value.flags = 0;
        m_value.kind = VALUE_ARRAY;
        Array_IncRef(m_value.pArray);
        m_base = Array_GetRef(m_value.pArray);
    }
    ~HeldArray()
    {
        // The array pointer is kept because FREE_RValue clears the value, and the array itself
        // must be freed afterwards.
        RefDynamicArrayOfRValue* a = m_value.pArray;
        FREE_RValue(&m_value);
        VXObjectBase::Free(a, false);
    }
    // A new reference for an argument.
    RValue Arg()
    {
        // A new reference handed to Run, which frees its arguments when it returns.
        Array_IncRef(m_value.pArray);
        return m_value;
    }
    // References beyond the test's own.
    int Extra() const { return Array_GetRef(m_value.pArray) - m_base; }

private:
    RValue m_value;
    int m_base = 0;
};

TEST_F(Interp, StoppedActivationsReleaseTheValuesTheirStacksHold)
{
    HeldArray held;
    // Script 2 holds two copies and a string when it fails; its caller holds one more below the call.
    Script(2, "push.v argscope:0\npush.v argscope:0\npush.s 0\npush.i 1\npush.i 0\ndiv.i.i\nret.i\n", 1);
    const std::string caller = "push.v argscope:0\npush.v argscope:0\ncall 100002 1\npopz.v\npopz.v\nexit\n";
    g_fSuppressErrors = true;
    EXPECT_EQ(RunText(caller, {held.Arg()}), "undefined");
    EXPECT_TRUE(Code_Error_Occured);
    // The stopped activations released every copy they held.
    EXPECT_EQ(held.Extra(), 0);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    // The same error thrown out to native code, and thrown to a bytecode catch.
    EXPECT_EQ(RunText(caller, {held.Arg()}), "error:DoDiv :: Divide by zero");
    EXPECT_EQ(held.Extra(), 0);
    const std::string caught = "push.v argscope:0\npush.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall %@@try_hook@@% 2\n"
                               "popz.v\npush.v argscope:0\npush.v argscope:0\ncall 100002 1\npopz.v\npopz.v\npopz.v\n"
                               "push.i 1\nret.i\ncatch:\npop.v.v local:0\ncall %@@finish_catch@@% 0\npopz.v\npopz.v\n"
                               "pushloc 0\nret.v\n";
    // Here the error is caught in bytecode, and the catch returns the error struct.
    RValue error = Run(Code(caught), {held.Arg()});
    EXPECT_EQ(KIND_RValue(&error), static_cast<uint32_t>(VALUE_OBJECT));
    testsupport::FreeErrorStruct(error);
    EXPECT_EQ(held.Extra(), 0);
    // A native error inside a call, and values left behind by exit and by running off the end.
    EXPECT_EQ(RunText("push.v argscope:0\npush.v argscope:0\ncall %fail% 1\nexit\n", {held.Arg()}), "error:native failure");
    EXPECT_EQ(held.Extra(), 0);
    // Values left by exit are released, and the top entry, 3, becomes the result.
    EXPECT_EQ(RunText("push.v argscope:0\npush.v argscope:0\npush.i 3\nexit\n", {held.Arg()}), "real:3");
    EXPECT_EQ(held.Extra(), 0);
    Script(3, "push.v argscope:0\npush.v argscope:0\n", 1);
    // A script that runs off its end releases its two copies and returns 0.
    EXPECT_EQ(RunText("push.v argscope:0\ncall 100003 1\nret.v\n", {held.Arg()}), "real:0");
    EXPECT_EQ(held.Extra(), 0);
}

TEST_F(Interp, ReleaseLoopRunsTheInstructionUnderABreakpoint)
{
    CCode* code = Code("push.i 5\npush.d 1.5\nadd.i.d\nret.d\n");
    auto* words = reinterpret_cast<uint32_t*>(code->m_pVM->pCode);
    // Breakpoints on the first instruction and on push.d, which starts at word 2 because push.i
    // carries an immediate word.
    VM::SetBreakpoint(&words[0], 0, nullptr);
    VM::SetBreakpoint(&words[2], 0, nullptr);
    VM::WriteBreakpointsToMemory();
    RValue r = Run(code);
    // The release loop runs the instruction under each breakpoint, so the sum is still 5 + 1.5.
    EXPECT_EQ(Show(r), "real:6.5");
    // A break word whose entry went while it stayed in the code stops with an error, never loops.
    VM::ClearBreakpoint(&words[0]);
    EXPECT_EQ(RunText("pushi 1\n"), "real:1");
    try {
        RValue again = Run(code);
        FREE_RValue(&again);
        ADD_FAILURE() << "ran";
    } catch (const VXQSLException& e) {
        // The leftover break word raises an error at offset 0 instead of executing again and
        // again.
        EXPECT_EQ(ErrorText(e), "break instruction without a breakpoint at 0");
        testsupport::FreeErrorStruct(e.GetExceptionObject());
    }
    VM::ClearBreakpointsFromMemory();
    VM::ResetBreakpoints();
}

}  // namespace

namespace {

// An instruction word with a mode in bits 8-11, as assembler text.
std::string Moded(int opcode, int left, int right, int mode, uint32_t extra = 0)
{
    // Packs the fields into one word. For example OP_ADD with left 6, right 0, mode 1 gives
    // (OP_ADD << 24) | (6 << 20) | (1 << 8).
    const uint32_t word = (static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(left) << 20) |
                          (static_cast<uint32_t>(right) << 16) | (static_cast<uint32_t>(mode) << 8) | extra;
    char text[32];
    std::snprintf(text, sizeof text, "raw 0x%08X\n", word);
    return text;
}

TEST_F(Interp, ScriptObjectSemanticsConvertLikeTheStructModel)
{
    struct Case {
        std::string program;
        const char* expected;
    } cases[] = {
        // "ab" + 1 concatenates after ToPrimitive; mode 2 adds numbers, "1" becoming 1.
        {"push.s 0\npush.d 1\n" + Moded(OP_ADD, 6, 0, 1) + "ret.v\n", "string:ab1"},
        {"push.s 3\npush.i 2\n" + Moded(OP_ADD, 6, 2, 2) + "ret.v\n", "real:3"},
        {"push.d 7\npush.d 2\n" + Moded(OP_SUB, 0, 0, 1) + "ret.v\n", "real:5"},
        {"push.d 7\n" + Moded(OP_SUB, 0, 9, 1) + "ret.v\n", "real:7"},  // undefined counts as 0
        {"push.d -7.5\npush.d 2\n" + Moded(OP_MOD, 0, 0, 1) + "ret.v\n", "real:-1.5"},
        {"push.d 1\npush.d 0\n" + Moded(OP_MOD, 0, 0, 1) + "ret.v\n", "real:nan"},
        {"push.d 6\npush.d 3\n" + Moded(OP_AND, 0, 0, 1) + "ret.v\n", "real:2"},
        {"push.d -8\npush.d 1\n" + Moded(OP_SHR, 0, 0, 1, 0x8000) + "ret.v\n", "real:2147483644"},
        {"push.d -8\npush.d 1\n" + Moded(OP_SHR, 0, 0, 1) + "ret.v\n", "real:-4"},
        {"push.d 0\n" + Moded(OP_NOT, 0, 0, 1) + "ret.b\n", "bool:1"},
        {"push.d 5\n" + Moded(OP_NOT, 0, 0, 2) + "ret.v\n", "real:-6"},
        {"push.s 3\n" + Moded(OP_NEG, 0, 6, 1) + "ret.v\n", "real:-1"},
        {"push.s 5\n" + Moded(OP_CONV, 0, 6, 1) + "ret.b\n", "bool:1"},
        {"push.s 2\n" + Moded(OP_CONV, 0, 6, 2) + "ret.v\n", "real:1.8999999999999999"},
        // The remainder has no such mode: its standard form runs.
        {"push.i 7\npush.i 2\n" + Moded(OP_REM, 2, 2, 1) + "ret.i\n", "real:3"},
    };
    // With extra bit 0x8000 the shift reads -8 as an unsigned 32-bit value: (2^32 − 8) / 2 =
    // 2147483644. Without the bit it gives -4. Also, NOT in mode 2 turns 5 into -6, and negating
    // "1" gives -1.
    for (const Case& c : cases) EXPECT_EQ(RunText(c.program), c.expected) << c.program;
}

}  // namespace

namespace {

std::vector<VMExec*> g_seenExec;
std::vector<VXObjectBase*> g_seenLocals;
// Records the current activation and its locals scope; its result is the argument count.
void F_NoteExec(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    g_seenExec.push_back(g_pCurrentExec);
    g_seenLocals.push_back(g_pCurrentExec->pLocals);
    result = RealRValue(argc);
}

TEST_F(Interp, AMethodsBytecodeScriptRunsAsAFrameOfTheCallersActivation)
{
    Function_Add("note_exec", F_NoteExec, 0, false);
    VXObjectBase* running = Object();
    VXObjectBase* given = Object();
    VXObjectBase* bound = Object();
    *ObjectVarCell(running, 3) = RealRValue(1);
    *ObjectVarCell(given, 3) = RealRValue(2);
    *ObjectVarCell(bound, 3) = RealRValue(3);
    // method(self value, script position, bound self): a method object the test frees.
    auto method = [&](int position, VXObjectBase* boundSelf) {
        // Builds a method object for the script at position, bound to boundSelf or unbound,
        // registered for freeing.
        RValue m;
        SetUndefined(&m);
        Method_FromScript(m, Script_Main_items[position], boundSelf);
        m_objects.push_back(m.pObj);
        return m;
    };
    // note_exec runs in the caller, then callv runs the method with argument 0 as self.
    const std::string call = "call %note_exec% 0\npopz.v\npush.v argscope:0\npush.v argscope:1\ncallv 0\nret.v\n";

    // The script runs in the caller's activation, on the given self, or on its bound self.
    Script(3, "call %note_exec% 0\npopz.v\npush.v self:3\nret.v\n");
    // Unbound, the script runs on the given object and reads 2; bound, it runs on its bound self
    // and reads 3.
    for (const auto& [boundSelf, seen] : std::vector<std::pair<VXObjectBase*, const char*>>{{nullptr, "real:2"}, {bound, "real:3"}}) {
        g_seenExec.clear();
        RValue r = Run(Code(call), {ObjectRValue(given), method(3, boundSelf)}, running);
        EXPECT_EQ(Show(r), seen);
        FREE_RValue(&r);
        ASSERT_EQ(g_seenExec.size(), 2u);
        // Both note_exec calls saw the same VMExec, so the script ran inside the caller's
        // activation.
        EXPECT_EQ(g_seenExec[0], g_seenExec[1]);
    }

    // Its locals scope links to the method's enclosing scope: argument 0 one scope out.
    VXObjectBase* enclosing = Object();
    VXObjectBase* call1 = Object();
    VXObjectBase* outerArgs = Object();
    *ObjectVarCell(enclosing, 0) = ObjectRValue(call1);
    *ObjectVarCell(call1, 1) = ObjectRValue(outerArgs);
    *ObjectVarCell(outerArgs, 0) = RealRValue(77);
    Script(4, "push.v argscope:256\nret.v\n");
    RValue scoped = method(4, nullptr);
    auto* scopedMethod = static_cast<CScriptRef*>(scoped.pObj);
    scopedMethod->m_scope = ObjectRValue(enclosing);
    // argscope:256 follows enclosing, then call1's variable 1, to outerArgs' variable 0, which
    // holds 77.
    EXPECT_EQ(RunText(call, {Undefined(), scoped}), "real:77");
    scopedMethod->m_scope = Undefined();

    // Arguments up to the method's "length" are there, undefined.
    Script(5, "push.v argscope:2\nret.v\n");
    const std::string callOne = "push.d 5\nconv.d.v\npush.v argscope:0\npush.v argscope:1\ncallv 1\nret.v\n";
    // Reading argument 2 when one was pushed fails without a length member.
    EXPECT_EQ(RunText(callOne, {Undefined(), method(5, nullptr)}).rfind("error:", 0), 0u);
    RValue withLength = method(5, nullptr);
    withLength.pObj->Add("length", 3, 0);
    // With length 3 the missing argument reads as undefined.
    EXPECT_EQ(RunText(callOne, {Undefined(), withLength}), "undefined");

    // A bound method's bound arguments come before the pushed ones, for a script and a native.
    VXObjectBase* boundArgs = Object();
    RefDynamicArrayOfRValue* list = ARRAY_RefAlloc();
    Array_SetLength(list, 2);
    list->m_Array[0] = RealRValue(10);
    list->m_Array[1] = RealRValue(20);
    RValue* listCell = ObjectVarCell(boundArgs, 1);
    listCell->pArray = list;
    listCell->flags = 0;
    listCell->kind = VALUE_ARRAY;
    Array_IncRef(list);
    Script(6, "push.v argscope:0\npush.v argscope:1\nadd.v.v\npush.v argscope:2\nmul.v.v\nret.v\n");
    RValue withArgs = method(6, bound);
    withArgs.pObj->Add("[[BoundArgs]]", boundArgs, 0);
    // The bound arguments 10 and 20 come before the pushed 5: (10 + 20) × 5 = 150.
    EXPECT_EQ(RunText(callOne, {Undefined(), withArgs}), "real:150");
    RValue native;
    SetUndefined(&native);
    Method_FromIndex(native, Id("note_exec"), bound);
    m_objects.push_back(native.pObj);
    native.pObj->Add("[[BoundArgs]]", boundArgs, 0);
    // The native bound method sees the two bound arguments and the pushed one: an argc of 3.
    EXPECT_EQ(RunText(callOne, {Undefined(), native}), "real:3");
    // The list is released from the bound-arguments object and then freed by the test.
    FREE_RValue(listCell);
    SetUndefined(listCell);
    VXObjectBase::Free(list, false);

    // A refused body: the error, and the scope made for it goes.
    Script(7, "raw 0x0C0A0000\nret.v\n");  // add of type 10
    EXPECT_NE(RunText(call, {Undefined(), method(7, nullptr)}).find("refused"), std::string::npos);

    // A scope that must outlive the call is left to the collector: alive, and no root any more.
    Script(8, "call %note_exec% 0\nret.v\n");
    Script_Main_items[8]->m_pCode->m_flags |= 2u;
    g_seenLocals.clear();
    // The first note_exec runs in the caller and the second inside script 8. Its result 0 comes
    // back.
    EXPECT_EQ(RunText(call, {Undefined(), method(8, nullptr)}), "real:0");
    ASSERT_EQ(g_seenLocals.size(), 2u);
    // The second recorded scope belongs to script 8. It differs from the caller's, is of class
    // Locals, and is not a root in any generation.
    VXObjectBase* kept = g_seenLocals[1];
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept, g_seenLocals[0]);
    EXPECT_STREQ(kept->m_class, "Locals");
    for (const CGCGeneration& generation : g_GCGens) EXPECT_FALSE(generation.HasRoot(kept));
    VXObjectBase::Free(kept, false);

    // The statics structs the methods made for their scripts.
    for (int position = 3; position <= 8; ++position) {
        CScript* script = Script_Main_items[position];
        VXObjectBase::Free(script->m_pStatic, false);
        script->m_pStatic = nullptr;
        script->m_pCode->m_pStatic = nullptr;
    }
}

TEST_F(Interp, CallOfAValueRunsItsMethodOnTheGivenSelf)
{
    VXObjectBase* a = Object();
    g_seenSelf.clear();
    // A built-in's method, on the struct given as self.
    RValue method;
    SetUndefined(&method);
    Method_FromIndex(method, Id("note_self"), nullptr);
    // The method, given struct a as self, runs note_self on a.
    EXPECT_EQ(RunText("push.v argscope:0\npush.v argscope:1\ncallv 0\nret.v\n", {ObjectRValue(a), method}), "undefined");
    EXPECT_EQ(g_seenSelf, (std::vector<VXObjectBase*>{a}));
    m_objects.push_back(method.pObj);
    // A bytecode script by number: its own activation, the argument passed, the result returned.
    Script(1, "push.v argscope:0\npush.i 2\nmul.v.i\nret.v\n", 1);
    // 100001 is script position 1, which doubles 21 to 42.
    EXPECT_EQ(RunText("push.d 21\nconv.d.v\npush.v argscope:0\npush.i 100001\nconv.i.v\ncallv 1\nret.v\n", {Undefined()}),
              "real:42");
    // What is no function.
    EXPECT_EQ(RunText("push.d 1\nconv.d.v\npush.d 0\nconv.d.v\npush.s 0\nconv.s.v\ncallv 1\nret.v\n"),
              "error:Invalid callv target #2");
    // 99999 is below the script ids, so the call is refused with that index.
    EXPECT_EQ(RunText("push.d 0\nconv.d.v\npush.i 99999\nconv.i.v\ncallv 0\nret.v\n"),
              "error:attempting to call invalid function with script index 99999");
}

}  // namespace

namespace {

TEST_F(Interp, ContainerScopeReadsWritesAndDeletesByKey)
{
    // Scope -10 popped from the stack: the key below the container.
    const std::string read = "push.v argscope:0\npush.v argscope:1\npushi -10\nraw 0x40050000\nraw 0x80000000\nret.v\n";
    RValue array;
    CreateArray(&array, 2, 1.0, 2.0);
    RefDynamicArrayOfRValue* a = array.pArray;
    Array_IncRef(a);
    // Key 1 on the array [1, 2] reads 2.
    EXPECT_EQ(RunText(read, {RealRValue(1), array}), "real:2");
    RValue held;
    held.pArray = a;
    held.flags = 0;
    held.kind = VALUE_ARRAY;
    FREE_RValue(&held);
    VXObjectBase::Free(a, false);

    VXObjectBase* s = Object();
    s->m_getOwnProperty = JS_DefaultGetOwnProperty;  // a struct of the property model
    s->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    RValue seven = RealRValue(7);
    // Puts 7 under key "ab" through the property model.
    JS_Object_Put(s, &seven, "ab", false);
    RValue key;
    SetUndefined(&key);
    key.pRefString = RefString::Create("ab");
    key.kind = VALUE_STRING;
    // A string key reads the property of that name.
    EXPECT_EQ(RunText(read, {key, ObjectRValue(s)}), "real:7");
    // A store by key "cd", then its delete answers true and the property is gone.
    EXPECT_EQ(RunText("push.d 9\nconv.d.v\npush.s 1\nconv.s.v\npush.v argscope:0\npushi -10\nraw 0x45550000\nraw 0x80000000\n"
                      "exit\n",
                      {ObjectRValue(s)}),
              "undefined");
    RValue out;
    SetUndefined(&out);
    F_JS_Object_Get(s, &out, "cd");
    EXPECT_EQ(Show(out), "real:9");
    // Deleting "cd" reports true, and the property then reads as absent.
    EXPECT_EQ(RunText("push.s 1\nconv.s.v\npush.v argscope:0\npushi -10\nraw 0x45850000\nraw 0x80000000\nret.b\n", {ObjectRValue(s)}),
              "bool:1");
    SetUndefined(&out);
    F_JS_Object_Get(s, &out, "cd");
    EXPECT_EQ(KIND_RValue(&out), static_cast<uint32_t>(VALUE_UNSET));  // no such property
    // An argument of an enclosing call that is not there (no outer scope) is no value.
    EXPECT_EQ(RunText("push.v argscope:256\nret.v\n").rfind("error:Push :: Execution Error - Variable Get -13", 0), 0u);
}

}  // namespace

namespace {

std::string g_console;
// Console hook that keeps every line the interpreter writes.
void KeepConsole(const char* text)
{
    g_console += text;
}

TEST_F(Interp, TraceSwitchesWriteScriptsCallsAndValues)
{
    bool trace = true, debug = false;
    // The interpreter reads both switches through these pointers. Changing them between runs turns
    // call tracing and variable tracing on and off.
    VM_SetTraceSwitches(&trace, &debug);
    const ConsoleOutputHook saved = g_pConsoleOutputHook;
    g_pConsoleOutputHook = KeepConsole;
    g_console.clear();
    Script(2, "push.i 3\nret.i\n");
    EXPECT_EQ(RunText("call 100002 0\nret.v\n"), "real:3");
    // Call tracing names the entry code and the script it calls.
    EXPECT_NE(g_console.find("script = test_code\n"), std::string::npos) << g_console;
    EXPECT_NE(g_console.find("script call = test_script\n"), std::string::npos) << g_console;
    trace = false;
    debug = true;
    g_console.clear();
    EXPECT_EQ(RunText("push.d 2.5\npop.i.d local:1\npush.v local:1\nret.v\n"), "real:2.5");
    // Variable tracing reports each read with its scope and index, followed by the value.
    EXPECT_NE(g_console.find("getting variable oind=-7, varind=1"), std::string::npos) << g_console;
    EXPECT_NE(g_console.find(" == 2.5"), std::string::npos) << g_console;
    g_pConsoleOutputHook = saved;
    // The hook and the switches are restored so later tests write nothing.
    VM_SetTraceSwitches(nullptr, nullptr);
}

}  // namespace

namespace {

TEST_F(Interp, AnExceptionLeavingAWithBlockFreesItsListAndRestoresSelf)
{
    VXObjectBase* a = Object();
    VXObjectBase* b = Object();
    VXObjectBase* c = Object();
    VXObjectBase* self = Object();
    g_withTargets = {a, b, c};
    g_seenSelf.clear();
    // The throw inside the block over three targets (a list record) is caught outside the block;
    // the catch's try_unhook gives self back. LeakSanitizer checks the list was freed.
    const std::string program = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall %@@try_hook@@% 2\npopz.v\n"
                                "push.i 7\npushenv end\nbody:\npush.d 5\nconv.d.v\ncall %@@throw@@% 1\npopz.v\nend:\n"
                                "popenv body\npush.i 1\nret.i\n"
                                "catch:\npopz.v\ncall %@@try_unhook@@% 0\npopz.v\ncall %@@finish_catch@@% 0\npopz.v\n"
                                "call %note_self% 0\npopz.v\npush.i 2\nret.i\n";
    // The throw leaves the with-block over its three targets. The catch then returns 2 after
    // note_self sees self again.
    RValue r = Run(Code(Ids(program)), {}, self);
    EXPECT_EQ(Show(r), "real:2");
    // Only the catch's note ran, and it ran on self, not on any with target.
    EXPECT_EQ(g_seenSelf, (std::vector<VXObjectBase*>{self}));
}

}  // namespace
