// Pitch, track position, loop sections and length of voices and sounds.
#include <gtest/gtest.h>

#include "engine_world.h"

namespace {

using audiotest::EngineWorld;

TEST(EngineTrack, PitchIsClampedAndSoundAndVoicePitchesMultiply)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int voice = EngineWorld::Play(sound);
    const ALsource* source = EngineWorld::SourceOf(voice);
    struct {
        float asked, stored;
    } clamps[] = {{0.0f, 0.0039f}, {1000.0f, 256.0f}, {0.5f, 0.5f}};
    for (const auto& c : clamps) {
        Audio_SoundPitch(voice, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(voice), c.stored);
    }
    // The sound's pitch multiplies the voice's pitch on the source: 2 × 0.5 = 1, then 2 × 3 = 6.
    Audio_SoundPitch(sound, 2.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(sound), 2.0f);
    EXPECT_FLOAT_EQ(source->pitch, 1.0f) << "sound pitch 2 times voice pitch 0.5";
    Audio_SoundPitch(voice, 3.0f);
    EXPECT_FLOAT_EQ(source->pitch, 6.0f);
    // An id that names no voice reads back as pitch 1.
    EXPECT_EQ(Audio_GetSoundPitch(BASE_SOUND_INDEX + 999999), 1.0f);
}

TEST(EngineTrack, LengthComesFromTheDeviceBufferOnceAndIsKept)
{
    EngineWorld world;
    // 16-bit stereo at 44100 Hz: 176,400 bytes are one second.
    auto sound = std::make_unique<cAudio_Sound>();
    // One second of silence: 44100 frames of two 16-bit channels, 44100 × 2 × 2 = 176,400 bytes.
    std::vector<int16_t> samples(44100 * 2, 0);
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_STEREO16, samples.data(), 176400, 44100);
    sound->m_nALBuffer = int(buffer);
    // A length of -1 marks it unknown, so the first query works the length out from the device
    // buffer.
    sound->m_fLengthInSeconds = -1.0f;
    mSounds.push_back(std::move(sound));
    const int id = int(mSounds.size() - 1);
    EXPECT_FLOAT_EQ(Audio_SoundLength(id), 1.0f);
    // The buffer link is cleared to show that the second query uses the kept length and does not
    // read the buffer again.
    mSounds[size_t(id)]->m_nALBuffer = 0;
    EXPECT_FLOAT_EQ(Audio_SoundLength(id), 1.0f) << "kept once found";
    alDeleteBuffers(1, &buffer);
    auto empty = std::make_unique<cAudio_Sound>();
    empty->m_fLengthInSeconds = -1.0f;
    mSounds.push_back(std::move(empty));
    // A sound without a buffer returns its stored -1, and an id past the table also gives -1.
    EXPECT_EQ(Audio_SoundLength(int(mSounds.size() - 1)), -1.0f) << "no buffer: the stored value";
    EXPECT_EQ(Audio_SoundLength(5000), -1.0f);
}

TEST(EngineTrack, TrackPositionsMoveLaterPlaysAndPlayingVoices)
{
    EngineWorld world;
    const int sound = world.AddSound(std::vector<int16_t>(48000 * 3, 100));  // 3 s
    // On a 3 s sound, positions past the end or below 0 are ignored and leave 0.
    Audio_SetTrackPos(sound, 5.0f);
    EXPECT_EQ(Audio_GetTrackPos(sound), 0.0f) << "past the end changes nothing";
    Audio_SetTrackPos(sound, -1.0f);
    EXPECT_EQ(Audio_GetTrackPos(sound), 0.0f);
    Audio_SetTrackPos(sound, 2.0f);
    EXPECT_EQ(Audio_GetTrackPos(sound), 2.0f);
    const int voice = EngineWorld::Play(sound);
    // A new voice starts at the sound's position, while moving the voice afterwards leaves the
    // sound's position at 2.
    EXPECT_NEAR(Audio_GetTrackPos(voice), 2.0f, 0.05f);
    Audio_SetTrackPos(voice, 0.5f);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.5f, 0.05f);
    EXPECT_EQ(Audio_GetTrackPos(sound), 2.0f) << "the sound's position is its own";
    testing::internal::CaptureStdout();
    // Queue ids are refused with a printed message.
    Audio_SetTrackPos(kQueueSoundBase, 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: audio_sound_set_track_position not supported on sound queues.\n");
}

TEST(EngineTrack, LoopPointsAreClampedToTheSoundAndReachItsVoices)
{
    EngineWorld world;
    const int sound = world.AddSound(std::vector<int16_t>(48000 * 4, 100));  // 4 s
    struct Step {
        const char* what;
        bool end;
        double value;
        double start, stop;  // the sound's section afterwards
    } steps[] = {
        {"start past the length", false, 10.0, 4.0, 0.0},
        {"end below the start", true, 1.0, 4.0, 4.0},
        {"end 0 or less is the end of the sound", true, -1.0, 4.0, 0.0},
        {"start inside", false, 1.5, 1.5, 0.0},
        {"end inside", true, 3.0, 1.5, 3.0},
        {"start past the end", false, 3.5, 3.0, 3.0},
        {"end past the length", true, 9.0, 3.0, 4.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.end)
            Audio_SetLoopEnd(sound, s.value);
        else
            Audio_SetLoopStart(sound, s.value);
        EXPECT_DOUBLE_EQ(Audio_GetLoopStart(sound), s.start);
        EXPECT_DOUBLE_EQ(Audio_GetLoopEnd(sound), s.stop);
    }
    // A new voice copies the section to its source; later changes of the sound reach it.
    Audio_SetLoopStart(sound, 1.0);
    // The voice is played looping, so its source gets the section as sample positions at 48000 Hz:
    // a 1 s start is 48000.
    const int voice = EngineWorld::Play(sound, 0.0, true);
    const ALsource* source = EngineWorld::SourceOf(voice);
    ASSERT_NE(source->currentBuffer, nullptr);
    EXPECT_EQ(source->currentBuffer->loopStart, 48000u);
    EXPECT_TRUE(Audio_GetLoopState(voice));
    // The sound's end was left at the length of 4 s, and the voice reports it as 4.
    EXPECT_DOUBLE_EQ(Audio_GetLoopEnd(voice), 4.0);
    Audio_SetLoopEnd(sound, 2.0);
    // Moving the sound's end to 2 s reaches the running voice and its buffer as sample 96000.
    EXPECT_DOUBLE_EQ(Audio_GetLoopEnd(voice), 2.0);
    EXPECT_EQ(source->currentBuffer->loopEnd, 96000u);
    // Turning the loop off on the voice clears looping on its source.
    Audio_SetLoopState(voice, false);
    EXPECT_FALSE(source->looping);
    EXPECT_FALSE(Audio_GetLoopState(sound)) << "only voice ids have a loop state";
}

}  // namespace
