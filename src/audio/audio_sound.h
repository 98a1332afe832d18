// One sound of any id range: an asset from the data file, a buffer sound, a play queue or a
// stream. Its wave data points into a loaded file; preparing it makes what playback needs.
#pragma once

#include <cstdint>
#include "audio/time_ramp.h"

class CNoise;

// A SOND record as it lies in the data file (read through a copy: it may sit at any alignment).
struct VXSound {
    uint32_t name;       // offset of the name
    int32_t kind;        // see the flags set by LoadFromChunk
    uint32_t unused8;
    uint32_t fileName;   // offset of the file name; 0 for none
    uint32_t unused16;
    float volume;
    uint32_t unused24;
    int32_t group;
    int32_t audioFileIndex;
};
static_assert(sizeof(VXSound) == 36);

class cAudio_Sound {
public:
    cAudio_Sound();
    // Frees the names and deletes the device buffer when the device still knows it.
    ~cAudio_Sound();
    cAudio_Sound(const cAudio_Sound&) = delete;
    cAudio_Sound& operator=(const cAudio_Sound&) = delete;

    // Fills the record from a SOND record; fileName is the text at its file-name offset (or null).
    bool LoadFromChunk(const VXSound& record, const char* fileName);
    // Makes the sound playable (device buffer, compressed data) when it belongs to group.
    void Prepare(int group);
    void FreeALBuffer();
    bool IsOgg() const { return m_bStreamed || m_bCompressed; }

    // The loop section: the setters clamp to the sound's length, which must be known.
    double GetLoopStart() const { return m_dLoopStart; }
    double GetLoopEnd() const { return m_dLoopEnd; }
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    // The loop end when above 0, else the length.
    double GetTrueLoopEnd() const;

    char* m_pFileName = nullptr;  // VXStrDup copies, as is m_pBundlePath
    TimeRampedParamLinear m_gain{1.0f};
    float m_fPitch = 1.0f;
    double m_dLoopStart = 0.0;
    double m_dLoopEnd = 0.0;
    const uint8_t* m_pWaveData = nullptr;  // 32-bit length, then the bytes
    int32_t m_nSourceBuffer = 0;
    int32_t m_nAudioFileIndex = 0;
    int32_t m_nALBuffer = -1;
    bool m_bStreamed = false;
    bool m_bCompressed = false;
    bool m_bDecompressOnLoad = false;
    bool m_bDestroyed = false;
    const uint8_t* m_pCompressedData = nullptr;
    int32_t m_nCompressedSize = 0;
    char* m_pBundlePath = nullptr;
    float m_fLengthInSeconds = 0.0f;
    int32_t m_nSampleRate = 0;
    int32_t m_nChannels = 1;
    int64_t m_nTotalFrames = 0;
    float m_fTrackPosition = 0.0f;
    int32_t m_nGroup = 0;
    int32_t m_nQueueFormat = 0;
    int32_t m_nQueueChannels = 0;
    CNoise* m_pQueueVoice = nullptr;
    bool m_bIsQueue = false;
};
