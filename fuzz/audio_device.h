// The audio fuzz targets' device: no back end, a current context on it so that images become
// buffers, and the consoles silent.
#pragma once

#include "audio/al.h"
#include "audio/alc_device.h"
#include "platform/console.h"

struct FuzzAudioDevice {
    FuzzAudioDevice()
    {
        dbg_csol->m_silent = true;
        rel_csol->m_silent = true;
        init_csol->m_silent = true;
        device.outputFormat = AL_FORMAT_STEREO_FLOAT32;
        device.frequency = 48000;
        device.initPanning();
        context = alcCreateContext(&device, nullptr);
        alcMakeContextCurrent(context);
    }
    ALCdevice_struct device;
    ALCcontext_struct* context = nullptr;
};
