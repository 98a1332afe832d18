/*
 * Turns a SOND record into a sound and prepares it for playback. LoadFromChunk decodes the
 * record's kind into streamed, compressed and decompress-on-load flags and resets the playback
 * fields. Prepare, run once m_pWaveData is set and only for the sound's group, then builds a
 * device buffer, points at the compressed bytes in place, or leaves streaming to later.
 */
#include "audio/audio_sound.h"

#include <algorithm>
#include <cstring>
#include "audio/al.h"
#include "audio/audio_engine.h"
#include "audio/audio_group.h"
#include "audio/ogg_audio.h"
#include "value/ref_string.h"

namespace {

void FreeText(char*& text)
{
    VXStrFree(text);
    text = nullptr;
}

}  // namespace

cAudio_Sound::cAudio_Sound() = default;

cAudio_Sound::~cAudio_Sound()
{
    FreeText(m_pFileName);
    FreeText(m_pBundlePath);
    FreeALBuffer();
}

void cAudio_Sound::FreeALBuffer()
{
    // The id is deleted only when the device still knows it; either way the sound ends with no
    // buffer (-1).
    if (m_nALBuffer > 0 && alIsBuffer(static_cast<uint32_t>(m_nALBuffer))) {
        const uint32_t id = static_cast<uint32_t>(m_nALBuffer);
        alDeleteBuffers(1, &id);
    }
    m_nALBuffer = -1;
}

bool cAudio_Sound::LoadFromChunk(const VXSound& record, const char* fileName)
{
    FreeText(m_pFileName);
    m_pFileName = VXStrDup(fileName);
    m_gain.Set(record.volume, 0);
    m_fPitch = 1.0f;
    m_nAudioFileIndex = record.audioFileIndex;
    m_pWaveData = nullptr;
    m_nALBuffer = 0;
    m_fLengthInSeconds = -1.0f;
    m_nSampleRate = 0;
    m_nChannels = 1;
    m_nTotalFrames = 0;
    m_fTrackPosition = 0.0f;
    m_bDecompressOnLoad = false;
    m_nGroup = record.group;
    const int32_t kind = record.kind;
    // Kinds 1 to 100 are streamed Ogg, 102 compressed in memory, 103 decompressed into a buffer at
    // load, 101 and any kind of 0 or below uncompressed; above 103 the flags keep their old
    // values.
    if ((kind > 0 && kind < 100) || kind == 100) {
        m_bStreamed = true;
        m_bCompressed = true;
    } else if (kind == 102) {
        m_bStreamed = false;
        m_bCompressed = true;
    } else if (kind == 103) {
        m_bStreamed = false;
        m_bCompressed = false;
        m_bDecompressOnLoad = true;
    } else if (kind <= 101) {
        m_bStreamed = false;
        m_bCompressed = false;
    }
    m_pCompressedData = nullptr;
    m_nCompressedSize = 0;
    FreeText(m_pBundlePath);
    return true;
}

void cAudio_Sound::Prepare(int group)
{
    if (g_fNoAudio || m_pWaveData == nullptr) return;
    if (g_AudioGroups.GetGroupCount() > 0) {
        // With groups present only the group being loaded prepares its sounds; without any, every
        // sound is counted as group 0.
        if (m_nGroup != group) return;
    } else {
        m_nGroup = 0;
    }
    if (m_bStreamed) {
        // The bundle path is dropped here and resolved again when the sound is first played in a
        // sync group.
        FreeText(m_pBundlePath);
        return;
    }
    uint32_t length = 0;
    std::memcpy(&length, m_pWaveData, 4);
    const uint8_t* bytes = m_pWaveData + 4;
    if (m_bDecompressOnLoad) {
        // Points into the wave data without copying, so the loaded file must outlive the sound.
        m_pCompressedData = bytes;
        m_nCompressedSize = static_cast<int32_t>(length);
        m_nALBuffer = static_cast<int32_t>(g_OggAudio.DecompressOgg(this));
        if (m_nALBuffer > 0) alBufferMarkNeedsFreed(static_cast<uint32_t>(m_nALBuffer));
        return;
    }
    if (m_bCompressed) {
        m_pCompressedData = bytes;
        m_nCompressedSize = static_cast<int32_t>(length);
        return;
    }
    alGetError();
    const uint32_t buffer = alutCreateBufferFromFileImage(bytes, static_cast<int>(length));
    // On failure m_nALBuffer keeps the 0 set by LoadFromChunk.
    if (alGetError() == 0 && buffer != 0) m_nALBuffer = static_cast<int32_t>(buffer);
}

double cAudio_Sound::GetTrueLoopEnd() const
{
    return m_dLoopEnd > 0.0 ? m_dLoopEnd : static_cast<double>(m_fLengthInSeconds);
}

void cAudio_Sound::SetLoopStart(double seconds)
{
    const double limit = m_dLoopEnd > 0.0 ? m_dLoopEnd : static_cast<double>(m_fLengthInSeconds);
    // Clamped to [0, loop end or length]: with length 10 and no loop end, 12 becomes 10; with loop
    // end 4 it becomes 4.
    m_dLoopStart = std::clamp(seconds, 0.0, std::max(limit, 0.0));
}

void cAudio_Sound::SetLoopEnd(double seconds)
{
    // A value of 0 or below gives loop end 0, meaning the whole length; otherwise it is kept
    // between the loop start and the length: start 3, seconds 2 gives 3; length 10, seconds 15
    // gives 10.
    const double lower = seconds <= 0.0 ? 0.0 : m_dLoopStart;
    m_dLoopEnd = std::min(std::max(seconds, lower), std::max(static_cast<double>(m_fLengthInSeconds), 0.0));
}
