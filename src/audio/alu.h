// Mixing of the audio device layer: once per output period every playing source of the current
// context is resampled into its bus, the mixer runs the buses, and the sum is converted into the
// device's sample format; then the sources advance by the period.
#pragma once

#include <atomic>
#include <cstdint>
#include "audio/al.h"

// Microseconds of Timing_Time: the engine's last audio tick (copied into a source by play) and
// the end of the last mix.
extern std::atomic<int64_t> g_audioTimestamp;
extern std::atomic<int64_t> g_mixerTimestamp;

// Renders one period of frames into block in the device's output format. Does nothing (the
// block keeps its content) without a current context, a mixer with a main bus, or the mixer lock.
void aluMixData(ALCdevice_struct* device, void* block, int frames, bool panned);
// Moves every playing source on by the period and reports those that ran out of data.
void aluAdvanceSource(ALCdevice_struct* device, int frames);

// Adds frames of one resampled source (sourceChannels interleaved floats a frame) into target
// (outputChannels a frame), ramping each output's gain from previous to next over rampLength.
void Mix(ALCdevice_struct* device, int sourceChannels, const float* samples, int outputChannels, float* target,
         const SMixingParams& previous, const SMixingParams& next, int rampLength, int startFrame, int frames);
// Routing factor of a stereo source's channel to an output channel; get_mix_gain is 1 for a mono
// source, the stereo routing for two channels and 0 otherwise.
float get_stereo_mix_gain(ALCdevice_struct* device, int outputChannels, int sourceChannel, int outputChannel);
float get_mix_gain(ALCdevice_struct* device, int sourceChannels, int outputChannels, int sourceChannel, int outputChannel);

// The resampler of (channels, bytes per sample): writes up to frames frames from the source's
// read position into out and answers how many it produced before the data ran out. Null when the
// format has none.
using ResampleFunc = int (*)(const ALsource* source, float* out, int frames, uint32_t step);
ResampleFunc GetResampler(uint32_t channels, uint32_t bytesPerSample);
// 14-bit fixed-point read step of a source on a device.
uint32_t ResampleStep(const ALsource* source, const ALbuffer* buffer, uint32_t outputFrequency);

// The output blocks of the mixes since the last advance, for the debug overlay.
struct MixBufferEntry {
    void* block;
    int frames;
    int channels;
    int bytes;
};
extern MixBufferEntry* g_ppMixBuffers;
extern int g_nMixBuffers;
extern int g_currMixBuffer;
void AddMixBuffer(void* block, int frames, int channels, int bytes);
void ResetMixBuffer();
