// Drawing a path: one line strip along its curve, with a vertex every 4 pixels of length, at its
// own place or with its start moved onto a point.
#include <gtest/gtest.h>

#include "draw/draw_fixture.h"
#include "instance/path.h"

namespace {

class PathDraw : public DrawTarget {};

constexpr uint32_t kNone = 0xFF000000u;  // cleared, read back opaque

CPath Path(bool closed, std::initializer_list<std::pair<float, float>> points)
{
    CPath p;
    p.SetClosed(closed);
    for (const auto& [x, y] : points) p.AddPoint(x, y, 100.0f);
    return p;
}

TEST_F(PathDraw, OneVertexEveryFourPixelsAndOneMoreWhenClosed)
{
    const struct {
        const char* what;
        CPath path;
        int vertices;
    } cases[] = {
        {"open, length 10", Path(false, {{0, 0}, {10, 0}}), 2},
        {"closed, length 10", Path(true, {{0, 0}, {5, 0}}), 3},
        {"open, length 40", Path(false, {{0, 0}, {40, 0}}), 10},
        {"shorter than 2 pixels draws nothing", Path(false, {{0, 0}, {1.9f, 0}}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Graphics::Flush();
        c.path.Draw(0, 0, true);
        EXPECT_EQ(g_CurrentVertexCount, c.vertices);
        if (c.vertices > 0) EXPECT_EQ(g_LastPrimType, ePrim_LineStrip);
    }
}

TEST_F(PathDraw, AbsoluteAndRelativePlaces)
{
    const CPath triangle = Path(true, {{10, 10}, {50, 10}, {50, 50}});
    triangle.Draw(0, 0, true);
    Show("/tmp/vx_path_draw_absolute.png");
    EXPECT_NE(At(30, 10), kNone);
    // A line on a pixel boundary lights the column on one side of it.
    EXPECT_TRUE(At(49, 30) != kNone || At(50, 30) != kNone);
    EXPECT_NE(At(30, 30), kNone);  // the closing side, back along the diagonal
    EXPECT_EQ(At(40, 20), kNone);
    EXPECT_EQ(At(5, 40), kNone);

    Graphics::Clear(0x00000000u, 1.0f, 0, eClear_Colour);
    const CPath line = Path(false, {{100, 100}, {140, 100}});
    line.Draw(10, 40, false);  // its start on (10, 40)
    Show("/tmp/vx_path_draw_relative.png");
    EXPECT_NE(At(30, 40), kNone);
    EXPECT_EQ(At(30, 30), kNone);
}

}  // namespace
