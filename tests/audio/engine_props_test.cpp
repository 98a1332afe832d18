// Play requests read from script structs, the gain ramp, and the effective values of a voice.
#include <gtest/gtest.h>

#include "audio/emitter.h"
#include "audio/time_ramp.h"
#include "engine_world.h"
#include "value/object_base.h"
#include "value/struct_property.h"

namespace {

using audiotest::EngineWorld;

// Plain script structs, freed by hand as no collector runs here.
std::vector<VXObjectBase*> g_structs;

// Each struct is recorded in g_structs, including those nested as a "position" member, because
// each of them is made here; FreeStructs then releases them all in one pass.
VXObjectBase* NewStruct()
{
    VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    s->m_getOwnProperty = JS_DefaultGetOwnProperty;
    g_structs.push_back(s);
    return s;
}

void FreeStructs()
{
    // This runs only after the play requests built from these structs have been read.
    for (VXObjectBase* s : g_structs) VXObjectBase::Free(s, false);
    g_structs.clear();
}

TEST(GainRamp, MovesLinearlyOnUpdateAndRestartsFromWhereItIs)
{
    // The ramp reads the hand clock, so each Update sees exactly the milliseconds advanced here.
    audiotest::HandClock clock;
    TimeRampedParamLinear ramp(1.0f);
    ramp.Set(0.0f, 500);
    EXPECT_EQ(ramp.Get(), 1.0f) << "nothing moves before an update";
    clock.AdvanceMs(250);
    ramp.Update();
    // Halfway through the 500 ms, the value is halfway from 1 to 0.
    EXPECT_FLOAT_EQ(ramp.Get(), 0.5f);
    // A new ramp starts from the value reached, not from the old target.
    ramp.Set(1.0f, 100);
    clock.AdvanceMs(50);
    ramp.Update();
    // The new ramp runs from 0.5 to 1 over 100 ms, so after 50 ms it is at 0.75; going far past
    // the end stops at the target and does not overshoot.
    EXPECT_FLOAT_EQ(ramp.Get(), 0.75f);
    clock.AdvanceMs(5000);
    ramp.Update();
    EXPECT_EQ(ramp.Get(), 1.0f);
    ramp.Set(0.3f, 0);
    EXPECT_EQ(ramp.Get(), 0.3f) << "time 0 sets at once";
    ramp.Set(0.9f, -20);
    EXPECT_EQ(ramp.Get(), 0.9f) << "a negative time sets at once";
}

TEST(PlayStruct, MembersGiveTheRequestAndTheKindFollowsEmitterAndPosition)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int e0 = Audio_CreateEmitter();
    // Emitters 1 to 3 are created so that index 3 names a live emitter in the "emitter wins" case.
    for (int i = 0; i < 3; ++i) Audio_CreateEmitter();
    struct Case {
        const char* what;
        std::function<void(VXObjectBase*)> fill;
        std::function<void(const AudioPlaybackProperties&)> check;
    } cases[] = {
        {"plain", [](VXObjectBase*) {}, [](const AudioPlaybackProperties& p) {
             EXPECT_EQ(p.kind, AudioPlaybackProperties::Plain);
             EXPECT_EQ(p.offset, -1.0f);
             EXPECT_EQ(p.listenerMask, 1u); }},
        {"emitter wins over position", [](VXObjectBase* s) { s->Add("emitter", 3); s->Add("position", NewStruct()); },
         [](const AudioPlaybackProperties& p) {
             EXPECT_EQ(p.kind, AudioPlaybackProperties::OnEmitter);
             EXPECT_EQ(p.emitter, emitters[3].get()); }},
        {"position", [](VXObjectBase* s) {
             VXObjectBase* at = NewStruct();
             // falloff_max is left out and reads back as 1, and the boolean true given for
             // falloff_factor is read as 1.
             at->Add("x", 3.0); at->Add("z", 4); at->Add("falloff_ref", 7.5); at->Add("falloff_factor", true);
             s->Add("position", at); },
         [](const AudioPlaybackProperties& p) {
             EXPECT_EQ(p.kind, AudioPlaybackProperties::AtPosition);
             EXPECT_EQ(p.x, 3.0f); EXPECT_EQ(p.z, 4.0f); EXPECT_EQ(p.falloffRef, 7.5f);
             EXPECT_EQ(p.falloffMax, 1.0f); EXPECT_EQ(p.falloffFactor, 1.0f); }},
        {"clamped values", [](VXObjectBase* s) { s->Add("gain", -2.0); s->Add("pitch", -1); s->Add("offset", -0.5); s->Add("loop", 2.0); s->Add("listener_mask", 6.9); s->Add("priority", 9); },
         [](const AudioPlaybackProperties& p) {
             EXPECT_EQ(p.gain, 0.0f); EXPECT_EQ(p.pitch, 0.0f); EXPECT_EQ(p.offset, 0.0f);
             EXPECT_TRUE(p.loop); EXPECT_EQ(p.listenerMask, 6u); EXPECT_EQ(p.priority, 9.0f); }},
        {"other kinds are ignored", [](VXObjectBase* s) { s->Add("gain", "loud"); s->Add("loop", "yes"); },
         [](const AudioPlaybackProperties& p) { EXPECT_EQ(p.gain, 1.0f); EXPECT_FALSE(p.loop); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VXObjectBase* s = NewStruct();
        // Every case names the sound, and each one checks that the id is looked up to the stored
        // sound object.
        s->Add("sound", sound);
        c.fill(s);
        const AudioPlaybackProperties props(s);
        EXPECT_EQ(props.soundId, sound);
        EXPECT_EQ(props.sound, mSounds[size_t(sound)].get());
        c.check(props);
    }
    (void)e0;
    FreeStructs();
    // A null struct gives a request that reports itself invalid.
    const AudioPlaybackProperties none(static_cast<VXObjectBase*>(nullptr));
    EXPECT_TRUE(none.Invalid());
}

TEST(PlayStruct, AnOffsetStartsTheVoiceThereAndMinusOneAtTheTrackPosition)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    // The first voice leaves its offset at -1, so it starts at the sound's own track position of 2
    // s; an offset of 1.0 starts the second voice at 1 s. The 0.05 s tolerance covers playback
    // that has run before the read.
    Audio_SetTrackPos(sound, 2.0f);
    const int fromTrack = EngineWorld::Play(sound);
    float offset = 0;
    // SourceName gives the device source for the voice, so its offset can be read straight from
    // the device.
    alGetSourcef(Audio_GetNoiseFromID(fromTrack)->SourceName(), AL_SEC_OFFSET, &offset);
    EXPECT_NEAR(offset, 2.0f, 0.05f);
    VXObjectBase* s = NewStruct();
    s->Add("sound", sound);
    s->Add("offset", 1.0);
    AudioPlaybackProperties props(s);
    const int at = Audio_PlaySound(props);
    FreeStructs();
    alGetSourcef(Audio_GetNoiseFromID(at)->SourceName(), AL_SEC_OFFSET, &offset);
    EXPECT_NEAR(offset, 1.0f, 0.05f);
}

TEST(PlayRequest, InvalidRequestsSayWhy)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int e = Audio_CreateEmitter();
    Audio_ReleaseEmitter(e);
    struct {
        AudioPlaybackProperties props;
        const char* text;
    } cases[] = {
        {AudioPlaybackProperties(77, 0.0, false), "Error: No sound found for asset index 77\n"},
        {AudioPlaybackProperties(42, sound, false, 0.0), "Error: No emitter found for index 42\n"},
        {AudioPlaybackProperties(e, sound, false, 0.0), "Error: Emitter 0 is inactive\n"},
    };
    for (auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Audio_PlaySound(c.props), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    }
}

}  // namespace
