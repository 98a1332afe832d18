// The device layer the audio benchmarks mix through: a 48 kHz stereo float device, its current
// context and the mixer with its main bus.
#pragma once

#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/alu.h"
#include "audio/audio_bus.h"

// Sets the device up, makes a context for it current and creates g_pAudioMixer.
inline ALCcontext_struct* StartBenchMixer(ALCdevice_struct& device)
{
    device.outputFormat = AL_FORMAT_STEREO_FLOAT32;
    device.frequency = 48000;
    device.initPanning();
    ALCcontext_struct* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    g_pAudioMixer = new AudioMixer();
    return context;
}

// Deletes g_pAudioMixer and its main bus, then the context.
inline void StopBenchMixer(ALCcontext_struct* context)
{
    AudioBus* main = g_pAudioMixer.load()->GetMainBus();
    delete g_pAudioMixer;
    g_pAudioMixer = nullptr;
    VXObjectBase::Free(main, false);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}
