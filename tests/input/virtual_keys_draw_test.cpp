// The shown virtual keys drawn as opaque white rectangles over the frame, mapped from GUI units
// to the device through the GUI size and the letterbox offsets.
#include <gtest/gtest.h>

#include "draw/draw_fixture.h"
#include "input/io_main.h"
#include "input/virtual_keys.h"

namespace {

constexpr uint32_t kNone = 0xFF000000u;  // the window has no alpha channel

class VirtualKeysDraw : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        IO_Init();
    }
    void TearDown() override
    {
        IO_Quit();
        DrawTarget::TearDown();
    }
    static int Add(int x, int y, int w, int h, bool shown)
    {
        SVirtualKeyDef* k = AllocateVirtualKey();
        k->left = x, k->top = y, k->right = x + w, k->bottom = y + h, k->width = w, k->height = h, k->key = 'K';
        k->flags = static_cast<int16_t>(eVirtualKey_InUse | (shown ? eVirtualKey_Shown : 0));
        return k->index;
    }
};

TEST_F(VirtualKeysDraw, ShownKeysAreWhiteRectanglesScaledFromGUIUnits)
{
    ASSERT_EQ(g_DeviceWidth, 64);
    Add(4, 4, 8, 4, true);    // device (8, 8) to (24, 16) at GUI 32 x 32
    Add(20, 20, 6, 6, false); // hidden: not drawn
    IO_Render(32, 32, 0, 0);
    Show("/tmp/virtual_keys_scaled.png");
    EXPECT_EQ(At(8, 8), 0xFFFFFFFFu);
    EXPECT_EQ(At(23, 15), 0xFFFFFFFFu);
    EXPECT_EQ(At(24, 12), kNone);
    EXPECT_EQ(At(16, 16), kNone);
    EXPECT_EQ(At(7, 8), kNone);
    EXPECT_EQ(At(44, 44), kNone);
}

TEST_F(VirtualKeysDraw, TheDeviceSizeStandsInForAnUnsetGUISizeAndTheLetterboxShiftsTheKeys)
{
    Add(0, 0, 16, 16, true);
    // GUI as wide as the device; a letterbox of 8 pixels each side squeezes 64 units into 48.
    IO_Render(-1, -1, 8, 0);
    Show("/tmp/virtual_keys_letterbox.png");
    EXPECT_EQ(At(8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(19, 15), 0xFFFFFFFFu);
    EXPECT_EQ(At(7, 4), kNone);
    EXPECT_EQ(At(20, 4), kNone);
    EXPECT_EQ(At(10, 16), kNone);
}

TEST_F(VirtualKeysDraw, NothingIsDrawnWithoutShownKeys)
{
    Add(0, 0, 64, 64, false);
    IO_Render(64, 64, 0, 0);
    Show("/tmp/virtual_keys_none.png");
    EXPECT_EQ(At(32, 32), kNone);
}

}  // namespace
