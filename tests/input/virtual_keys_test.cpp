// Virtual keys: the slot table at its limits, the keys and buttons that contacts press through
// them, and their block in a game save.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "buffer/buffer.h"
#include "input/input_fixture.h"
#include "input/virtual_keys.h"
#include "support/script_error.h"

using inputtest::InputTest;

namespace {

// Turns each double into a real RValue and calls the built-in with no self or other; the result
// starts as real 0, so a built-in that writes nothing reads back as 0.
double Call(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<double> args)
{
    std::vector<RValue> values;
    for (double a : args) values.push_back(RealRValue(a));
    RValue result = RealRValue(0);
    f(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    return result.val;
}

// Answers the handle F_IO_AddVirtualKey gives: 1 for the first free slot upward, -1 once every
// slot is taken.
double Add(int x, int y, int w, int h, int key)
{
    return Call(F_IO_AddVirtualKey, {double(x), double(y), double(w), double(h), double(key)});
}

class VirtualKeys : public InputTest {
protected:
    // A contact down at window position (x, y) for the next step, in record i.
    static void Touch(int x, int y, int i = 0) { g_InputEvents[i] = InputEvent{-1, x, y}; }

    // Pressed, held and released for one key in one step; the defaulted equality lets a whole row
    // be compared at once.
    struct Flags {
        bool pressed, held, released;
        bool operator==(const Flags&) const = default;
    };
    static Flags Key(int key) { return {IO_KeyPressed[key], IO_KeyDown[key], IO_KeyReleased[key]}; }
};

TEST_F(VirtualKeys, TheTableGivesOutItsSlotsInOrderAndRefusesHandlesOutsideIt)
{
    for (int i = 1; i <= kVirtualKeySlots; ++i) ASSERT_EQ(Add(i, 0, 1, 1, 'A'), i);
    EXPECT_EQ(Add(0, 0, 1, 1, 'A'), -1);
    Call(F_IO_DeleteVirtualKey, {5});
    // Deleting handle 5 frees only slot 4, so the next key reuses it; right and bottom are derived
    // as 7 + 9 = 16 and 8 + 10 = 18, and flags 1 is the in-use bit alone.
    EXPECT_EQ(Add(7, 8, 9, 10, 'Q'), 5);
    const SVirtualKeyDef& k = g_pVirtualKeys[4];
    EXPECT_EQ((std::vector<int>{k.flags, k.index, k.left, k.top, k.right, k.bottom, k.width, k.height, k.key, k.button}),
              (std::vector<int>{1, 4, 7, 8, 16, 18, 9, 10, 'Q', 0}));

    // Showing adds the shown bit 2 to in-use 1, giving 3; hiding takes only that bit away.
    Call(F_IO_ShowVirtualKey, {128});
    EXPECT_EQ(g_pVirtualKeys[127].flags, 3);
    Call(F_IO_HideVirtualKey, {128});
    EXPECT_EQ(g_pVirtualKeys[127].flags, 1);
    // Any handle inside the table is accepted, in use or not.
    Call(F_IO_DeleteVirtualKey, {128});
    Call(F_IO_ShowVirtualKey, {128});
    // Deleting cleared only the in-use bit, so showing the freed slot leaves 2.
    EXPECT_EQ(g_pVirtualKeys[127].flags, 2);

    for (auto f : {F_IO_DeleteVirtualKey, F_IO_ShowVirtualKey, F_IO_HideVirtualKey})
        for (double handle : {0.0, -1.0, 129.0})
            EXPECT_EQ(testsupport::ErrorOf([&] { Call(f, {handle}); }), "Illegal virtual key handle") << handle;

    DeleteAllVirtualKeys();
    EXPECT_EQ(Add(0, 0, 1, 1, 'A'), 1);
}

TEST_F(VirtualKeys, AContactInsideAKeyPressesHoldsAndReleasesIt)
{
    Add(100, 100, 50, 20, 'K');
    const std::vector<Flags> expected = {{true, false, false}, {false, true, false}, {false, true, false},
                                         {false, false, true}, {false, false, false}};
    for (size_t step = 0; step < expected.size(); ++step) {
        // The key spans x 100 to 149 and y 100 to 119; steps 0 to 2 touch its inner extremes, and
        // steps 3 and 4 have no contact, so the key is released once and then rests.
        if (step < 3) Touch(step == 1 ? 149 : 100, step == 2 ? 119 : 100);
        IO_Start_Step();
        EXPECT_EQ(Key('K'), expected[step]) << step;
        EXPECT_EQ(g_InputEvents[0].state, 0) << "the contact is consumed";
    }
    // The right and bottom edges are outside.
    Touch(150, 100);
    Touch(100, 120, 1);
    IO_Start_Step();
    EXPECT_EQ(Key('K'), (Flags{false, false, false}));
}

TEST_F(VirtualKeys, ContactsMapThroughTheGUITransformAndOnlyTheFirstThirtyTwoSlotsRespond)
{
    // Slots 0 to 38 hold 'B' and slot 39 'Z', with slot 40 another 'B' below, all over the same 10
    // by 10 square.
    for (int i = 0; i < 40; ++i) Add(0, 0, 10, 10, i < 39 ? 'B' : 'Z');
    Add(0, 0, 10, 10, 'B');  // an overlapping twin of the same key
    g_ScreenToGUITransform[0] = 0.5f;  // window pixels are twice GUI units across
    // With the scale 0.5, window x 19 maps to GUI 9.5, inside the square; x 21 below maps to 10.5,
    // outside, which releases 'B'.
    Touch(19, 5);
    IO_Start_Step();
    EXPECT_EQ(Key('B'), (Flags{true, false, false}));
    EXPECT_EQ(Key('Z'), (Flags{false, false, false})) << "slot 39 has no bit";
    // One bit for each of slots 0 to 31, all 'B' and all hit; 'B' is pressed once however many of
    // its slots are touched.
    EXPECT_EQ(g_LastVirtualKeys, 0xffffffffu);
    Touch(21, 5);
    IO_Start_Step();
    EXPECT_EQ(Key('B'), (Flags{false, false, true}));
}

TEST_F(VirtualKeys, AKeyOfCodeZeroPressesItsMouseButtonOfDeviceZero)
{
    Add(0, 0, 10, 10, 0);
    Add(20, 0, 10, 10, 0);
    // A key code of 0 makes the slot press its button field instead of a key.
    g_pVirtualKeys[0].button = 2;
    g_pVirtualKeys[1].button = 6;  // no such button: nothing changes
    Touch(5, 5);
    Touch(25, 5, 1);
    IO_Start_Step();
    // The button counts as pressed in the step it is touched but not yet as held.
    EXPECT_TRUE(IO_Button_Pressed(2, 0));
    EXPECT_FALSE(IO_Button_Down(2, 0));
    int pressed = 0;
    for (bool f : IO_ButtonPressed) pressed += f;
    EXPECT_EQ(pressed, 1);
}

TEST_F(VirtualKeys, TheSaveBlockHoldsEverySlotAndRestoresTheTable)
{
    Add(1, 2, 3, 4, 'S');
    Call(F_IO_ShowVirtualKey, {1});
    g_pVirtualKeys[0].reserved[0] = 77;
    Buffer_Standard saved(16, eBuffer_Format_Grow, 1);
    VirtualKeys_Serialise(&saved);
    // An 8-byte head, then 44 bytes for every slot, used or not: two int16 fields and ten int32
    // ones.
    ASSERT_EQ(saved.m_BufferIndex, 8 + kVirtualKeySlots * 44);
    int32_t head[2];
    std::memcpy(head, saved.m_Data, sizeof head);
    EXPECT_EQ(head[0], 852);
    EXPECT_EQ(head[1], 128);
    int16_t slot0[2];
    int32_t words[10];
    std::memcpy(slot0, saved.m_Data + 8, sizeof slot0);
    std::memcpy(words, saved.m_Data + 12, sizeof words);
    // Slot 0 holds flags 3 (in use and shown) and index 0, then left 1, top 2, right 1 + 3 = 4,
    // bottom 2 + 4 = 6, width 3, height 4, reserved[0] 77, 0, the key and the button.
    EXPECT_EQ((std::vector<int>{slot0[0], slot0[1]}), (std::vector<int>{3, 0}));
    EXPECT_EQ(std::vector<int32_t>(words, words + 10), (std::vector<int32_t>{1, 2, 4, 6, 3, 4, 77, 0, 'S', 0}));
    int16_t slot9Index;
    // An unused slot is still written with its own index, here 9 at offset 8 + 9 * 44 + 2.
    std::memcpy(&slot9Index, saved.m_Data + 8 + 9 * 44 + 2, 2);
    EXPECT_EQ(slot9Index, 9);

    DeleteAllVirtualKeys();
    saved.Seek(eBuffer_Start, 0);
    ASSERT_TRUE(VirtualKeys_DeSerialise(&saved));
    EXPECT_EQ(g_pVirtualKeys[0].flags, 3);
    EXPECT_EQ(g_pVirtualKeys[0].reserved[0], 77);
    EXPECT_EQ(g_NumSoftwareKeys, 128);
}

TEST_F(VirtualKeys, ASaveBlockThatDoesNotFitLeavesTheTableAsItWas)
{
    Add(1, 2, 3, 4, 'S');
    Buffer_Standard good(16, eBuffer_Format_Grow, 1);
    VirtualKeys_Serialise(&good);
    const std::vector<uint8_t> bytes(good.m_Data, good.m_Data + good.m_BufferIndex);
    DeleteAllVirtualKeys();
    Add(9, 9, 9, 9, 'T');

    struct Case {
        const char* what;
        size_t length;
        int tag;
        int count;
    };
    for (const Case c : {Case{"wrong tag", bytes.size(), 851, 128}, Case{"more slots than the table", bytes.size(), 852, 129},
                         Case{"negative count", bytes.size(), 852, -1}, Case{"cut short", bytes.size() - 3, 852, 128}}) {
        Buffer_Standard b(static_cast<int>(c.length), eBuffer_Format_Fixed, 1);
        std::memcpy(b.m_Data, bytes.data(), c.length);
        std::memcpy(b.m_Data, &c.tag, 4);
        std::memcpy(b.m_Data + 4, &c.count, 4);
        EXPECT_FALSE(VirtualKeys_DeSerialise(&b)) << c.what;
        // A refused block writes nothing: the key added after the save, 'T' in slot 0, and the
        // slot count both stay.
        EXPECT_EQ(g_pVirtualKeys[0].key, 'T') << c.what;
        EXPECT_EQ(g_NumSoftwareKeys, 128) << c.what;
    }
}

}  // namespace
