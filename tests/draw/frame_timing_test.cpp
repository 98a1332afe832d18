// Each drawn frame is timed by the graphics device's scene bracket, and fps_real reads the rate
// of the last one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include "draw/graphics_perf.h"
#include "gfx/gl_context.h"
#include "platform/timing.h"
#include "script/builtin_variables.h"
#include "support/gl_context.h"
#include "support/script_error.h"

namespace {

double FpsReal()
{
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    RValue out = testsupport::RawReal(0);
    Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find("fps_real"), ARRAY_INDEX_NO_INDEX, &out);
    EXPECT_EQ(out.kind, VALUE_REAL);
    return out.val;
}

TEST(FrameTiming, FpsRealIsTheRateOfTheLastDrawnFrame)
{
    VX_REQUIRE_GL();
    struct Case {
        int frameMs;
    } cases[] = {{25}, {5}};
    for (const Case& c : cases) {
        const uint32_t frames = GraphicsPerf::ms_frameCount;
        const int64_t before = Timing_Time();
        ASSERT_TRUE(Graphics::SceneBegin());
        const int64_t begun = Timing_Time();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.frameMs));
        const int64_t ending = Timing_Time();
        ASSERT_TRUE(Graphics::SceneEnd());
        const int64_t after = Timing_Time();
        // The frame lasted at least from `begun` to `ending` and at most from `before` to `after`.
        const double fps = FpsReal();
        EXPECT_LE(fps, 1e6 / static_cast<double>(ending - begun) * 1.0001) << c.frameMs;
        EXPECT_GE(fps, 1e6 / static_cast<double>(after - before) * 0.9999) << c.frameMs;
        EXPECT_EQ(GraphicsPerf::ms_frameCount, frames + 1);
    }
    // A second scene end without a begin times nothing.
    const float last = g_curRoomFPS;
    ASSERT_TRUE(Graphics::SceneEnd());
    EXPECT_EQ(g_curRoomFPS, last);
}

}  // namespace
