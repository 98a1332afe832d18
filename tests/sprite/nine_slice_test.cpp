// Nine-slice drawing of a 48 x 48 sprite with borders of 16: the stretch path read back from the
// target at half scale, the cached triangles of the tile modes, the cache's life, and the script
// object's properties with their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/sprite_edit_builtins.h"
#include "draw/draw_fixture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "script/variable_access.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc_collect.h"
#include "value/variable_names.h"

namespace {

using namespace builtintest::names;

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

struct Vert {
    float x, y, u, v;
};

class NineSlice : public DrawTarget {
protected:
    void SetUp() override
    {
        saved = g_fGarbageCollection;
        g_fGarbageCollection = false;
        DrawTarget::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // Columns 0-15 red, 16-31 green, 32-47 blue.
        std::vector<uint32_t> texels(48 * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) texels[y * 48 + x] = x < 16 ? kRed : x < 32 ? kGreen : kBlue;
        texture = GR_Texture_Create_And_Fill(48, 48, texels.data(), 48 * 48 * 4, 6);
        entry = {0, 0, 48, 48, 0, 0, 48, 48, 48, 48, static_cast<int16_t>(texture)};
        frames[0] = &entry;
        sprite = new CSprite();
        sprite->m_numb = 1;
        sprite->m_width = sprite->m_height = 48;
        sprite->m_ppTPE = frames;
        sprite->ComputeCullRadius();
        Sprite_Init();
        index = Sprite_AppendSlot(sprite);
        slice = new CNineSliceData();
        slice->m_left = slice->m_top = slice->m_right = slice->m_bottom = 16;
        slice->m_enabled = true;
        Sprite_SetNineSliceData(sprite, slice);
        // 128 x 128 room pixels on the 64 x 64 target: two room pixels a target pixel.
        vxMatrix projection, identity;
        vxMatrix::OrthoLH(projection, 128, -128, 0, 1);
        projection.m[12] = -1, projection.m[13] = 1;
        identity.SetIdentity();
        Graphics::SetMatrices(identity.m, identity.m, projection.m);
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
    }
    void TearDown() override
    {
        FINALIZE_Sprite_Main();
        if (texture >= 0) GR_Texture_Free(texture);
        DrawTarget::TearDown();
        g_fGarbageCollection = saved;
    }
    std::vector<Vert> Cached() const
    {
        std::vector<Vert> out;
        const CNineSliceCacheData& c = slice->m_cache;
        for (int i = 0; i < c.m_count; ++i)
            out.push_back({c.m_pPositions[2 * i], c.m_pPositions[2 * i + 1], c.m_pUVs[2 * i], c.m_pUVs[2 * i + 1]});
        return out;
    }
    // The cached quads (x0, x1, u at x0, u at x1) whose rows lie inside [top, bottom).
    std::vector<std::array<float, 4>> QuadsInRows(float top, float bottom) const
    {
        std::vector<std::array<float, 4>> quads;
        const std::vector<Vert> v = Cached();
        for (size_t i = 0; i + 5 < v.size(); i += 6) {
            float x0 = 1e9f, x1 = -1e9f, u0 = 0, u1 = 0, ymin = 1e9f;
            for (size_t k = i; k < i + 6; ++k) {
                if (v[k].x < x0) x0 = v[k].x, u0 = v[k].u;
                if (v[k].x > x1) x1 = v[k].x, u1 = v[k].u;
                ymin = std::min(ymin, v[k].y);
            }
            if (ymin >= top && ymin < bottom) quads.push_back({x0, x1, u0, u1});
        }
        std::sort(quads.begin(), quads.end());
        return quads;
    }
    void Property(const char* name, RValue value, int at = ARRAY_INDEX_NO_INDEX)
    {
        Variable_SetValue_Direct(slice, Code_Variable_Find_Slot_From_Name(slice, name), at, &value);
    }
    double Get(const char* name, int at)
    {
        RValue out{};
        Variable_GetValue_Direct(slice, Code_Variable_Find_Slot_From_Name(slice, name), at, &out, false, false);
        return REAL_RValue(&out);
    }
    bool saved = false;
    int texture = -1, index = -1;
    VXTPageEntry entry{};
    VXTPageEntry* frames[1] = {};
    CSprite* sprite = nullptr;
    CNineSliceData* slice = nullptr;
};

TEST_F(NineSlice, StretchColumnsFollowTheBordersAndTheDrawnWidth)
{
    // Target pixel x covers room x 2x .. 2x + 1; probes at target pixels, colours by column.
    struct Case {
        float x, width;
        const char* png;
        std::vector<std::pair<int, uint32_t>> probes;
    } const cases[] = {
        // 0, 16, 84, 100.
        {0, 100, "/tmp/vx_nineslice_100.png", {{3, kRed}, {9, kGreen}, {40, kGreen}, {43, kBlue}, {49, kBlue}, {51, kBlack}}},
        // 0, 16, 16, 24: the right part shows the right border's first 8 pixels.
        {0, 24, "/tmp/vx_nineslice_24.png", {{3, kRed}, {7, kRed}, {9, kBlue}, {11, kBlue}, {13, kBlack}}},
        // The left border cut to 10.
        {0, 10, "/tmp/vx_nineslice_10.png", {{1, kRed}, {4, kRed}, {6, kBlack}}},
        // Mirrored to the left of x = 100.
        {100, -100, "/tmp/vx_nineslice_minus100.png", {{3, kBlue}, {9, kGreen}, {40, kGreen}, {43, kRed}, {49, kRed}, {51, kBlack}}},
    };
    for (const Case& c : cases) {
        Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour);
        if (c.width > 0) sprite->DrawStretched(0, c.x, 0.0f, c.width, 48.0f, 0xFFFFFF, 1.0f);
        else slice->Draw(c.x, 0.0f, c.width, 48.0f, 0.0f, 0xFFFFFF, 1.0f, 0, sprite, true);
        Show(c.png);
        for (const auto& [x, colour] : c.probes) EXPECT_EQ(At(x, 10), colour) << c.png << " at " << x;
        EXPECT_EQ(At(10, 25), kBlack) << c.png;
    }
}

TEST_F(NineSlice, TileModesTriangulateTheEdgesAndCentre)
{
    const float tileU = 16.0f / 48.0f;
    // Repeat on the top edge: 68 pixels take five copies of 16, the last cut to 4 with its u.
    slice->m_tileMode[1] = NINESLICE_REPEAT;
    slice->GenerateCacheData(100, 100, 0, sprite);
    auto top = QuadsInRows(0, 16);
    ASSERT_EQ(top.size(), 7u);  // corner, five copies, corner
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FLOAT_EQ(top[i][0], 16.0f * i) << i;
        EXPECT_NEAR(top[i][2], tileU, 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(top[5][1], 84.0f);
    EXPECT_NEAR(top[5][3] - top[5][2], tileU * 4.0f / 16.0f, 1e-6);

    // Mirror: copies 1 and 3 run their u backwards.
    slice->m_tileMode[1] = NINESLICE_MIRROR;
    slice->GenerateCacheData(100, 100, 0, sprite);
    top = QuadsInRows(0, 16);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(top[i][2] > top[i][3], i == 2 || i == 4) << i;

    // Blank centre: one unscaled copy at its top-left; hide leaves a hole; hiding all five leaves
    // the four corners.
    slice->m_tileMode[1] = NINESLICE_STRETCH;
    struct Centre {
        std::vector<int32_t> modes;
        size_t middleQuads, vertices;
    } const centres[] = {
        {{0, 0, 0, 0, NINESLICE_BLANK}, 3, 54},
        {{0, 0, 0, 0, 7}, 3, 54},
        {{0, 0, 0, 0, NINESLICE_HIDE}, 2, 48},
        {{4, 4, 4, 4, 4}, 0, 24},
    };
    for (const Centre& c : centres) {
        std::copy(c.modes.begin(), c.modes.end(), slice->m_tileMode);
        slice->GenerateCacheData(100, 100, 0, sprite);
        EXPECT_EQ(Cached().size(), c.vertices) << c.modes[4];
        const auto middle = QuadsInRows(16, 84);
        EXPECT_EQ(middle.size(), c.middleQuads) << c.modes[4];
        if (c.modes[4] != NINESLICE_HIDE && c.middleQuads == 3) {
            EXPECT_FLOAT_EQ(middle[1][0], 16.0f);
            EXPECT_FLOAT_EQ(middle[1][1], 32.0f);
        }
    }

    // One flipped axis mirrors the triangles, so their order turns round to keep the winding; two
    // flips turn them without mirroring and keep the order.
    std::fill(std::begin(slice->m_tileMode), std::end(slice->m_tileMode), NINESLICE_REPEAT);
    const float flips[][2] = {{100, 100}, {-100, 100}, {100, -100}, {-100, -100}};
    std::set<bool> windings;
    for (const auto& f : flips) {
        slice->GenerateCacheData(f[0], f[1], 0, sprite);
        const std::vector<Vert> v = Cached();
        for (size_t t = 0; t + 2 < v.size(); t += 3) {
            const float area = (v[t + 1].x - v[t].x) * (v[t + 2].y - v[t].y) - (v[t + 2].x - v[t].x) * (v[t + 1].y - v[t].y);
            windings.insert(area > 0);
        }
        EXPECT_EQ(v[0].x * f[0] >= 0.0f, true) << f[0];
    }
    EXPECT_EQ(windings.size(), 1u);
}

TEST_F(NineSlice, TheCacheIsBuiltOncePerSizeSpriteAndFrame)
{
    slice->m_tileMode[4] = NINESLICE_REPEAT;
    slice->m_cache.m_invalid = true;
    const auto drawAndMark = [&](float width) {
        sprite->DrawStretched(0, 0, 0, width, 48, 0xFFFFFF, 1.0f);
        const bool rebuilt = slice->m_cache.m_pPositions[0] != 12345.0f;
        slice->m_cache.m_pPositions[0] = 12345.0f;
        return rebuilt;
    };
    EXPECT_TRUE(drawAndMark(100));
    EXPECT_FALSE(drawAndMark(100));
    Property("enabled", RealRValue(1));
    EXPECT_FALSE(drawAndMark(100));
    EXPECT_TRUE(drawAndMark(90));
    Property("left", RealRValue(8));
    EXPECT_TRUE(drawAndMark(90));
    EXPECT_FALSE(drawAndMark(90));
    Graphics::Flush();
}

TEST_F(NineSlice, PropertiesStoreModesAndRefuseBadAccess)
{
    testing::internal::CaptureStdout();
    Val modes;
    CreateArray(&modes.v, 5, 0.0, 7.0, 0.0, 0.0, 0.0);
    Property("tilemode", modes.v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    EXPECT_EQ(slice->m_tileMode[1], 0);
    Property("tilemode", RealRValue(7), 1);
    EXPECT_EQ(slice->m_tileMode[1], 7);
    EXPECT_EQ(Get("tilemode", 1), 7.0);
    EXPECT_EQ(Get("left", ARRAY_INDEX_NO_INDEX), 16.0);

    testsupport::ScriptErrorsThrow();
    EXPECT_EQ(ErrorOf([&] { Property("left", RealRValue(3), 0); }), "trying to index a property which is not an array");
    EXPECT_EQ(ErrorOf([&] { Get("tilemode", 5); }), "trying to access index 5 from an array with 5 elements");
    Val shortArray;
    CreateArray(&shortArray.v, 2, 1.0, 1.0);
    EXPECT_EQ(ErrorOf([&] { Property("tilemode", shortArray.v); }),
              "Array passed to tilemode property is too small - should have 5 elements");
    dstest::FreeArrays({&modes, &shortArray});

    // Drawing parts of an enabled nine-slice sprite is refused; the object travels through the
    // sprite built-ins.
    EXPECT_EQ(ErrorOf([&] { sprite->DrawPart(0, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF, 1); }),
              "This function can't be used to draw sprites that have nine-slice drawing enabled");
    Val got = Call(F_SpriteGetNineSlice, {index});
    EXPECT_EQ(got.v.pObj, slice);
    Call(F_SpriteSetNineSlice, {index, -1});
    EXPECT_EQ(sprite->m_pNineSlice, nullptr);
    testing::internal::CaptureStdout();
    Call(F_SpriteSetNineSlice, {index, 5});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}

}  // namespace
