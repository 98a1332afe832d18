// A block of 32-bit float samples interleaved by frame: a bus's mix buffer, the mixer's scratch
// buffer and the base of the delay line.
#pragma once

#include <cstdint>

class AudioBuffer {
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Shape (channels, frames), each at least 1, growing the block when either capacity is too
    // small; the shape's samples are cleared.
    virtual void ExpandToFit(uint64_t channels, uint64_t frames);
    // A new block of channels x frames; sets the capacities only (the shape stays).
    void Resize(uint64_t channels, uint64_t frames);
    void Clear();
    void Free();
    float* GetData() const { return m_data; }
    uint64_t GetNumChannels() const { return m_channels; }
    uint64_t GetNumFrames() const { return m_frames; }
    // 0 outside the shape; a write outside it is dropped.
    float Read(uint64_t channel, uint64_t frame) const;
    void Write(uint64_t channel, uint64_t frame, float value);

    float* m_data = nullptr;
    uint64_t m_channelCapacity = 0;
    uint64_t m_frameCapacity = 0;
    uint64_t m_channels = 0;
    uint64_t m_frames = 0;
};
