// The debug view of the source table, drawn onto a canvas that records what it is asked to draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "audio/al_debug.h"
#include "audio_world.h"
#include "recording_canvas.h"

namespace {

using audiotest::Drawn;
using audiotest::RecordingCanvas;

// Only the first voice slot is live.
bool FirstSlotOnly(uint32_t slot) { return slot == 0; }

TEST(AudioDebugView, RowsShowTheSourcesAndTheirQueues)
{
    audiotest::MixWorld world;
    RecordingCanvas canvas;
    // With no canvas installed, the draw records nothing.
    VXAudioDrawDebug();
    EXPECT_TRUE(canvas.drawn.empty());
    VXAudioSetDebugCanvas(&canvas);
    VXAudioSetVoiceSlotQuery(FirstSlotOnly);

    std::vector<int16_t> data(1000);
    uint32_t buffers[2];
    alGenBuffers(2, buffers);
    for (uint32_t b : buffers) alBufferData(b, AL_FORMAT_MONO16, data.data(), 2000, 48000);
    alBufferDebugName(buffers[0], "music");
    uint32_t sources[4];
    alGenSources(4, sources);
    alSourceQueueBuffers(sources[0], 2, buffers);
    alSourcePlay(sources[0]);
    // Each buffer holds 1000 mono 16-bit frames (2000 bytes), so offset 250 is a quarter of the
    // first buffer; the line expected at boxes + 25 is that quarter of a 100-pixel box.
    world.context->FindSource(sources[0])->sampleOffset = 250;
    alSourcei(sources[1], AL_BUFFER, int(buffers[1]));
    alSourcePlay(sources[1]);
    alSourcePause(sources[1]);
    alSourceStop(sources[2]);
    // sources[3] stays initial and has no row.

    VXAudioDrawDebug();
    // Both hooks are cleared to null, so nothing installed here stays in place after this test.
    VXAudioSetDebugCanvas(nullptr);
    VXAudioSetVoiceSlotQuery(nullptr);

    // Column x positions built from widths a, b and c: the name column sits at 10 + 84 + 35 = 129,
    // the offset column at 241, and the queue boxes start at 297.
    const int a = 21, b = 35, c = 56;
    const int columns[7] = {10, 10 + a, 10 + 2 * a, 10 + 3 * a, 10 + 4 * a, 10 + 4 * a + b, 10 + 4 * a + b + 2 * c};
    const int boxes = 10 + 4 * a + b + 3 * c;
    std::vector<Drawn> texts;
    for (const Drawn& d : canvas.drawn)
        if (d.kind == "text" && d.colour != 0xFFFF0000u) texts.push_back(d);
    // The title, one line at y 112, then three rows of seven cells; the initial source gets no
    // row.
    ASSERT_EQ(texts.size(), 2u + 3u * 7u);
    EXPECT_EQ(texts[0].text, "Audio Debug!");
    EXPECT_EQ(texts[1].y, 112);
    struct Row {
        const char* cells[7];
        uint32_t colour;
    } rows[] = {
        {{"1", "1", "0", "2", "65536", "music     ", "000000fa"}, 0xFFFFFFFFu},
        {{"2", "-1", "0", "0", "65536", "none      ", "00000000"}, 0xFF00FFFFu},
        {{"3", "-1", "0", "0", "65536", "none      ", "00000000"}, 0xFF0000FFu},
    };
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 7; ++col) {
            const Drawn& d = texts[2 + r * 7 + col];
            EXPECT_EQ(d.text, rows[r].cells[col]) << "row " << r << " column " << col;
            EXPECT_EQ(d.x, columns[col]);
            // Rows are 12 pixels apart, starting at 124: 124, 136, 148.
            EXPECT_EQ(d.y, 100 + 24 + 12 * r);
            EXPECT_EQ(d.colour, rows[r].colour);
        }
    }
    std::vector<Drawn> shapes;
    for (const Drawn& d : canvas.drawn)
        if (d.kind != "text") shapes.push_back(d);
    // Only sources[0] has a queue, so there are its two buffer boxes, with the second starting 105
    // pixels in, plus one position line.
    ASSERT_EQ(shapes.size(), 3u) << "two queue boxes and the play position";
    EXPECT_EQ(shapes[0].kind, "box");
    EXPECT_EQ(shapes[0].x, boxes);
    EXPECT_EQ(shapes[0].x2, boxes + 100);
    EXPECT_EQ(shapes[0].y2, 124 + 12);
    EXPECT_EQ(shapes[1].kind, "line");
    EXPECT_EQ(shapes[1].x, boxes + 25) << "offset 250 of a 1000-frame loop";
    EXPECT_EQ(shapes[2].kind, "box");
    EXPECT_EQ(shapes[2].x, boxes + 105);
}

}  // namespace
