// The diff of two save states names the fields that differ; the dead-reference check warns of
// references a persistent managed instance holds to instances the room does not have; the state
// log prints the summary and the bytes.
#include <algorithm>
#include <sstream>

#include "rollback/state_diff.h"
#include "rollback/state_room.h"
#include "value/array.h"

using namespace statetest;

namespace {

// Drives the rollback diff, dead-reference check and state log against states saved from a
// StateRoom, capturing stdout and comparing what was printed. Each test builds instances with
// Managed or Plain, calls Save to serialize the room, and passes the bytes to
// Rollback::LogGameStateDiff, Check_Dead_Refs, DumpDiff().ShowAllValues or LogGameState. Diff and
// DeadRefs each wrap one printer between CaptureStdout and GetCapturedStdout, so only one capture
// is open at a time. Lines splits the captured text so tests can match exact lines. The frame
// number set by SetCurrentRollbackFrame before a Save is carried in that state and reported by the
// diff.
class RollbackStateDiff : public StateRoom {
protected:
    static std::string Diff(const State& a, const State& b)
    {
        testing::internal::CaptureStdout();
        // The printer takes mutable pointers and int lengths, so the saved bytes are cast and
        // their sizes narrowed.
        Rollback::LogGameStateDiff(const_cast<uint8_t*>(a.bytes.data()), int(a.bytes.size()),
                                   const_cast<uint8_t*>(b.bytes.data()), int(b.bytes.size()));
        return testing::internal::GetCapturedStdout();
    }
    static std::string DeadRefs()
    {
        testing::internal::CaptureStdout();
        Rollback::Check_Dead_Refs();
        return testing::internal::GetCapturedStdout();
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        // getline drops each newline, and a trailing newline yields no empty last entry, so each
        // printed line becomes one element.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Every diff opens and closes with these, so the expected line lists below put them first and
// last.
const char kHeader[] = "============= Diff =============";
const char kFooter[] = "=========== End Diff ===========";

TEST_F(RollbackStateDiff, IdenticalStatesPrintOnlyTheFrameOfTheDiff)
{
    CInstance* a = Managed(1, 2);
    a->Add("hp", 3.0);
    const State s = Save();
    // With nothing differing, the diff prints only the frame and a position equal to the state's
    // byte count, meaning no byte differed before the end.
    const std::vector<std::string> expected = {kHeader, "Diff at byte position " + std::to_string(s.bytes.size()),
                                               kFooter};
    EXPECT_EQ(Lines(Diff(s, s)), expected);
}

TEST_F(RollbackStateDiff, DifferentInstanceCountsPrintOnlyTheCount)
{
    Managed(1, 2);
    const State one = Save();
    Managed(3, 4);
    const State two = Save();
    const std::vector<std::string> lines = Lines(Diff(one, two));
    // The second instance makes the states first differ at byte 12, then lengths and instance
    // counts are reported, and no per-field lines follow.
    const std::vector<std::string> expected = {kHeader, "Diff at byte position 12",
                                               "Diff in state len: base: " + std::to_string(one.bytes.size()) +
                                                   " rollback: " + std::to_string(two.bytes.size()),
                                               "Diff in number of instances: 1 != 2", kFooter};
    EXPECT_EQ(lines, expected);
}

TEST_F(RollbackStateDiff, DifferingFieldsAndVariablesAreNamed)
{
    SetCurrentRollbackFrame(4);
    CInstance* a = Managed(1, 2);
    a->Add("clock", 10.0);
    // One struct is held by two variables, so the diff meets the same object twice.
    VXObjectBase* shared = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    shared->Add("n", 1.0);
    a->Add("first", shared);
    a->Add("second", shared);
    RValue list;
    CreateArray(&list, 2, 1.0, 2.0);
    a->Add("list", list);
    FREE_RValue(&list);
    const State base = Save();
    // Frame 4 went into the base state and frame 5 goes into the next save, which produces the
    // current-frame line.
    SetCurrentRollbackFrame(5);
    a->i_x = 7;
    // Timer 1 is unset in the base state and is printed there as -1.
    a->SetTimer(1, 9);
    Var(a, "clock")->val = 11.0;
    Var(shared, "n")->val = 2.0;
    Array_GetEntry(Var(a, "list")->pArray, 1)->val = 5.0;
    const std::string out = Diff(base, Save());
    const std::vector<std::string> lines = Lines(out);
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("Diff in current frame: base: 4 rollback: 5")) << out;
    EXPECT_TRUE(has("Instance 0 (oManaged) diff in i_x: 1.000000 7.000000")) << out;
    EXPECT_TRUE(has("Instance 0 (oManaged) diff in timer[]: -1 9")) << out;
    EXPECT_TRUE(has("Instance 0 (oManaged) diff in varMap.clock: 10.000000 11.000000")) << out;
    EXPECT_TRUE(has("Instance 0 (oManaged) diff in varMap.list[1]: 2.000000 5.000000")) << out;
    // The struct both variables hold is compared once, under the name it is first met by.
    int structLines = 0;
    for (const std::string& l : lines) structLines += l.find(".varMap.n:") != std::string::npos;
    EXPECT_EQ(structLines, 1) << out;
    // Two frame lines, the current-frame line and five field lines (i_x, timer, clock, list[1] and
    // the struct's n), so nothing else is reported.
    EXPECT_EQ(lines.size(), 2u + 1u + 5u + 1u) << out;
}

TEST_F(RollbackStateDiff, ShowAllValuesPrintsEveryFieldAsAnEqualPair)
{
    CInstance* a = Managed(1, 2);
    a->Add("hp", 3.0);
    const State s = Save();
    testing::internal::CaptureStdout();
    // Compares one state with itself, so every field line must carry two equal values.
    Rollback::DumpDiff().ShowAllValues(s.bytes.data(), int(s.bytes.size()));
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    int fields = 0;
    for (const std::string& l : lines) {
        // Only the managed instance's field lines are counted; frame and summary lines are
        // skipped.
        if (l.rfind("Instance 0 (oManaged) diff in ", 0) != 0) continue;
        ++fields;
        // The two values follow ": " and are split at the first space, so "hp: 3.000000 3.000000"
        // gives "3.000000" and "3.000000".
        const std::string values = l.substr(l.find(": ") + 2);
        const size_t space = values.find(' ');
        EXPECT_EQ(values.substr(0, space), values.substr(space + 1)) << l;
    }
    // 33 fields before the alarms, 12 alarms, mouse-over, last image number and one variable.
    EXPECT_EQ(fields, 33 + 12 + 2 + 1);
}

TEST_F(RollbackStateDiff, PersistentInstancesWarnOfEachReferenceToAnInstanceNotInTheRoom)
{
    CInstance* keeper = Managed();
    // Only persistent instances are checked, so keeper's references are walked and here's are not.
    keeper->m_Instflags |= INSTANCE_FLAG_PERSISTENT;
    CInstance* here = Managed();
    CInstance* plain = Plain();
    keeper->Add("here", Ref(here->i_id));
    keeper->Add("gone", Ref(999999));
    keeper->Add("plain", Ref(plain->i_id));  // not managed: not in the state either
    VXObjectBase* s = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    s->Add("inner", Ref(999998));
    // The struct holds itself and is held twice, so the walk must end, and the 999998 reference
    // inside it must be reported only once.
    s->Add("me", s);
    keeper->Add("s", s);
    keeper->Add("again", s);
    RValue list;
    CreateArray(&list, 1, 0.0);
    *Array_GetEntry(list.pArray, 0) = Ref(999997);
    keeper->Add("list", list);
    FREE_RValue(&list);
    here->Add("gone", Ref(999999));  // not persistent: not checked

    const std::vector<std::string> lines = Lines(DeadRefs());
    std::vector<std::string> named;
    for (const std::string& l : lines) {
        ASSERT_EQ(l.rfind("Warning! Object referenced in variable '", 0), 0u) << l;
        EXPECT_NE(l.find("does not exist in the current room. Likely caused by creating the object in a different "
                         "room. This reference will be replaced with 'undefined' in Rollback state."),
                  std::string::npos);
        // The 40 characters of "Warning! Object referenced in variable '" come first; the name
        // runs from there to the next quote.
        named.push_back(l.substr(40, l.find('\'', 40) - 40));
    }
    std::sort(named.begin(), named.end());
    // here resolves and is not named; the three unknown ids and the plain instance are, each once.
    EXPECT_EQ(named, (std::vector<std::string>{"gone", "inner", "list", "plain"}));
}

TEST_F(RollbackStateDiff, TheStateLogPrintsTheSummaryAndEveryByte)
{
    SetCurrentRollbackFrame(3);
    Managed(1.5f, 2.5f);
    const State s = Save();
    testing::internal::CaptureStdout();
    Rollback::LogGameState("ignored", const_cast<uint8_t*>(s.bytes.data()), int(s.bytes.size()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("--------------------------\n** state summary **\ncurrent frame: 3, current room: ", 0), 0u)
        << out;
    EXPECT_NE(out.find("number of instances: 1\n- oManaged, x: 1.500000, y: 2.500000\n"), std::string::npos) << out;
    // The input section prints four zero bytes, because SetUp cleared the input state.
    EXPECT_NE(out.find("\ninput data:\n00 00 00 00 \nrandom state:\nseed: "), std::string::npos) << out;
    // Every byte as two hex digits, 32 to a line.
    std::ostringstream bytes;
    for (size_t i = 0; i < s.bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", s.bytes[i]);
        bytes << hex;
        if ((i + 1) % 32 == 0) bytes << "\n";
    }
    // The dump's last newline comes before the closing rule, so a state whose length is a multiple
    // of 32 leaves an empty line there.
    EXPECT_NE(out.find(bytes.str() + "\n--------------------------\n"), std::string::npos) << out;
}

}  // namespace
