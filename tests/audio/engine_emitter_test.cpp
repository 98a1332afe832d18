// Emitters, the listener, listener masks and the falloff models as the device computes them.
#include <gtest/gtest.h>

#include <cmath>
#include "audio/emitter.h"
#include "audio/listener.h"
#include "engine_world.h"
#include "support/script_error.h"

namespace {

using audiotest::EngineWorld;

TEST(EngineEmitters, SlotsAreReusedAndTheTableGrowsByEight)
{
    EngineWorld world;
    const int first = Audio_CreateEmitter();
    EXPECT_EQ(first, 0);
    // The falloff is set to values other than the defaults so the reset seen after the slot is
    // reused shows they were cleared.
    Audio_SetEmitterFalloff(first, 5, 6, 7);
    Audio_SetEmitterGain(first, -3);
    EXPECT_EQ(Audio_GetEmitterGain(first), 0.0f) << "negative gains are stored as 0";
    Audio_SetEmitterPitch(first, -1);
    EXPECT_EQ(Audio_GetEmitterPitch(first), 1.0f) << "a negative pitch is ignored";
    Audio_ReleaseEmitter(first);
    EXPECT_FALSE(Audio_EmitterExists(first));
    // Slot 0 is free again after the release, so the next create hands it back rather than taking
    // slot 1; the checks below prove its falloff (100, 100000, 1), gain and bus were reset.
    ASSERT_EQ(Audio_CreateEmitter(), 0) << "the released slot comes back, reset";
    const CEmitter* e = emitters[0].get();
    EXPECT_EQ(e->falloffRef, 100.0f);
    EXPECT_EQ(e->falloffMax, 100000.0f);
    EXPECT_EQ(e->falloffFactor, 1.0f);
    EXPECT_EQ(e->gain, 1.0f);
    EXPECT_EQ(e->GetBus(), g_pAudioMixer.load()->GetMainBus());
    // These fill slots 1 to 8, so nine emitters are now live.
    for (int i = 1; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    int highest = 0, slots = 0;
    // CountAudioEmitters returns the number of live emitters and fills the highest live index and
    // the table size through its references: nine emitters at indices 0 to 8 no longer fit one
    // block of eight, so the table holds 16 slots.
    EXPECT_EQ(CountAudioEmitters(highest, slots), 9);
    EXPECT_EQ(highest, 8);
    EXPECT_EQ(slots, 16);
    // Every emitter created here stays on the main bus, so the bus lists all nine.
    EXPECT_EQ(Audio_BusGetEmitterIds(g_pAudioMixer.load()->GetMainBus()).size(), 9u);
}

TEST(EngineEmitters, ABadIndexIsAScriptError)
{
    EngineWorld world;
    // Slot 0 is created and then released, so index 0 is as absent as -1 and 5, which were never
    // created.
    Audio_ReleaseEmitter(Audio_CreateEmitter());
    // Script errors are made to throw VXQSLException so the message can be read, and each caught
    // error struct is freed by hand.
    testsupport::ScriptErrorsThrow();
    for (int index : {-1, 0, 5}) {
        SCOPED_TRACE(index);
        std::string error;
        try {
            Audio_SetEmitterGain(index, 0.5);
        } catch (const VXQSLException& e) {
            error = testsupport::ErrorText(e);
            testsupport::FreeErrorStruct(e.GetExceptionObject());
        }
        // The message names the exact index that was asked for.
        EXPECT_NE(error.find("Audio emitter with index " + std::to_string(index) + " does not exist!"), std::string::npos) << error;
        EXPECT_FALSE(Audio_EmitterExists(index));
    }
}

TEST(EngineEmitters, VoicesTakeTheEmittersSettingsAndFollowIt)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    const int e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, 10, 20, 30);
    Audio_SetEmitterGain(e, 0.5);
    Audio_SetEmitterPitch(e, 2.0);
    // This constructor form plays the sound on emitter e; the checks below show the emitter's
    // position, falloff reference, gain and pitch copied to the source at play time.
    AudioPlaybackProperties props(e, sound, false, 1.0);
    const int voice = Audio_PlaySound(props);
    ASSERT_NE(voice, -1);
    const ALsource* source = EngineWorld::SourceOf(voice);
    // The source is not listener-relative, so the emitter's position is used as a world position.
    EXPECT_FALSE(source->relative);
    EXPECT_EQ(source->position[0], 10.0f);
    EXPECT_EQ(source->referenceDistance, 100.0f);
    EXPECT_FLOAT_EQ(source->gain, 0.5f);
    EXPECT_FLOAT_EQ(source->pitch, 2.0f);
    Audio_SetEmitterPosition(e, -4, 0, 0);
    // A position change waits for the tick, but falloff and gain changes reach the source at once.
    EXPECT_EQ(source->position[0], 10.0f) << "positions reach voices with the tick";
    Audio_Tick();
    EXPECT_EQ(source->position[0], -4.0f);
    // The new maximum of 30 is on the source with no tick in between.
    Audio_SetEmitterFalloff(e, 3, 30, 2);
    EXPECT_EQ(source->maxDistance, 30.0f);
    Audio_SetEmitterGain(e, 0.25);
    EXPECT_FLOAT_EQ(source->gain, 0.25f);
    // Releasing the emitter soft-stops its voices.
    Audio_ReleaseEmitter(e);
    // The voice stops counting as soon as the emitter goes, and a play request on the released
    // index is refused with -1.
    EXPECT_FALSE(Audio_Exists(voice));
    AudioPlaybackProperties onReleased(e, sound, false, 1.0);
    EXPECT_EQ(Audio_PlaySound(onReleased), -1);
}

TEST(EngineEmitters, ListenerMasksGoToNewEmittersAndTheirVoicesOnly)
{
    EngineWorld world;
    const int sound = world.AddLongSound();
    // The global mask applies only to emitters created after it is set: the plain voice keeps mask
    // 1, while the new emitter and the voice on it take 2.
    Audio_SetListenerMask(2);
    const int plain = EngineWorld::Play(sound);
    EXPECT_EQ(Audio_SoundGetListenerMask(plain), 1u);
    const int e = Audio_CreateEmitter();
    EXPECT_EQ(Audio_EmitterGetListenerMask(e), 2u);
    AudioPlaybackProperties props(e, sound, false, 1.0);
    const int onEmitter = Audio_PlaySound(props);
    EXPECT_EQ(Audio_SoundGetListenerMask(onEmitter), 2u);
    // Changing the emitter's mask to 6 reaches its voice and that voice's source.
    Audio_EmitterSetListenerMask(e, 6);
    EXPECT_EQ(Audio_SoundGetListenerMask(onEmitter), 6u);
    EXPECT_EQ(EngineWorld::SourceOf(onEmitter)->listenerMask, 6u);
    // A plain voice's mask can be set on the voice itself.
    Audio_SoundSetListenerMask(plain, 4);
    EXPECT_EQ(EngineWorld::SourceOf(plain)->listenerMask, 4u);
    EXPECT_EQ(Audio_SoundGetListenerMask(sound), 1u) << "not a voice id";
    Audio_SetListenerMask(1);
}

TEST(EngineListener, OnlyListenerZeroExists)
{
    EngineWorld world;
    EXPECT_EQ(Audio_GetListenerCount(), 1);
    // Any listener index but 0 gives -1 for info and data, and a position set for listener 1
    // leaves the context's position at listener 0's value of 3.
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerData(1), -1);
    EXPECT_GE(Audio_GetListenerInfo(0), 0);
    Audio_SetListenerPosition(0, 1, 2, 3);
    Audio_SetListenerPosition(1, 9, 9, 9);
    Audio_Tick();
    const ALCcontext_struct* context = alcGetCurrentContext();
    EXPECT_EQ(context->listenerPosition[2], 3.0f);
    EXPECT_EQ(context->listenerAt[2], 1.0f) << "start-up faces the listener along +z";
    // A negative master gain is stored as 0 and reaches the context's listener gain; the gain read
    // back for index 1 is 0 too.
    Audio_SetMasterGain(0, -1);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    EXPECT_EQ(context->listenerGain, 0.0f);
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
}

// Each falloff model as the device computes it for a voice played at a point, against the
// formulas, at distances before, inside and beyond the reference and maximum.
TEST(EngineFalloff, EveryModelGivesItsFormulasGain)
{
    // Each case gives the model number, the voice's distance along z, its reference and maximum
    // distances, the rolloff factor, and the gain expected on the first output channel.
    struct Case {
        int model;
        float dist, ref, max, factor;
        double expected;
    };
    // Inverse model: r / (r + f·(d − r)); for d 50, r 10, f 1 this is 10 / 50 = 0.2.
    auto inverse = [](double d, double r, double f) { return r / (f * (d - r) + r); };
    // The clamped models first force the distance into [ref, max]: 250 with 10 and 100 becomes
    // 100, and 5 becomes 10, which gives gain 1.
    auto clampd = [](double d, double r, double m) { return std::min(std::max(d, r), m); };
    // Linear model: 1 − f·(d − r)/(m − r); for d 40, r 10, m 100, f 0.5 this is 1 − 0.5·30/90 ≈
    // 0.833, and a distance of 150 treated as 100 gives 0.
    auto linear = [](double d, double r, double m, double f) { return 1 - f * (d - r) / (m - r); };
    // Power model: (d / r)^−f; for d 40, r 10, f 1.5 this is 4^−1.5 = 0.125.
    auto power = [](double d, double r, double f) { return std::pow(d / r, -f); };
    // Models 1, 3 and 5 are checked both inside and beyond the limits: model 1 at 250 keeps the
    // full distance, while model 6 at 400 is treated as 100, giving (100/10)^−1 = 0.1. Models 7
    // and 8 multiply ((m − d)/(m − r))^(d/m), here (60/90)^0.4, into the inverse and power
    // results.
    const Case cases[] = {
        {0, 50, 10, 100, 1, 1.0},
        {1, 50, 10, 100, 1, inverse(50, 10, 1)},
        {1, 250, 10, 100, 2, inverse(250, 10, 2)},
        {2, 250, 10, 100, 2, inverse(clampd(250, 10, 100), 10, 2)},
        {2, 5, 10, 100, 1, 1.0},
        {3, 40, 10, 100, 0.5f, linear(40, 10, 100, 0.5)},
        {3, 150, 10, 100, 1, linear(100, 10, 100, 1)},
        {4, 5, 10, 100, 1, 1.0},
        {4, 70, 10, 100, 1, linear(70, 10, 100, 1)},
        {5, 40, 10, 100, 1.5f, power(40, 10, 1.5)},
        {6, 400, 10, 100, 1, power(100, 10, 1)},
        {7, 40, 10, 100, 1, std::pow((100 - 40) / 90.0, 40 / 100.0) * inverse(40, 10, 1)},
        {8, 40, 10, 100, 2, std::pow((100 - 40) / 90.0, 40 / 100.0) * power(40, 10, 2)},
        {9, 40, 10, 100, 1, 1.0},  // unknown: the source gets model -1, which has no formula
    };
    EngineWorld world;
    const int sound = world.AddLongSound();
    ALCcontext_struct* context = alcGetCurrentContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The model set here is taken by voices played after the call.
        Audio_FalloffSet(c.model);
        AudioPosition at(0, 0, c.dist, c.ref, c.max, c.factor);
        AudioPlaybackProperties props(sound, false, 1.0, at);
        const int voice = Audio_PlaySound(props);
        ALsource* source = EngineWorld::SourceOf(voice);
        ASSERT_NE(source, nullptr);
        // Model 0 stays 0, models 1 to 8 become 0xD000 plus the model number (3 gives 0xD003), and
        // anything above 8 becomes -1.
        EXPECT_EQ(source->distanceModel, c.model <= 8 ? (c.model == 0 ? 0u : 0xD000u + uint32_t(c.model)) : uint32_t(-1));
        // calcSourceParams returns the mixing gains the device would use for this source, so the
        // falloff is checked without rendering any audio.
        const SMixingParams p = source->calcSourceParams(context, context->device, source->gain, SMixingParams{}, false);
        EXPECT_NEAR(p.gains[0], c.expected, 1e-5);
        // Each voice is stopped before the next case plays its own.
        Audio_StopAll(true);
    }
    // Model 0, the one with gain 1 at any distance, is set back once the cases are done.
    Audio_FalloffSet(0);
}

}  // namespace
