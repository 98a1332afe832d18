#include "audio/audio_engine.h"

bool g_bAudioInterupt = false;
int32_t g_NumSources = 128;
int32_t g_MaxNumPlayingSounds = 127;
uint32_t* g_pAudioSources = nullptr;
int32_t g_NoiseHandleIndex = BASE_SOUND_INDEX + 1;
