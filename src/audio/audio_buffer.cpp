/*
 * Stores a bus's or mixer's float samples frame by frame: ExpandToFit sets the active shape and
 * reallocates through Resize only when a capacity falls short, so a block reused every period
 * keeps its allocation. Read and Write index sample (channel, frame) at frame * channels + channel
 * and ignore anything outside the shape.
 */
#include "audio/audio_buffer.h"

#include <algorithm>
#include <cstring>
#include "platform/memory_manager.h"

AudioBuffer::~AudioBuffer()
{
    Free();
}

void AudioBuffer::ExpandToFit(uint64_t channels, uint64_t frames)
{
    // A zero count still gives one channel or frame: ExpandToFit(2, 0) yields a 2 x 1 shape.
    const uint64_t c = std::max<uint64_t>(channels, 1);
    const uint64_t f = std::max<uint64_t>(frames, 1);
    if (m_channelCapacity < c || m_frameCapacity < f) {
        Resize(c, f);
    }
    m_channels = c;
    m_frames = f;
    // Clearing is needed even without a reallocation, because a smaller or reshaped request reuses
    // memory still holding the last period's samples.
    Clear();
}

void AudioBuffer::Resize(uint64_t channels, uint64_t frames)
{
    Free();
    m_data = static_cast<float*>(vx_calloc(channels * frames, sizeof(float)));
    m_channelCapacity = channels;
    m_frameCapacity = frames;
}

void AudioBuffer::Clear()
{
    if (m_data != nullptr) std::memset(m_data, 0, m_channels * m_frames * sizeof(float));
}

void AudioBuffer::Free()
{
    vx_free(m_data);
    m_data = nullptr;
    m_channelCapacity = m_frameCapacity = 0;
}

float AudioBuffer::Read(uint64_t channel, uint64_t frame) const
{
    if (channel >= m_channels || frame >= m_frames || m_data == nullptr) return 0.0f;
    return m_data[frame * m_channels + channel];
}

void AudioBuffer::Write(uint64_t channel, uint64_t frame, float value)
{
    if (channel >= m_channels || frame >= m_frames || m_data == nullptr) return;
    m_data[frame * m_channels + channel] = value;
}
