// Circles, ellipses, rounded rectangles and script-built primitives: batch shapes and read-back
// images on the drawing tests' window target.
#include "draw/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "draw/draw_color.h"
#include "draw/draw_fixture.h"
#include "draw/primitives.h"
#include "draw/table_native.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "support/gl_context.h"
#include "support/script_error.h"

using dstest::Num;
using dstest::Val;

namespace {

// Pixels are packed with red in the low byte and alpha in the top byte, the order At returns;
// kNone is opaque black, the colour Wipe clears to.
constexpr uint32_t kNone = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u,
                   kBlue = 0xFFFF0000u;

// Calls the built-in registered under the script name with the given values, so each test goes
// through the script-facing entry point and its argument handling rather than the GR_ functions
// alone.
Val Script(const char* name, const std::vector<Val>& args) { return builtintest::CallArgs(TableNative(name), args); }

// Red reads bits 0-7 and Blue bits 16-23 of a packed pixel; for example Blue(kBlue) is 255 and
// Red(kBlue) is 0.
int Red(uint32_t p) { return static_cast<int>(p & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }

class Shapes : public DrawTarget {
protected:
    // Puts the precision back to 24 before the base teardown, the value the vertex-count cases
    // rely on, so a test that changes it does not leak into the next one.
    void TearDown() override
    {
        GR_Draw_Circle_Precision(24);
        DrawTarget::TearDown();
    }
    // The pixels of the whole target, for comparing two drawings.
    static std::vector<uint8_t> Snapshot(const char* png)
    {
        // Shows the drawing under the given file name, then reads the whole 64 x 64 target back as
        // bytes so two drawings can be compared with ==.
        Show(png);
        return testsupport::ReadPixels(0, 0, 64, 64);
    }
    // Clears only the colour, to 0 with alpha 1, which reads back as kNone, so a second drawing
    // starts from the same background as the first.
    static void Wipe() { Graphics::Clear(0, 1.0f, 0, eClear_Colour); }
};

TEST(CirclePrecision, RoundsDownToAMultipleOfFourWithinFourToSixtyFour)
{
    // Each request is rounded down to a multiple of four and held to 4..64: 30 gives 28, 63 gives
    // 60, 3, 5, 7 and -8 all give 4, and 100 gives 64.
    const struct { int asked, steps; } cases[] = {{30, 28}, {3, 4}, {100, 64}, {5, 4}, {7, 4}, {63, 60}, {64, 64}, {-8, 4}};
    for (const auto& c : cases) {
        Script("draw_set_circle_precision", {c.asked});
        EXPECT_EQ(Num(Script("draw_get_circle_precision", {})), c.steps) << c.asked;
        // q is the table index of a quarter turn; for 28 steps it is 7, and index 2q is the half
        // turn.
        const int q = c.steps / 4;
        EXPECT_FLOAT_EQ(g_circle_cos[0], 1.0f) << c.asked;
        EXPECT_NEAR(g_circle_sin[q], 1.0f, 1e-6) << c.asked;  // a quarter turn is clockwise: y down
        EXPECT_NEAR(g_circle_cos[2 * q], -1.0f, 1e-6) << c.asked;
        // Index steps must be valid and land back on angle 0, so the tables hold steps + 1 entries
        // and the last segment can read its end point without wrapping.
        EXPECT_NEAR(g_circle_cos[c.steps], 1.0f, 1e-6) << c.asked;
        EXPECT_NEAR(g_circle_sin[c.steps], 0.0f, 1e-6) << c.asked;
    }
    // A plain test gets no fixture teardown, so it restores the default itself.
    GR_Draw_Circle_Precision(24);
}

TEST_F(Shapes, VertexCountsFormatsAndKinds)
{
    // Each case sets a precision, draws, and reads the primitive kind, vertex format and vertex
    // count of the batch still pending.
    const struct { const char* what; int precision; void (*draw)(); int prim, format, vertices; } cases[] = {
        {"filled circle", 24, [] { GR_Draw_Circle(32, 32, 10, false); }, ePrim_TriangleList, 16, 72},
        {"outlined circle", 24, [] { GR_Draw_Circle(32, 32, 10, true); }, ePrim_LineStrip, 16, 25},
        {"filled ellipse", 8, [] { GR_Draw_Ellipse(0, 0, 20, 10, false); }, ePrim_TriangleList, 16, 24},
        {"filled roundrect", 24, [] { GR_Draw_RoundRect(0, 0, 30, 30, 10, 10, false); }, ePrim_TriangleFan, 24, 30},
        {"outlined roundrect", 24, [] { GR_Draw_RoundRect(0, 0, 30, 30, 10, 10, true); }, ePrim_LineStrip, 24, 30},
        {"roundrect at 4", 4, [] { GR_Draw_RoundRect(0, 0, 30, 30, 10, 10, false); }, ePrim_TriangleFan, 24, 10},
        // filled ellipses share a batch
        {"two filled circles", 8, [] { GR_Draw_Circle(10, 10, 5, false); GR_Draw_Circle(40, 40, 5, false); },
         ePrim_TriangleList, 16, 48},
    };
    for (const auto& c : cases) {
        GR_Draw_Circle_Precision(c.precision);
        // Flushing first empties the batch, so the count belongs to this case alone; the
        // two-circle case shows that draws made without a flush add to the same batch.
        Graphics::Flush();
        c.draw();
        EXPECT_EQ(g_LastPrimType, c.prim) << c.what;
        EXPECT_EQ(g_LastVertexFormat, c.format) << c.what;
        // Worked counts: a filled circle at 24 is 24 triangles of 3 vertices (72), its outline is
        // 24 segments plus the closing point (25), and two filled circles at 8 add 24 + 24 into
        // one batch.
        EXPECT_EQ(g_CurrentVertexCount, c.vertices) << c.what;
    }
}

TEST_F(Shapes, PrecisionShapesTheCircle)
{
    // At 4 segments the circle is a diamond; (45, 45) lies outside it and inside the round one.
    GR_Draw_Circle_Precision(4);
    Script("draw_circle", {32, 32, 20, false});
    Show("/tmp/vx_shapes_circle_4.png");
    // With 4 segments the corners sit 20 away on the axes, so (32, 14), 18 above the centre, is
    // inside, while (45, 45) is 13 + 13 = 26 away along the axes and falls outside the diamond.
    EXPECT_EQ(At(32, 32), kWhite);
    EXPECT_EQ(At(32, 14), kWhite);
    EXPECT_EQ(At(45, 45), kNone);
    Wipe();
    GR_Draw_Circle_Precision(64);
    Script("draw_circle", {32, 32, 20, false});
    Show("/tmp/vx_shapes_circle_64.png");
    // At 64 segments (45, 45) is about 18.4 from the centre and inside; (47, 47) is about 21.2
    // away and (32, 11) is 21, both outside radius 20.
    EXPECT_EQ(At(45, 45), kWhite);
    EXPECT_EQ(At(47, 47), kNone);
    EXPECT_EQ(At(32, 11), kNone);
}

TEST_F(Shapes, OutlinesFollowTheRimAndLeaveTheInsideEmpty)
{
    // Script colours use the pixel byte order without alpha: 0x0000FF is red and 0xFF0000 is blue;
    // the first colour is the centre's and the second the rim's.
    Script("draw_circle_colour", {20, 20, 15, 0x0000FF, 0xFF0000, true});
    Script("draw_roundrect_colour", {40, 40, 60, 60, 0x0000FF, 0x00FF00, true});
    Show("/tmp/vx_shapes_outlines.png");
    EXPECT_EQ(At(20, 20), kNone);  // the centre colour is not used
    EXPECT_EQ(At(50, 50), kNone);
    int rim = 0, edge = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            rim += At(x, y) == kBlue;
            edge += At(x, y) == kGreen;
            // No pixel may carry the centre colour, because an outline is drawn only in the rim
            // colour.
            EXPECT_NE(At(x, y), kRed) << x << "," << y;
        }
    EXPECT_GT(rim, 60);   // about 2 pi 15 rim pixels
    EXPECT_GT(edge, 60);  // about 80 edge pixels
    // Midpoints of the top, right and bottom sides of the box (40, 40)-(60, 60) lie on the
    // straight edges, clear of the rounded corners.
    EXPECT_EQ(At(50, 40), kGreen);
    EXPECT_EQ(At(60, 50), kGreen);
    EXPECT_EQ(At(50, 60), kGreen);
}

TEST_F(Shapes, FilledShapesBlendFromTheCentreColourToTheRimColour)
{
    // At 64 segments the edge is close enough to round that (20, 5), 15 above the centre of a
    // radius-16 circle, is still inside it.
    Script("draw_set_circle_precision", {64});
    Script("draw_circle_colour", {20, 20, 16, 0x0000FF, 0xFF0000, false});
    Script("draw_ellipse_colour", {36, 40, 62, 62, 0x0000FF, 0xFF0000, false});
    Show("/tmp/vx_shapes_blend.png");
    // (28, 20) lies 8 from the centre, half the radius, so a linear blend gives about 128 of red
    // and of blue.
    const uint32_t centre = At(20, 20), nearRim = At(20, 5), halfway = At(28, 20);
    EXPECT_GT(Red(centre), 240);
    EXPECT_LT(Blue(centre), 16);
    EXPECT_GT(Blue(nearRim), 200);
    EXPECT_LT(Red(nearRim), 56);
    EXPECT_NEAR(Red(halfway), 128, 20);
    EXPECT_NEAR(Blue(halfway), 128, 20);
    // (49, 51) is the centre of the ellipse box (36, 40)-(62, 62), where the centre colour is at
    // full strength.
    EXPECT_GT(Red(At(49, 51)), 230);
}

TEST_F(Shapes, AnEllipseOfASwappedBoxIsTheSame)
{
    Script("draw_ellipse", {10, 20, 50, 40, false});
    const std::vector<uint8_t> straight = Snapshot("/tmp/vx_shapes_ellipse.png");
    // The box is 40 x 20 around (30, 30); (30, 21) sits just inside the top of the curve and (11,
    // 30) just inside its left end.
    EXPECT_EQ(At(30, 21), kWhite);
    EXPECT_EQ(At(11, 30), kWhite);
    EXPECT_EQ(At(12, 22), kNone);  // outside the curve, inside the box
    EXPECT_EQ(At(30, 41), kNone);
    Wipe();
    // The same box with its corners given in the other order must give byte-identical pixels.
    Script("draw_ellipse", {50, 40, 10, 20, false});
    EXPECT_EQ(Snapshot("/tmp/vx_shapes_ellipse_swapped.png"), straight);
}

TEST_F(Shapes, RoundedRectangleCorners)
{
    // The default corner size 10 gives arcs of radius 5 around (15, 15) in the top-left corner.
    Script("draw_roundrect", {10, 10, 50, 40, false});
    Show("/tmp/vx_shapes_roundrect.png");
    // The corner pixel and the one below it are cut off by the arc, while (12, 12) is inside it
    // and (10, 15) is where the left edge begins.
    EXPECT_EQ(At(10, 10), kNone);
    EXPECT_EQ(At(10, 11), kNone);
    EXPECT_EQ(At(12, 12), kWhite);
    EXPECT_EQ(At(10, 15), kWhite);
    EXPECT_EQ(At(30, 10), kWhite);
    // Right and bottom stop at 50.01 and 40.01: unlike a filled rectangle, no pixel is added.
    EXPECT_EQ(At(49, 25), kWhite);
    EXPECT_EQ(At(30, 39), kWhite);
    EXPECT_EQ(At(50, 25), kNone);
    EXPECT_EQ(At(30, 40), kNone);
    EXPECT_EQ(At(49, 39), kNone);
    // A corner larger than the box is capped at its size: the corners meet, giving an ellipse.
    Wipe();
    // The box is 20 x 40, so corners of 100 are capped to it and the result is an ellipse with
    // radii 10 and 20 around (20, 30); (12, 14) and (28, 46) lie outside that curve.
    Script("draw_roundrect_ext", {10, 10, 30, 50, 100, 100, 0});
    Show("/tmp/vx_shapes_roundrect_capped.png");
    EXPECT_EQ(At(20, 11), kWhite);
    EXPECT_EQ(At(11, 30), kWhite);
    EXPECT_EQ(At(12, 14), kNone);
    EXPECT_EQ(At(28, 46), kNone);
    // An outline switch above 0 counts for the _ext form (not a bool).
    Graphics::Flush();
    Script("draw_roundrect_ext", {10, 10, 30, 50, 8, 8, 0.3});
    EXPECT_EQ(g_LastPrimType, ePrim_LineStrip);
}

TEST_F(Shapes, RoundedRectangleEdgeAndCentreColours)
{
    Script("draw_set_alpha", {1});
    Script("draw_roundrect_colour_ext", {4, 4, 60, 60, 20, 20, 0x0000FF, 0xFF0000, false});
    Show("/tmp/vx_shapes_roundrect_colours.png");
    // The centre of the 56 x 56 box takes the first colour (red) and points next to its sides take
    // the second (blue), while (4, 4) is cut off by the radius-10 corner.
    EXPECT_GT(Red(At(32, 32)), 240);
    EXPECT_GT(Blue(At(32, 5)), 220);
    EXPECT_GT(Blue(At(5, 32)), 220);
    EXPECT_EQ(At(4, 4), kNone);
}

// ---- Script-built primitives ----

class ScriptPrimitives : public Shapes {
protected:
    static void Vertices(std::initializer_list<std::vector<Val>> list, const char* routine = "draw_vertex")
    {
        // Calls the routine once per argument list, in the listed order, so a test can write its
        // vertices as data.
        for (const auto& args : list) Script(routine, args);
    }
};

TEST_F(ScriptPrimitives, ATriangleListOfSevenVerticesDrawsTwoTrianglesAndNoStrayOne)
{
    Script("draw_set_colour", {0x00FF00});
    Script("draw_primitive_begin", {ePrim_TriangleList});
    // Seven vertices make two whole triangles, (2, 2)-(30, 2)-(2, 30) and (34, 34)-(62, 34)-(34,
    // 62), plus a stray seventh at (60, 4).
    Vertices({{2, 2}, {30, 2}, {2, 30}, {34, 34}, {62, 34}, {34, 62}, {60, 4}});
    // The flush empties the batch, so the count read after end is this primitive's alone.
    Graphics::Flush();
    Script("draw_primitive_end", {});
    EXPECT_EQ(g_LastPrimType, ePrim_TriangleList);
    // Only 6 of the 7 vertices are drawn: a list draws whole triangles only.
    EXPECT_EQ(g_CurrentVertexCount, 6);
    EXPECT_EQ(g_pLastTexture, nullptr);  // texture -1: none
    // End leaves the vertices: a second end draws them again, in the same batch, and the seventh
    // vertex must not pair up with the copy's first two.
    Script("draw_primitive_end", {});
    EXPECT_EQ(g_CurrentVertexCount, 12);
    // g_NumPrims stays 7 after both ends: the stored vertices are kept, not cleared.
    EXPECT_EQ(g_NumPrims, 7);
    Show("/tmp/vx_shapes_primitive_list.png");
    EXPECT_EQ(At(8, 8), kGreen);
    EXPECT_EQ(At(40, 40), kGreen);
    EXPECT_EQ(At(28, 28), kNone);
    // The top-right and bottom-left quarters must stay empty; a triangle made from the seventh
    // vertex and the copy's first two would reach into the top-right one.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x > 31 && y < 32) || (x < 32 && y > 32)) EXPECT_EQ(At(x, y), kNone) << x << "," << y;
}

TEST_F(ScriptPrimitives, VertexColoursAndAlphaBytes)
{
    Script("draw_primitive_begin", {ePrim_TriangleStrip});
    Vertices({{0, 0, 0x0000FF, 1}, {64, 0, 0x0000FF, 1}, {0, 32, 0x0000FF, 0.5}, {64, 32, 0x0000FF, 0.5}},
             "draw_vertex_colour");
    // Alpha 1 becomes the byte 0xFF and 0.5 becomes 0x7F, so 127.5 is rounded down.
    EXPECT_EQ(prim_v[0].colour, 0xFF0000FFu);
    EXPECT_EQ(prim_v[2].colour, 0x7F0000FFu);
    // draw_vertex_colour sets no texture coordinates, so u stays 0.
    EXPECT_EQ(prim_v[2].u, 0.0f);
    Script("draw_primitive_end", {});
    Show("/tmp/vx_shapes_primitive_colour.png");
    EXPECT_GT(Red(At(32, 0)), 250);  // alpha runs from 255 at the top to 127 at the bottom
    EXPECT_NEAR(Red(At(32, 31)), 129, 6);
    // The strip ends at y 32, so the row below it stays empty.
    EXPECT_EQ(At(32, 33), kNone);
}

TEST_F(ScriptPrimitives, TooManyVerticesAreDroppedAndShortOrUnknownKindsDrawNothing)
{
    Script("draw_primitive_begin", {ePrim_PointList});
    // 1100 vertices are sent but only kMaxPrimVertices are stored; the rest are dropped without
    // error.
    for (int i = 0; i < 1100; ++i) GR_Draw_Vertex(static_cast<float>(i % 64), 1.0f);
    EXPECT_EQ(g_NumPrims, kMaxPrimVertices);
    Graphics::Flush();
    Script("draw_primitive_end", {});
    EXPECT_EQ(g_CurrentVertexCount, kMaxPrimVertices);

    // Kinds 0 and 7 are not drawable, and the others get fewer vertices than one primitive needs:
    // 1 for lines, 2 for triangles.
    const struct { int kind, vertices; } nothing[] = {{0, 10}, {7, 10}, {ePrim_LineList, 1}, {ePrim_LineStrip, 1},
                                                       {ePrim_TriangleList, 2}, {ePrim_TriangleFan, 2}};
    for (const auto& c : nothing) {
        Graphics::Flush();
        GR_Draw_Primitive_Begin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) GR_Draw_Vertex(static_cast<float>(i), 3.0f);
        GR_Draw_Primitive_End();
        // Each case must leave the flushed batch empty after end.
        EXPECT_EQ(g_CurrentVertexCount, 0) << c.kind << " with " << c.vertices;
    }
}

// A 64 x 64 page whose left half is red and whose right half is green, then blue; one
// sprite-like entry covers the right half.
class TexturedPrimitives : public ScriptPrimitives {
protected:
    void SetUp() override
    {
        ScriptPrimitives::SetUp();
        // Returns at once when the base setup failed or skipped, so no texture is created without
        // a working target.
        if (HasFatalFailure() || IsSkipped()) return;
        std::vector<uint32_t> texels(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) texels[y * 64 + x] = x < 32 ? kRed : x < 48 ? kGreen : kBlue;
        // A 64 x 64 page at 4 bytes per texel, in format 6; a negative id means creation failed.
        page = GR_Texture_Create_And_Fill(64, 64, texels.data(), 64 * 64 * 4, 6);
        ASSERT_GE(page, 0);
        entry = {32, 0, 32, 64, 0, 0, 32, 64, 32, 64, static_cast<int16_t>(page)};
        // The handle is the number a script passes, as a pointer value, to name this entry.
        handle = TPageEntry_Handle(&entry);
    }
    void TearDown() override
    {
        // The entry is revoked first, so its handle no longer names it, and the page is freed only
        // when SetUp created one.
        TPageEntry_Revoke(&entry);
        if (page >= 0) GR_Texture_Free(page);
        ScriptPrimitives::TearDown();
    }
    // A quad over (0, 0)-(64, 32) with u 0..1 across it, as a fan.
    static void Quad(const Val& texture)
    {
        Script("draw_primitive_begin_texture", {ePrim_TriangleFan, texture});
        // The vertices run (0, 0), (64, 0), (64, 32), (0, 32) with texture coordinates from 0 to 1
        // across the quad.
        Vertices({{0, 0, 0, 0}, {64, 0, 1, 0}, {64, 32, 1, 1}, {0, 32, 0, 1}}, "draw_vertex_texture");
        Script("draw_primitive_end", {});
    }
    static Val Pointer(int64_t value)
    {
        // Builds a pointer-kind script value holding the integer, the form in which an entry
        // handle reaches the built-in.
        RValue raw{};
        raw.kind = VALUE_PTR;
        raw.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(value));
        return Val(raw);
    }
    int page = -1;
    int64_t handle = -1;
    VXTPageEntry entry{};
};

TEST_F(TexturedPrimitives, APageEntrysCoordinatesSpanItsImageOnThePage)
{
    // Through the entry, u 0..1 maps onto the page's 0.5..1, its right half.
    Quad(Pointer(handle));
    EXPECT_EQ(g_PrimTexture, page);
    EXPECT_FLOAT_EQ(prim_v[1].u, 1.0f);  // the entry's right edge is the page's
    Script("draw_primitive_begin_texture", {ePrim_PointList, Pointer(handle)});
    Script("draw_vertex_texture", {0, 0, 0.5, 0.5});
    EXPECT_FLOAT_EQ(prim_v[0].u, 0.75f);  // the middle of the entry: x 48 of 64
    EXPECT_FLOAT_EQ(prim_v[0].v, 0.5f);
    Script("draw_vertex", {0, 0});
    EXPECT_EQ(prim_v[1].u, 0.0f);  // plain vertices keep 0, 0
    Show("/tmp/vx_shapes_primitive_entry.png");
    // Screen x 8 is u 0.125, which maps to page u 0.5625, texel x 36: green. Screen x 56 maps to
    // texel x 60: blue.
    EXPECT_EQ(At(8, 16), kGreen);   // u 0..0.5: the entry's green half, none of the red
    EXPECT_EQ(At(56, 16), kBlue);
    EXPECT_EQ(At(32, 40), kNone);
}

TEST_F(TexturedPrimitives, ATextureIdIsUsedAsItIs)
{
    // A plain texture id sets no page entry, so u 0..1 spans the whole page and screen x 8 reads
    // texel x 8, red.
    Quad(page);
    EXPECT_EQ(g_pPrimTPE, nullptr);
    EXPECT_FLOAT_EQ(prim_v[2].u, 1.0f);
    Show("/tmp/vx_shapes_primitive_id.png");
    EXPECT_EQ(At(8, 16), kRed);
    EXPECT_EQ(At(40, 16), kGreen);
    EXPECT_EQ(At(56, 16), kBlue);
}

TEST_F(TexturedPrimitives, ANumberThatNamesNoTextureIsRejected)
{
    TPageEntry_Revoke(&entry);
    // Rejected are: the revoked handle, a handle never issued, an id of 20000, -2, and an id five
    // past the texture count.
    const Val rejected[] = {Pointer(handle), Pointer(kTPageHandleBase + 999999), Val(20000), Val(-2),
                            Val(static_cast<double>(tex_numb + 5))};
    for (const Val& texture : rejected) {
        // A pending point list with one vertex shows whether the failing call still resets the
        // primitive state.
        GR_Draw_Primitive_Begin(ePrim_PointList, -1);
        GR_Draw_Vertex(1, 1);
        const std::string error = testsupport::ErrorOf([&] { Script("draw_primitive_begin_texture", {ePrim_LineList, texture}); });
        EXPECT_EQ(error, "Illegal texture supplied.");
        EXPECT_EQ(g_NumPrims, 0);  // kind and count are reset before the check
        EXPECT_EQ(g_PrimType, ePrim_LineList);
        EXPECT_EQ(g_pPrimTPE, nullptr);
    }
}

}  // namespace
