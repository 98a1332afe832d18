#include "audio/emitter.h"

#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/noise.h"

CEmitter::CEmitter() : listenerMask(g_GlobalListenerMask) {}

void CEmitter::SetBus(AudioBus* bus)
{
    m_pBus = bus;
    for (CNoise* voice : voices)
        if (voice != nullptr && voice->HasSource()) alSourceBus(voice->SourceName(), bus);
}

uint32_t g_GlobalListenerMask = 1;
