// A game whose events and scripts are bytecode from the data file, played in-process with no
// compiled code, in both layouts of the code chunk, with its debug-info file.
#include "script/bytecode_game.h"

#include "datafile/wad_span.h"
#include "instance/event.h"
#include "instance/object.h"
#include "script/code.h"
#include "script/interp.h"
#include "script/interp_asm.h"
#include "script/script.h"
#include "platform/error_raise.h"
#include "value/ref_string.h"
#include "runner/run_child.h"
#include "support/chunk_bytes.h"
#include "support/script_error.h"

using namespace bytecodegame;
using testsupport::ChunkAt;
using testsupport::PutU32;
using testsupport::U32At;

namespace {

class BytecodeGameRun : public BytecodeGame {};

TEST_F(BytecodeGameRun, EventsAndScriptsRunFromTheDataFileAndLeaveTheirVariables)
{
    // Each pass loads the same game in one of the two code-chunk layouts. TearDown and SetUp at
    // the end of the body reset the fixture between passes.
    for (int version : {17, 14}) {
        SCOPED_TRACE(version);
        GameFiles files = MakeGame(version);
        Start(files);
        EXPECT_FALSE(g_fVXC);
        // The step's code entry: its record's name, its source text and line map from the debug file.
        const CEvent* step = Object_Data(kObjectCounter)->GetEventRecursive(3, 0);
        ASSERT_NE(step, nullptr);
        const CCode* code = step->m_pCode;
        ASSERT_NE(code->m_pVM, nullptr);
        EXPECT_STREQ(code->m_pName, "oCounter_Step_0");
        // The bytecode size is 4 bytes per instruction word, and the debug info takes 8 bytes per
        // line entry.
        EXPECT_EQ(code->m_pVM->size, static_cast<int>(4 * files.bodies[kStep].words.size()));
        ASSERT_NE(code->m_pSource, nullptr);
        EXPECT_EQ(std::string(code->m_pSource), files.bodies[kStep].source);
        ASSERT_NE(code->m_pVMDebugInfo, nullptr);
        EXPECT_EQ(code->m_pVMDebugInfo->size, static_cast<int>(8 * files.bodies[kStep].lines.size()));
        // Before any frame, only the create code has run: count is 0, label is "n", and the global
        // start is 5, which the second instance copies into began.
        EXPECT_EQ(Get(kFirstInstance, "count"), "real:0");
        EXPECT_EQ(Get(kFirstInstance, "label"), "string:n");
        EXPECT_EQ(Global("start"), "real:5");
        EXPECT_EQ(Get(kSecondInstance, "began"), "real:5");
        // Each step adds 1 to count and one "+" to label. total reads 11 after one frame (see the
        // damaged-debug-file test) and 14 after four, so it rises by one per step.
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Frame());
        for (int id : {kFirstInstance, kSecondInstance}) {
            EXPECT_EQ(Get(id, "count"), "real:4");
            EXPECT_EQ(Get(id, "total"), "real:14");
            EXPECT_EQ(Get(id, "label"), "string:n++++");
            EXPECT_EQ(Get(id, "size"), "real:5");
            EXPECT_EQ(Get(id, "seen"), "real:3");
        }
        TearDown();
        SetUp();
    }
}

TEST_F(BytecodeGameRun, TheOlderLayoutsComparisonsBecomeTheComparisonInstructionWithTheirCode)
{
    GameFiles files = MakeGame(14);
    // Line 19 of the step event is "cmp.eq.v.i": older opcode 16 + 3.
    const uint32_t at = files.codeAt[kStep] + static_cast<uint32_t>(OffsetOfLine(files.bodies[kStep], 19));
    const uint32_t before = U32At(files.data, at);
    EXPECT_EQ((before >> 24) & 31u, 19u);
    // Load rewrites the bytecode in place inside files.data, which is why the same offset is read
    // again afterwards.
    ASSERT_TRUE(Load(files)) << LoadError_Text();
    const uint32_t after = U32At(files.data, at);
    // The older 19 (16 + comparison 3) becomes opcode 21 with the comparison 3 moved into bits
    // 8–15. The mask 0xE0FF00FF checks that every other bit is unchanged.
    EXPECT_EQ((after >> 24) & 31u, 21u);
    EXPECT_EQ((after >> 8) & 0xFFu, 3u);
    EXPECT_EQ(after & 0xE0FF00FFu, before & 0xE0FF00FFu);
    // The step's first word, push.v (older 0), stays; its pop (older 1) becomes 5.
    EXPECT_EQ(U32At(files.data, files.codeAt[kStep]) >> 24 & 31u, 0u);
    EXPECT_EQ(U32At(files.data, files.codeAt[kStep] + static_cast<uint32_t>(OffsetOfLine(files.bodies[kStep], 4))) >> 24 & 31u,
              5u);
}

TEST_F(BytecodeGameRun, AScopeNumberNamesTheInstanceWithThatIdOrTheFirstLiveInstanceOfThatObject)
{
    GameFiles files = MakeGame();
    Start(files);
    const int count = Code_Variable_Find_Slot_From_Name(nullptr, "count");
    CInstance* first = Find(kFirstInstance);
    CInstance* second = Find(kSecondInstance);
    ASSERT_TRUE(first != nullptr && second != nullptr && count >= 0);
    RValue v = RealRValue(40);
    // Only the second instance gets 40; the first keeps the 0 its create code set.
    Variable_SetValue_Direct(second, count, ARRAY_INDEX_NO_INDEX, &v);
    // count of what the number names, through a scope value on the stack.
    auto read = [&](int target) {
        VMWriteBuffer buffer(4);
        for (uint32_t w : interp_asm::Assemble("push.i " + std::to_string(target) + "\nconv.i.v\npush.v stacktop:" +
                                               std::to_string(count) + "\nret.v\n")
                              .words)
            buffer.Add(1, w);
        buffer.Finish();
        CCode code(0, false);
        // The throwaway CCode points at the local buffer. m_pVM is cleared after Exec so the code
        // no longer refers to it once the buffer is gone.
        code.m_pVM = &buffer;
        RValue result;
        SetUndefined(&result);
        VM::Exec(&code, nullptr, nullptr, &result, nullptr, 0, nullptr);
        code.m_pVM = nullptr;
        // A result that is not a real becomes -1, which neither instance holds.
        const double value = KIND_RValue(&result) == VALUE_REAL ? result.val : -1;
        FREE_RValue(&result);
        return value;
    };
    EXPECT_EQ(read(kSecondInstance), 40);
    const double byObject = read(kObjectCounter);
    // The object's first live instance may be either one, so both values are accepted. The next
    // read must then give the other value.
    EXPECT_TRUE(byObject == 0 || byObject == 40) << byObject;
    // A marked instance is passed over for the next one.
    CInstance* firstFound = byObject == 40 ? second : first;
    // Bit 1 of m_Instflags makes the lookup pass this instance over. The bit is cleared again
    // after the check.
    firstFound->m_Instflags |= 1u;
    EXPECT_EQ(read(kObjectCounter), byObject == 40 ? 0 : 40);
    firstFound->m_Instflags &= ~1u;
}

TEST_F(BytecodeGameRun, ScriptsRunByIdTakeTheirArgumentsAndReportFailuresWithTheirLine)
{
    for (bool withDebugFile : {true, false}) {
        SCOPED_TRACE(withDebugFile);
        GameFiles files = MakeGame();
        Start(files, withDebugFile);
        RValue args[2];
        args[0].kind = VALUE_REAL;
        args[0].val = 2;
        args[1].kind = VALUE_REAL;
        args[1].val = 3;
        DynamicArrayOfRValue list{2, args};
        RValue result;
        SetUndefined(&result);
        // Scripts are run by 100000 plus their position. Here 2 + 3 gives 5.
        ASSERT_TRUE(Script_Perform(100000 + kAddPosition, nullptr, nullptr, 2, &result, &list));
        EXPECT_EQ(KIND_RValue(&result), VALUE_REAL);
        EXPECT_EQ(result.val, 5.0);
        // The script consumed its arguments.
        EXPECT_EQ(KIND_RValue(&args[0]), VALUE_UNDEFINED);

        try {
            Script_Perform(100000 + kFailPosition, nullptr, nullptr, 0, &result, nullptr);
            ADD_FAILURE() << "sc_fail ran without an error";
        } catch (const VXQSLException& e) {
            EXPECT_EQ(testsupport::ErrorText(e), "DoDiv :: Divide by zero");
            const RValue* line = testsupport::ErrorMember(e, "line");
            ASSERT_NE(line, nullptr);
            // Without the debug file there is no line map, so the line is 0 and the long message
            // names only the script.
            EXPECT_EQ(REAL_RValue(line), withDebugFile ? 3.0 : 0.0);
            const RValue* text = testsupport::ErrorMember(e, "longMessage");
            ASSERT_NE(text, nullptr);
            const std::string report = StringText(text) ? StringText(text) : "";
            EXPECT_NE(report.find(withDebugFile ? "at sc_fail (line 3) - div.i.i" : "at sc_fail"), std::string::npos)
                << report;
            // The error struct travels with the exception and must be freed here.
            testsupport::FreeErrorStruct(e.GetExceptionObject());
        }
        FREE_RValue(&result);
        TearDown();
        SetUp();
    }
}

TEST_F(BytecodeGameRun, AFailedScriptRunWithErrorsSuppressedLeavesItsErrorNamingTheScript)
{
    GameFiles files = MakeGame();
    Start(files);
    // With errors suppressed, the failure comes back as false and the message is left in
    // Code_Error_String instead of being thrown.
    g_fSuppressErrors = true;
    RValue result;
    SetUndefined(&result);
    const bool ran = Script_Perform(100000 + kFailPosition, nullptr, nullptr, 0, &result, nullptr);
    g_fSuppressErrors = false;
    EXPECT_FALSE(ran);
    ASSERT_NE(Code_Error_String, nullptr);
    // rfind with position 0 checks that the text starts with the script's prefix.
    EXPECT_EQ(std::string(Code_Error_String->get()).rfind("In script sc_fail:\n", 0), 0u) << Code_Error_String->get();
    FREE_RValue(&result);
    // Both flags are reset so the error does not leak into later tests.
    Code_Error_Occured = false;
}

TEST(BytecodeScripts, ABytecodeRunnerWithoutACodeTableCannotBindItsScripts)
{
    // With no data file loaded there is no code chunk to bind the script to, so Compile fails with
    // this message. g_fVXC is then set back to true.
    g_fVXC = false;
    CScript script("sc_none");
    EXPECT_FALSE(script.Compile());
    g_fVXC = true;
    ASSERT_NE(Code_Error_String, nullptr);
    EXPECT_STREQ(Code_Error_String->get(), "the data file has no code chunk");
}

// Damage the loader finds in the code chunk before anything runs.
TEST_F(BytecodeGameRun, DamagedBytecodeStopsTheLoadWithAClearError)
{
    struct Case {
        const char* what;
        int version;
        void (*damage)(GameFiles&, size_t record);  // record: file offset of sc_fail's code record
        const char* error;
    };
    // Every damage targets sc_fail's record, which the messages report as code record 3. Each case
    // leaves the rest of the file intact.
    const Case cases[] = {
        {"older code whose last immediate runs past its end", 14,
         [](GameFiles& f, size_t) { PutU32(f.data, f.codeAt[kScriptFail] + 24, 0x5D050000u); },
         "the bytecode of code record 3 does not decode: the instruction at 24 runs past the end of the code (28 bytes)"},
        {"a start inside an immediate", 17, [](GameFiles& f, size_t record) { PutU32(f.data, record + 16, 4); },
         "code record 3 starts at 4, which is not an instruction of its bytecode"},
        {"bytecode off its word boundary", 17,
         [](GameFiles& f, size_t record) { PutU32(f.data, record + 12, U32At(f.data, record + 12) + 2); },
         "the bytecode of code record 3 is not whole words on a word boundary"},
        {"a length past the file", 14, [](GameFiles& f, size_t record) { PutU32(f.data, record + 4, 0x7FFFFFF0u); },
         "the bytecode of code record 3 lies outside the data file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFiles files = MakeGame(c.version);
        // Adding 8 skips the chunk header. The word at code+4+4*i is the file offset of record i,
        // and that offset is passed to the damage.
        const size_t code = ChunkAt(files.data, "CODE") + 8;
        c.damage(files, U32At(files.data, code + 4 + 4 * kScriptFail));
        EXPECT_FALSE(Load(files));
        EXPECT_STREQ(LoadError_Text(), c.error);
        TearDown();
        SetUp();
    }
}

TEST_F(BytecodeGameRun, AnOlderFunctionNameThatNothingDefinesStopsTheLoad)
{
    GameFiles files;
    vxdf::Writer w;
    vxdf::Header header;
    header.version = 14;
    vxdf::WriteHeader(w, header);
    // main calls $nowhere, which nothing in this file defines, so resolving names at load fails.
    files.bodies = {Body(w, "main", "call $nowhere 0\npopz.v\nexit\n"), Body(w, "two", kAddText),
                    Body(w, "three", kAddText)};
    vxdf::WriteBytecode(w, files.bodies, 14);
    files.data = w.Finish();
    EXPECT_FALSE(Load(files, false));
    EXPECT_STREQ(LoadError_Text(), "Unable to find function nowhere");
}

TEST_F(BytecodeGameRun, TheDebugFileNamesTheInstancesCreationCode)
{
    GameFiles files = MakeGame();
    // The debug file lists three instance names, the middle one empty.
    files.debug = vxdf::WriteDebugFile(files.bodies, {"inst_first", "", "inst_third"});
    ASSERT_TRUE(LoadDebugInfo(files.debug.data(), static_cast<uint32_t>(files.debug.size())));
    ASSERT_EQ(g_DebugInstNameCount, 3);
    auto name = [](int i) -> std::string {
        // Each entry is the offset of a holder word, and 0 means no name. Otherwise the holder
        // stores the offset of the name's text from the debug base.
        const uint32_t holder = g_ppDebugInstNames[i];
        if (holder == 0) return "";
        return reinterpret_cast<const char*>(g_pDEBUGBaseAddress + WadU32(g_pDEBUGBaseAddress + holder));
    };
    EXPECT_EQ(name(0), "inst_first");
    EXPECT_EQ(name(1), "");
    EXPECT_EQ(name(2), "inst_third");
    // The texts of the code entries are there as before.
    EXPECT_EQ(std::string(DebugScript_Text(kStep)), files.bodies[kStep].source);
}

TEST_F(BytecodeGameRun, ADamagedDebugFileGivesNoLinesAndTheGameStillRuns)
{
    GameFiles files = MakeGame();
    const size_t dbgi = ChunkAt(files.debug, "DBGI") + 8;
    // Overwriting the first word of the DBGI payload with a value the loader rejects leaves no
    // debug index.
    PutU32(files.debug, dbgi, 100000);
    Start(files);
    EXPECT_EQ(g_pDebugInfoIndex, nullptr);
    EXPECT_EQ(GetDebugInfo(kStep), nullptr);
    ASSERT_TRUE(Frame());
    // The game still steps normally: total is 11 after one frame.
    EXPECT_EQ(Get(kFirstInstance, "total"), "real:11");
}

// The runner as a player starts it, with no compiled code, on the game and its debug-info file.
TEST(BytecodeGameChild, ABytecodeGameRunsHeadlessToItsOwnEnd)
{
    for (int version : {17, 14}) {
        SCOPED_TRACE(version);
        loadtest::TempDir dir;
        // This game ends itself, so the label reaches "n+++" but never "n++++".
        GameFiles files = MakeGame(version, 3);
        const std::string path = loadtest::WriteGame(dir, files.data);
        loadtest::WriteText(dir.Path() + "/res/game.vxdebug", std::string(files.debug.begin(), files.debug.end()));
        // The runner is started as a separate process on the written files, headless, and must
        // exit with status 0.
        const loadtest::RunResult run = loadtest::RunRunner(dir, {"-game", path, "-headless"}, VX_BYTECODE_RUNNER);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_GE(loadtest::Count(run.out + run.err, "n+++\n"), 1u) << run.out << run.err;
        EXPECT_EQ(loadtest::Count(run.out + run.err, "n++++"), 0u);
    }
}

// An older data file whose function name nothing defines ends the runner with status 1.
TEST(BytecodeGameChild, AnUnresolvedOlderNameEndsTheRunnerWithStatusOne)
{
    loadtest::TempDir dir;
    vxdf::Writer w;
    vxdf::Header header;
    header.version = 14;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    // No debug file is written here; the load error alone must end the run.
    vxdf::WriteBytecode(w, {Body(w, "main", "call $nowhere 0\npopz.v\nexit\n")}, 14);
    const std::string path = loadtest::WriteGame(dir, w.Finish());
    const loadtest::RunResult run = loadtest::RunRunner(dir, {"-game", path, "-headless"}, VX_BYTECODE_RUNNER);
    EXPECT_EQ(run.status, 1);
    // The child prints the load error before exiting with status 1.
    EXPECT_NE((run.out + run.err).find("Error on load\nUnable to find function nowhere\n"), std::string::npos)
        << run.out << run.err;
}

}  // namespace
