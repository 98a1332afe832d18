#include "audio/noise.h"

#include "audio/audio_engine.h"
#include "audio/emitter.h"

CNoise::CNoise() : mListenerMask(g_GlobalListenerMask) {}

uint32_t CNoise::SourceName() const
{
    if (mSource < 0 || mSource >= g_NumSources || g_pAudioSources == nullptr) return 0;
    return g_pAudioSources[mSource];
}
