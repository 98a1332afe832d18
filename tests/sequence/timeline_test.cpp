// Timelines: the table and its names, moments added, replaced and cleared, the live-array
// registry, and the timeline built-ins.
#include <gtest/gtest.h>

#include "builtin/timeline_builtins.h"
#include "ds/ds_call.h"
#include "sequence/timeline.h"
#include "support/script_error.h"

namespace {

using dstest::Call;
using dstest::Num;
using dstest::Text;

class Timeline : public ::testing::Test {
protected:
    ~Timeline() override { TimeLine_Quit(); }
    // The step of each moment and whether it has code.
    static std::vector<std::pair<int, bool>> Moments(const CTimeLine& line)
    {
        std::vector<std::pair<int, bool>> out;
        for (int i = 0; i < line.GetCount(); ++i) out.emplace_back(line.GetStep(i), line.GetEvent(i) != 0);
        return out;
    }
};

TEST_F(Timeline, NewTimelinesAreEmptyAndNamedByTheirIndex)
{
    for (int i = 0; i < 3; ++i) TimeLine_Add();
    ASSERT_TRUE(TimeLine_Delete(0));  // the table keeps its length
    EXPECT_EQ(Num(Call(F_TimelineAdd, {})), 3);
    EXPECT_EQ(Num(Call(F_TimelineAdd, {})), 4);
    EXPECT_EQ(Text(Call(F_TimelineGetName, {3})), "__newtimeline3");
    EXPECT_EQ(Text(Call(F_TimelineGetName, {4})), "__newtimeline4");
    EXPECT_EQ(Num(Call(F_TimelineSize, {4})), 0);
    EXPECT_EQ(Num(Call(F_TimelineMaxMoment, {4})), 0);
    EXPECT_EQ(Num(Call(F_TimelineSize, {2})), -1);
    EXPECT_EQ(Num(Call(F_TimelineMaxMoment, {2})), -1);
    EXPECT_EQ(Num(Call(F_TimelineExists, {2})), 0);
    EXPECT_EQ(Num(Call(F_TimelineExists, {1})), 1);
    EXPECT_EQ(Text(Call(F_TimelineGetName, {-1})), "<undefined>");
}

TEST_F(Timeline, ScriptMomentsGoInOrderAndReplace)
{
    const int t = TimeLine_Add();
    Call(F_TimelineMomentAddScript, {t, 10, 1});
    Call(F_TimelineMomentAddScript, {t, 100, 2});
    Call(F_TimelineMomentAddScript, {t, 50, 3});
    CTimeLine* line = TimeLine_Data(t);
    ASSERT_EQ(line->GetCount(), 3);
    EXPECT_EQ(line->GetStep(1), 50);
    EXPECT_EQ(line->GetEvent(1), (uintptr_t(3) << 1) | 1u);
    Call(F_TimelineMomentAddScript, {t, 50, 7});
    EXPECT_EQ(line->GetCount(), 3);
    EXPECT_EQ(line->GetEvent(1), (uintptr_t(7) << 1) | 1u);
    EXPECT_EQ(Num(Call(F_TimelineMaxMoment, {t})), 100);
    EXPECT_EQ(line->Find(50), 1);
    EXPECT_EQ(line->Find(51), -1);
    EXPECT_EQ(line->FindLarger(50.5), 2);
    EXPECT_EQ(line->FindLarger(101), 3);
    EXPECT_EQ(line->FindSmaller(50.5), 1);
    EXPECT_EQ(line->FindSmaller(9), -1);

    // Clearing a moment moves the later ones down and keeps the count: the last step repeats
    // without code.
    Call(F_TimelineMomentClear, {t, 11});
    EXPECT_EQ(line->GetCount(), 3);
    Call(F_TimelineMomentClear, {t, 10});
    EXPECT_EQ(Moments(*line), (std::vector<std::pair<int, bool>>{{50, true}, {100, true}, {100, false}}));
    EXPECT_EQ(line->GetEvent(0), (uintptr_t(7) << 1) | 1u);
    Call(F_TimelineClear, {t});
    EXPECT_EQ(line->GetCount(), 0);
}

TEST_F(Timeline, DeletingMovesLaterTimelinesDownAndLeavesTheLastSlotEmpty)
{
    for (int i = 0; i < 3; ++i) TimeLine_Add();
    EXPECT_EQ(Num(Call(F_TimelineDelete, {1})), 1);
    EXPECT_EQ(TimeLine_Number(), 3);
    EXPECT_EQ(TimeLine_Find("__newtimeline2"), 1);
    EXPECT_FALSE(TimeLine_Exists(2));
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
    std::string error = testsupport::ErrorOf([] { Call(F_TimelineDelete, {2}); });
    EXPECT_EQ(error, "Trying to delete non-existing timeline.");
    // Each name goes once at quit: the sanitizers see a second release.
    TimeLine_Quit();
    EXPECT_EQ(TimeLine_Number(), 0);
}

TEST_F(Timeline, TheRegistryRecordsStepListsWhileItHasRoom)
{
    g_ArrayRegistrySerial = 0;
    g_ArrayRegistryCount = 0;
    const int t = TimeLine_Add();
    EXPECT_EQ(g_ArrayRegistryCount, 1u);
    EXPECT_EQ(g_ArrayRegistry[0].serial, 1u);
    // Fill the registry: a timeline made then is still whole.
    for (ArrayRegistryEntry& e : g_ArrayRegistry)
        if (e.address == nullptr) e = {&e, 99};
    const int full = TimeLine_Add();
    Call(F_TimelineMomentAddScript, {full, 5, 1});
    EXPECT_EQ(TimeLine_Data(full)->GetCount(), 1);
    TimeLine_Delete(full);
    TimeLine_Delete(t);
    for (ArrayRegistryEntry& e : g_ArrayRegistry)
        if (e.serial == 99) e = {nullptr, 0};
    for (const ArrayRegistryEntry& e : g_ArrayRegistry) EXPECT_EQ(e.address, nullptr);
    // The deprecated built-in only says so.
    Call(F_TimelineMomentAdd, {t, 1, 1});
}

}  // namespace
