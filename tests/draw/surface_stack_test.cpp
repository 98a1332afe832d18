// The surface table and the surface stack: ids, formats, freeing and resizing, targets nested up
// to the stack's limit, the view port, view area and camera saved and restored around each target,
// and drawing surfaces into the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "gfx/render_target.h"
#include "gfx/texture_direct.h"
#include "gfx/viewport.h"
#include "image/bitmap.h"
#include "ds/ds_call.h"
#include "surface_fixture.h"
#include "table_native.h"

namespace {

// Colours in the fixture's 0xAABBGGRR order: red sits in the low byte and alpha in the high byte,
// so they compare directly with the words Pixels returns.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

using SurfaceTable = SurfaceTest;
using SurfaceStackTest = SurfaceTest;
using SurfaceDraw = SurfaceTest;

// Reads the global view port as {x, y, w, h}, so a whole rectangle can be checked in one
// expectation.
std::vector<int> ViewPort()
{
    return {g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH};
}

}  // namespace

// Ids come from a counter that is never rewound. A freed id stays dead, and every getter on it
// answers its missing-id default.
TEST_F(SurfaceTable, IdsOnlyGrowAndMissingIdsAnswerTheirDefaults)
{
    const int a = GR_Surface_Create(8, 4, -1, 6);
    // Created straight after a, so it gets a + 1.
    const int b = GR_Surface_Create(2, 2, -1, 6);
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ((std::vector<int>{GR_Surface_Get_Width(a), GR_Surface_Get_Height(a), GR_Surface_Get_Format(a)}),
              (std::vector<int>{8, 4, 6}));
    EXPECT_GE(GR_Surface_Get_Texture(a), 0);

    GR_Surface_Free(a, false);
    EXPECT_EQ(GR_Surface_Create(2, 2, -1, 6), b + 1) << "a freed id is not handed out again";
    // Two records remain: b and the one just made.
    EXPECT_EQ(Surface_Count(), 2);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Surface_Get(a), nullptr);
    EXPECT_EQ((std::vector<int>{GR_Surface_Get_Width(a), GR_Surface_Get_Height(a), GR_Surface_Get_Texture(a),
                                GR_Surface_Get_Format(a)}),
              (std::vector<int>{-1, -1, -1, 0}));
    // Re-creating under an id needs an existing record.
    EXPECT_EQ(GR_Surface_Create(2, 2, a, 6), -1);

    // Ids that collide in a bucket (id AND 127) are told apart.
    std::vector<int> ids;
    // With 130 consecutive ids, ids[128] is ids[0] + 128. For example, 5 and 133 both give 5 under
    // AND 127, so the two share a bucket.
    for (int i = 0; i < 130; ++i) ids.push_back(GR_Surface_Create(1, 1, -1, 6));
    // A forced free of ids[0] must remove only that record and leave its bucket-mate ids[128].
    GR_Surface_Free(ids[0], true);
    EXPECT_FALSE(GR_Surface_Exists(ids[0]));
    EXPECT_TRUE(GR_Surface_Exists(ids[128]));
    GR_Surface_FreeAll();
    EXPECT_EQ(Surface_Count(), 0);
}

TEST_F(SurfaceTable, FormatsAndTheirNames)
{
    // Of formats 0 to 16, only 6 and 9 through 15 report as supported.
    for (int format = 0; format <= 16; ++format)
        EXPECT_EQ(GR_Surface_Is_Format_Supported(format), format == 6 || (format >= 9 && format <= 15)) << format;
    // An unsupported format still has a name.
    EXPECT_STREQ(GetSurfaceFormatName(7), "surface_unknown");
    EXPECT_STREQ(GetSurfaceFormatName(14), "surface_rgba16float");
    const int id = GR_Surface_Create(4, 4, -1, 10);
    ASSERT_GE(id, 0);
    EXPECT_EQ(GR_Surface_Get_Format(id), 10);
    // A resize keeps the surface's format.
    ASSERT_TRUE(GR_Surface_Resize(id, 6, 2));
    EXPECT_EQ(GR_Surface_Get_Format(id), 10);
}

// The size is mirrored into g_ApplicationWidth and g_ApplicationHeight only while
// g_creatingApplicationSurface is set around the create. The test then marks the id as the
// application surface itself.
TEST_F(SurfaceTable, TheApplicationSurfaceIsFreedOnlyByForceAndAnswersTheApplicationSize)
{
    const int savedWidth = g_ApplicationWidth, savedHeight = g_ApplicationHeight;
    g_creatingApplicationSurface = true;
    const int id = GR_Surface_Create(40, 30, -1, 6);
    g_creatingApplicationSurface = false;
    g_ApplicationSurface = id;
    EXPECT_EQ((std::vector<int>{g_ApplicationWidth, g_ApplicationHeight}), (std::vector<int>{40, 30}));

    g_ApplicationWidth = 41;  // the getters answer the mirrored size
    EXPECT_EQ(GR_Surface_Get_Width(id), 41);
    // A free that is not forced leaves the application surface in place.
    GR_Surface_Free(id, false);
    EXPECT_TRUE(GR_Surface_Exists(id));
    // Resizing it writes the new size back into the mirrored globals.
    ASSERT_TRUE(GR_Surface_Resize(id, 20, 10));
    EXPECT_EQ(g_ApplicationWidth, 20);
    // FreeAll drops it as well and resets g_ApplicationSurface.
    GR_Surface_FreeAll();
    EXPECT_EQ(g_ApplicationSurface, kNoApplicationSurface);
    EXPECT_FALSE(GR_Surface_Exists(id));
    // Puts the globals back so that later tests see the earlier size.
    g_ApplicationWidth = savedWidth, g_ApplicationHeight = savedHeight;
}

// set_target pushes one entry and replaces the view port and view area with the surface's full
// size. reset_target brings back the values set before the push.
TEST_F(SurfaceStackTest, DrawingLandsOnTheTargetAndTheViewComesBack)
{
    // Cleared to 0, so every untouched pixel reads as 0.
    const int a = Filled(16, 8, 0);
    // These values differ from the fixture's 64 x 64 defaults, so restoring them is observable.
    GR_D3D_Set_View_Port(2, 3, 50, 40);
    GR_D3D_Set_View_Area(5, 6, 50, 40, 0);
    ASSERT_TRUE(VXQSL_surface_set_target(a));
    EXPECT_EQ(StackSP, 1);
    EXPECT_EQ(VXQSL_surface_get_target(), a);
    EXPECT_EQ(ViewPort(), (std::vector<int>{0, 0, 16, 8}));
    EXPECT_EQ((std::vector<float>{g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH}),
              (std::vector<float>{0, 0, 16, 8}));
    // Room pixel (x, y) of the surface's view is surface pixel (x, y).
    GR_Draw_Rectangle_Ext(0, 0, 3, 1, kRed, kRed, kRed, kRed, false);
    ASSERT_TRUE(VXQSL_surface_reset_target());
    EXPECT_EQ(StackSP, 0);
    EXPECT_EQ(VXQSL_surface_get_target(), -1);
    EXPECT_EQ(ViewPort(), (std::vector<int>{2, 3, 50, 40}));
    EXPECT_EQ((std::vector<float>{g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH}),
              (std::vector<float>{5, 6, 50, 40}));
    // The rectangle from (0, 0) to (3, 1) fills x 0 to 3 of row 0, which is four red pixels, and
    // leaves row 3 at 0.
    const std::vector<uint32_t> row0 = Pixels(a, 0, 0, 6, 1), row3 = Pixels(a, 0, 3, 6, 1);
    EXPECT_EQ(row0, (std::vector<uint32_t>{kRed, kRed, kRed, kRed, 0, 0}));
    EXPECT_EQ(row3, (std::vector<uint32_t>(6, 0u)));
}

// A surface whose texture is larger than the surface (as a padded texture is): clearing the whole
// surface also clears the texel column and row just beyond it, which bilinear sampling of its
// edge reads, and the surface's own view port comes back. A part of the surface clears only that.
TEST_F(SurfaceStackTest, ClearingAWholeSurfaceOnALargerTextureTakesTheBorderTexelsToo)
{
    // The record is shrunk to 10 x 10 directly, so its texture stays 16 x 16 and full of blue.
    const int a = Filled(16, 16, kBlue);
    RSurface* s = GR_Surface_Get(a);
    s->width = s->height = 10;  // on its 16 x 16 texture
    ASSERT_TRUE(VXQSL_surface_set_target(a));
    // The view port follows the record's size, not the texture's.
    EXPECT_EQ(ViewPort(), (std::vector<int>{0, 0, 10, 10}));
    GR_Draw_Clear(kRed);
    EXPECT_EQ(ViewPort(), (std::vector<int>{0, 0, 10, 10}));
    // A smaller view port means the next clear covers only that 4 x 4 part.
    GR_D3D_Set_View_Port(0, 0, 4, 4);
    GR_Draw_Clear(kGreen);
    EXPECT_EQ(ViewPort(), (std::vector<int>{0, 0, 4, 4}));
    ASSERT_TRUE(VXQSL_surface_reset_target());
    s->width = s->height = 16;
    // Row 10 lies just below the surface. It must be red in columns 0 to 10, which is 11 texels
    // (the ten surface columns plus the one beyond), and blue from column 11.
    std::vector<uint32_t> row(16, kBlue), expected(16, kBlue);
    std::fill_n(expected.begin(), 11, kRed);
    EXPECT_EQ(Pixels(a, 0, 10, 16, 1), expected);  // the row beyond, up to the column beyond
    // Row 11 is two rows past the surface and keeps its blue.
    EXPECT_EQ(Pixels(a, 0, 11, 16, 1), row);
    // Row 0 is green over the first 4 texels from the partial clear, red up to column 10, then
    // blue.
    std::fill_n(expected.begin(), 4, kGreen);
    EXPECT_EQ(Pixels(a, 0, 0, 16, 1), expected);
}

TEST_F(SurfaceStackTest, TheStackHoldsSeventeenAndRefusesToPopWhenEmpty)
{
    // Popping an empty stack fails. The message is recorded by the fixture's handler rather than
    // thrown.
    EXPECT_FALSE(VXQSL_surface_reset_target());
    EXPECT_EQ(TakeError(), "Unbalanced surface stack. you are trying to pop a surface that has not been set.");

    std::vector<int> ids;
    // Eighteen surfaces leave one over for the push that must overflow.
    for (int i = 0; i < 18; ++i) ids.push_back(GR_Surface_Create(4, 4, -1, 6));
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(VXQSL_surface_set_target(ids[i])) << i;
    // The eighteenth push is refused, and StackSP stays at 17.
    EXPECT_FALSE(VXQSL_surface_set_target(ids[17]));
    EXPECT_EQ(TakeError(),
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(StackSP, 17);
    // Pops run from the top. Each one makes the entry below current, and the last one leaves -1.
    for (int i = 16; i >= 0; --i) {
        ASSERT_TRUE(VXQSL_surface_reset_target()) << i;
        EXPECT_EQ(VXQSL_surface_get_target(), i > 0 ? ids[i - 1] : -1);
    }
    EXPECT_EQ(countRenderBufferStack(), 0) << "every saved render target was restored";

    // Setting an id with no record fails with its own message.
    EXPECT_FALSE(VXQSL_surface_set_target(12345));
    EXPECT_EQ(TakeError(), "Trying to set a surface target that does not exist.");
    // Indices -1 and 4 fall outside the slots 0 to 3 queried later. They are refused and read as
    // -1.
    for (int index : {-1, 4}) {
        EXPECT_FALSE(VXQSL_surface_set_target_ext(index, ids[0]));
        EXPECT_EQ(VXQSL_surface_get_target_ext(index), -1);
    }
    // An empty result means no message was recorded for either bad index.
    EXPECT_EQ(TakeError(), "") << "a bad index is refused silently";
}

TEST_F(SurfaceStackTest, SettingTheBoundSurfaceAgainPushesWithoutRebindingOrRestoringTheView)
{
    const int a = GR_Surface_Create(8, 8, -1, 6);
    GR_D3D_Set_View_Port(0, 0, 64, 64);
    ASSERT_TRUE(VXQSL_surface_set_target(a));
    // The count of saved render targets after the first push.
    const int saved = countRenderBufferStack();
    ASSERT_TRUE(VXQSL_surface_set_target(a));
    EXPECT_EQ(StackSP, 2);
    // The second push of the already bound surface saves no render target.
    EXPECT_EQ(countRenderBufferStack(), saved);
    // The view is changed between the two pops, to show that the inner pop does not restore it.
    GR_D3D_Set_View_Port(1, 1, 3, 3);
    ASSERT_TRUE(VXQSL_surface_reset_target());
    EXPECT_EQ(ViewPort(), (std::vector<int>{1, 1, 3, 3})) << "the inner reset re-binds nothing";
    EXPECT_EQ(VXQSL_surface_get_target(), a);
    ASSERT_TRUE(VXQSL_surface_reset_target());
    // The outer pop brings back the 64 x 64 view port saved by the first push.
    EXPECT_EQ(ViewPort(), (std::vector<int>{0, 0, 64, 64}));
}

TEST_F(SurfaceStackTest, ExtraAttachmentsPushNothingAndComeOffWithTheMainTarget)
{
    const int main = GR_Surface_Create(8, 8, -1, 6), extra = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXQSL_surface_set_target(main));
    // Slot 1 takes the extra surface. Setting the same surface there again succeeds as well.
    ASSERT_TRUE(VXQSL_surface_set_target_ext(1, extra));
    EXPECT_TRUE(VXQSL_surface_set_target_ext(1, extra));
    // Attachments leave the stack depth at the one entry for the main target.
    EXPECT_EQ(StackSP, 1);
    EXPECT_EQ(VXQSL_surface_get_target_ext(1), extra);
    EXPECT_TRUE(FindActiveSurface(extra));
    // Popping the main target clears all four slots and binds frame buffer 0 again.
    ASSERT_TRUE(VXQSL_surface_reset_target());
    for (int index = 0; index < 4; ++index) EXPECT_EQ(VXQSL_surface_get_target_ext(index), -1) << index;
    EXPECT_EQ(g_CurrentFrameBuffer, 0) << "the window is bound again";
    EXPECT_FALSE(FindActiveSurface(extra));
}

TEST_F(SurfaceStackTest, SurfacesInUseCannotBeResizedAndFreeingOneUnbindsIt)
{
    // a will be saved below b on the stack, and b will be bound.
    const int a = Filled(8, 8, kGreen), b = GR_Surface_Create(8, 8, -1, 6);
    ASSERT_TRUE(VXQSL_surface_set_target(a));
    ASSERT_TRUE(VXQSL_surface_set_target(b));
    for (int id : {a, b}) {
        // Neither surface can be resized: one is bound and the other is saved on the stack. Each
        // refusal records the same message, and the width stays 8.
        EXPECT_FALSE(GR_Surface_Resize(id, 4, 4)) << "bound or saved on the stack: " << id;
        EXPECT_EQ(TakeError(), "Surface in use via surface_set_target(). It can not be resized until it has been "
                               "removed from the surface stack.");
        EXPECT_EQ(GR_Surface_Get_Width(id), 8);
    }
    // A free that is not forced, of the bound surface, pops its entry and makes a current again.
    GR_Surface_Free(b, false);
    EXPECT_EQ(StackSP, 1) << "freeing the bound surface popped its entry";
    EXPECT_EQ(VXQSL_surface_get_target(), a);
    ASSERT_TRUE(VXQSL_surface_reset_target());

    ASSERT_TRUE(GR_Surface_Resize(a, 5, 3));
    EXPECT_TRUE(GR_Surface_Exists(a));
    EXPECT_EQ((std::vector<int>{GR_Surface_Get_Width(a), GR_Surface_Get_Height(a)}), (std::vector<int>{5, 3}));
    // a was filled green, yet after the resize its pixels read 0.
    EXPECT_EQ(Pixels(a, 0, 0, 5, 1), std::vector<uint32_t>(5, 0u)) << "a resized surface starts cleared";

    // Freeing only the texture keeps the record, which then answers texture -1 and width 0. A
    // missing id answers width -1 instead.
    EXPECT_TRUE(GR_Texture_Free_Only(a));
    EXPECT_EQ((std::vector<int>{GR_Surface_Get_Texture(a), GR_Surface_Get_Width(a)}), (std::vector<int>{-1, 0}));
    EXPECT_FALSE(VXQSL_surface_set_target(a)) << "no texture to bind";
    EXPECT_FALSE(GR_Surface_DrawSimple(a, 0, 0));
    // An id with no record at all makes it return false.
    EXPECT_FALSE(GR_Texture_Free_Only(a + 100));
}

TEST_F(SurfaceStackTest, TheCameraActiveAtThePushComesBackUnlessItWasDestroyed)
{
    // Runs with g_isOstrel set. The fixture's TearDown clears it again.
    g_isOstrel = true;
    g_CM.Clean();
    const int savedDefault = g_DefaultCameraID;
    // With no default camera id, the surface is drawn through a temporary camera, as the message
    // below expects.
    g_DefaultCameraID = -1;
    // The first pass keeps the active camera. The second destroys it while the surface is still
    // the target.
    for (bool destroy : {false, true}) {
        CCamera* camera = g_CM.CreateCamera();
        const int id = camera->GetID();
        camera->SetViewX(10), camera->SetViewY(20), camera->SetViewWidth(64), camera->SetViewHeight(48);
        camera->SetViewAngle(0);
        camera->BuildView();
        g_CM.SetActiveCamera(id);

        const int a = GR_Surface_Create(16, 16, -1, 6);
        ASSERT_TRUE(VXQSL_surface_set_target(a));
        const CCamera* drawing = g_CM.GetActiveCamera();
        ASSERT_NE(drawing, nullptr);
        EXPECT_NE(drawing, camera) << "the surface is drawn through the default (here temporary) camera";
        // The drawing camera frames the surface itself, starting at x 0 with width 16.
        EXPECT_EQ((std::vector<float>{drawing->GetViewX(), drawing->GetViewWidth()}), (std::vector<float>{0, 16}));

        if (destroy) g_CM.DestroyCamera(id);
        ASSERT_TRUE(VXQSL_surface_reset_target());
        const CCamera* after = g_CM.GetActiveCamera();
        ASSERT_NE(after, nullptr);
        if (!destroy) {
            EXPECT_EQ(after, camera);
        } else {
            // Once the saved camera is gone, the camera active after the pop is the drawing one,
            // carrying the saved view 10, 20, 64, 48.
            EXPECT_EQ(after, drawing) << "the active camera takes the saved view instead";
            EXPECT_EQ((std::vector<float>{after->GetViewX(), after->GetViewY(), after->GetViewWidth(),
                                          after->GetViewHeight()}),
                      (std::vector<float>{10, 20, 64, 48}));
        }
        // A forced free, so the next pass starts from an empty table.
        GR_Surface_Free(a, true);
    }
    // Clears the camera manager and restores the default id, so later tests see the earlier
    // cameras.
    g_CM.Clean();
    g_DefaultCameraID = savedDefault;
}

TEST_F(SurfaceDraw, SurfacesDrawIntoTheWindowScaledStretchedAndInParts)
{
    const int a = Filled(4, 4, kBlue);
    struct Case {
        const char* name;
        bool (*draw)(int id);
        std::vector<std::pair<int, int>> covered, clear;
    };
    // Worked cases: scaled by 2 across, the 4 x 4 surface covers x 10 to 17 and y 10 to 13. Turned
    // 90 degrees, it lies above its origin, so (11, 7) is lit and (11, 11) is not. Tiled across
    // only, it repeats from x 50 back to x 2, but only over rows 50 to 53.
    const Case cases[] = {
        {"simple", [](int id) { return GR_Surface_DrawSimple(id, 10, 10); }, {{10, 10}, {13, 13}}, {{14, 10}, {9, 9}}},
        {"scaled", [](int id) { return GR_Surface_Draw(id, 10, 10, 2, 1, 0, 0xFFFFFF, 1); }, {{17, 13}}, {{18, 10}, {10, 14}}},
        {"turned 90 degrees", [](int id) { return GR_Surface_Draw(id, 10, 10, 1, 1, 90, 0xFFFFFF, 1); },
         {{11, 7}}, {{11, 11}}},
        {"stretched", [](int id) { return GR_Surface_DrawStretched(id, 0, 0, 8, 2, 0xFFFFFF, 1); }, {{7, 1}}, {{8, 0}, {0, 2}}},
        {"stretched to nothing", [](int id) { return GR_Surface_DrawStretched(id, 0, 0, 0, 2, 0xFFFFFF, 1); }, {}, {{0, 0}}},
        {"part", [](int id) { return VXQSL_draw_surface_part_ext(id, 1, 1, 2, 2, 30, 30, 1, 1, 0xFFFFFF, 1); },
         {{30, 30}, {31, 31}}, {{32, 30}}},
        {"general", [](int id) {
             // Draws the 2 x 2 part at (0, 0) onto (40, 40), so (41, 41) is covered and (42, 40)
             // is not.
             return GR_Surface_DrawGeneral(id, 0, 0, 2, 2, 40, 40, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
         }, {{41, 41}}, {{42, 40}}},
        {"tiled", [](int id) { return GR_Surface_DrawTiled(id, 50, 50, 1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1); },
         {{2, 50}, {63, 53}}, {{2, 54}}},
    };
    for (const Case& c : cases) {
        // Each case starts from a cleared window.
        GR_Draw_Clear(0);
        // The background is read from a pixel that no case covers, because the window may drop
        // alpha from the cleared colour.
        const uint32_t background = At(0, 63);  // the window may keep no alpha
        const bool drawn = c.draw(a);
        // A draw reports true exactly when it covers pixels. Stretching to width 0 is the one case
        // that returns false.
        EXPECT_EQ(drawn, !c.covered.empty()) << c.name;
        // Writes each case's window to its own PNG.
        Show((std::string("/tmp/surface_draw_") + c.name + ".png").c_str());
        for (auto [x, y] : c.covered) EXPECT_EQ(At(x, y), kBlue) << c.name << " " << x << "," << y;
        for (auto [x, y] : c.clear) EXPECT_EQ(At(x, y), background) << c.name << " " << x << "," << y;
    }
    // Both calls are on a missing id and fail. The single expected string means one message was
    // recorded across the two, since TakeError would join two messages with " | ".
    EXPECT_FALSE(GR_Surface_DrawSimple(a + 1000, 0, 0));
    EXPECT_FALSE(VXQSL_draw_surface_part_ext(a + 1000, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1));
    EXPECT_EQ(TakeError(), "Trying to use non-existing surface.");
}

TEST_F(SurfaceDraw, AScreenshotOfAPartOutsideTheSurfaceIsTransparentThere)
{
    const int a = Filled(4, 4, kRed);
    std::unique_ptr<IBitmap> inside(GR_Surface_Screenshot_Part(a, 1, 1, 2, 2));
    // From x -1 with size 3 x 3 at y 2, column 0 and row 2 of the result fall outside the 4 x 4
    // surface. So word(0, 0) and word(1, 2) read 0, while the inside words are red.
    std::unique_ptr<IBitmap> outside(GR_Surface_Screenshot_Part(a, -1, 2, 3, 3));
    for (IBitmap* b : {inside.get(), outside.get()}) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetPixelFormat(), ePixelFormat_32bpp);
    }
    int stride = 0;
    // Rows are addressed through the stride LockBits returns, not through width * 4.
    auto* rows = static_cast<uint8_t*>(outside->LockBits(0, nullptr, &stride));
    auto word = [&](int x, int y) {
        uint32_t w;
        std::memcpy(&w, rows + y * stride + x * 4, 4);
        return w;
    };
    EXPECT_EQ((std::vector<uint32_t>{word(0, 0), word(1, 0), word(2, 0), word(1, 1), word(1, 2)}),
              (std::vector<uint32_t>{0, kRed, kRed, kRed, 0}));
    // A missing id yields no bitmap.
    EXPECT_EQ(GR_Surface_Screenshot_Part(a + 1000, 0, 0, 1, 1), nullptr);
    const int floats = GR_Surface_Create(2, 2, -1, 10);
    // A format 10 surface is not captured and yields no bitmap.
    EXPECT_EQ(GR_Surface_Screenshot_Part(floats, 0, 0, 1, 1), nullptr) << "only rgba8unorm is captured";
}

TEST_F(SurfaceStackTest, InTheGUIStageEmptyingTheStackSetsTheGUIView)
{
    // A static counter, because the hook lambdas capture nothing. It is reset on every run.
    static int guiViews;
    guiViews = 0;
    g_SurfaceHooks.inGUIZone = [] { return true; };
    g_SurfaceHooks.setGuiView = [] { ++guiViews; };
    const int a = GR_Surface_Create(8, 8, -1, 6), b = GR_Surface_Create(4, 4, -1, 6);
    GR_D3D_Set_View_Port(1, 2, 30, 40);
    ASSERT_TRUE(VXQSL_surface_set_target(a));
    ASSERT_TRUE(VXQSL_surface_set_target(b));
    // The inner pop brings back a's 8 x 8 view and does not touch the GUI hook.
    ASSERT_TRUE(VXQSL_surface_reset_target());
    EXPECT_EQ(guiViews, 0) << "the stack is not empty yet";
    EXPECT_EQ(ViewPort(), (std::vector<int>{0, 0, 8, 8}));
    // Only the pop that empties the stack calls setGuiView, once. The 1, 2, 30, 40 view port saved
    // by the first push is not restored.
    ASSERT_TRUE(VXQSL_surface_reset_target());
    EXPECT_EQ(guiViews, 1);
    EXPECT_EQ(ViewPort(), (std::vector<int>{0, 0, 8, 8})) << "the GUI view, not the saved one, follows";
    EXPECT_EQ(g_CurrentFrameBuffer, 0);
    // Clears the hooks, so that later tests do not run in the GUI stage.
    g_SurfaceHooks.inGUIZone = nullptr;
    g_SurfaceHooks.setGuiView = nullptr;
}

TEST_F(SurfaceDraw, TiledSurfacesCoverTheRunningRoom)
{
    const int a = Filled(4, 4, kGreen);
    // The room-size hook is saved here and put back at the end.
    const auto saved = g_ViewExtentsHooks.currentRoomSize;
    // The room reported is 32 x 16, so the 4 x 4 surface fits 8 whole tiles across and 4 down.
    g_ViewExtentsHooks.currentRoomSize = [](int& w, int& h) {
        w = 32, h = 16;
        return true;
    };
    GR_Draw_Clear(0);
    const uint32_t background = At(63, 63);
    dstest::Val result;
    RValue args[3] = {testsupport::RawReal(a), testsupport::RawReal(1), testsupport::RawReal(2)};
    // The built-in is called through its table native with the id and the two numbers.
    TableNative("draw_surface_tiled")(result.v, nullptr, nullptr, 3, args);
    Show("/tmp/surface_tiled.png");
    EXPECT_EQ((std::vector<uint32_t>{At(0, 0), At(31, 15), At(1, 2)}), (std::vector<uint32_t>(3, kGreen)));
    // Pixels beyond the 32 x 16 room, such as (40, 0) and (0, 20), keep the background.
    EXPECT_EQ((std::vector<uint32_t>{At(40, 0), At(0, 20)}), (std::vector<uint32_t>(2, background)))
        << "whole tiles cover the room and no more";
    g_ViewExtentsHooks.currentRoomSize = saved;
}

TEST_F(SurfaceTable, ADeviceResetLosesEverySurfaceAndScriptsMakeThemAgain)
{
    const int a = Filled(4, 4, kRed), b = GR_Surface_Create(4, 4, -1, 6);
    // b is marked as the application surface, so the reset must clear that mark too.
    g_ApplicationSurface = b;
    ASSERT_TRUE(VXQSL_surface_set_target(a));
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(Surface_Count(), 0);
    // The surface bound during the reset leaves no stack entry behind.
    EXPECT_EQ(StackSP, 0) << "a bound surface was reset before its texture went";
    EXPECT_EQ(VXQSL_surface_get_target(), -1);
    EXPECT_EQ(g_ApplicationSurface, kNoApplicationSurface);
    EXPECT_FALSE(GR_Surface_Exists(a));
    const int again = Filled(4, 4, kGreen);
    // The id counter is not rewound by the reset, so new ids stay above the old ones.
    EXPECT_GT(again, b);
    EXPECT_EQ(Pixels(again, 0, 0, 1, 1), (std::vector<uint32_t>{kGreen}));
}
