// Input definitions: the declared struct becomes an ordered bit layout; players' bits decode
// into a struct of reals with held, pressed and released.
#include <gtest/gtest.h>

#include <functional>

#include "rollback/input_definition.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc_thread.h"
#include "value/object_base.h"

using namespace Rollback;

namespace {

class RollbackInputDefinition : public testing::Test {
protected:
    // Script errors are made to throw so ErrorOf can catch them, and the definition is cleared so
    // no test sees another's.
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        ClearInputDefinition();
    }
    void TearDown() override
    {
        ClearInputDefinition();
        ResetInputBuffers();
        // A full collection frees the structs and arrays each test allocated.
        DoFullGC();
    }
    static VXObjectBase* Struct() { return VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false); }
    // A missing member reads -99, a value no case expects, so the comparison fails instead of
    // dereferencing null.
    static double Member(VXObjectBase* obj, const char* name)
    {
        RValue* v = obj->FindValue(name);
        return v ? REAL_RValue(v) : -99.0;
    }
    // One frame of player 0's input: its bytes become the synchronised input, then committed.
    static void Frame(std::vector<uint8_t> bytes)
    {
        // The bytes are copied to the start of the synchronised buffer, so no more bytes may be
        // passed than the buffer holds.
        std::copy(bytes.begin(), bytes.end(), GetInputBuffer().GetBuffer());
        // After committing, this frame is what CreateInputStruct reads, and the frame before it is
        // what pressed and released compare against.
        CommitInputBuffer();
    }
};

TEST_F(RollbackInputDefinition, ArraysGiveOneEntryPerCodeSortedByCode)
{
    VXObjectBase* def = Struct();
    RValue move;
    // The array's codes come in as 39 then 37 and still end up sorted as 37 then 39.
    CreateArray(&move, 2, 39.0, 37.0);
    def->Add("move", move);
    def->Add("jump", 32.0);
    RValue none;
    CreateArray(&none, 0);
    // An empty array adds no entry.
    def->Add("nothing", none);
    // Anything SetInputDefinition prints is captured and dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(testsupport::ErrorOf([&] { SetInputDefinition(def); }), "<no error>");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(definition.size(), 3u);
    // Sorting is by code, so jump with 32 comes before both move codes.
    EXPECT_EQ(definition[0].label, "jump");
    EXPECT_EQ(definition[0].code, 32);
    EXPECT_EQ(definition[1].label, "move");
    EXPECT_EQ(definition[1].code, 37);
    EXPECT_EQ(definition[2].code, 39);
    // Three one-bit entries fit in one byte.
    EXPECT_EQ(GetInputSize(), 1);
}

TEST_F(RollbackInputDefinition, RefusedDefinitions)
{
    struct Case { const char* name; std::function<void(VXObjectBase*)> fill; std::string error; };
    const Case cases[] = {
        {"empty", [](VXObjectBase*) {}, "Empty input definition."},
        {"twice", [](VXObjectBase* d) { d->Add("a", 65.0); d->Add("b", 65.0); },
         "Input definition contains constant 65 twice which is not allowed."},
        {"text", [](VXObjectBase* d) { d->Add("a", "x"); }, "Input definition with label a is not a real value or array of reals."},
    };
    for (const Case& c : cases) {
        VXObjectBase* def = Struct();
        c.fill(def);
        testing::internal::CaptureStdout();
        const std::string err = testsupport::ErrorOf([&] { SetInputDefinition(def); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, c.error) << c.name;
        EXPECT_TRUE(definition.empty()) << c.name;  // nothing of a refused definition is kept
    }
    // Eight 32-bit positions need 32 bytes: more than an input can carry.
    VXObjectBase* def = Struct();
    RValue codes;
    CreateArray(&codes, 4, double(0xA000), double(0xA001), 1.0, 2.0);
    def->Add("p", codes);
    RValue more;
    CreateArray(&more, 0);
    for (int i = 0; i < 200; ++i) {
        RValue c;
        c.kind = VALUE_REAL;
        c.flags = 0;
        c.val = 1000 + i;
        AddRValueToArray(more.pArray, &c);
    }
    def->Add("keys", more);
    testing::internal::CaptureStdout();
    const std::string err = testsupport::ErrorOf([&] { SetInputDefinition(def); });
    testing::internal::GetCapturedStdout();
    // Only the phrase with the limit is checked, not the sizes the message reports.
    EXPECT_NE(err.find("more than the 30 allowed"), std::string::npos) << err;
}

TEST_F(RollbackInputDefinition, AxisAndKeyLayout)
{
    // The definition is set directly, bypassing SetInputDefinition, so sorting and the size are
    // done by hand: one key bit plus nine axis bits make ten bits, and (9 + 1 + 7) / 8 gives 2
    // bytes.
    definition = {{"key", 65}, {"stick", 0x8011}};
    SortInputDefinitions();
    input_size = (9 + 1 + 7) / 8;
    EXPECT_EQ(GetInputBits(0x8011), 9);
    EXPECT_EQ(GetInputBits(0x8007), 8);
    EXPECT_EQ(GetInputBits(0xA000), 32);
    EXPECT_EQ(GetInputBits(0xA003), 14);
    InitInputBuffers(1);
    // No pad connected: the axis bits stay 0 and read as -1.
    InputBuffer* polled = PollInput();
    ASSERT_EQ(polled->GetSize(), 2);
    // Passing the polled bytes through Frame makes them player 0's committed input.
    Frame({polled->GetBuffer()[0], polled->GetBuffer()[1]});
    VXObjectBase* in = CreateInputStruct(0, false);
    EXPECT_EQ(Member(in, "stick"), -1.0);
    EXPECT_EQ(Member(in, "key"), 0.0);
    // An axis at rest encodes 250, most significant bit first, after the key's bit, and reads 0.0.
    WriteLocalBits(250, 9, 1);
    EXPECT_EQ(polled->GetBuffer()[0], 0x7c);  // bits 1..9 = 0 1 1 1 1 1 0 1 0
    EXPECT_EQ(polled->GetBuffer()[1], 0x01);
    // ReadBits starts at the given bit, just after the key's bit 0, and moves it past the nine
    // axis bits, to 10.
    int bit = 1;
    EXPECT_EQ(ReadBits(*polled, 0x8011, bit), 250);
    EXPECT_EQ(bit, 10);
    Frame({polled->GetBuffer()[0], polled->GetBuffer()[1]});
    EXPECT_EQ(Member(CreateInputStruct(0, false), "stick"), 0.0);
}

TEST_F(RollbackInputDefinition, PressedAndReleasedFollowConsecutiveFramesAndLabelsOr)
{
    // Entries are in declared order: jump is bit 0, fire with 65 is bit 1, and fire with 66 is bit
    // 2, so 0x2 and 0x4 both set fire.
    definition = {{"jump", 32}, {"fire", 65}, {"fire", 66}};
    // Three bits need one byte; two players get buffers.
    input_size = 1;
    InitInputBuffers(2);
    struct Step { uint8_t bits; double jump, pressed, released, fire; };
    // Held, pressed and released are set per frame: 0x1 after nothing is held and pressed, 0x1
    // again is only held, and 0x4 releases jump while fire is held through code 66.
    const Step steps[] = {
        {0x1, 1, 1, 0, 0}, {0x1, 1, 0, 0, 0}, {0x4, 0, 0, 1, 1}, {0x2, 0, 0, 0, 1}, {0x0, 0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        Frame({s.bits, 0});
        VXObjectBase* in = CreateInputStruct(0, false);
        EXPECT_EQ(Member(in, "jump"), s.jump) << int(s.bits);
        EXPECT_EQ(Member(in, "jump_pressed"), s.pressed) << int(s.bits);
        EXPECT_EQ(Member(in, "jump_released"), s.released) << int(s.bits);
        EXPECT_EQ(Member(in, "fire"), s.fire) << int(s.bits);
    }
    // With two players, id 2 is out of range.
    EXPECT_EQ(testsupport::ErrorOf([] { CreateInputStruct(2, false); }), "Input player_id 2 is out of range.");
}

TEST_F(RollbackInputDefinition, DefaultDefinitionIsTwelveKeysInTwoBytes)
{
    MakeDefaultInputDefinition();
    EXPECT_EQ(definition.size(), 12u);
    // Twelve one-bit keys need 12 bits, so two bytes; the first and last codes show the sorted
    // order.
    EXPECT_EQ(GetInputSize(), 2);
    EXPECT_EQ(definition.front().code, 32);
    EXPECT_EQ(definition.back().code, 90);
    EXPECT_EQ(BitsNeeded(0), 0);
    EXPECT_EQ(BitsNeeded(1), 1);
    // BitsNeeded(500) is 9, since 2 to the 9 is 512, the first power of two above 500.
    EXPECT_EQ(BitsNeeded(500), 9);
}

}  // namespace
