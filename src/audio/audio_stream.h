// The engine's remaining entry points for the built-ins: streams (an Ogg file of the save area
// or the bundle played by id, 300,000 and up), sync groups, buses and effects, the overlay
// switches and decibel conversion.
#pragma once

#include "audio/audio_effect.h"

class AudioBus;
class VXObjectBase;

// A new stream's id, or -1 when the file is in neither the save area nor the bundle.
int Audio_CreateStream(const char* fileName);
// 1 when a stream was destroyed (its voices stopped at once), -1 otherwise.
int Audio_DestroyStream(int id);

int Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int group);
void Audio_StartSyncGroup(int group);
void Audio_StopSyncGroup(int group);
void Audio_PauseSyncGroup(int group);
void Audio_ResumeSyncGroup(int group);
double Audio_SyncGroupGetTrackPos(int group);
bool Audio_SyncGroupIsPlaying(int group);
bool Audio_SyncGroupIsPaused(int group);
// Adds a compressed or streamed sound to the group; the track number, or -1.
int Audio_PlayInSyncGroup(int group, int soundId);
// -1 clears every overlay flag; any other group shows that group's panel.
void Audio_SyncGroupDebug(int group);
void OggAudioSyncDrawDebug();

// Shows or hides the audio panel of the overlay.
void Audio_Debug(bool on);
// A new bus of the mixer; null without one.
AudioBus* Audio_CreateBus();
AudioEffectStruct* Audio_CreateEffectStruct(AudioEffect::Type type, VXObjectBase* options);

// The start-up status event (75): { "event_type": "audio_system_status", "status": "available" }.
void Sound_ReportSystemStatus();

double LinToDb(double x);
double DbToLin(double x);
