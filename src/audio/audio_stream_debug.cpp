// Apart from the other entry points: only the debug overlay draws the sync-group panel.
#include "audio/audio_stream.h"

#include "audio/ogg_audio.h"

void OggAudioSyncDrawDebug()
{
    g_OggAudio.SyncDrawDebug();
}
