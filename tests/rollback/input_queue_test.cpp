// Game inputs: the bit format of the compressor (checked against an independent decoder), frame
// delay, padding and dropping in the input queue.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "rollback/game_input.h"
#include "rollback/input_queue.h"
#include "support/temp_dirs.h"

using namespace Rollback;

namespace {

// Builds an input from the given bytes; gen and frame stay at -1, as DescribesInputs shows.
GameInput Make(std::vector<uint8_t> bytes)
{
    GameInput in;
    in.init(bytes.data(), int(bytes.size()));
    return in;
}

int EncodedBits(const GameInput& now, const GameInput& prev, uint8_t* buf = nullptr)
{
    uint8_t local[64] = {};
    // Encodes into the caller's buffer or a local one, both 64 bytes (512 bits), and returns how
    // many bits were written.
    BitVectorWriter w(buf ? buf : local, 64 * 8);
    GameInputCompressor::EncodeGameInput(now, prev, w);
    return w.Offset();
}

TEST(RollbackInputCompression, SizesOfTheEncodings)
{
    struct Case { const char* name; std::vector<uint8_t> prev, now; int bits; unsigned mode; };
    // Worked sizes: one changed bit of two bytes is flag 1 + mode 2 + (continue 1 + position 4 +
    // value 1) + end 1 = 10, with a 4-bit position because the input is under three bytes; four
    // bytes sent whole are 1 + 2 + 32 = 35; two changed bytes of twenty use 8-bit indexes, giving
    // 38.
    const Case cases[] = {
        {"unchanged", {1, 2}, {1, 2}, 1, 99},
        {"one bit of two bytes", {0, 0}, {0, 2}, 10, 0},            // 1 + 2 + (1 + 4 + 1) + 1
        {"all bits of four bytes", {0, 0, 0, 0}, {255, 255, 255, 255}, 35, 2},
        {"two whole bytes of twenty", std::vector<uint8_t>(20, 0), [] { std::vector<uint8_t> v(20, 0); v[3] = 0xff; v[19] = 0xff; return v; }(),
         1 + 2 + 2 * (1 + 8 + 8) + 1, 1},
    };
    for (const Case& c : cases) {
        uint8_t buf[64] = {};
        EXPECT_EQ(EncodedBits(Make(c.now), Make(c.prev), buf), c.bits) << c.name;
        // Bit 0 of the first byte is the changed flag and bits 1 and 2 hold the mode; 99 skips the
        // check for the unchanged case, which writes only the flag.
        if (c.mode != 99) EXPECT_EQ((buf[0] >> 1) & 3, c.mode) << c.name;
    }
}

TEST(RollbackInputCompression, RandomSequencesRoundTripAndMatchAnIndependentDecoder)
{
    // Decodes each line "size prevhex bits datahex" and prints the new input's hex.
    const char* program = R"(
import sys
for line in sys.stdin:
    size, prev, nbits, data = line.split()
    size = int(size); nbits = int(nbits)
    cur = bytearray.fromhex(prev); data = bytes.fromhex(data); pos = 0
    def rd(n):
        global pos
        v = 0
        for i in range(n):
            assert pos < nbits
            v |= ((data[pos // 8] >> (pos % 8)) & 1) << i
            pos += 1
        return v
    if rd(1):
        mode = rd(2)
        if mode == 0:
            w = 4 if size < 3 else 8
            while rd(1):
                p = rd(w); v = rd(1)
                cur[p // 8] = (cur[p // 8] & ~(1 << (p % 8))) | (v << (p % 8))
        elif mode == 1:
            w = 4 if size < 17 else 8
            while rd(1):
                i = rd(w); cur[i] = rd(8)
        else:
            for i in range(size): cur[i] = rd(8)
    assert pos == nbits
    print(cur.hex())
)";
    // A fixed seed makes every run check the same sequences.
    std::mt19937 rng(11);
    std::ostringstream lines;
    std::vector<std::string> expected;
    auto hex = [](const uint8_t* b, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) { s += "0123456789abcdef"[b[i] >> 4]; s += "0123456789abcdef"[b[i] & 15]; }
        return s;
    };
    // The sizes straddle the width changes the decoder shows: under 3 bytes for bit positions and
    // under 17 for byte indexes.
    for (int size : {1, 2, 3, 4, 16, 17, 30}) {
        GameInput prev = Make(std::vector<uint8_t>(size_t(size), 0));
        for (int k = 0; k < 40; ++k) {
            GameInput now = prev;
            // About a quarter of the steps change nothing; the others flip up to every bit, and a
            // repeated position flips back.
            const int flips = int(rng() % 4) == 0 ? 0 : int(rng() % (size * 8 + 1));
            for (int f = 0; f < flips; ++f) {
                int p = int(rng() % unsigned(size * 8));
                now.bits[p / 8] ^= uint8_t(1 << (p % 8));
            }
            uint8_t buf[64] = {};
            const int bits = EncodedBits(now, prev, buf);
            GameInput decoded = prev;
            BitVectorReader r(buf, bits);
            GameInputCompressor::DecodeGameInput(decoded, r, true);
            EXPECT_EQ(r.Offset(), bits);
            EXPECT_TRUE(decoded.equal(now, true)) << size << "/" << k;
            GameInput untouched = prev;
            BitVectorReader r2(buf, bits);
            // Decoding with false must still consume every bit, so the stream stays aligned, while
            // leaving the input as it was.
            GameInputCompressor::DecodeGameInput(untouched, r2, false);
            EXPECT_EQ(r2.Offset(), bits);
            EXPECT_TRUE(untouched.equal(prev, true));
            // Each line follows the decoder's format: size, previous bytes, bit count, then the
            // encoded bytes rounded up to whole bytes.
            lines << size << " " << hex(prev.bits, size) << " " << bits << " " << hex(buf, (bits + 7) / 8) << "\n";
            expected.push_back(hex(now.bits, size));
            // Chaining makes each encoding relative to the step before, as the decoder's lines
            // assume.
            prev = now;
        }
    }
    std::istringstream theirs(testsupport::Python(program, lines.str()));
    std::string got;
    for (const std::string& e : expected) {
        // ASSERT stops at the first missing output line instead of comparing against stale text.
        ASSERT_TRUE(theirs >> got);
        EXPECT_EQ(got, e);
    }
}

TEST(RollbackInputQueue, FrameDelayPadsThenShrinkingDropsInputs)
{
    InputQueue q;
    q.Init(0, 1);
    q.SetFrameDelay(2);
    GameInput in = Make({7});
    in.generation = 0;
    in.frame = 0;
    // With a delay of 2, input for frame 0 is stored at frame 2, and frames 0 and 1 are filled
    // with zero padding.
    std::vector<GameInput> stored = q.AddInput(in);
    ASSERT_EQ(stored.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(stored[size_t(f)].frame, f);
    EXPECT_EQ(stored[0].bits[0], 0);
    EXPECT_EQ(stored[1].bits[0], 0);
    EXPECT_EQ(stored[2].bits[0], 7);
    GameInput got;
    ASSERT_TRUE(q.GetConfirmedInput(2, &got));
    EXPECT_EQ(got.bits[0], 7);

    InputQueue d;
    d.Init(0, 1);
    d.SetFrameDelay(4);
    int frame = 0;
    auto add = [&](uint8_t v) {
        GameInput i = Make({v});
        i.generation = 0;
        i.frame = frame++;
        return d.AddInput(i).size();
    };
    // With a delay of 4, frame 0 lands at 4; frame 1 then lands at 5.
    EXPECT_EQ(add(1), 5u);  // frames 0..3 padding, 4 the input
    EXPECT_EQ(add(1), 1u);
    d.SetFrameDelay(2);
    // After the delay shrinks to 2, frames 2 and 3 map to 4 and 5, which are already stored, so
    // they are dropped; frame 4 maps to 6 and is kept.
    EXPECT_EQ(add(1), 0u);  // frame 2 + 2 = 4 already stored
    EXPECT_EQ(add(1), 0u);
    EXPECT_EQ(add(1), 1u);  // 4 + 2 = 6 follows 5
    EXPECT_EQ(d.GetLastConfirmedFrame(), 6);
}

TEST(RollbackInputQueue, FrameDelayLimits)
{
    struct Case { int from; bool adjust; int to; int expect; };
    // Each case pins the delay after a set or an adjust from a known starting delay; a set of 25
    // is held to 20.
    const Case cases[] = {
        {0, false, 0, 0},  // unchanged: equal to the current delay
        {2, false, 0, 1}, {2, false, -3, 5}, {2, false, 25, 20},
        {4, true, 6, 4}, {4, true, 12, 9}, {4, true, 1, 1}, {4, true, 2, 4},
    };
    for (const Case& c : cases) {
        InputQueue q;
        q.Init(0, 1);
        q.SetFrameDelay(c.from);
        if (c.adjust) q.AdjustFrameDelay(c.to); else q.SetFrameDelay(c.to);
        EXPECT_EQ(q.GetFrameDelay(), c.expect) << c.from << (c.adjust ? " adjust " : " set ") << c.to;
    }
}

TEST(RollbackInputQueue, PredictionFromTheLastInputAndTheFirstWrongFrame)
{
    InputQueue q;
    q.Init(1, 1);
    GameInput in = Make({3});
    in.generation = 0;
    in.frame = 0;
    q.AddInput(in);
    GameInput out;
    EXPECT_TRUE(q.GetInput(0, 0, &out));
    // False marks frame 1 as a prediction, and the prediction repeats the last real input, 3.
    EXPECT_FALSE(q.GetInput(0, 1, &out));
    EXPECT_EQ(out.bits[0], 3);  // predicted: the same as the last
    EXPECT_FALSE(q.GetInput(0, 2, &out));
    GameInput same = Make({3});
    same.generation = 0;
    same.frame = 1;
    q.AddInput(same);
    // The real input for frame 1 matches the prediction, so no frame is marked wrong.
    EXPECT_EQ(q.GetFirstIncorrectFrame(), -1);
    GameInput other = Make({4});
    other.generation = 0;
    other.frame = 2;
    q.AddInput(other);
    // Frame 2's real input, 4, differs from the predicted 3, so frame 2 is the first wrong frame.
    EXPECT_EQ(q.GetFirstIncorrectFrame(), 2);
    // Clearing the predictions from frame 2 on lets frame 2 read as real input again.
    q.ResetPredictionAfter(2);
    EXPECT_EQ(q.GetFirstIncorrectFrame(), -1);
    EXPECT_TRUE(q.GetInput(0, 2, &out));
    EXPECT_EQ(out.bits[0], 4);
}

TEST(RollbackInputQueue, DescribesInputs)
{
    GameInput in = Make({0x01, 0x80});
    char text[128];
    in.desc(text, sizeof text);
    // Each byte prints least significant bit first: 0x01 prints as 10000000 and 0x80 as 00000001.
    EXPECT_STREQ(text, "(gen: -1, frame: -1, size: 2, bits: 10000000 00000001)");
    in.desc(text, sizeof text, false);
    // With false, only the size and bits are printed, without gen and frame.
    EXPECT_STREQ(text, "(size:2, bits: 10000000 00000001)");
}

}  // namespace
