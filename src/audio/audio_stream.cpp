/*
 * Implements the remaining audio built-ins. Streams are cAudio_Sound records held in
 * mStreamSounds, their ids offset by kStreamSoundBase; sync-group calls forward to g_OggAudio;
 * buses come from the mixer held in the atomic g_pAudioMixer; the overlay calls set GraphicsPerf
 * display flags; the status report raises async event 75.
 */
#include "audio/audio_stream.h"

#include <cmath>
#include "audio/al.h"
#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "audio/audio_group.h"
#include "audio/ogg_audio.h"
#include "buffer/load_save.h"
#include "draw/graphics_perf.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "value/ref_string.h"

namespace {

constexpr uint32_t kAudioPanelFlag = 0x10;
constexpr int kSystemEvent = 75;
constexpr uint32_t kSyncGroupPanelFlags = 0x40000020u;

}  // namespace

int Audio_CreateStream(const char* fileName)
{
    char path[LoadSave::kPathSize];
    path[0] = 0;
    // A file in the save area wins over one of the same name in the bundle.
    if (LoadSave::SaveFileExists(fileName)) LoadSave::_GetSaveFileName(path, sizeof(path), fileName);
    else if (LoadSave::BundleFileExists(fileName)) LoadSave::_GetBundleFileName(path, sizeof(path), fileName);
    if (path[0] == 0) {
        dbg_csol->Output("audio_create_stream : could not file file '%s'\n", fileName != nullptr ? fileName : "");
        return -1;
    }
    auto stream = std::make_unique<cAudio_Sound>();
    stream->m_nALBuffer = 0;
    stream->m_nChannels = 1;
    stream->m_fLengthInSeconds = 0.0f;
    stream->m_bStreamed = true;
    stream->m_bCompressed = true;
    stream->m_pFileName = VXStrDup(path);
    stream->m_pBundlePath = VXStrDup(path);
    // The first empty slot is reused, else a new one is appended; the id is kStreamSoundBase plus
    // the slot.
    size_t slot = 0;
    while (slot < mStreamSounds.size() && mStreamSounds[slot] != nullptr) ++slot;
    if (slot == mStreamSounds.size()) mStreamSounds.emplace_back();
    mStreamSounds[slot] = std::move(stream);
    return kStreamSoundBase + static_cast<int>(slot);
}

int Audio_DestroyStream(int id)
{
    // Stream ids lie from kStreamSoundBase up to, but not including, BASE_SOUND_INDEX.
    if (id < kStreamSoundBase || id >= BASE_SOUND_INDEX) {
        dbg_csol->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    const size_t slot = static_cast<size_t>(id - kStreamSoundBase);
    if (slot >= mStreamSounds.size() || mStreamSounds[slot] == nullptr) return -1;
    for (CNoise* voice : playingsounds)
        if (voice != nullptr && voice->mActive && voice->mSoundId == id) Audio_StopSoundNoise(voice, true);
    // The slot is only flagged here, not emptied, so Audio_CreateStream will not hand its slot to
    // a new stream.
    mStreamSounds[slot]->m_bDestroyed = true;
    return 1;
}

int Audio_CreateSyncGroup(bool loop)
{
    const int group = g_OggAudio.Create_SyncThread(loop);
    // Reports any OpenAL error raised while the sync thread was created.
    checkAL("Audio_CreateSyncGroup");
    return group;
}

void Audio_DestroySyncGroup(int group) { g_OggAudio.Delete_SyncThread(group); }
void Audio_StartSyncGroup(int group) { g_OggAudio.StartSyncGroup(group); }
void Audio_StopSyncGroup(int group) { g_OggAudio.StopSyncGroup(group); }
void Audio_PauseSyncGroup(int group) { g_OggAudio.PauseSyncGroup(group); }
void Audio_ResumeSyncGroup(int group) { g_OggAudio.ResumeSyncGroup(group); }
double Audio_SyncGroupGetTrackPos(int group) { return g_OggAudio.GetSyncGroupTrackPos(group); }

bool Audio_SyncGroupIsPlaying(int group)
{
    return Audio_IsOn() && g_OggAudio.IsSyncGroupPlaying(group);
}

bool Audio_SyncGroupIsPaused(int group)
{
    return Audio_IsOn() && g_OggAudio.IsSyncGroupPaused(group);
}

int Audio_PlayInSyncGroup(int group, int soundId)
{
    if (!Audio_IsOn()) return -1;
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        dbg_csol->Output("Error: no sound exists for soundid %d\n", soundId);
        return -1;
    }
    if (!sound->IsOgg()) {
        dbg_csol->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return -1;
    }
    if (!g_AudioGroups.IsGroupLoaded(sound->m_nGroup)) {
        dbg_csol->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->m_nGroup);
        return -1;
    }
    // Prepare drops a streamed asset's bundle path, so it is rebuilt here from the file name, and
    // only when that file exists in the bundle.
    if (sound->m_bStreamed && sound->m_pBundlePath == nullptr && sound->m_pFileName != nullptr) {
        char path[LoadSave::kPathSize];
        LoadSave::_GetBundleFileName(path, sizeof(path), sound->m_pFileName);
        if (path[0] != 0 && LoadSave::BundleFileExists(sound->m_pFileName)) sound->m_pBundlePath = VXStrDup(path);
    }
    return g_OggAudio.Play_Sound(sound, nullptr, group);
}

void Audio_SyncGroupDebug(int group)
{
    // Assigns rather than ORs, so any group other than -1 also clears every other overlay flag.
    GraphicsPerf::ms_DisplayFlags = group == -1 ? 0 : kSyncGroupPanelFlags;
    g_OggAudio.DebugSyncGroup(group);
}

void OggAudioSyncDrawDebug()
{
    g_OggAudio.SyncDrawDebug();
}

void Audio_Debug(bool on)
{
    if (on) GraphicsPerf::ms_DisplayFlags |= GraphicsPerf::kAudioDebugFlags;
    else GraphicsPerf::ms_DisplayFlags &= ~kAudioPanelFlag;
}

AudioBus* Audio_CreateBus()
{
    // The mixer pointer is atomic; load() reads it once for the call.
    return g_pAudioMixer != nullptr ? g_pAudioMixer.load()->CreateBus() : nullptr;
}

AudioEffectStruct* Audio_CreateEffectStruct(AudioEffect::Type type, VXObjectBase* options)
{
    return AudioEffectStruct::Create(type, options);
}

void Sound_ReportSystemStatus()
{
    const int map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    CreateAsynEventWithDSMap(map, kSystemEvent);
}

double LinToDb(double x)
{
    // 0.5 gives about -6.02; 0 gives negative infinity.
    return 20.0 * std::log10(x);
}

double DbToLin(double x)
{
    // -6 gives about 0.501, the inverse of LinToDb.
    return std::pow(10.0, x / 20.0);
}
