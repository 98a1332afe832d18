/*
 * Script built-ins for the audio engine. Each one reads its arguments with the VXGet helpers,
 * calls a single Audio_ function or the g_AudioGroups store, and writes the answer through the
 * small result helpers at the top. Nearly every built-in returns at once when g_fNoAudio is set,
 * leaving the result as the caller passed it. The exceptions are audio_sound_is_playable, the
 * system-available and initialised queries, audio_stop_recording and MCI_command. The play
 * built-ins build an AudioPlaybackProperties from their required arguments, and ReadPlayOptions
 * then adds the optional gain, offset, pitch and listener mask.
 */
#include "builtin/audio_builtins.h"

#include <vector>
#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "audio/audio_group.h"
#include "audio/audio_recorder.h"
#include "audio/audio_stream.h"
#include "audio/buffer_sound.h"
#include "audio/emitter.h"
#include "audio/listener.h"
#include "audio/play_queue.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

// ---- Results ----

void Real(RValue& result, double value) { SetResultReal(result, value); }
// Truth is stored as the real 1.0 or 0.0, not as a bool kind; the built-ins that need a bool kind
// call SetResultBool instead.
void Flag(RValue& result, bool on) { SetResultReal(result, on ? 1.0 : 0.0); }

void Int32(RValue& result, int32_t value)
{
    // The value goes through uint32_t before it is widened, so the upper 32 bits stay zero.
    // Example: -1 is stored as 0xFFFFFFFF, not sign-extended.
    SetResult(result, VALUE_INT32, static_cast<int64_t>(static_cast<uint32_t>(value)));
}

void Text(RValue& result, const char* text) { VXCreateString(&result, text); }

// A wrapper that sets the kind only: the gateway's zero stays.
void Zero(RValue& result) { SetResultReal(result, 0.0); }

// A null object leaves the result untouched. SetResult runs first and stores kind VALUE_OBJECT
// with a zero payload, and the pointer written after it is what remains.
void Object(RValue& result, VXObjectBase* object)
{
    if (object == nullptr) return;
    SetResult(result, VALUE_OBJECT, 0);
    result.pObj = object;
}

template <typename T>
void NewArray(RValue& result, const std::vector<T>& items, bool asInt32)
{
    // Any value the result already holds is freed before its pointer is replaced. Each cell is
    // then filled as an int32 (asset indices) or as a real (emitter ids), depending on asInt32.
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    Array_SetOwner(array);
    FREE_RValue(&result);
    result.pArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    Array_SetLength(array, static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        RValue* cell = Array_GetEntry(array, static_cast<int>(i));
        if (asInt32) Int32(*cell, static_cast<int32_t>(items[i]));
        else Real(*cell, static_cast<double>(items[i]));
    }
}

// ---- Arguments ----

bool Disabled() { return g_fNoAudio; }

// An argument counts as given only if it is within argc and not undefined. A script can therefore
// pass undefined to skip gain and still set the offset after it.
bool Given(int argc, const RValue* args, int i)
{
    return i < argc && KIND_RValue(&args[i]) != VALUE_UNDEFINED;
}

// A gain, offset or pitch: at least 0, and 0 for what is not a number.
float NonNegative(float value) { return value > 0.0f ? value : 0.0f; }

// The bus an argument refers to; a value of another kind is a script error, never an object.
AudioBus* BusArgument(const RValue* args, int i, const char* function)
{
    // A value counts as a bus only if it is an object, non-null, and its m_kind is
    // OBJECT_KIND_AUDIO_BUS. The message numbers arguments from 1, so i = 1 reports "argument 2".
    const RValue* v = &args[i];
    if (KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_AUDIO_BUS)
        return static_cast<AudioBus*>(v->pObj);
    VXError("%s argument %d incorrect type, expecting an audio bus", function, i + 1);
    return nullptr;
}

// The optional gain, offset, pitch and listener mask after the required arguments; none is read
// when more than four follow them.
void ReadPlayOptions(AudioPlaybackProperties& props, int argc, RValue* args, int required)
{
    // Example with required 3: argc 4 to 7 reads options from index 3 up to the last given one,
    // and argc 8 or more reads none of them.
    if (argc > required + 4) return;
    if (Given(argc, args, required)) props.gain = NonNegative(VXGetFloat(args, required));
    if (Given(argc, args, required + 1)) props.offset = NonNegative(VXGetFloat(args, required + 1));
    if (Given(argc, args, required + 2)) props.pitch = NonNegative(VXGetFloat(args, required + 2));
    // The listener mask is read unsigned and is not clamped.
    if (Given(argc, args, required + 3)) props.listenerMask = VXGetUint32(args, required + 3);
}

// The message only goes to the debug console; nothing is returned to the script.
void Deprecated(const char* message) { dbg_csol->Output("%s", message); }

}  // namespace

// The bare return leaves the result exactly as the caller supplied it.
#define RETURN_IF_AUDIO_DISABLED \
    if (Disabled()) return

// ---- Playing ----

void F_AudioPlaySound(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // Too few arguments are raised before any argument is read.
    if (argc < 3) {
        VXError("audio_play_sound requires at least 3 arguments");
        return;
    }
    // The first three arguments (an int32, a real and a bool) go to the constructor in order, so
    // options start at index 3.
    AudioPlaybackProperties props(VXGetInt32(args, 0), VXGetReal(args, 1), VXGetBool(args, 2));
    ReadPlayOptions(props, argc, args, 3);
    Real(result, Audio_PlaySound(props));
}

void F_AudioPlaySoundOn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    if (argc < 4) {
        VXError("audio_play_sound_on requires at least 4 arguments");
        return;
    }
    // Four required arguments (two int32s, a bool and a real), so options start at index 4.
    AudioPlaybackProperties props(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetBool(args, 2), VXGetReal(args, 3));
    ReadPlayOptions(props, argc, args, 4);
    Real(result, Audio_PlaySound(props));
}

void F_AudioPlaySoundAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    if (argc < 9) {
        VXError("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    const int sound = VXGetInt32(args, 0);
    // Arguments 1 to 6 are read as reals and narrowed to float for the AudioPosition. Argument 7
    // is the loop flag and argument 8 a real, so options start at 9.
    float at[6];
    for (int i = 0; i < 6; ++i) at[i] = static_cast<float>(VXGetReal(args, 1 + i));
    AudioPosition position(at[0], at[1], at[2], at[3], at[4], at[5]);
    const bool loop = VXGetBool(args, 7);
    AudioPlaybackProperties props(sound, loop, VXGetReal(args, 8), position);
    ReadPlayOptions(props, argc, args, 9);
    Real(result, Audio_PlaySound(props));
}

void F_AudioPlaySoundExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // All settings come from the struct in argument 0; argc is not checked here.
    AudioPlaybackProperties props(VXGetStruct(args, 0));
    Real(result, Audio_PlaySound(props));
}

// ---- Voices and sounds ----

void F_AudioStopSound(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_StopSound(VXGetInt32(args, 0));
}

void F_AudioPauseSound(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_PauseSound(VXGetInt32(args, 0));
}

void F_AudioResumeSound(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_ResumeSound(VXGetInt32(args, 0));
}

void F_AudioPauseAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_PauseAll();
}

void F_AudioResumeAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_ResumeAll();
}

void F_AudioStopAll(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_StopAll(false);
}

void F_AudioExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Flag(result, Audio_Exists(VXGetInt32(args, 0)));
}

// Answers with audio disabled too (Audio_Exists is false then).
void F_AudioSoundIsPlayable(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Flag(result, Audio_Exists(VXGetInt32(args, 0)));
}

void F_AudioIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Flag(result, Audio_SoundIsPlaying(VXGetInt32(args, 0)));
}

void F_AudioIsPaused(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Flag(result, Audio_SoundIsPaused(VXGetInt32(args, 0)));
}

void F_AudioGetType(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetSoundType(VXGetInt32(args, 0)));
}

void F_AudioGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Text(result, Audio_GetName(VXGetInt32(args, 0)));
}

void F_AudioSoundGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int id = VXGetInt32(args, 0);
    const float gain = VXGetFloat(args, 1);
    // The third argument is an int32 passed after the gain; id and gain are read into locals
    // first, so the arguments are read in order.
    Audio_SoundGain(id, gain, VXGetInt32(args, 2));
}

void F_AudioSoundGetGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetSoundGain(VXGetInt32(args, 0)));
}

void F_AudioSoundPitch(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int id = VXGetInt32(args, 0);
    Audio_SoundPitch(id, VXGetFloat(args, 1));
}

void F_AudioSoundGetPitch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetSoundPitch(VXGetInt32(args, 0)));
}

void F_AudioSoundLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_SoundLength(VXGetInt32(args, 0)));
}

void F_AudioSoundSetTrackPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int id = VXGetInt32(args, 0);
    Audio_SetTrackPos(id, VXGetFloat(args, 1));
}

void F_AudioSoundGetTrackPosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetTrackPos(VXGetInt32(args, 0)));
}

void F_AudioSoundLoop(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int id = VXGetInt32(args, 0);
    Audio_SetLoopState(id, VXGetBool(args, 1));
}

void F_AudioSoundGetLoop(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // SetResultBool gives a bool kind here, unlike the Flag getters, which return reals.
    SetResultBool(result, Audio_GetLoopState(VXGetInt32(args, 0)));
}

void F_AudioSoundLoopStart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int id = VXGetInt32(args, 0);
    Audio_SetLoopStart(id, VXGetReal(args, 1));
}

void F_AudioSoundGetLoopStart(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetLoopStart(VXGetInt32(args, 0)));
}

void F_AudioSoundLoopEnd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int id = VXGetInt32(args, 0);
    Audio_SetLoopEnd(id, VXGetReal(args, 1));
}

void F_AudioSoundGetLoopEnd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetLoopEnd(VXGetInt32(args, 0)));
}

void F_AudioChannelNum(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_SetNumChannels(VXGetInt32(args, 0));
}

void F_AudioSystem(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    // Whatever Audio_Model returns is folded to the real 1.0 or 0.0.
    Real(result, Audio_Model() ? 1.0 : 0.0);
}

void F_AudioSystemIsAvailable(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultBool(result, Audio_SystemIsAvailable());
}

void F_AudioSystemIsInitialised(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Always true, with no engine call and no audio-disabled check.
    SetResultBool(result, true);
}

// ---- Emitters, listener, masks and falloff ----

void F_AudioEmitterCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    // The new emitter id is stored through Int32 as an int32 kind.
    Int32(result, Audio_CreateEmitter());
}

void F_AudioEmitterFree(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_ReleaseEmitter(VXGetInt32(args, 0));
}

void F_AudioEmitterExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    SetResultBool(result, Audio_EmitterExists(VXGetInt32(args, 0)));
}

namespace {

using Triple = void (*)(int, double, double, double);

// Reads the emitter from argument 0 and three reals from 1 to 3. Holding a and b in locals fixes
// the read order at 1, 2, 3, since C++ leaves the order of evaluating call arguments unspecified.
void EmitterTriple(RValue* args, Triple set)
{
    const int emitter = VXGetInt32(args, 0);
    const double a = VXGetReal(args, 1);
    const double b = VXGetReal(args, 2);
    set(emitter, a, b, VXGetReal(args, 3));
}

void EmitterComponent(RValue& result, RValue* args, void (*get)(int, float&, float&, float&), int which)
{
    // The getter is handed all three components, and `which` picks one: 0, 1 or 2. Because v
    // starts at zero, any component the getter leaves unwritten reads as 0.
    float v[3] = {0.0f, 0.0f, 0.0f};
    get(VXGetInt32(args, 0), v[0], v[1], v[2]);
    Real(result, v[which]);
}

}  // namespace

void F_AudioEmitterPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterTriple(args, Audio_SetEmitterPosition);
}

void F_AudioEmitterVelocity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterTriple(args, Audio_SetEmitterVelocity);
}

void F_AudioEmitterFalloff(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterTriple(args, Audio_SetEmitterFalloff);
}

void F_AudioEmitterGetX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterComponent(result, args, Audio_GetEmitterPosition, 0);
}

void F_AudioEmitterGetY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterComponent(result, args, Audio_GetEmitterPosition, 1);
}

void F_AudioEmitterGetZ(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterComponent(result, args, Audio_GetEmitterPosition, 2);
}

void F_AudioEmitterGetVx(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterComponent(result, args, Audio_GetEmitterVelocity, 0);
}

void F_AudioEmitterGetVy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterComponent(result, args, Audio_GetEmitterVelocity, 1);
}

void F_AudioEmitterGetVz(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    EmitterComponent(result, args, Audio_GetEmitterVelocity, 2);
}

void F_AudioEmitterGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int emitter = VXGetInt32(args, 0);
    Audio_SetEmitterGain(emitter, VXGetReal(args, 1));
}

void F_AudioEmitterPitch(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int emitter = VXGetInt32(args, 0);
    Audio_SetEmitterPitch(emitter, VXGetReal(args, 1));
}

void F_AudioEmitterGetGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetEmitterGain(VXGetInt32(args, 0)));
}

void F_AudioEmitterGetPitch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetEmitterPitch(VXGetInt32(args, 0)));
}

void F_AudioEmitterGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // The mask is cast to int32 and then stored through Int32's unsigned cast, so a mask with the
    // top bit set comes back as 0x80000000 rather than a negative number.
    Int32(result, static_cast<int32_t>(Audio_EmitterGetListenerMask(VXGetInt32(args, 0))));
}

void F_AudioEmitterSetListenerMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int emitter = VXGetInt32(args, 0);
    // The mask is read as int32 and reinterpreted as unsigned, so -1 sets all 32 bits.
    Audio_EmitterSetListenerMask(emitter, static_cast<uint32_t>(VXGetInt32(args, 1)));
}

void F_AudioSoundGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // The sound's mask is returned as a real, while the emitter mask above uses Int32.
    Real(result, Audio_SoundGetListenerMask(VXGetInt32(args, 0)));
}

void F_AudioSoundSetListenerMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int voice = VXGetInt32(args, 0);
    Audio_SoundSetListenerMask(voice, static_cast<uint32_t>(VXGetInt32(args, 1)));
}

void F_AudioGetListenerMask(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetListenerMask());
}

void F_AudioSetListenerMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_SetListenerMask(static_cast<uint32_t>(VXGetInt32(args, 0)));
}

namespace {

// The listener's triple from argument first on.
void ListenerTriple(RValue* args, int listener, int first, Triple set)
{
    // `first` is the argument index of the first component. The old forms pass 0 with listener 0,
    // and the indexed forms pass 1 because argument 0 is the listener.
    const double a = VXGetReal(args, first);
    const double b = VXGetReal(args, first + 1);
    set(listener, a, b, VXGetReal(args, first + 2));
}

void ListenerOrientation(RValue* args, int listener, int first)
{
    // Six reals in order from `first`, handed straight to Audio_SetListenerOrientation.
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = VXGetReal(args, first + i);
    Audio_SetListenerOrientation(listener, v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace

void F_AudioListenerPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // This older form always addresses listener 0, with x, y and z in arguments 0 to 2.
    ListenerTriple(args, 0, 0, Audio_SetListenerPosition);
}

void F_AudioListenerVelocity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    ListenerTriple(args, 0, 0, Audio_SetListenerVelocity);
}

void F_AudioListenerOrientation(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    ListenerOrientation(args, 0, 0);
}

void F_AudioListenerSetPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // The listener index comes from argument 0, and the three reals from arguments 1 to 3.
    ListenerTriple(args, VXGetInt32(args, 0), 1, Audio_SetListenerPosition);
}

void F_AudioListenerSetVelocity(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    ListenerTriple(args, VXGetInt32(args, 0), 1, Audio_SetListenerVelocity);
}

void F_AudioListenerSetOrientation(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    ListenerOrientation(args, VXGetInt32(args, 0), 1);
}

void F_AudioListenerGetData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetListenerData(VXGetInt32(args, 0)));
}

void F_AudioGetListenerInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetListenerInfo(VXGetInt32(args, 0)));
}

void F_AudioGetListenerCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetListenerCount());
}

void F_AudioMasterGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // The one-argument form always sets listener 0's gain.
    Audio_SetMasterGain(0, VXGetReal(args, 0));
}

void F_AudioSetMasterGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // The listener is read before the gain, so the arguments are read in order.
    const int listener = VXGetInt32(args, 0);
    Audio_SetMasterGain(listener, VXGetReal(args, 1));
}

void F_AudioGetMasterGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetMasterGain(VXGetInt32(args, 0)));
}

void F_AudioFalloffSetModel(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_FalloffSet(VXGetInt32(args, 0));
}

// ---- Audio groups ----

void F_AudioGroupLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // Whatever g_AudioGroups.LoadGroup returns is given to the script as a 1 or 0 real.
    Flag(result, g_AudioGroups.LoadGroup(VXGetInt32(args, 0)));
}

void F_AudioGroupUnload(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Flag(result, g_AudioGroups.UnloadGroup(VXGetInt32(args, 0)));
}

void F_AudioGroupIsLoaded(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Flag(result, g_AudioGroups.IsGroupLoaded(VXGetInt32(args, 0)));
}

void F_AudioGroupLoadProgress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, g_AudioGroups.GetLoadProgress(VXGetInt32(args, 0)));
}

void F_AudioGroupName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Text(result, g_AudioGroups.GetGroupName(VXGetInt32(args, 0)));
}

void F_AudioGroupStopAll(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_StopAllGroup(VXGetInt32(args, 0));
}

void F_AudioGroupSetGain(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int group = VXGetInt32(args, 0);
    const float gain = VXGetFloat(args, 1);
    // As with audio_sound_gain, a third int32 argument follows the gain.
    Audio_SetGainGroup(group, gain, VXGetInt32(args, 2));
}

void F_AudioGroupGetGain(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetGainGroup(VXGetInt32(args, 0)));
}

void F_AudioGroupGetAssets(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // Group asset indices come back as an array of int32 cells.
    NewArray(result, Audio_GroupGetAssetIndices(VXGetInt32(args, 0)), true);
}

void F_AudioSoundGetAudioGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Int32(result, Audio_SoundGetAudioGroupIndex(VXGetInt32(args, 0)));
}

// ---- Buffer sounds, queues, recording, streams and sync groups ----

void F_AudioCreateBufferSound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    int v[6];
    // Six int32 arguments in order, 0 to 5, passed straight through.
    for (int i = 0; i < 6; ++i) v[i] = VXGetInt32(args, i);
    Real(result, Audio_CreateBufferSound(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_AudioFreeBufferSound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_FreeBufferSound(VXGetInt32(args, 0)));
}

void F_AudioCreatePlayQueue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int type = VXGetInt32(args, 0);
    const int rate = VXGetInt32(args, 1);
    // Three int32 arguments are read in order, and the engine's answer is returned as a real.
    Real(result, Audio_CreatePlayQueue(type, rate, VXGetInt32(args, 2)));
}

void F_AudioFreePlayQueue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_FreePlayQueue(VXGetInt32(args, 0)));
}

void F_AudioQueueSound(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    int v[4];
    for (int i = 0; i < 4; ++i) v[i] = VXGetInt32(args, i);
    Real(result, Audio_QueueBufferSound(v[0], v[1], v[2], v[3]));
}

void F_AudioStartRecording(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_StartRecording(VXGetInt32(args, 0)));
}

// Calls through with audio disabled too, so a recorder can always be stopped.
void F_AudioStopRecording(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Real(result, Audio_StopRecording(VXGetInt32(args, 0)));
}

void F_AudioGetRecorderCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetRecorderCount());
}

void F_AudioGetRecorderInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_GetRecorderInfo(VXGetInt32(args, 0)));
}

void F_AudioCreateStream(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_CreateStream(VXGetString(args, 0)));
}

void F_AudioDestroyStream(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, Audio_DestroyStream(VXGetInt32(args, 0)));
}

void F_AudioCreateSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // Only an argument above 0 counts as true, so 0 and negative values both pass false.
    Real(result, Audio_CreateSyncGroup(VXGetInt32(args, 0) > 0));
}

void F_AudioDestroySyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_DestroySyncGroup(VXGetInt32(args, 0));
    // Zero runs after the call, so the result is set only when audio is enabled.
    Zero(result);
}

void F_AudioPlayInSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int group = VXGetInt32(args, 0);
    Real(result, Audio_PlayInSyncGroup(group, VXGetInt32(args, 1)));
}

void F_AudioStartSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_StartSyncGroup(VXGetInt32(args, 0));
    Zero(result);
}

void F_AudioStopSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_StopSyncGroup(VXGetInt32(args, 0));
    Zero(result);
}

void F_AudioPauseSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_PauseSyncGroup(VXGetInt32(args, 0));
    Zero(result);
}

void F_AudioResumeSyncGroup(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_ResumeSyncGroup(VXGetInt32(args, 0));
    Zero(result);
}

void F_AudioSyncGroupGetTrackPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // The track position is narrowed to float before it is stored as a real, which drops the extra
    // double precision.
    Real(result, static_cast<float>(Audio_SyncGroupGetTrackPos(VXGetInt32(args, 0))));
}

void F_AudioSyncGroupIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Flag(result, Audio_SyncGroupIsPlaying(VXGetInt32(args, 0)));
}

void F_AudioSyncGroupIsPaused(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Flag(result, Audio_SyncGroupIsPaused(VXGetInt32(args, 0)));
}

void F_AudioSyncGroupDebug(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Audio_SyncGroupDebug(VXGetInt32(args, 0));
    Zero(result);
}

void F_AudioDebug(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // As with sync groups, only a value above 0 turns debugging on.
    Audio_Debug(VXGetInt32(args, 0) > 0);
    Zero(result);
}

// ---- Buses and effects ----

void F_AudioBusCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    // If no bus is created, Object leaves the result as passed.
    Object(result, Audio_CreateBus());
}

void F_AudioEffectCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    if (argc < 1) {
        VXError("audio_effect_create requires at least 1 argument");
        return;
    }
    // The effect type is read unsigned and cast directly to AudioEffect::Type.
    const uint32_t type = VXGetUint32(args, 0);
    // An options struct is read only when a second argument exists; otherwise the engine receives
    // nullptr.
    VXObjectBase* options = argc > 1 ? VXGetStruct(args, 1) : nullptr;
    Object(result, Audio_CreateEffectStruct(static_cast<AudioEffect::Type>(type), options));
}

void F_AudioEmitterBus(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    const int emitter = VXGetInt32(args, 0);
    // The emitter is read before the bus check. A non-bus value raises inside BusArgument and
    // skips the set.
    if (AudioBus* bus = BusArgument(args, 1, "audio_emitter_bus")) Audio_EmitterSetBus(emitter, bus);
}

void F_AudioEmitterGetBus(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Object(result, Audio_EmitterGetBus(VXGetInt32(args, 0)));
}

void F_AudioBusGetEmitters(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // Emitter ids are written as real cells (asInt32 false), unlike the group asset array.
    if (AudioBus* bus = BusArgument(args, 0, "audio_bus_get_emitters")) NewArray(result, Audio_BusGetEmitterIds(bus), false);
}

void F_AudioBusClearEmitters(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    if (AudioBus* bus = BusArgument(args, 0, "audio_bus_clear_emitters")) Audio_BusClearEmitters(bus);
}

void F_LinToDb(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    // Both dB conversions also return nothing when audio is disabled.
    Real(result, LinToDb(VXGetReal(args, 0)));
}

void F_DbToLin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RETURN_IF_AUDIO_DISABLED;
    Real(result, DbToLin(VXGetReal(args, 0)));
}

// ---- Kept for old scripts ----

void F_AudioPlayMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    // The music built-ins print a notice and have no other effect; audio_music_is_playing also
    // answers 0.
    Deprecated("audio_play_music :: deprecated function\n");
}

void F_AudioStopMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Deprecated("audio_stop_music :: deprecated function\n");
}

void F_AudioPauseMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Deprecated("audio_pause_music :: deprecated function\n");
}

void F_AudioResumeMusic(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Deprecated("audio_resume_music :: deprecated function\n");
}

void F_AudioMusicIsPlaying(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Deprecated("audio_music_is_playing :: deprecated function\n");
    Zero(result);
}

void F_AudioMusicGain(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RETURN_IF_AUDIO_DISABLED;
    Deprecated("audio_music_gain :: deprecated function\n");
}

void F_MCI_command(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Answers an empty string on every call, with no audio-disabled check.
    Text(result, "");
}
