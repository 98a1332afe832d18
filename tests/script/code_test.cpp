// Code entries running the test game's compiled units, the code table, the name binding at load
// and the script table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "instance/instance.h"
#include "platform/memory_manager.h"
#include "script/code.h"
#include "script/compiled.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "script/script.h"
#include "support/script_error.h"
#include "script/test_game/test_game.h"
#include "room/room_lifecycle.h"
#include "value/gc_containers.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/ref_string.h"

using testsupport::ErrorOf;
using namespace testgame;

namespace {

// Copies a braced list of C strings into a vector, so a record's argument strings can be compared
// with == in one expression.
std::vector<std::string> Args(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

// Empties the code table and forgets its entries.
void ClearCodeTable()
{
    // Only the first g_nCodeCurrEntry slots hold entries, because g_nCodeEntries is the capacity.
    // Resetting both counts and the pointer makes the next Code_CreateEntry grow the table from
    // scratch, as on a first load.
    for (int i = 0; i < g_nCodeCurrEntry; ++i) delete g_ppCodeEntries[i];
    MemoryManager::Free(g_ppCodeEntries);
    g_ppCodeEntries = nullptr;
    g_nCodeEntries = 0;
    g_nCodeCurrEntry = 0;
}

// Each test gets a freshly loaded test game and two instances to act as self and other. Every code
// entry a test makes through Entry is owned here and destroyed before the game is unloaded.
class TestGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        Load();
        // Placed at 10,20 with id 100001; other is 100002 at the origin.
        self = std::make_unique<CInstance>(10.0f, 20.0f, 100001, 0, false);
        other = std::make_unique<CInstance>(0.0f, 0.0f, 100002, 0, false);
    }
    void TearDown() override
    {
        // Entries go first. Each CCode leaves the global code list when destroyed (see
        // CodeEntryList), and this happens while the table and the loaded game still exist.
        entries.clear();
        ClearCodeTable();
        self.reset();
        other.reset();
        Unload();
    }
    // Makes a new entry on every call, even for an index already used. It returns a pointer that
    // stays valid until TearDown.
    CCode* Entry(int index)
    {
        entries.push_back(std::make_unique<CCode>(index, false));
        return entries.back().get();
    }
    // Runs code entry index for self and other with result.
    void Run(int index, RValue* result = nullptr) { Code_Execute(self.get(), other.get(), Entry(index), result, 0); }

    std::unique_ptr<CInstance> self;
    std::unique_ptr<CInstance> other;
    std::vector<std::unique_ptr<CCode>> entries;
};

// ---- Running units through code entries ----

TEST_F(TestGame, ScriptEntryRunsInScriptFormWithNoArguments)
{
    // The entry is in script form because its name starts with qsl_Script (see CodeNames). A
    // compiled unit gives no source text, so GetText is empty.
    CCode* code = Entry(kScriptSum);
    EXPECT_EQ(code->m_isScript, 1u);
    EXPECT_STREQ(code->m_pName, "qsl_Script_sc_sum");
    EXPECT_STREQ(code->GetText(), "");

    // The result starts as a string so the check shows Code_Execute replaced it with the script's
    // real result.
    VXRValue result("left over");
    EXPECT_TRUE(Code_Execute(self.get(), other.get(), code, &result, 0));
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, 0.0);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].args, Args({"0"}));  // the script saw no arguments
    // A frame reads as the unit name, a colon and the line being run. The caller is empty because
    // no frame lies under the script's own.
    EXPECT_EQ(g_records[0].frame, "qsl_Script_sc_sum:4");
    EXPECT_EQ(g_records[0].caller, "");
    EXPECT_EQ(g_records[0].function, "test_record");
}

TEST_F(TestGame, EventEntriesRunInEventForm)
{
    // Event form: the preset 7.0 stays untouched after the run.
    CCode* code = Entry(kRoomCreate);
    EXPECT_EQ(code->m_isScript, 0u);
    VXRValue result(7.0);
    Code_Execute(self.get(), other.get(), code, &result, 0);
    EXPECT_EQ(result.val, 7.0);  // an event has no result
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].args, Args({"room"}));
    EXPECT_EQ(g_records[0].frame, "qsl_Room_rTest_Create:1");
}

TEST_F(TestGame, GlobalScriptBinderRunsInScriptForm)
{
    // A global-script binder also counts as script form. Its body only records, so the
    // default-constructed result is still undefined afterwards.
    EXPECT_EQ(Entry(kBindSum)->m_isScript, 1u);
    VXRValue result;
    Run(kBindSum, &result);
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].args, Args({"bind sc_sum"}));
}

TEST_F(TestGame, ScriptEntryWithoutAResultValueStillRuns)
{
    // A null result pointer is accepted in script form, and the body still runs exactly once.
    Run(kScriptSum, nullptr);
    EXPECT_EQ(g_records.size(), 1u);
}

TEST_F(TestGame, ScriptExecuteRunsTheScriptWithTheCallersArgumentsAndFrames)
{
    // The create event records twice. The first record comes from inside sc_sum, reached through
    // script_execute, and shows two arguments and the event's frame as caller. The second is made
    // back in the event, one line later, with script_execute's result. Afterwards no frame or
    // current function is left behind.
    Run(kObjectCreate);
    ASSERT_EQ(g_records.size(), 2u);
    // Inside sc_sum, called through script_execute from the create event.
    EXPECT_EQ(g_records[0].args, Args({"2"}));
    EXPECT_EQ(g_records[0].frame, "qsl_Script_sc_sum:4");
    EXPECT_EQ(g_records[0].caller, "qsl_Object_oTest_Create_0:1");
    EXPECT_EQ(g_records[0].function, "test_record");
    // The script's result came back as script_execute's result.
    EXPECT_EQ(g_records[1].args, Args({"5"}));
    EXPECT_EQ(g_records[1].frame, "qsl_Object_oTest_Create_0:2");
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr);
    EXPECT_EQ(g_pFunction, nullptr);
}

TEST_F(TestGame, ScriptExecuteCallsABuiltinByIdAndNestedCallsRestoreTheCurrentFunction)
{
    Run(kObjectOther);
    ASSERT_EQ(g_records.size(), 3u);
    EXPECT_EQ(g_records[0].args, Args({"inner"}));
    EXPECT_EQ(g_records[0].function, "test_record");
    EXPECT_EQ(g_records[1].args, Args({"restored"}));
    EXPECT_EQ(g_records[2].args, Args({"direct"}));
    EXPECT_EQ(g_records[2].function, "test_record");
    EXPECT_EQ(g_records[2].frame, "qsl_Object_oTest_Other_10:3");
    EXPECT_EQ(g_pFunction, nullptr);
}

TEST_F(TestGame, AnErrorInsideAScriptUnwindsEveryFrame)
{
    // A frame pushed before the run lets the check tell that unwinding popped exactly the frames
    // the entry and its script pushed, stopping at the outer frame rather than clearing the trace.
    // The current function and its arguments are cleared as well.
    SVXStackTrace outer("outer");
    EXPECT_EQ(ErrorOf([&] { Run(kObjectStep); }),
              "test_add argument 1 incorrect type (string) expecting a Number (VXGR)");
    EXPECT_EQ(SVXStackTrace::s_pStart, &outer);
    EXPECT_EQ(g_pFunction, nullptr);
    EXPECT_EQ(g_pFunctionArgs, nullptr);
}

TEST_F(TestGame, ScriptExecuteOfAnIdThatNamesNothingIsAnError)
{
    // 100099 is in the script id range but names no script position, so script_execute raises
    // instead of calling anything.
    VXRValue id(100099.0);
    VXRValue* args[] = {&id};
    VXRValue result;
    EXPECT_EQ(ErrorOf([&] {
                  VXQSL_CallLegacyFunction(self.get(), other.get(), result, 1, g_FUNC_script_execute.id, args);
              }),
              "Trying to execute non-existing script.");
}

TEST_F(TestGame, AnEventWithoutStatementsPushesNoFrameButOwnsArrays)
{
    SVXStackTrace outer("outer");
    // Cleared first so the check proves the run itself set the owner. A body with no statements
    // still makes self the array owner while leaving the trace at outer.
    g_CurrentArrayOwner = 0;
    Run(kObjectDrawGui);
    EXPECT_EQ(SVXStackTrace::s_pStart, &outer);
    EXPECT_EQ(g_CurrentArrayOwner, reinterpret_cast<intptr_t>(self.get()));
}

TEST_F(TestGame, StartingAnEntryClearsTheErrorOccurredFlag)
{
    // Set beforehand, so only starting the entry can have cleared it.
    Code_Error_Occured = true;
    Run(kRoomCreate);
    EXPECT_FALSE(Code_Error_Occured);
}

TEST_F(TestGame, ConstantEntryYieldsIndependentCopies)
{
    CCode* code = Entry(kRoomCreate);
    // Kind 3 makes the entry a constant. Code_Execute copies m_value into the result and never
    // runs the body. The reference count of 3 is one for m_value plus one for each result.
    // Replacing first afterwards leaves second still reading the string.
    code->m_kind = 3;
    VXCreateString(&code->m_value, "constant");
    VXRValue first;
    VXRValue second(1.0);
    Code_Execute(self.get(), other.get(), code, &first, 0);
    Code_Execute(self.get(), other.get(), code, &second, 0);
    ASSERT_EQ(first.kind, VALUE_STRING);
    ASSERT_EQ(second.kind, VALUE_STRING);
    EXPECT_STREQ(StringText(&second), "constant");
    EXPECT_EQ(code->m_value.pRefString->m_refCount, 3);
    first = VXRValue(2.0);
    EXPECT_STREQ(StringText(&second), "constant");
    EXPECT_TRUE(g_records.empty());  // the body did not run
}

// ---- Binding ----

TEST_F(TestGame, BindingGivesEveryCalledNameItsIdAndScriptsTheirPosition)
{
    // Built-ins take their table id and scripts take 100000 plus their position, so sc_sum at
    // position 0 gets 100000. A name that matched nothing gets -1.
    EXPECT_EQ(g_FUNC_test_record.id, 0);
    EXPECT_EQ(g_FUNC_script_execute.id, 2);
    EXPECT_EQ(g_FUNC_qsl_Script_sc_sum.id, 100000);
    EXPECT_EQ(g_FUNC_qsl_Script_sc_fail.id, 100001);
    EXPECT_EQ(g_FUNC_no_such_function.id, -1);
    // Compiled functions whose name is a script take the script's id; the rest keep theirs.
    EXPECT_EQ(g_Script_qsl_Script_sc_sum.id, 100000);
    EXPECT_EQ(g_Script_qsl_Object_oTest_Create_0.id, 100000 + kObjectCreate);
}

TEST_F(TestGame, CallingANameThatMatchedNothingIsAnErrorNotACrash)
{
    // The result is preset to a string to show that a failed call still leaves it undefined.
    VXRValue result("held");
    EXPECT_EQ(ErrorOf([&] {
                  VXQSL_CallLegacyFunction(self.get(), other.get(), result, 0, g_FUNC_no_such_function.id, nullptr);
              }),
              "Unable to call built-in function: invalid function id -1");
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
}

// ---- The code table ----

TEST_F(TestGame, CodeTableEntriesBindByIndexAndOutOfRangeIndexesBindToNothing)
{
    // Slots are handed out in order: 0, 1, 2. An in-range index binds to its unit's name. An
    // out-of-range index still gets an entry, with no function and no name. The index -1 takes
    // slot 2, but Code_GetEntry gives null for it, as it does for -1 and for slot 3, which was
    // never filled.
    const int bound = Code_CreateEntry(kRoomCreate, false);
    const int outside = Code_CreateEntry(kUnitCount + 5, false);
    const int none = Code_CreateEntry(static_cast<unsigned>(-1), false);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(none, 2);
    EXPECT_STREQ(Code_GetEntry(bound)->m_pName, "qsl_Room_rTest_Create");
    ASSERT_NE(Code_GetEntry(outside), nullptr);
    EXPECT_EQ(Code_GetEntry(outside)->m_pFunction, nullptr);
    EXPECT_EQ(Code_GetEntry(outside)->m_pName, nullptr);
    EXPECT_EQ(Code_GetEntry(none), nullptr);
    EXPECT_EQ(Code_GetEntry(-1), nullptr);
    EXPECT_EQ(Code_GetEntry(3), nullptr);
    // Running an entry with no function succeeds and records nothing.
    EXPECT_TRUE(Code_Execute(self.get(), other.get(), Code_GetEntry(outside), nullptr, 0));
    EXPECT_TRUE(g_records.empty());
}

class CodeTable : public ::testing::Test {
protected:
    // g_nVXCode sizes the table's first growth. It is saved and restored so other tests see the
    // game's own count.
    void SetUp() override { saved = g_nVXCode; }
    void TearDown() override
    {
        ClearCodeTable();
        g_nVXCode = saved;
    }
    int saved = 0;
};

TEST_F(CodeTable, FirstGrowthHoldsTheGamesEntriesThenGrowsByHalf)
{
    // With 486 entries expected, the first growth holds exactly 486. The 487th entry grows
    // capacity by half: 486 + 486/2 = 729.
    g_nVXCode = 486;
    for (int i = 0; i < 486; ++i) Code_CreateEntry(static_cast<unsigned>(-1), false);
    EXPECT_EQ(g_nCodeEntries, 486);
    EXPECT_EQ(Code_CreateEntry(static_cast<unsigned>(-1), false), 486);
    EXPECT_EQ(g_nCodeEntries, 729);
}

TEST_F(CodeTable, AGameWithoutCodeEntriesStillGetsRoomForTheEntry)
{
    // A zero count must still leave room, so two entries fit and capacity reaches at least 2.
    g_nVXCode = 0;
    EXPECT_EQ(Code_CreateEntry(static_cast<unsigned>(-1), false), 0);
    EXPECT_EQ(Code_CreateEntry(static_cast<unsigned>(-1), false), 1);
    EXPECT_GE(g_nCodeEntries, 2);
}

TEST(CodeEntryList, EntriesJoinAtTheHeadAndLeaveWhereverTheyAre)
{
    // Each constructor puts the new entry at the head of g_pFirstCode and counts it in
    // g_TotalCodeBlocks. A destructor unlinks its entry wherever it sits and uncounts it.
    const int before = g_TotalCodeBlocks;
    auto a = std::make_unique<CCode>(0, false);
    auto b = std::make_unique<CCode>(1, false);
    // The high bit of the first argument is split off: m_index keeps 2 and m_flags keeps
    // 0x80000000.
    auto c = std::make_unique<CCode>(2 | static_cast<int>(0x80000000u), true);
    EXPECT_EQ(g_pFirstCode, c.get());
    EXPECT_EQ(c->m_pNext, b.get());
    EXPECT_EQ(g_TotalCodeBlocks, before + 3);
    EXPECT_EQ(c->m_index, 2u);
    EXPECT_EQ(c->m_flags, 0x80000000u);
    EXPECT_EQ(c->m_kind, 2u);
    b.reset();
    EXPECT_EQ(c->m_pNext, a.get());
    EXPECT_EQ(g_TotalCodeBlocks, before + 2);
}

TEST(CodeNames, TheScriptFormIsChosenByTheStartOfTheName)
{
    // Script form depends only on a case-sensitive prefix. qsl_Script and qsl_GlobalScript both
    // qualify, while a shorter prefix, lower case, the empty string and null do not.
    struct Case {
        const char* name;
        bool script;
    } cases[] = {
        {"qsl_Script_sc_floors", true},
        {"qsl_GlobalScript_sc_floors", true},
        {"qsl_ScriptAnything", true},
        {"qsl_Scrip", false},
        {"qsl_Object_oPlayer_Step_0", false},
        {"qsl_Room_rMainMenu_Create", false},
        {"qsl_script_sc_floors", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Code_IsScriptName(c.name), c.script) << (c.name ? c.name : "null");
}

// ---- Scripts ----

TEST_F(TestGame, ScriptLookupsByNameIdAndPosition)
{
    // Script_Find needs the full compiled name and returns the position. Script_Find_Id takes
    // either the bare or the full name and returns 100000 plus the position. Script_Id_Name and
    // Script_Exists accept either an id or a bare position, and reject position 2 and id 100002
    // since only two scripts exist.
    EXPECT_EQ(Script_Find("qsl_Script_sc_fail"), 1);
    EXPECT_EQ(Script_Find("sc_fail"), -1);
    EXPECT_EQ(Script_Find_Id("sc_sum"), 100000);
    EXPECT_EQ(Script_Find_Id("qsl_Script_sc_fail"), 100001);
    EXPECT_EQ(Script_Find_Id("nothing"), -1);
    EXPECT_STREQ(Script_Id_Name(100000), "sc_sum");
    EXPECT_STREQ(Script_Id_Name(1), "sc_fail");
    EXPECT_STREQ(Script_Id_Name(100002), "<undefined>");
    EXPECT_STREQ(Script_Name(0), "qsl_Script_sc_sum");
    EXPECT_STREQ(Script_Name(-1), "<undefined>");
    EXPECT_TRUE(Script_Exists(100001));
    EXPECT_TRUE(Script_Exists(1));
    EXPECT_FALSE(Script_Exists(2));
    EXPECT_FALSE(Script_Exists(100002));
    EXPECT_EQ(Script_Number(), 2);
}

TEST_F(TestGame, TheLastOfTwoScriptsWithOneNameIsFound)
{
    // With a duplicate name, both lookups give the last script: position 2, id 100002. Script_Load
    // takes the chunk and its size together with the whole file, because the chunk's offsets count
    // from the file's start.
    ScriptFile file = MakeScriptFile({{"twice", kScriptSum}, {"other", kScriptSum}, {"twice", kScriptSum}});
    ASSERT_TRUE(Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size()));
    EXPECT_EQ(Script_Find("twice"), 2);
    int id = 0;
    EXPECT_TRUE(Code_Function_Find("twice", &id));
    EXPECT_EQ(id, 100002);
}

TEST_F(TestGame, ScriptPerformPassesPointersToTheArgumentsAndLeavesThemAlone)
{
    // Id 100000 runs sc_sum on 4 and 5 and gives 9. The caller's values keep their contents
    // afterwards. An id with no script makes Script_Perform return false.
    VXRValue values[2] = {VXRValue(4.0), VXRValue(5.0)};
    DynamicArrayOfRValue list{2, values};
    VXRValue result;
    EXPECT_TRUE(Script_Perform(100000, self.get(), other.get(), 2, &result, &list));
    EXPECT_EQ(result.val, 9.0);
    EXPECT_EQ(values[0].val, 4.0);
    EXPECT_EQ(values[1].val, 5.0);
    EXPECT_FALSE(Script_Perform(100005, self.get(), other.get(), 0, &result, nullptr));
}

TEST_F(TestGame, ScriptPerformNeverPassesMoreArgumentsThanTheListHolds)
{
    // Position 0 also names sc_sum. Asking for 3 arguments from a one-element list passes only 1,
    // and a null list passes none even when 2 are asked for.
    VXRValue values[1] = {VXRValue(4.0)};
    DynamicArrayOfRValue list{1, values};
    VXRValue result;
    Script_Perform(0, self.get(), other.get(), 3, &result, &list);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].args, Args({"1"}));
    Script_Perform(0, self.get(), other.get(), 2, &result, nullptr);
    EXPECT_EQ(g_records[1].args, Args({"0"}));
}

TEST_F(TestGame, ScriptsThatCannotBeBoundStopThePreparation)
{
    // Loading accepts either record, and only Script_Prepare rejects it. Index 99 lies past the
    // game's 8 compiled entries, and the room create unit, index 3, is not in script form.
    struct Case {
        uint32_t codeIndex;
        const char* message;
    } cases[] = {
        {99, "COMPILATION ERROR in Script: qsl_Script_bad\ncode index 99 is outside the compiled code (8 entries)"},
        {kRoomCreate, "COMPILATION ERROR in Script: qsl_Script_bad\ncode index 3 is not a script"},
    };
    for (const Case& c : cases) {
        ScriptFile file = MakeScriptFile({{"qsl_Script_bad", c.codeIndex}});
        ASSERT_TRUE(
            Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size()));
        EXPECT_EQ(ErrorOf([] { Script_Prepare(); }), c.message);
    }
}

// Each case patches a copy of a good single-script file, and each must raise while leaving the
// game's two scripts loaded. The chunk starts with a script count, followed by each record's file
// offset. A record starts with its name's file offset.
TEST_F(TestGame, ACorruptScriptChunkIsReportedAndChangesNothing)
{
    ScriptFile good = MakeScriptFile({{"qsl_Script_x", kScriptSum}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t chunkOffset;
        uint32_t chunkSize;
        const char* message;
    };
    std::vector<Case> cases;
    {
        Case c{"count beyond the chunk", good.bytes, good.chunkOffset, good.chunkSize,
               "Error on load\nscript chunk lists 1000 scripts but holds 8 bytes\n"};
        uint32_t count = 1000;
        std::memcpy(c.bytes.data() + c.chunkOffset, &count, 4);
        cases.push_back(c);
    }
    {
        Case c{"record outside the file", good.bytes, good.chunkOffset, good.chunkSize,
               "Error on load\nscript 0 lies outside the data file\n"};
        // The record is placed four bytes before the end, so it runs past the file.
        uint32_t offset = static_cast<uint32_t>(c.bytes.size() - 4);
        std::memcpy(c.bytes.data() + c.chunkOffset + 4, &offset, 4);
        cases.push_back(c);
    }
    {
        Case c{"name outside the file", good.bytes, good.chunkOffset, good.chunkSize,
               "Error on load\nname of script 0 lies outside the data file\n"};
        uint32_t record = 0;
        std::memcpy(&record, c.bytes.data() + c.chunkOffset + 4, 4);
        // The name offset is far beyond the file's size.
        uint32_t name = 0x7FFFFFF0u;
        std::memcpy(c.bytes.data() + record, &name, 4);
        cases.push_back(c);
    }
    {
        Case c{"name without its end", good.bytes, good.chunkOffset, good.chunkSize,
               "Error on load\nname of script 0 lies outside the data file\n"};
        // The name then starts at the last byte and has no NUL before the end, so reading it would
        // leave the file.
        c.bytes.push_back('x');  // a last byte that is no NUL becomes the name
        uint32_t record = 0;
        std::memcpy(&record, c.bytes.data() + c.chunkOffset + 4, 4);
        uint32_t name = static_cast<uint32_t>(c.bytes.size() - 1);
        std::memcpy(c.bytes.data() + record, &name, 4);
        cases.push_back(c);
    }
    {
        // A 3-byte chunk cannot even hold the 4-byte script count.
        Case c{"chunk too short", good.bytes, good.chunkOffset, 3,
               "Error on load\nscript chunk of 3 bytes is too short\n"};
        cases.push_back(c);
    }
    for (Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] {
                      Script_Load(c.bytes.data() + c.chunkOffset, c.chunkSize, c.bytes.data(), c.bytes.size());
                  }),
                  c.message)
            << c.what;
        EXPECT_EQ(Script_Number(), 2) << c.what;
        EXPECT_EQ(Script_Find("qsl_Script_sc_sum"), 0) << c.what;
    }
}

// The gateway takes 100000 plus a code index. 100001 reaches sc_sum, which adds 2 and 3. Code
// index 2 is not in the script array, and 100000 and -4 name no script either, so those calls
// leave the preset string untouched.
TEST_F(TestGame, ScriptGatewayCallsTheScriptOfACodeIndex)
{
    // Two scripts: the script array holds sc_sum (code index 1) and not sc_fail (code index 2).
    VXRValue a(2.0), b(3.0);
    VXRValue* args[] = {&a, &b};
    VXRValue result("held");
    VXQSL_CallScriptFunction(self.get(), other.get(), result, 2, 100001, args);
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, 5.0);
    VXRValue untouched("held");
    VXQSL_CallScriptFunction(self.get(), other.get(), untouched, 0, 100002, nullptr);
    VXQSL_CallScriptFunction(self.get(), other.get(), untouched, 0, 100000, nullptr);
    VXQSL_CallScriptFunction(self.get(), other.get(), untouched, 0, -4, nullptr);
    EXPECT_STREQ(StringText(&untouched), "held");
}

TEST_F(TestGame, TheScriptGatewayForgetsScriptsThatWereFreed)
{
    // The first call runs against the game's script array. After the reload and a new prepare,
    // code index 2 belongs to a script, so 100002 now runs it and its error surfaces. The gateway
    // does not keep the array it used before.
    VXRValue result;
    VXQSL_CallScriptFunction(self.get(), other.get(), result, 0, 100001, nullptr);
    ScriptFile file = MakeScriptFile({{"a", kScriptSum}, {"b", kScriptSum}, {"qsl_Script_sc_fail", kScriptFail}});
    ASSERT_TRUE(Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size()));
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(ErrorOf([&] { VXQSL_CallScriptFunction(self.get(), other.get(), result, 0, 100002, nullptr); }),
              "test_add argument 1 incorrect type (string) expecting a Number (VXGR)");
}

}  // namespace

// ---- Static-variables structs ----

TEST_F(TestGame, EachFunctionGetsOneStaticStructThatItKeeps)
{
    // GetStatic needs the object prototype, and it needs a global container to register the
    // structs it makes.
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr)
        g_VXJSStandardBuiltInObjectPrototype = Create_StandardBuiltInObjectPrototype();
    GCObjectContainer* container = new GCObjectContainer();
    g_pGCObjectContainer = container;

    CCode* sum = Entry(kScriptSum);
    CCode* step = Entry(kObjectStep);
    // The struct is made lazily on the first GetStatic. Later calls return the same object, and
    // each entry gets its own.
    EXPECT_EQ(sum->m_pStatic, nullptr);
    VXObjectBase* a = sum->GetStatic();
    VXObjectBase* b = step->GetStatic();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(sum->GetStatic(), a);
    EXPECT_EQ(step->GetStatic(), b);
    for (VXObjectBase* s : {a, b}) {
        EXPECT_STREQ(s->m_class, "[[Method]]");
        EXPECT_EQ(s->m_prototype, g_VXJSStandardBuiltInObjectPrototype);
        EXPECT_TRUE(s->IsExtensible());
        EXPECT_EQ(s->m_getOwnProperty, JS_DefaultGetOwnProperty);
        EXPECT_EQ(s->m_kind, OBJECT_KIND_STRUCT);
        // Kept alive for the rest of the run.
        EXPECT_TRUE(container->HasObject(s));
    }
    EXPECT_EQ(container->Count(), 2);

    // The container is uninstalled before anything is freed. The statics are then freed by hand,
    // since no unload reclaims them here.
    g_pGCObjectContainer = nullptr;
    VXObjectBase::Free(container, false);
    VXObjectBase::Free(a, false);
    VXObjectBase::Free(b, false);
}

TEST(GlobalObjects, TheContainerKeepsOneEntryPerMemberAndShrinks)
{
    // A hundred instance-kind objects serve as members to register.
    auto* container = new GCObjectContainer();
    EXPECT_EQ(container->m_kind, OBJECT_KIND_CONTAINER);
    std::vector<VXObjectBase*> members;
    for (int i = 0; i < 100; ++i) {
        RValue v;
        SetUndefined(&v);
        VXSetInstance(&v);
        members.push_back(v.pObj);
    }
    // Without the global container registration does nothing.
    ASSERT_EQ(g_pGCObjectContainer, nullptr);
    // No container is installed yet, so this registration is dropped.
    AddGlobalObject(members[0]);
    g_pGCObjectContainer = container;
    for (VXObjectBase* m : members) AddGlobalObject(m);
    // Adding a member already held does not add it again, so the count stays 100.
    AddGlobalObject(members[0]);
    EXPECT_EQ(container->Count(), 100);
    // The storage size after growth, used to show that removals shrink it.
    const int grown = container->m_pObjects->m_curSize;
    for (int i = 0; i < 95; ++i) RemoveGlobalObject(members[i]);
    // members[0] was already removed in the loop above.
    RemoveGlobalObject(members[0]);  // absent: nothing changes
    EXPECT_EQ(container->Count(), 5);
    EXPECT_LT(container->m_pObjects->m_curSize, grown);
    EXPECT_FALSE(container->HasObject(members[0]));
    EXPECT_TRUE(container->HasObject(members[99]));

    g_pGCObjectContainer = nullptr;
    VXObjectBase::Free(container, false);
    for (VXObjectBase* m : members) VXObjectBase::Free(m, false);
}

// ---- Preparing the scripts ----

TEST_F(TestGame, PreparingRunsTheGlobalInitialisationCodeUntilTheGameEnds)
{
    // Load prepared the scripts once already: the function prototype exists and is kept.
    VXObjectBase* prototype = JS_Standard_Builtin_Function_Prototype;
    // Checks the prototype that Load's earlier prepare created. Its toString property is an object
    // with flags 6, and the later prepares must keep this same prototype.
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->m_class, "[[Method]]");
    EXPECT_EQ(prototype->m_prototype, nullptr);
    RValue toString;
    JS_DefaultGetOwnProperty(prototype, &toString, "toString");
    ASSERT_EQ(KIND_RValue(&toString), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(toString.flags, 6u);

    // Two global scripts point at the binder and one at an index outside the compiled code. Each
    // is run in turn. The outside one still gets an entry, but it has no function and records
    // nothing.
    const uint32_t globals[] = {kBindSum, kBindSum, 999999};
    g_pGlobalScripts = globals;
    g_numGlobalScripts = 3;
    g_records.clear();
    EXPECT_TRUE(Script_Prepare());
    EXPECT_EQ(JS_Standard_Builtin_Function_Prototype, prototype);
    // Two run in script form; the code index outside the compiled code runs nothing.
    EXPECT_EQ(g_records.size(), 2u);
    ASSERT_NE(g_ppGlobalScripts, nullptr);
    EXPECT_EQ(g_ppGlobalScripts[0]->m_index, static_cast<uint32_t>(kBindSum));
    EXPECT_EQ(g_ppGlobalScripts[2]->m_pFunction, nullptr);

    // With New_Room at -100, preparing runs none of the global scripts. The old value is put back
    // so unload sees the game's own.
    const int32_t room = New_Room;
    New_Room = -100;
    g_records.clear();
    EXPECT_TRUE(Script_Prepare());
    EXPECT_TRUE(g_records.empty());
    New_Room = room;
    // Unload frees the entries and forgets the list.
}
