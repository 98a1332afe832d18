// A writer-made game's sound played through the engine on SDL's disk driver: the file the driver
// writes shows the sound starting, pausing, resuming, getting louder, fading and stopping as the
// calls say.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include "audio/audio_chunks.h"
#include "audio/audio_group.h"
#include "audio_world.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "engine_world.h"
#include "runner/data_load.h"
#include "sound_writer.h"

namespace {

using namespace std::chrono_literals;

// Levels of 10 ms blocks of the left channel, labelled against the loudest: 0 silent, L a fifth,
// H full; stretches of up to 50 ms between two levels are the gain ramps of the mixer and are
// dropped. Between the last full block and the final silence the level must fall steadily for at
// least 300 ms: F.
const char* kLevels = R"PY(
import sys, numpy as np
data = np.fromfile(sys.stdin.read().strip(), dtype='<f4')
left = data[0::2]
blocks = len(left) // 480
levels = np.abs(left[:blocks * 480]).reshape(blocks, 480).mean(axis=1)
top = levels.max()
def label(v):
    r = v / top
    if r < 0.01: return '0'
    if abs(r - 0.2) < 0.02: return 'L'
    if r > 0.98: return 'H'
    return 'M'
labels = [label(v) for v in levels]
last_full = max(i for i, l in enumerate(labels) if l == 'H')
silent_after = next(i for i in range(last_full, blocks) if labels[i] == '0')
fade = levels[last_full:silent_after + 1]
falling = silent_after - last_full >= 30 and np.all(np.diff(fade) <= top * 1e-3)
runs = []
for i, l in enumerate(labels[:last_full + 1]):
    if runs and runs[-1][0] == l: runs[-1][2] = i + 1
    else: runs.append([l, i, i + 1])
out = []
for l, a, b in runs:
    if l == 'M' and b - a <= 5: continue
    if out and out[-1] == l: continue
    out.append(l)
out.append('F' if falling else 'not-falling')
out += ['0'] if all(l == '0' for l in labels[silent_after:]) else ['sound-after-stop']
print(' '.join(out))
)PY";

TEST(EngineDisk, TheOutputShowsPlayPauseResumeGainFadeAndStop)
{
    testsupport::TempDir dir;
    const std::string out = dir.Path() + "/out.raw";
    // The game's data: one sound of ten seconds at a constant level.
    vxdf::SoundRecord record;
    record.name = "sndHum";
    record.fileName = "hum.wav";
    vxdf::Writer w;
    const int sond = vxdf::WriteSounds(w, {record}).Index();
    const int audo = vxdf::WriteAudio(w, {vxdf::MakeWav16(1, 48000, std::vector<int16_t>(480000, 8192))}).Index();
    std::vector<uint8_t> image = w.Finish();
    g_pWADBaseAddress = image.data();
    g_pWADEndAddress = image.data() + image.size();
    LoadError_Clear();
    for (int index : {sond, audo}) {
        uint8_t* chunk = image.data() + w.OffsetOf(vxdf::Label{index, 0});
        uint32_t size = 0, tag = 0;
        std::memcpy(&size, chunk - 4, 4);
        std::memcpy(&tag, chunk - 8, 4);
        ASSERT_TRUE(DataFile_FindChunk(tag)->read(chunk, size, image.data())) << LoadError_Text();
    }

    {
        audiotest::EngineWorld world("disk", out);
        Audio_Prepare();
        const int sound = Audio_Find("sndHum");
        ASSERT_EQ(sound, 0);
        std::this_thread::sleep_for(100ms);
        AudioPlaybackProperties props(sound, 1.0, false);
        props.gain = 0.2f;
        // Voice ids are never reused in a process: earlier tests' voices took the ones before.
        const int32_t next = g_NoiseHandleIndex;
        const int voice = Audio_PlaySound(props);
        ASSERT_EQ(voice, next);
        ASSERT_GT(voice, BASE_SOUND_INDEX);
        std::this_thread::sleep_for(200ms);
        Audio_PauseSound(voice);
        EXPECT_TRUE(Audio_SoundIsPaused(voice));
        std::this_thread::sleep_for(200ms);
        Audio_ResumeSound(voice);
        std::this_thread::sleep_for(200ms);
        Audio_SoundGain(voice, 1.0f, 0);
        std::this_thread::sleep_for(200ms);
        Audio_SoundGain(voice, 0.0f, 400);
        // The fade takes 400 ms of the engine's clock; a loaded machine may need longer in wall time.
        const auto fadeStart = std::chrono::steady_clock::now();
        for (auto end = fadeStart + 5s; std::chrono::steady_clock::now() < end;) {
            Audio_Tick();
            if (std::chrono::steady_clock::now() - fadeStart >= 500ms && Audio_GetSoundGain(voice) == 0.0f) break;
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(Audio_GetSoundGain(voice), 0.0f);
        Audio_StopSound(voice);
        Audio_Tick();
        Audio_Tick();
        EXPECT_FALSE(Audio_SoundIsPlaying(sound));
        std::this_thread::sleep_for(200ms);
    }
    g_pWADBaseAddress = g_pWADEndAddress = nullptr;

    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(audiotest::Python(kLevels, out), "0 L 0 L H F 0\n");
}

}  // namespace
