/*
 * Turns a play request, given as arguments or as a script struct, into an AudioPlaybackProperties
 * record, and computes a playing voice's effective gain, pitch, start offset, listener mask and
 * bus. The struct constructor reads members through Members, which accepts only numeric or bool
 * values and otherwise leaves a field at its default. Invalid then refuses requests that cannot
 * play. The AudioPropsCalc functions combine the voice's own value with those of its sound,
 * emitter and group, and count any missing one as neutral.
 */
#include "audio/playback_props.h"

#include <algorithm>
#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "audio/audio_group.h"
#include "audio/emitter.h"
#include "platform/console.h"
#include "script/arg_getters.h"
#include "value/struct_property.h"

namespace {

// The emitter table's entry at index, or null for a negative index or one past the end; Invalid
// reports a null emitter for OnEmitter requests.
CEmitter* EmitterEntry(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= emitters.size()) return nullptr;
    return emitters[static_cast<size_t>(index)].get();
}

// A member that is a real, an integer or a bool, converted to the field's type; nothing for any
// other kind. Members are read borrowed: the struct keeps its reference.
class Members {
public:
    explicit Members(VXObjectBase* object) : m_object(object) {}

    // The value starts undefined, so an absent member leaves field untouched; a real stored into
    // an integer field truncates, 3.7 giving 3.
    template <typename T> void Read(const char* name, T& field)
    {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        JS_GetOwnProperty(m_object, &v, name);
        switch (KIND_RValue(&v)) {
        case VALUE_REAL:
            field = static_cast<T>(VXGetReal(&v, 0));
            break;
        case VALUE_INT32:
            field = static_cast<T>(VXGetInt32(&v, 0));
            break;
        case VALUE_BOOL:
            field = static_cast<T>(VXGetBool(&v, 0) ? 1 : 0);
            break;
        default:
            break;
        }
    }
    // Reads through a double seeded with the flag's own value, so an absent member keeps the flag
    // and any nonzero number, 0.5 included, sets it.
    void ReadFlag(const char* name, bool& flag)
    {
        double value = flag ? 1.0 : 0.0;
        Read(name, value);
        flag = value != 0.0;
    }
    // The struct a member holds (kind object), with its presence; the struct may be null.
    bool Struct(const char* name, VXObjectBase*& object)
    {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        JS_GetOwnProperty(m_object, &v, name);
        const bool isStruct = KIND_RValue(&v) == VALUE_OBJECT;
        object = isStruct ? v.pObj : nullptr;
        return isStruct;
    }

private:
    VXObjectBase* m_object;
};

}  // namespace

void AudioPlaybackProperties::SetSound(int id)
{
    soundId = id;
    sound = Audio_GetSound(id);
}

AudioPlaybackProperties::AudioPlaybackProperties(int soundIndex, double priorityIn, bool loopIn)
    : priority(static_cast<float>(priorityIn)), loop(loopIn)
{
    SetSound(soundIndex);
}

AudioPlaybackProperties::AudioPlaybackProperties(int emitterIndexIn, int soundIndex, bool loopIn, double priorityIn)
    : kind(OnEmitter), emitter(EmitterEntry(emitterIndexIn)), emitterIndex(emitterIndexIn),
      priority(static_cast<float>(priorityIn)), loop(loopIn)
{
    SetSound(soundIndex);
    // Without an emitter entry the mask stays at 1, the field's default.
    listenerMask = emitter != nullptr ? emitter->listenerMask : 1u;
}

AudioPlaybackProperties::AudioPlaybackProperties(int soundIndex, bool loopIn, double priorityIn, AudioPosition& position)
    : kind(AtPosition), x(position.x), y(position.y), z(position.z), falloffRef(position.falloffRef),
      falloffMax(position.falloffMax), falloffFactor(position.falloffFactor), priority(static_cast<float>(priorityIn)),
      loop(loopIn)
{
    SetSound(soundIndex);
}

AudioPlaybackProperties::AudioPlaybackProperties(VXObjectBase* options)
{
    // A null struct leaves every default, including soundId -1 and a null sound, which Invalid
    // reports.
    if (options == nullptr) return;
    Members m(options);
    int id = -1;
    m.Read("sound", id);
    SetSound(id);
    m.Read("emitter", emitterIndex);
    // Only an emitter index of -1, the default, looks at "position"; any other index makes an
    // emitter play, even one past the table's end, whose null entry Invalid reports.
    if (emitterIndex == -1) {
        VXObjectBase* position = nullptr;
        if (m.Struct("position", position)) {
            kind = AtPosition;
            // A "position" member that holds a null struct still makes the play positional, at 0,
            // 0, 0 with the default falloff.
            if (position != nullptr) {
                Members p(position);
                p.Read("x", x);
                p.Read("y", y);
                p.Read("z", z);
                p.Read("falloff_ref", falloffRef);
                p.Read("falloff_max", falloffMax);
                p.Read("falloff_factor", falloffFactor);
            }
        }
    } else {
        kind = OnEmitter;
        emitter = EmitterEntry(emitterIndex);
    }
    m.Read("priority", priority);
    m.ReadFlag("loop", loop);
    m.Read("gain", gain);
    gain = std::max(gain, 0.0f);
    m.Read("offset", offset);
    // -1 is kept as "no offset", for which CalcOffset uses the sound's track position; other
    // negatives become 0, so -5 gives 0.
    if (offset != -1.0f) offset = std::max(offset, 0.0f);
    m.Read("pitch", pitch);
    pitch = std::max(pitch, 0.0f);
    double mask = listenerMask;
    m.Read("listener_mask", mask);
    // Going through int64 lets a negative number wrap: -1 becomes 4294967295, every listener bit
    // set.
    listenerMask = static_cast<uint32_t>(static_cast<int64_t>(mask));
}

bool AudioPlaybackProperties::Invalid() const
{
    // Audio being off refuses silently; each later check also writes its reason when the debug
    // console exists.
    if (!Audio_IsOn()) return true;
    if (sound == nullptr) {
        if (dbg_csol) dbg_csol->Output("Error: No sound found for asset index %d\n", soundId);
        return true;
    }
    if (!g_AudioGroups.IsGroupLoaded(sound->m_nGroup)) {
        if (dbg_csol) dbg_csol->Output("Error: Audio group for %s (%d) is not loaded\n", Audio_GetName(soundId), sound->m_nGroup);
        return true;
    }
    if (kind == OnEmitter) {
        if (emitter == nullptr) {
            if (dbg_csol) dbg_csol->Output("Error: No emitter found for index %d\n", emitterIndex);
            return true;
        }
        if (!emitter->active) {
            if (dbg_csol) dbg_csol->Output("Error: Emitter %d is inactive\n", emitterIndex);
            return true;
        }
    }
    return false;
}

float AudioPropsCalc::CalcGain(const CNoise* voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->mSoundId);
    float gain = voice->mGain.Get();
    // Factors multiply, each missing one counting as 1: voice 0.5, sound 0.8, no emitter and group
    // 0.5 give 0.2.
    gain *= sound != nullptr ? sound->m_gain.Get() : 1.0f;
    gain *= voice->mEmitter != nullptr ? voice->mEmitter->gain : 1.0f;
    const CAudioGroup* group = sound != nullptr ? g_AudioGroups.GetGroup(sound->m_nGroup) : nullptr;
    gain *= group != nullptr ? group->GetGain() : 1.0f;
    return gain;
}

float AudioPropsCalc::CalcPitch(const CNoise* voice)
{
    const cAudio_Sound* sound = Audio_GetSound(voice->mSoundId);
    float pitch = sound != nullptr ? sound->m_fPitch : 1.0f;
    pitch *= voice->mPitch;
    pitch *= voice->mEmitter != nullptr ? voice->mEmitter->pitch : 1.0f;
    return pitch;
}

float AudioPropsCalc::CalcOffset(const CNoise* voice)
{
    // A voice offset of -1 defers to the sound's track position, or to 0 when the sound cannot be
    // found.
    if (voice->mOffset != -1.0f) return voice->mOffset;
    const cAudio_Sound* sound = Audio_GetSound(voice->mSoundId);
    return sound != nullptr ? sound->m_fTrackPosition : 0.0f;
}

uint32_t AudioPropsCalc::CalcListenerMask(const CNoise* voice)
{
    return voice->mListenerMask;
}

AudioBus* AudioPropsCalc::CalcBus(const CNoise* voice)
{
    // An emitter's voice goes to the emitter's bus; others go to the mixer's main bus, or get null
    // while there is no mixer.
    if (voice->mEmitter != nullptr) return voice->mEmitter->GetBus();
    return g_pAudioMixer != nullptr ? g_pAudioMixer.load()->GetMainBus() : nullptr;
}
