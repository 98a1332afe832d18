// Buffer sounds and play queues: ranges of binary buffers copied into device buffers, the
// refusals with their texts and script errors, and the queue's pieces coming back as event 74
// once the device is done with them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "audio/buffer_sound.h"
#include "audio/play_queue.h"
#include "buffer/buffer_manager.h"
#include "builtin/buffer_builtins.h"
#include "builtin/builtin_call.h"
#include "engine_world.h"
#include "support/script_error.h"

namespace {

using audiotest::AsyncEvent;
using audiotest::DrainAsyncEvents;
using audiotest::EngineWorld;
using dstest::Call;
using testsupport::ErrorOf;
using namespace std::chrono_literals;

// A fixed buffer of size bytes, used size bytes of them filled with a ramp.
int MakeBuffer(int size, int used, eBuffer_Format format = eBuffer_Format_Fixed)
{
    // The third argument is passed as 1 for every buffer these tests make. Buffer ids come out in
    // creation order, so the refusal test's third buffer reports itself as "buffer 2".
    const int id = CreateBuffer(size, format, 1);
    IBuffer* b = GetIBuffer(id);
    // The ramp wraps as a byte. Byte 37 holds 259 mod 256 = 3, so neighbouring bytes differ and a
    // copy taken from the wrong offset shows.
    for (int i = 0; i < used; ++i) b->m_Data[i] = static_cast<uint8_t>(i * 7);
    // Ranges are measured against the used size, not the capacity. A 2000-byte buffer with 1000
    // used refuses offset 900 length 200, since 1100 > 1000.
    b->m_UsedSize = used;
    return id;
}

int DeviceBufferValue(int soundId, uint32_t code)
{
    int value = -1;
    // value starts at -1, so a query that writes nothing reads back as -1.
    alGetBufferi(static_cast<uint32_t>(Audio_GetSound(soundId)->m_nALBuffer), code, &value);
    return value;
}

class BufferSounds : public ::testing::Test {
protected:
    // The ErrorOf checks below read the script error text, which depends on script errors throwing
    // here.
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    void TearDown() override
    {
        // Frees every slot up to the counts, whether or not it is still taken; a freed slot just
        // returns 0. Sounds go before FreeAllBuffers so their holds on buffers (m_InUse) are
        // dropped first.
        for (size_t i = 0; i < mBufferSounds.size(); ++i) Audio_FreeBufferSound(kBufferSoundBase + int(i));
        for (size_t i = 0; i < mQueueSounds.size(); ++i) Audio_FreePlayQueue(kQueueSoundBase + int(i));
        FreeAllBuffers();
    }

    template <typename F> std::string Console(F&& f)
    {
        testing::internal::CaptureStdout();
        f();
        // Flushes output still buffered in stdout so it lands in the capture rather than after it.
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    EngineWorld world;
};

TEST_F(BufferSounds, LengthRateAndFormatFollowTheData)
{
    struct Case {
        int type, channels, rate, bytes;
        double seconds;
        int deviceRate, deviceChannels, deviceBits;
    };
    // Type 1 is 8-bit and type 4 is 16-bit; channels 0 is mono and 1 is stereo. Length is worked
    // out at the device rate, which these cases hold between 8000 and 48000. Type 4 mono at 5000
    // Hz: 16000 bytes are 8000 samples at 8000 Hz, so 1 s. Type 1 stereo at 96000 Hz: 96000 bytes
    // are 48000 frames at 48000 Hz, so 1 s.
    const Case cases[] = {
        {4, 1, 44100, 176400, 1.0, 44100, 2, 16},
        {1, 0, 44100, 44100, 1.0, 44100, 1, 8},
        {1, 2, 44100, 44100, 1.0, 44100, 1, 8},  // 3D is mono on the device
        {4, 0, 5000, 16000, 1.0, 8000, 1, 16},
        {1, 1, 96000, 96000, 1.0, 48000, 2, 8},
    };
    for (const Case& c : cases) {
        const int buffer = MakeBuffer(c.bytes, c.bytes);
        const int id = Audio_CreateBufferSound(buffer, c.type, c.rate, 0, 0, c.channels);
        ASSERT_GE(id, kBufferSoundBase) << c.bytes;
        EXPECT_FLOAT_EQ(Audio_GetSound(id)->m_fLengthInSeconds, float(c.seconds)) << c.rate;
        // Only channels 1 gives a two-channel sound; mono and 3D both give one.
        EXPECT_EQ(Audio_GetSound(id)->m_nChannels, c.channels == 1 ? 2 : 1);
        EXPECT_EQ(DeviceBufferValue(id, AL_FREQUENCY), c.deviceRate) << c.rate;
        EXPECT_EQ(DeviceBufferValue(id, AL_CHANNELS), c.deviceChannels) << c.rate;
        EXPECT_EQ(DeviceBufferValue(id, AL_BITS), c.deviceBits) << c.rate;
        // Offset 0 and length 0 copy all the used bytes.
        EXPECT_EQ(DeviceBufferValue(id, AL_SIZE), c.bytes) << c.rate;
    }
}

TEST_F(BufferSounds, BadRangesBuffersAndFormatsAreRefused)
{
    const int buffer = MakeBuffer(2000, 1000);
    const int grow = MakeBuffer(100, 100, eBuffer_Format_Grow);
    const int empty = MakeBuffer(100, 0);
    struct Case {
        int buffer, type, offset, length, channels;
        const char* text;
    };
    // An unknown id, a grow buffer, an empty buffer, a range past the used size, and a negative
    // length are each only printed to the console and return -1.
    const Case refused[] = {
        {99, 1, 0, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 99\n"},
        {grow, 1, 0, 0, 0, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, 1, 0, 0, 0, "audio_create_buffer_sound: not queueing data, buffer 2 is empty\n"},
        {buffer, 1, 900, 200, 0,
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 900 length 200"},
        {buffer, 1, 0, -5, 0, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -5"},
    };
    for (const Case& c : refused) {
        int id = 0;
        EXPECT_EQ(Console([&] { id = Audio_CreateBufferSound(c.buffer, c.type, 8000, c.offset, c.length, c.channels); }),
                  c.text);
        EXPECT_EQ(id, -1) << c.text;
    }
    // Bad channel values and bad formats raise script errors instead of printing.
    const std::string channels = "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d";
    EXPECT_EQ(ErrorOf([&] { Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 3); }), channels);
    EXPECT_EQ(ErrorOf([&] { Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, -1); }), channels);
    EXPECT_EQ(ErrorOf([&] { Audio_CreateBufferSound(buffer, 2, 8000, 0, 0, 0); }),
              "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    EXPECT_EQ(ErrorOf([] { Audio_CreatePlayQueue(1, 8000, 3); }),
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(ErrorOf([] { Audio_CreatePlayQueue(5, 8000, 0); }),
              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    // None of the refusals above may have taken a sound slot.
    EXPECT_TRUE(mBufferSounds.empty() || Audio_GetSound(kBufferSoundBase) == nullptr) << "no slot taken";

    // Offset 100 and length 0 take the rest of the used data: 900 bytes, from byte 100.
    const int id = Audio_CreateBufferSound(buffer, 1, 8000, 100, 0, 0);
    // The first sound to succeed takes the lowest slot, because no refused call claimed one.
    ASSERT_EQ(id, kBufferSoundBase);
    EXPECT_EQ(DeviceBufferValue(id, AL_SIZE), 900);
}

TEST_F(BufferSounds, ABufferIsHeldWhileBufferSoundsUseIt)
{
    const int buffer = MakeBuffer(400, 400);
    const int a = Audio_CreateBufferSound(buffer, 1, 8000, 0, 100, 0);
    const int b = Audio_CreateBufferSound(buffer, 1, 8000, 100, 100, 0);
    EXPECT_EQ(b, a + 1);
    // m_InUse counts the buffer sounds still holding the buffer.
    EXPECT_EQ(GetIBuffer(buffer)->m_InUse, 2);
    EXPECT_EQ(Audio_FreeBufferSound(a), 1);
    EXPECT_EQ(Audio_FreeBufferSound(a), 0) << "already freed";
    EXPECT_EQ(GetIBuffer(buffer)->m_InUse, 1);
    // A new sound takes the lowest free slot, here the one just freed.
    EXPECT_EQ(Audio_CreateBufferSound(buffer, 1, 8000, 0, 100, 0), a) << "the freed slot is taken again";
    // Ids below the base or past the used slots are not freed and return 0.
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase - 1), 0);
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase + 500), 0);
}

// The device plays its own copy: the game may rewrite or resize the buffer meanwhile.
TEST_F(BufferSounds, TheDeviceKeepsACopyOfTheSamples)
{
    const int buffer = MakeBuffer(100, 100);
    const int id = Audio_CreateBufferSound(buffer, 1, 8000, 10, 50, 0);
    const std::vector<uint8_t> before(GetIBuffer(buffer)->m_Data + 10, GetIBuffer(buffer)->m_Data + 60);
    // The resize and overwrite happen after creation. The check compares against the bytes saved
    // before them, read straight from the device's buffer object.
    GetIBuffer(buffer)->Resize(100000);
    std::memset(GetIBuffer(buffer)->m_Data, 0xEE, 100);
    const ALbuffer* device = alcGetCurrentContext()->FindBuffer(uint32_t(Audio_GetSound(id)->m_nALBuffer));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(device->data, device->data + device->size), before);
}

// Runs audio ticks until n queue events arrived or a few seconds passed.
std::vector<AsyncEvent> TickUntilQueueEvents(size_t n)
{
    std::vector<AsyncEvent> got;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
        // Each tick lets the audio side retire finished queue pieces. Events of any kind other
        // than 74 are dropped here.
        Audio_Tick();
        for (AsyncEvent& e : DrainAsyncEvents())
            if (e.kind == 74) got.push_back(std::move(e));
        std::this_thread::sleep_for(2ms);
    }
    return got;
}

TEST_F(BufferSounds, QueuedPiecesComeBackInOrderOnceTheyHavePlayed)
{
    const int queue = Audio_CreatePlayQueue(4, 500, 0);
    ASSERT_EQ(queue, kQueueSoundBase);
    // A play queue asked for 500 Hz reports 1000 as its own sample rate. Its pieces' device
    // buffers, checked below, sit at 8000 Hz.
    EXPECT_EQ(Audio_GetSound(queue)->m_nSampleRate, 1000);
    const int buffers[3] = {MakeBuffer(64, 64), MakeBuffer(64, 64), MakeBuffer(64, 64)};
    int voice = -1;
    for (int b : buffers) {
        // Each piece becomes a buffer sound from kBufferSoundBase upward. The call returns the
        // queue's voice, the same voice for every piece.
        const int v = Audio_QueueBufferSound(queue, b, 0, 0);
        ASSERT_GE(v, BASE_SOUND_INDEX);
        if (voice != -1) EXPECT_EQ(v, voice) << "one voice per queue";
        voice = v;
    }
    // Each piece is a buffer sound, held to the buffer sounds' lowest rate.
    EXPECT_EQ(DeviceBufferValue(kBufferSoundBase, AL_FREQUENCY), 8000);
    for (int i = 0; i < 5; ++i) {
        Audio_Tick();
        std::this_thread::sleep_for(5ms);
    }
    // Ticking alone must not retire pieces from a queue that was never played.
    for (const AsyncEvent& e : DrainAsyncEvents()) EXPECT_NE(e.kind, 74) << "nothing plays before the queue is played";
    AudioPlaybackProperties props(queue, 0.0, false);
    EXPECT_EQ(Audio_PlaySound(props), voice + 1) << "playing the queue starts its voice";
    const std::vector<AsyncEvent> events = TickUntilQueueEvents(3);
    ASSERT_EQ(events.size(), 3u);
    // Events come back in queue order. Each retired piece has released its buffer and freed its
    // buffer sound slot.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].Num("queue_id"), queue);
        EXPECT_EQ(events[i].Num("buffer_id"), buffers[i]);
        EXPECT_EQ(events[i].Num("queue_shutdown"), 0);
        EXPECT_EQ(GetIBuffer(buffers[i])->m_InUse, 0) << "its buffer sound was freed";
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Audio_GetSound(kBufferSoundBase + i), nullptr);
}

TEST_F(BufferSounds, FreeingAQueueReportsItsPendingPiecesAsShutDown)
{
    const int queue = Audio_CreatePlayQueue(1, 8000, 1);
    // Each piece is 8000 bytes of 8-bit stereo at 8000 Hz, 4000 frames or half a second, and
    // nothing is ever played.
    const int buffers[2] = {MakeBuffer(8000, 8000), MakeBuffer(8000, 8000)};
    for (int b : buffers) ASSERT_GE(Audio_QueueBufferSound(queue, b, 0, 0), BASE_SOUND_INDEX);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
    std::vector<AsyncEvent> events;
    // Freeing the queue posts the pending pieces' events at once, with no tick, each marked
    // queue_shutdown 1.
    for (AsyncEvent& e : DrainAsyncEvents())
        if (e.kind == 74) events.push_back(std::move(e));
    ASSERT_EQ(events.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].Num("buffer_id"), buffers[i]);
        EXPECT_EQ(events[i].Num("queue_shutdown"), 1);
    }
    EXPECT_EQ(GetIBuffer(buffers[0])->m_InUse, 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Audio_GetSound(kBufferSoundBase + i), nullptr);
    int id = 0;
    // Once freed, the queue id is refused on the console and the call returns -1.
    EXPECT_EQ(Console([&] { id = Audio_QueueBufferSound(queue, buffers[0], 0, 0); }),
              "audio_queue_buffer_sound: Invalid queue id: 200000\n");
    EXPECT_EQ(id, -1);
}

// A piece freed by the game while it waits on the queue stays on the source until it comes off;
// it then comes back without a buffer.
TEST_F(BufferSounds, APieceFreedWhileQueuedLeavesTheQueueSafely)
{
    const int queue = Audio_CreatePlayQueue(1, 8000, 0);
    const int buffers[2] = {MakeBuffer(800, 800), MakeBuffer(800, 800)};
    for (int b : buffers) ASSERT_GE(Audio_QueueBufferSound(queue, b, 0, 0), BASE_SOUND_INDEX);
    // Freeing the piece's sound drops its hold on the buffer to 0, so the script delete that
    // follows goes through while the piece is still queued.
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundBase), 1);
    EXPECT_EQ(GetIBuffer(buffers[0])->m_InUse, 0);
    Call(F_BUFFER_Delete, {buffers[0]});
    AudioPlaybackProperties props(queue, 0.0, false);
    ASSERT_GE(Audio_PlaySound(props), BASE_SOUND_INDEX);
    const std::vector<AsyncEvent> events = TickUntilQueueEvents(2);
    ASSERT_EQ(events.size(), 2u);
    // The freed piece still comes back first, in queue order, with buffer_id -1; the untouched
    // piece keeps its buffer id.
    EXPECT_EQ(events[0].Num("buffer_id"), -1);
    EXPECT_EQ(events[1].Num("buffer_id"), buffers[1]);
}

}  // namespace
