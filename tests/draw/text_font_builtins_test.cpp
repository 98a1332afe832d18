// The font built-ins on fonts that are in the table: a font added from a font file, and a sprite
// font made through fake sprite hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "draw/font_table.h"
#include "draw/freetype_fixture.h"
#include "draw/table_native.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/object_base.h"

namespace {

using dstest::Num;
using dstest::Val;

// Calls a built-in by its table name with the given values and returns its result.
Val Script(const char* name, const std::vector<Val>& args) { return builtintest::CallArgs(TableNative(name), args); }

// A sprite of three 8 x 10 frames (7), and one with no frames on texture pages (8).
FontSpriteHooks ThreeFrameSprite()
{
    FontSpriteHooks h;
    // Sprites 7 and 8 both exist, but info answers only for 7. Sprite 8 therefore has no frames,
    // which the last test relies on.
    h.exists = [](int sprite) { return sprite == 7 || sprite == 8; };
    h.name = [](int sprite) { return sprite == 7 ? "sprDigits" : "sprSkeleton"; };
    h.info = [](int sprite, int* frames, int* w, int* hh, int* xo, int* yo) {
        if (sprite != 7) return false;
        *frames = 3, *w = 8, *hh = 10, *xo = 0, *yo = 0;
        return true;
    };
    return h;
}

class FontBuiltins : public FreeTypeFontTest {
protected:
    void SetUp() override
    {
        FreeTypeFontTest::SetUp();
        if (IsSkipped()) return;
        // The fake hooks replace the real ones for each test, and TearDown puts the saved ones
        // back.
        saved = g_FontSpriteHooks;
        g_FontSpriteHooks = ThreeFrameSprite();
        Font_EmptyTable();
    }
    void TearDown() override
    {
        // The table is emptied only when SetUp went past its skip check.
        if (!IsSkipped()) Font_EmptyTable();
        g_FontSpriteHooks = saved;
        FreeTypeFontTest::TearDown();
    }
    FontSpriteHooks saved;
};

TEST_F(FontBuiltins, SpreadIsChangedOnlyWithinItsRangeAndOnlyForFontFiles)
{
    const int ft = static_cast<int>(Num(Script("font_add", {kName, 12, 0, 0, 32, 127})));
    ASSERT_GE(ft, 0);
    const double before = Num(Script("font_get_sdf_spread", {ft}));
    // 1 and 33 lie just outside 2 to 32. They print a line to stdout rather than raising, and
    // leave the spread unchanged.
    for (int bad : {1, 33}) {
        testing::internal::CaptureStdout();
        Script("font_sdf_spread", {ft, bad});
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "font_sdf_spread() - specified spread value " + std::to_string(bad) +
                      " out of range (must be between 2 and 32)\n");
        EXPECT_EQ(Num(Script("font_get_sdf_spread", {ft})), before);
    }
    // Both ends of the range are accepted.
    for (int good : {2, 32}) {
        Script("font_sdf_spread", {ft, good});
        EXPECT_EQ(Num(Script("font_get_sdf_spread", {ft})), good);
    }
    Script("font_enable_sdf", {ft, 1});
    EXPECT_EQ(Num(Script("font_get_sdf_enabled", {ft})), 1);

    // The sprite font takes the next index after the font-file font.
    const int sprite = static_cast<int>(Num(Script("font_add_sprite", {7, 48, 1, 1})));
    ASSERT_EQ(sprite, ft + 1);
    // ErrorOf returns the raised message. The "\\" in the C++ literal is a single backslash in the
    // message.
    EXPECT_EQ(testsupport::ErrorOf([&] { Script("font_enable_sdf", {sprite, 1}); }),
              "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts "
              "added using font_add()");
    EXPECT_EQ(testsupport::ErrorOf([&] { Script("font_sdf_spread", {sprite, 8}); }),
              "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
}

TEST_F(FontBuiltins, InfoListsGlyphsWithTheirKerningPairs)
{
    const int ft = static_cast<int>(Num(Script("font_add", {kName, 24, 0, 0, 32, 127})));
    ASSERT_GE(ft, 0);
    CFontQS* font = Font_Data(ft);
    // A glyph that carries pairs: its first pair must come back as [other, amount].
    const VXGlyph2* kerned = nullptr;
    // Looks for a glyph that has kerning pairs and a code below 128, so its key is a one-character
    // string.
    for (int i = 0; i < font->m_numGlyphs && kerned == nullptr; ++i)
        if (font->m_ppGlyphs[i]->kerningCount > 0 && font->m_ppGlyphs[i]->ch < 128) kerned = font->m_ppGlyphs[i];
    ASSERT_NE(kerned, nullptr) << "DejaVu Sans kerns some Latin pairs";

    const Val info = Script("font_get_info", {ft});
    ASSERT_EQ(info.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    bool found = false;
    RValue* glyphs = GetObjectVar(info.v.pObj, "glyphs", &found);
    ASSERT_TRUE(found);
    const char name[2] = {static_cast<char>(kerned->ch), 0};
    RValue* glyph = GetObjectVar(glyphs->pObj, name, &found);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(GetObjectVar(glyph->pObj, "char", &found)->val, kerned->ch);
    RefDynamicArrayOfRValue* kerning = GetObjectArray(glyph->pObj, "kerning", &found);
    ASSERT_TRUE(found && kerning != nullptr);
    // Pairs are flattened into the array two numbers at a time, other then amount, so its length
    // is twice the pair count.
    ASSERT_EQ(kerning->length, 2 * kerned->kerningCount);
    EXPECT_EQ(kerning->m_Array[0].val, kerned->Kerning()[0].other);
    EXPECT_EQ(kerning->m_Array[1].val, kerned->Kerning()[0].amount);
    EXPECT_EQ(GetObjectVar(info.v.pObj, "freetype", &found)->val, 1);
}

TEST_F(FontBuiltins, ReplacingFromAMissingSpriteRaisesAndKeepsTheFont)
{
    const int sprite = static_cast<int>(Num(Script("font_add_sprite", {7, 48, 1, 1})));
    ASSERT_GE(sprite, 0);
    CFontQS* before = Font_Data(sprite);
    // Sprite 99 does not exist under the fake hooks, so the replace raises.
    EXPECT_EQ(testsupport::ErrorOf([&] { Script("font_replace_sprite", {sprite, 99, 65, 1, 0}); }),
              "Trying to replace font from non-existing sprite.");
    // The font record is the same pointer after the failed replace.
    EXPECT_EQ(Font_Data(sprite), before);
    EXPECT_EQ(Num(Script("font_get_first", {sprite})), 32) << "the added space is the smallest code";

    // Deleting returns 1. Afterwards the index answers -1 for its first code and "<undefined>" for
    // its name.
    ASSERT_EQ(Num(Script("font_delete", {sprite})), 1);
    EXPECT_EQ(Num(Script("font_get_first", {sprite})), -1);
    EXPECT_EQ(dstest::Text(Script("font_get_name", {sprite})), "<undefined>");
}

TEST_F(FontBuiltins, ASpriteWithoutFramesOnPagesMakesNoFont)
{
    // A working font, kept to show that a failed replace leaves it alone.
    const int kept = static_cast<int>(Num(Script("font_add_sprite", {7, 48, 1, 1})));
    ASSERT_GE(kept, 0);
    CFontQS* before = Font_Data(kept);
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* error;
    } cases[] = {
        {"font_add_sprite", {8, 48, 1, 1},
         "Trying to create font from sprite sprSkeleton, which has no frames on texture pages."},
        {"font_add_sprite_ext", {8, "abc", 1, 1},
         "Trying to create font from sprite sprSkeleton, which has no frames on texture pages."},
        {"font_replace_sprite", {kept, 8, 48, 1, 1},
         "Trying to replace font from sprite sprSkeleton, which has no frames on texture pages."},
        {"font_replace_sprite_ext", {kept, 8, "abc", 1, 1},
         "Trying to replace font from sprite sprSkeleton, which has no frames on texture pages."},
    };
    // Sprite 8 exists and has a name but no frame info, so all four add and replace calls raise
    // the same kind of message.
    for (const Case& c : cases) {
        EXPECT_EQ(testsupport::ErrorOf([&] { Script(c.name, c.args); }), c.error) << c.name;
    }
    // The font count is still one past the kept index, so none of the four calls added a font.
    EXPECT_EQ(Font_Number(), kept + 1) << "no font was added";
    EXPECT_EQ(Font_Data(kept), before) << "the replaced font stays";
}

}  // namespace
