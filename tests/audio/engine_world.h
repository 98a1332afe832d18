// The audio engine started as the runner starts it (new-audio flag set), on an SDL driver, with
// asset sounds made from WAV images in memory; everything is taken down again afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "audio/end_of_playback.h"
#include "eop_drain.h"
#include "platform/timing.h"
#include "sound_writer.h"

namespace audiotest {

// A clock the test moves by hand.
class HandClock final : public ITimingClock {
public:
    HandClock() : m_previous(Timing_SetClock(this)) {}
    ~HandClock() override { Timing_SetClock(m_previous); }
    int64_t Micros() override { return now.load(); }
    void SleepMicros(int64_t) override {}
    void AdvanceMs(int64_t ms) { now += ms * 1000; }
    std::atomic<int64_t> now{1000000};

private:
    ITimingClock* m_previous;
};

class EngineWorld {
public:
    explicit EngineWorld(const char* driver = "dummy", const std::string& diskFile = "")
    {
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        if (!diskFile.empty()) ::setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
        g_fNoAudio = false;
        g_UseNewAudio = true;
        Audio_Init();
    }
    ~EngineWorld()
    {
        AudioBus* main = g_pAudioMixer != nullptr ? g_pAudioMixer.load()->GetMainBus() : nullptr;
        Audio_Quit();
        if (main != nullptr) VXObjectBase::Free(main, false);
        g_UseNewAudio = false;
        g_fNoAudio = false;
        g_EndOfPlaybackManager.Reset();
        g_EndOfPlaybackManager.ProcessEventQueue();
        DrainAsyncEvents();
    }
    EngineWorld(const EngineWorld&) = delete;
    EngineWorld& operator=(const EngineWorld&) = delete;

    // A new prepared asset playing a mono 16-bit WAV image of the samples; its index.
    int AddSound(const std::vector<int16_t>& samples, uint32_t rate = 48000, const char* name = "snd")
    {
        auto entry = std::make_unique<std::vector<uint8_t>>();
        const std::vector<uint8_t> wav = vxdf::MakeWav16(1, rate, samples);
        const uint32_t length = static_cast<uint32_t>(wav.size());
        entry->resize(4);
        std::memcpy(entry->data(), &length, 4);
        entry->insert(entry->end(), wav.begin(), wav.end());
        auto sound = std::make_unique<cAudio_Sound>();
        sound->m_pWaveData = entry->data();
        sound->m_nALBuffer = 0;
        sound->Prepare(0);
        m_entries.push_back(std::move(entry));
        mSounds.push_back(std::move(sound));
        g_AudioNames.emplace_back(name);
        return static_cast<int>(mSounds.size() - 1);
    }
    // Ten seconds of a constant level.
    int AddLongSound(int16_t level = 8192) { return AddSound(std::vector<int16_t>(480000, level)); }

    static int Play(int sound, double priority = 0.0, bool loop = false)
    {
        AudioPlaybackProperties props(sound, priority, loop);
        return Audio_PlaySound(props);
    }
    // The device record of the source a voice id plays on.
    static ALsource* SourceOf(int voiceId)
    {
        const CNoise* voice = Audio_GetNoiseFromID(voiceId);
        ALCcontext_struct* context = alcGetCurrentContext();
        return voice != nullptr && context != nullptr ? context->FindSource(voice->SourceName()) : nullptr;
    }

private:
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_entries;
};

}  // namespace audiotest
