// The legacy sound interface: music files played by name (MP3 or MIDI, one music player for the
// process) and simple sound records of eight voices each, so that one sound plays up to eight
// times at once. Each player is a device source of the audio device layer playing a buffer that
// holds the whole decoded file; all of it works on the current context, main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include "audio/legacy_decode.h"

// One playing thing: a device source over a buffer of samples that it keeps alive.
class LegacySoundPlayer {
public:
    // A player over a file image: a WAV image is played where it lies (it must outlive the
    // player; owner, if given, is kept for that), MP3 and MIDI are decoded into samples of the
    // player's own. Null with why when the image cannot be played or there is no device context.
    static std::unique_ptr<LegacySoundPlayer> FromImage(const uint8_t* image, size_t length,
                                                        std::shared_ptr<const void> owner, std::string& why);
    // Another player over the same samples (a sound record's further voices).
    std::unique_ptr<LegacySoundPlayer> Twin() const;
    ~LegacySoundPlayer();
    LegacySoundPlayer(const LegacySoundPlayer&) = delete;
    LegacySoundPlayer& operator=(const LegacySoundPlayer&) = delete;

    void SetVolume(float volume);
    void SetLooping(bool loop);
    void Rewind();
    // From the current position; from the start after it ran out or was stopped.
    void Play();
    // Stops and goes back to the start.
    void Stop();
    void Pause();
    void Resume();
    bool IsPlaying() const;
    uint32_t Source() const { return m_source; }

private:
    LegacySoundPlayer() = default;
    static std::unique_ptr<LegacySoundPlayer> Over(const uint8_t* bytes, size_t size, uint32_t format, int rate,
                                                   std::shared_ptr<const void> keep);
    uint32_t m_source = 0;
    uint32_t m_buffer = 0;
    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    uint32_t m_format = 0;
    int m_rate = 0;
    std::shared_ptr<const void> m_keep;  // what holds m_bytes, when the player must keep it
};

constexpr uint32_t kLegacySoundMagic = 0x12345678;
constexpr int kLegacyVoices = 8;

struct LegacySoundRecord {
    uint32_t magic = kLegacySoundMagic;
    int32_t id = 0;
    int32_t nextVoice = 0;
    float volume = 1.0f;
    LegacySoundPlayer** voiceTable = voices;
    LegacySoundPlayer* voices[kLegacyVoices]{};

    LegacySoundRecord() = default;
    LegacySoundRecord(const LegacySoundRecord&) = delete;
    LegacySoundRecord& operator=(const LegacySoundRecord&) = delete;
    ~LegacySoundRecord();
};

extern LegacySoundPlayer* g_MP3Player;
extern std::string g_MP3FileName;  // empty: none
extern bool g_MP3Playing;
extern float g_MP3Volume;
extern float g_MasterVolume;
extern int32_t g_ID;

// Where the music files lie: the data file's path (the runner's -game), installed from above;
// without one, the runner executable's folder. Answers the source it replaces.
using LegacySoundGamePath = const char* (*)();
LegacySoundGamePath LegacySound_SetGamePathSource(LegacySoundGamePath source);

// ---- Music ----
void Mac_InitAudio();
// Frees the music player and every sound record still made: the context they play on goes next.
void Mac_QuitAudio();
void Mac_Tick();
void Mac_CloseAudio();
void Mac_PlayMP3(const char* name, bool loop);
void Mac_StopMP3();
void Mac_PauseMP3();
void Mac_ResumeMP3();
bool Mac_PlayingMP3();
void Mac_MP3_SetVolume(float v);
void Mac_SetMasterVolume(float v);

// ---- Sound records ----
// A record of eight voices over the file image (WAV, MP3 or MIDI), which must outlive it; null on
// failure.
LegacySoundRecord* Mac_InitWAV(void* data, int length);
void Mac_Play(LegacySoundRecord* record, bool loop);
void Mac_Stop(LegacySoundRecord* record);
void Mac_WAV_SetVolume(LegacySoundRecord* record, float v);
bool Mac_Playing(LegacySoundRecord* record);
