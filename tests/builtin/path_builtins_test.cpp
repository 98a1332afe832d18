// The path built-ins: queries with their answers for missing paths, edits, and the errors of
// duplicating, assigning, appending and deleting paths that do not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/path_builtins.h"
#include "draw/draw_fixture.h"
#include "instance/error_capture.h"
#include "instance/path.h"

namespace {

using builtintest::CallArgs;
using dstest::Native;
using dstest::Val;

// Path_Quit after each test removes every path, so ids start afresh: the first path of a test is 0
// and its duplicate is 1.
class PathBuiltins : public ::testing::Test {
protected:
    void TearDown() override { Path_Quit(); }
    static double Number(Native f, const std::vector<Val>& args) { return CallArgs(f, args).v.val; }
};

TEST_F(PathBuiltins, QueriesOfAPathAndOfOneThatIsGone)
{
    // The path runs (0,0) to (30,40), length 50. Halfway is (15,20), and the speed there is the
    // mean of 100 and 50, i.e. 75. An out-of-range point index on a present path gives speed 1. On
    // a missing path, queries give -1, while closed and exists give 0.
    const int p = static_cast<int>(Number(F_PathAdd, {}));
    CallArgs(F_PathAddPoint, {p, 0, 0, 100});
    CallArgs(F_PathAddPoint, {p, 30, 40, 50});
    CallArgs(F_PathSetClosed, {p, 0});
    CallArgs(F_PathSetPrecision, {p, 3});
    struct Case {
        const char* what;
        Native native;
        std::vector<Val> extra;
        double present, missing;
    };
    const std::vector<Case> cases = {
        {"length", F_PathGetLength, {}, 50, -1},
        {"kind", F_PathGetKind, {}, 0, -1},
        {"closed", F_PathGetClosed, {}, 0, 0},
        {"precision", F_PathGetPrecision, {}, 3, -1},
        {"number of points", F_PathGetNumber, {}, 2, -1},
        {"point x", F_PathGetPointX, {1}, 30, -1},
        {"point y", F_PathGetPointY, {1}, 40, -1},
        {"point speed", F_PathGetPointSpeed, {1}, 50, -1},
        {"point out of range is the shared default", F_PathGetPointSpeed, {5}, 1, -1},
        {"x halfway", F_PathGetX, {0.5}, 15, -1},
        {"y halfway", F_PathGetY, {0.5}, 20, -1},
        {"speed halfway", F_PathGetSpeed, {0.5}, 75, -1},
        {"exists", F_PathExists, {}, 1, 0},
    };
    // The same cases run before and after deletion. Deleting a present path returns 1.
    for (bool deleted : {false, true}) {
        if (deleted) EXPECT_EQ(Number(F_PathDelete, {p}), 1.0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (deleted ? " (deleted)" : ""));
            std::vector<Val> args = {p};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            EXPECT_NEAR(Number(c.native, args), deleted ? c.missing : c.present, 1e-4);
        }
    }
    EXPECT_EQ(dstest::Text(CallArgs(F_PathGetName, {p})), "<undefined>");
    EXPECT_EQ(dstest::Text(CallArgs(F_PathGetName, {Number(F_PathAdd, {})})), "__newpath1");
}

TEST_F(PathBuiltins, EditsChangeThePathAndIgnoreMissingOnes)
{
    // Trace: (0,0),(10,0). The insert gives (0,0),(5,5),(10,0), and changing point 2 to (10,10)
    // then deleting point 0 leaves (5,5),(10,10). A shift by (1,2) gives (6,7),(11,12), and
    // reverse gives (11,12),(6,7). Rotating 180 about the centre (8.5, 9.5) moves x to 6, and
    // scaling x by 2 about 8.5 gives 3.5.
    const int p = static_cast<int>(Number(F_PathAdd, {}));
    CallArgs(F_PathAddPoint, {p, 0, 0, 100});
    CallArgs(F_PathAddPoint, {p, 10, 0, 100});
    CallArgs(F_PathInsertPoint, {p, 1, 5, 5, 100});
    CallArgs(F_PathChangePoint, {p, 2, 10, 10, 100});
    CallArgs(F_PathDeletePoint, {p, 0});
    EXPECT_EQ(Number(F_PathGetPointX, {p, 0}), 5.0);
    CallArgs(F_PathShift, {p, 1, 2});
    EXPECT_EQ(Number(F_PathGetPointY, {p, 1}), 12.0);
    CallArgs(F_PathReverse, {p});
    EXPECT_EQ(Number(F_PathGetPointX, {p, 0}), 11.0);
    CallArgs(F_PathRotate, {p, 180});
    EXPECT_NEAR(Number(F_PathGetPointX, {p, 0}), 6.0, 1e-4);
    CallArgs(F_PathReScale, {p, 2, 1});
    EXPECT_NEAR(Number(F_PathGetPointX, {p, 0}), 3.5, 1e-4);
    CallArgs(F_PathMirror, {p});
    CallArgs(F_PathFlip, {p});
    CallArgs(F_PathSetKind, {p, 1});
    EXPECT_EQ(Number(F_PathGetKind, {p}), 1.0);
    CallArgs(F_PathClearPoints, {p});
    EXPECT_EQ(Number(F_PathGetNumber, {p}), 0.0);

    motiontest::ErrorCapture errors;
    // Edits and point additions on a path that does not exist do nothing and report no error.
    for (Native edit : {F_PathReverse, F_PathMirror, F_PathFlip, F_PathClearPoints}) CallArgs(edit, {p + 7});
    CallArgs(F_PathRotate, {p + 7, 90});
    CallArgs(F_PathAddPoint, {p + 7, 1, 1, 1});
    EXPECT_TRUE(errors.Messages().empty());
}

TEST_F(PathBuiltins, CopyingPathsAndTheirErrors)
{
    // Duplicating a returns id 1. Appending a's one point to b gives b two points, and assigning b
    // to a copies both.
    const int a = static_cast<int>(Number(F_PathAdd, {}));
    CallArgs(F_PathAddPoint, {a, 1, 2, 100});
    const int b = static_cast<int>(Number(F_PathDuplicate, {a}));
    EXPECT_EQ(b, 1);
    CallArgs(F_PathAppend, {b, a});
    EXPECT_EQ(Number(F_PathGetNumber, {b}), 2.0);
    CallArgs(F_PathAssign, {a, b});
    EXPECT_EQ(Number(F_PathGetNumber, {a}), 2.0);

    // Duplicating or deleting a missing path returns 0. Assigning a path to itself reports two
    // messages, the specific one followed by the general assignment error.
    motiontest::ErrorCapture errors;
    EXPECT_EQ(Number(F_PathDuplicate, {9}), 0.0);
    CallArgs(F_PathAssign, {a, 9});
    CallArgs(F_PathAppend, {9, a});
    CallArgs(F_PathAppend, {a, 9});
    EXPECT_EQ(Number(F_PathDelete, {9}), 0.0);
    CallArgs(F_PathAssign, {a, a});
    EXPECT_EQ(errors.Messages(),
              (std::vector<std::string>{"Trying to duplicate non-existing path.", "Error assigning a path.",
                                        "Appending to non-existing path.", "Appending a non-existing path.",
                                        "Trying to delete non-existing path.", "ERROR: Can not assign a path to itself!",
                                        "Error assigning a path."}));
}

class DrawPathBuiltin : public DrawTarget {
protected:
    void TearDown() override
    {
        Path_Quit();
        DrawTarget::TearDown();
    }
    // A cleared pixel reads back as opaque black, so any other value means the path was drawn
    // there.
    static constexpr uint32_t kNone = 0xFF000000u;  // cleared, read back opaque
};

TEST_F(DrawPathBuiltin, DrawsThePathWhereItLiesOrFromTheGivenStart)
{
    const int p = static_cast<int>(CallArgs(F_PathAdd, {}).v.val);
    CallArgs(F_PathAddPoint, {p, 100, 20, 100});
    CallArgs(F_PathAddPoint, {p, 140, 20, 100});
    CallArgs(F_PathSetClosed, {p, 0});
    // With the absolute flag 0, the path is drawn with its first point on (10, 40), so it covers
    // (10,40) to (50,40) and leaves y = 20 empty.
    CallArgs(F_DrawPath, {p, 10, 40, 0});  // its start on (10, 40)
    Show("/tmp/vx_draw_path_moved.png");
    EXPECT_NE(At(30, 40), kNone);
    EXPECT_EQ(At(30, 20), kNone);

    Graphics::Clear(0x00000000u, 1.0f, 0, eClear_Colour);
    CallArgs(F_PathShift, {p, -90, 0});  // now from (10, 20) to (50, 20)
    CallArgs(F_DrawPath, {p, 10, 40, 1});  // absolute: where it lies, x and y unused
    Show("/tmp/vx_draw_path_absolute.png");
    EXPECT_NE(At(30, 20), kNone);
    EXPECT_EQ(At(30, 40), kNone);

    // A missing path is an error before the other arguments are read.
    motiontest::ErrorCapture errors;
    // The strings would not pass as numbers, yet the only message is the missing-path one, showing
    // the path is checked first.
    CallArgs(F_DrawPath, {p + 5, "not a number", "nor this", "nor this"});
    EXPECT_EQ(errors.Messages(), std::vector<std::string>{"Trying to drawn non-existing path."});
}

}  // namespace
