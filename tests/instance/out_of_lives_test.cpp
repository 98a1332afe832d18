// Running out of lives or health through the built-in variables: the other event of each reaches
// every instance once, only when the value falls from above 0 to 0 or less.
#include <gtest/gtest.h>

#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/test_units.h"
#include "runner/game_globals.h"
#include "script/builtin_variables.h"
#include "value/rvalue.h"

using namespace insttest;

namespace {

// Event numbers under which object A's EVENT_OTHER handlers are registered; each expected visit
// must carry exactly one of them.
constexpr int kNoMoreLives = 6;
constexpr int kNoMoreHealth = 9;

class OutOfLives : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        // The built-in variable table is filled once per process. While builtin_numb is still 0 it
        // is initialised here, so that Variable_BuiltIn_Find can resolve "lives" and "health".
        if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
        // Object 0 has an EVENT_OTHER handler under each of the two numbers. The checks below read
        // only what dispatch leaves in g_visits.
        ASSERT_TRUE(Load(ObjtImage({
            Obj("A", -1, {{EVENT_OTHER, {{kNoMoreLives, kRecord}, {kNoMoreHealth, kRecord}}}}),
        })));
        // Lives and Health are process-wide globals, so they are saved here and put back in
        // TearDown.
        m_lives = Lives;
        m_health = Health;
    }
    void TearDown() override
    {
        Lives = m_lives;
        Health = m_health;
        InstanceGame::TearDown();
    }
    // Writes through the built-in setter, with no instance, because the events under test are
    // raised by that write path.
    static void Write(const char* name, double value)
    {
        RValue v;
        SetUndefined(&v);
        v.kind = VALUE_REAL;
        v.val = value;
        EXPECT_TRUE(Variable_SetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &v));
    }
    int32_t m_lives = 0;
    double m_health = 0;
};

TEST_F(OutOfLives, TheEventComesOnlyWhenTheValueFallsToZeroOrBelow)
{
    // Two instances, so each expected event must show up exactly twice, once for each instance.
    Add(0);
    Add(0);
    struct Case {
        const char* name;
        double from, to;
        int number;  // the event expected, -1 for none
    } cases[] = {
        {"lives", 3, 0, kNoMoreLives},     {"lives", 0, -1, -1},  {"lives", 2, 1, -1},
        {"lives", 1, 0.4, kNoMoreLives},   // rounds to 0
        {"health", 0.5, 0, kNoMoreHealth}, {"health", 0, -3, -1}, {"health", 50, 0.1, -1},
    };
    // The starting value is written first and g_visits is cleared afterwards, so only the second
    // write counts. For example, 1 -> 0.4 fires because Lives holds an int32 and stores 0. 50 ->
    // 0.1 leaves health above 0, so it fires nothing.
    for (const Case& c : cases) {
        Write(c.name, c.from);
        g_visits.clear();
        Write(c.name, c.to);
        if (c.number < 0) {
            EXPECT_TRUE(g_visits.empty()) << c.name << " " << c.from << " -> " << c.to;
            continue;
        }
        ASSERT_EQ(g_visits.size(), 2u) << c.name << " " << c.from << " -> " << c.to;
        for (const Visit& v : g_visits) {
            EXPECT_EQ(v.type, EVENT_OTHER);
            EXPECT_EQ(v.number, c.number);
        }
    }
}

}  // namespace
