// The input recorder: recordings made over the live steps play back over the runner state, their
// file is the compressed layout an outside reader expects, and damaged files end playback cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "buffer/buffer_manager.h"
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "input/game_view_keys.h"
#include "input/input_fixture.h"
#include "input/input_sink.h"
#include "net/async_request.h"
#include "platform/random_generator.h"
#include "value/ref_string.h"
#include "support/temp_dirs.h"

using inputtest::InputTest;

namespace {

// Everything a frame with all three flags carries.
struct Snapshot {
    // Per mouse device the position, last and current button, then the last and current key; Take
    // appends them in this fixed order, so equal vectors mean every runner value matched.
    std::vector<int32_t> ints;
    std::vector<bool> flags;

    static Snapshot Take()
    {
        Snapshot s;
        for (int d = 0; d < IO_MOUSE_DEVICES; ++d)
            s.ints.insert(s.ints.end(), {g_MousePosX[d], g_MousePosY[d], IO_LastButton[d], IO_CurrentButton[d]});
        s.ints.insert(s.ints.end(), {IO_LastKey, IO_CurrentKey});
        // Flags follow as down, pressed and released per button of every device, two wheel flags
        // per device, the same triple per key code, and last the three any-special-key flags.
        for (int i = 0; i < IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS; ++i)
            s.flags.insert(s.flags.end(), {IO_ButtonDown[i], IO_ButtonPressed[i], IO_ButtonReleased[i]});
        for (int d = 0; d < IO_MOUSE_DEVICES; ++d) s.flags.insert(s.flags.end(), {IO_WheelUp[d], IO_WheelDown[d]});
        for (int k = 0; k < IO_KEY_COUNT; ++k)
            s.flags.insert(s.flags.end(), {IO_KeyDown[k], IO_KeyPressed[k], IO_KeyReleased[k]});
        s.flags.insert(s.flags.end(), {IO_AnySpecialKeysDown, IO_AnySpecialKeysPressed, IO_AnySpecialKeysReleased});
        return s;
    }
    bool operator==(const Snapshot&) const = default;
};

class InputSink : public InputTest {
protected:
    void SetUp() override
    {
        // The sink is installed before the base SetUp, so the step that Reset ends with already
        // runs with m_sink in place.
        m_saved = g_pInputSink;
        g_pInputSink = &m_sink;
        InputTest::SetUp();
    }
    void TearDown() override
    {
        // The base TearDown runs first so IO_Quit and the final Reset still see this sink; then
        // the previous sink comes back and leftover events are drained so none reach the next
        // test.
        InputTest::TearDown();
        g_pInputSink = m_saved;
        DrainEvents();
    }

    // One step of a scripted player: step i moves the mouse, holds keys and buttons in a pattern
    // that a live step with other input cannot give by chance.
    static void Play(int i, int salt)
    {
        // Step 2 at salt 0, the frame the layout test reads: mouse (20, 474); (i + salt) % 3 is 2,
        // so button 3 is chosen and, as 2 % 4 is not below 2, released, leaving buttons 1 and 2
        // held from steps 0 and 1; 'C' goes down because 2 is even.
        g_MouseX = 10 * i + salt;
        g_MouseY = 480 - 3 * i - salt;
        Hold(1 + (i + salt) % 3, (i + salt) % 4 < 2);
        if ((i + salt) % 5 == 0) g_MouseWheelUp = true;
        const int key = 'A' + (i + salt) % 6;
        // Even steps press a letter and odd steps release the letter one below, the one pressed
        // the step before: step 1 releases 'A'.
        if ((i + salt) % 2 == 0) FakeKeyDown(key);
        else FakeKeyUp(key - 1);
    }

    // The queued end events of playback, removed from the queue.
    static int DrainEvents()
    {
        // Each request is unlinked from the head of g_pHttpHead; its process callback gives the
        // event kind and a map id, and the map's "type" text decides whether it counts as a
        // playback stop. Every request is cleaned up and deleted, counted or not.
        int stopped = 0;
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
            g_pHttpHead = r->m_pNext;
            int map = -1;
            const int kind = r->m_pProcess(r, r->m_pUserData, &map);
            std::string text;
            if (CDS_Map* m = DS_GetMap(map)) {
                HeldRValue key;
                VXCreateString(&key.value, "type");
                if (MapStore* entry = m->Find(&key.value)) text = StringText(&entry->m_value) ? StringText(&entry->m_value) : "";
            }
            if (kind == kEventOther_System && text.find("ReplayPlaybackStopped") != std::string::npos) ++stopped;
            if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
            delete r;
        }
        return stopped;
    }

    // Records steps of the scripted player and saves them; the runner state after each step.
    std::vector<Snapshot> Record(const char* name, int flags, int steps)
    {
        // Live steps at salt 0 are recorded; the snapshot after each step is what playback must
        // reproduce whatever live input it hides.
        m_sink.StartRecording(flags);
        std::vector<Snapshot> seen;
        for (int i = 0; i < steps; ++i) {
            Play(i, 0);
            IO_Start_Step();
            seen.push_back(Snapshot::Take());
        }
        m_sink.SaveRecording(name);
        return seen;
    }

    std::string SaveFile(const std::string& name) const { return m_area.SaveArea() + "/" + name; }

    static std::string Output(const std::function<void()>& f)
    {
        // The sink reports refusals, frame counts and the end of playback on stdout, so tests
        // capture it and compare whole messages.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    testsupport::SandboxedSaveArea m_area;
    cInputSink m_sink;
    cInputSink* m_saved = nullptr;
};

std::string Deflate(const std::string& raw)
{
    // compressBound gives room for the worst case; size comes back as the bytes written and the
    // string is cut to it, giving a zlib stream like the saved files.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    out.resize(size);
    return out;
}

TEST_F(InputSink, PlaybackReplacesTheLiveInputWithTheRecordedStepsThenEndsWithTheStopEvent)
{
    constexpr int kSteps = 40;
    // Flags 7 sets both mouse bits and the keyboard bit, so each frame carries ten mice and the
    // keys.
    const std::vector<Snapshot> recorded = Record("take.rec", 7, kSteps);
    EXPECT_FALSE(m_sink.IsRecording());
    EXPECT_EQ(m_sink.RecordBuffer(), -1);

    // Twice, to show a replay does not depend on what the previous one left behind.
    for (int run = 0; run < 2; ++run) {
        const std::string loaded = Output([&] { m_sink.LoadPlaybackBuffer("take.rec"); });
        EXPECT_EQ(loaded, "Found input playback of 40 frames \n");
        m_sink.StartPlayback();
        for (int i = 0; i < kSteps; ++i) {
            // Salt 7 + run gives input unlike the recorded salt 0, so a match shows the live input
            // was hidden.
            Play(i, 7 + run);  // live input the playback must hide
            IO_Start_Step();
            ASSERT_TRUE(Snapshot::Take() == recorded[i]) << "run " << run << " step " << i;
        }
        EXPECT_EQ(DrainEvents(), 0);
        const std::string end = Output([] { IO_Start_Step(); });
        // The step after the last frame ends playback; the printed offset is the fixed header, the
        // one zero byte ending its empty text, and 40 frames of FrameBytes(7).
        EXPECT_EQ(end, "Ending playback as we have reached the end of the buffer " +
                           std::to_string(m_sink.FrameBytes(7) * kSteps + kInputRecordingFixedHeader + 1) + "\n");
        EXPECT_FALSE(m_sink.IsPlaying());
        EXPECT_EQ(DrainEvents(), 1);
    }
    // Live input is back.
    g_MouseX = 999;
    IO_Start_Step();
    EXPECT_EQ(g_MousePosX[0], 999);
}

TEST_F(InputSink, TheFileIsTheCompressedHeaderAndFramesAnOutsideReaderExpects)
{
    InitRandom(1234);
    // Five draws move the generator off its seeded start, so the header's index and state words
    // are not those of a fresh seed.
    for (int i = 0; i < 5; ++i) VXRandom();
    RndState atStart;
    GetRndState(atStart);

    struct Case {
        int flags;
        int mice;
        bool keyboard;
    };
    // Flag 1 gives one mouse, flag 2 gives ten even with 1 set, flag 4 adds the keyboard; case 4
    // has no mouse words.
    for (const Case c : {Case{1, 1, false}, Case{3, 10, false}, Case{4, 0, true}, Case{7, 10, true}}) {
        SetRndState(atStart);
        Reset();
        // The reader inflates the file and reads version, seed and index at 0, sixteen state words
        // at 12, three ints at 76 ending with frame count and flags, zero-ended text from 88, then
        // frames; a mouse is 21 words (x, y, last, current, a triple per each of 5 buttons, two
        // wheel flags), the keyboard 773 (two key numbers, a triple per key, three special flags).
        Record("layout.rec", c.flags, 3);
        std::string expectState;
        for (uint32_t w : atStart.state) expectState += std::to_string(w) + ",";
        // Step 2 of the scripted player: mouse (20, 474), buttons 1 and 2 held, key 'C' went down.
        const std::string program = R"(
import struct, sys, zlib
raw = zlib.decompress(open(sys.argv[1], 'rb').read())
version, seed, index = struct.unpack_from('<iII', raw, 0)
state = struct.unpack_from('<16I', raw, 12)
word, frames, flags = struct.unpack_from('<iii', raw, 76)
end = raw.index(b'\0', 88)
text = raw[88:end]
body = raw[end + 1:]
mice = 10 if flags & 2 else (1 if flags & 1 else 0)
words = mice * 21 + (773 if flags & 4 else 0)
print(version, seed, index, ','.join(map(str, state)) + ',', word, frames, flags, repr(text), len(body) == frames * words * 4)
f = struct.unpack_from('<%di' % words, body, 2 * words * 4)
if mice:
    x, y, last, cur = f[0:4]
    buttons = f[4:19]
    print('mouse', x, y, cur, buttons[3:6], f[19], f[20])
if flags & 4:
    k = f[mice * 21:]
    print('keys', k[0], k[1], k[2 + 3 * ord('C'):5 + 3 * ord('C')], k[-3:])
)";
        testsupport::TempDir dir;
        testsupport::WriteText(dir.Path() + "/read.py", program);
        const std::string out =
            testsupport::RunCommand("/usr/bin/python3 " + dir.Path() + "/read.py '" + SaveFile("layout.rec") + "'");
        // Version 20817, seed 1234, the saved index and state, 0 at offset 76, three frames, the
        // case's flags, empty text, and a body of exactly frames × words × 4 bytes.
        std::string expect = "20817 1234 " + std::to_string(atStart.index) + " " + expectState + " 0 3 " +
                             std::to_string(c.flags) + " b'' True\n";
        // Frame 2: mouse (20, 474), current button 2 as the highest held, button 2 held without
        // edges, no wheel.
        if (c.mice) expect += "mouse 20 474 2 (1, 0, 0) 0 0\n";
        // Last and current key are 67 ('C'); 'C' went down this step, so its triple reads held,
        // not released, pressed, and no special key is set.
        if (c.keyboard) expect += "keys 67 67 (1, 0, 1) (0, 0, 0)\n";
        EXPECT_EQ(out, expect) << "flags " << c.flags;
    }
}

TEST_F(InputSink, LoadingARecordingPutsTheRandomGeneratorWhereTheRecordingBegan)
{
    InitRandom(77);
    VXRandom();
    RndState atStart;
    GetRndState(atStart);
    Record("random.rec", 4, 2);
    SetRndState(atStart);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 4; ++i) expected.push_back(VXRandom());

    // Reseeding moves the generator elsewhere, so matching draws show loading put back the state
    // the recording began with.
    InitRandom(999);
    Output([&] { m_sink.LoadPlaybackBuffer("random.rec"); });
    std::vector<uint32_t> replayed;
    for (int i = 0; i < 4; ++i) replayed.push_back(VXRandom());
    EXPECT_EQ(replayed, expected);
}

TEST_F(InputSink, TwoRecordingsInOneRunEachHoldTheirOwnFrameCount)
{
    // The second recording must not carry the first's five frames, and RecordFlags keeps the last
    // flags, 1.
    Record("first.rec", 4, 5);
    Record("second.rec", 1, 2);
    EXPECT_EQ(Output([&] { m_sink.LoadPlaybackBuffer("first.rec"); }), "Found input playback of 5 frames \n");
    EXPECT_EQ(Output([&] { m_sink.LoadPlaybackBuffer("second.rec"); }), "Found input playback of 2 frames \n");
    EXPECT_EQ(m_sink.RecordFlags(), 1);
}

TEST_F(InputSink, RefusalsAreConsoleMessagesThatChangeNothing)
{
    EXPECT_EQ(Output([&] { m_sink.RecordFrame(); }), "Not recording, can't record frame\n");
    EXPECT_EQ(Output([&] { m_sink.SaveRecording("none.rec"); }), "Unable to find RecordBuffer, can't save recording\n");
    EXPECT_EQ(Output([&] { m_sink.LoadPlaybackBuffer("missing.rec"); }),
              "Unable to load file unable to playback input missing.rec\n");
    EXPECT_EQ(m_sink.PlaybackBuffer(), -1);

    m_sink.StartRecording(4);
    EXPECT_EQ(Output([&] { m_sink.StartRecording(4); }), "Input already recording, can't record\n");
    EXPECT_EQ(Output([&] { m_sink.StartPlayback(); }), "Input already recording, can't playback\n");
    EXPECT_EQ(Output([&] { m_sink.PlaybackFrame(); }), "Recording, can't playback frame\n");
    // Stopping keeps the buffer until it is saved, so a new recording is refused until
    // SaveRecording releases it.
    m_sink.StopRecording();
    EXPECT_EQ(Output([&] { m_sink.StartRecording(4); }), "Record buffer already set, can't record\n");
    m_sink.SaveRecording("kept.rec");

    // With nothing loaded, playback has no data to read, step after step.
    m_sink.StartPlayback();
    EXPECT_EQ(Output([&] { m_sink.StartPlayback(); }), "Input already playing back\n");
    EXPECT_EQ(Output([&] { m_sink.StartRecording(4); }), "Input already playing back, can't record\n");
    EXPECT_EQ(Output([] { IO_Start_Step(); IO_Start_Step(); }),
              "Unable to find PlayBuffer, can't playback frame\nUnable to find PlayBuffer, can't playback frame\n");
    EXPECT_TRUE(m_sink.IsPlaying());
    m_sink.StopPlayback();
    EXPECT_EQ(DrainEvents(), 1);
}

TEST_F(InputSink, DamagedRecordingsEndPlaybackOnTheFirstStep)
{
    Record("good.rec", 7, 3);
    const std::string good = testsupport::ReadText(SaveFile("good.rec"));
    // The 64 KiB output must hold the whole inflated recording, which the Z_OK check confirms.
    std::string raw(1 << 16, '\0');
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(good.data()),
                         good.size()), Z_OK);
    raw.resize(rawSize);
    std::string otherVersion = raw;
    // The version is a little-endian int at byte 0 and 20817 is 0x5151, so raising the low byte
    // gives the 20818 the message reports.
    otherVersion[0] = 0x52;

    struct Case {
        const char* what;
        std::string file;
        std::string message;
    };
    // Data that is not a whole zlib stream, empty included, names the file; streams shorter than
    // the fixed header, or exactly the header with no zero ending its text, report a cut header.
    const Case cases[] = {
        {"not compressed", "plain text, not a recording", "Input playback bad.rec is damaged: it is not a whole compressed recording\n"},
        {"compressed data cut short", good.substr(0, good.size() / 2),
         "Input playback bad.rec is damaged: it is not a whole compressed recording\n"},
        {"header cut short", Deflate(raw.substr(0, 40)), "Input playback is damaged: its header is cut short\n"},
        {"text without its end", Deflate(raw.substr(0, kInputRecordingFixedHeader)),
         "Input playback is damaged: its header is cut short\n"},
        {"another version", Deflate(otherVersion), "Version mismatch in input playback 20818 to 20817 \n"},
        {"empty file", "", "Input playback bad.rec is damaged: it is not a whole compressed recording\n"},
    };
    for (const Case& c : cases) {
        testsupport::WriteText(SaveFile("bad.rec"), c.file);
        EXPECT_EQ(Output([&] { m_sink.LoadPlaybackBuffer("bad.rec"); }), c.message) << c.what;
        // Playback starts even after a failed load; the first step must end it, keep the live
        // mouse x of 321 and queue one stop event.
        m_sink.StartPlayback();
        g_MouseX = 321;
        const std::string end = Output([] { IO_Start_Step(); });
        EXPECT_NE(end.find("Ending playback"), std::string::npos) << c.what << ": " << end;
        EXPECT_FALSE(m_sink.IsPlaying()) << c.what;
        EXPECT_EQ(g_MousePosX[0], 321) << c.what;
        EXPECT_EQ(DrainEvents(), 1) << c.what;
    }
}

TEST_F(InputSink, ARecordingCutShortPlaysItsWholeFramesAndEndsAtTheLastOne)
{
    const std::vector<Snapshot> recorded = Record("whole.rec", 5, 4);
    const std::string good = testsupport::ReadText(SaveFile("whole.rec"));
    std::string raw(1 << 16, '\0');
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(good.data()),
                         good.size()), Z_OK);
    // Two whole frames and most of the third.
    raw.resize(kInputRecordingFixedHeader + 1 + 2 * cInputSink::FrameBytes(5) + cInputSink::FrameBytes(5) - 8);
    testsupport::WriteText(SaveFile("cut.rec"), Deflate(raw));

    Output([&] { m_sink.LoadPlaybackBuffer("cut.rec"); });
    m_sink.StartPlayback();
    for (int i = 0; i < 2; ++i) {
        Play(i, 3);
        IO_Start_Step();
        EXPECT_TRUE(Snapshot::Take() == recorded[i]) << i;
    }
    // The partial third frame ends playback on the next step, and that step already takes the live
    // mouse x.
    EXPECT_TRUE(m_sink.IsPlaying());
    g_MouseX = 555;
    Output([] { IO_Start_Step(); });
    EXPECT_FALSE(m_sink.IsPlaying());
    EXPECT_EQ(g_MousePosX[0], 555);
    EXPECT_EQ(DrainEvents(), 1);
}

}  // namespace
