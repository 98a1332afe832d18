// Buses, their effect slots and gain stage, effect structs with their parameters and properties,
// and the gain effect.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <chrono>
#include <future>
#include "audio/audio_effect.h"
#include "audio/emitter.h"
#include "audio/eq_effect.h"
#include "audio/gain_effect.h"
#include "audio_world.h"
#include "script/variable_access.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/vx_rvalue.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/variable_names.h"

namespace {

using audiotest::MixWorld;

// Looks up the variable slot for name on obj. Get and Set use this slot to reach a property.
int Id(VXObjectBase* obj, const char* name) { return Code_Variable_Find_Slot_From_Name(obj, name); }

// index defaults to ARRAY_INDEX_NO_INDEX for scalar properties. Pass an element index to read one
// element of an array property.
VXRValue Get(VXObjectBase* obj, const char* name, int index = ARRAY_INDEX_NO_INDEX)
{
    VXRValue out;
    Variable_GetValue_Direct(obj, Id(obj, name), index, &out, false, false);
    return out;
}

// A plain struct, as a script's struct literal makes it.
VXObjectBase* NewStruct()
{
    // Runs the built-in object constructor with an undefined value and no arguments, then returns
    // the object it made.
    RValue v;
    SetUndefined(&v);
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}

void Set(VXObjectBase* obj, const char* name, RValue value, int index = ARRAY_INDEX_NO_INDEX)
{
    Variable_SetValue_Direct(obj, Id(obj, name), index, &value);
}

double GetReal(VXObjectBase* obj, const char* name)
{
    const VXRValue v = Get(obj, name);
    return REAL_RValue(&v);
}

// Parameter 0 is bypass for every type (the descriptor test checks this), so index 1 sets the
// gain.
GainEffectStruct* NewGain(float gain)
{
    auto* s = static_cast<GainEffectStruct*>(AudioEffectStruct::Create(AudioEffect::Gain, nullptr));
    s->SetParam(1, gain);
    return s;
}

// A world whose sources play a constant level straight into the main bus's stereo pair.
class BusWorld : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    void TearDown() override
    {
        // Frees the owned objects in the order they were registered. This runs before the members
        // are destroyed, so the buses are gone before emitters_ and world_ go.
        for (VXObjectBase* obj : owned_) VXObjectBase::Free(obj, false);
    }
    // Registers obj to be freed at teardown and hands back the same pointer, so a creating call
    // can be wrapped in place.
    template <typename T> T* Own(T* obj)
    {
        owned_.push_back(obj);
        return obj;
    }
    // Plays a direct source of the level on bus (the main bus when null); returns its id.
    uint32_t PlayLevel(float level, AudioBus* bus = nullptr)
    {
        // Each call adds 4800 samples at the given level, which is 0.1 s at 48000, and levels_
        // keeps them for the whole test. Because each MixedLevel call mixes only 64 frames, every
        // check in a test still hears the source.
        levels_.emplace_back(4800, level);
        const uint32_t id = world_.Play(AL_FORMAT_MONO_FLOAT32, levels_.back().data(), 4800 * 4, 48000);
        alSourcei(id, AL_DIRECT, 1);
        if (bus != nullptr) alSourceBus(id, bus);
        return id;
    }
    // The left sample of frame 10 of one mixed period.
    float MixedLevel() { return world_.MixFloat(1, 64)[20]; }

    // Declared first, so it is destroyed after the emitters and the vectors below it.
    MixWorld world_;
    // Emitters outlive the buses they are linked to.
    CEmitter emitters_[2];
    std::vector<VXObjectBase*> owned_;
    std::vector<std::vector<float>> levels_;
};

// ---- The gain effect ----

TEST(GainEffect, AppliesNewLevelsAtOnceAndBypassLeavesTheBuffer)
{
    struct {
        float gain;
        bool bypass;
        float expected;  // factor on every sample
    } cases[] = {{1, false, 1}, {0.5f, false, 0.5f}, {0, false, 0}, {4, false, 4}, {3, true, 1}, {-2, false, 0}};
    for (const auto& c : cases) {
        GainEffect gain;
        std::vector<float> buffer(3 * 50, 0.75f);
        // A first pass at the default gain of 1 leaves the buffer at 0.75. The next pass then
        // shows a new gain applied in full within a single call.
        gain.Process(buffer.data(), 3, 50);
        gain.SetGain(c.gain);
        gain.SetBypassState(c.bypass ? 1.0f : 0.0f);
        gain.Process(buffer.data(), 3, 50);
        for (float v : buffer) ASSERT_NEAR(v, 0.75f * c.expected, 1e-5) << c.gain << (c.bypass ? " bypassed" : "");
    }
    GainEffect bus;
    EXPECT_EQ(bus.GetGain(), 1.0f);
    // FLT_MAX * 2 overflows to infinity, and SetGain brings it back to FLT_MAX, the maximum that
    // the descriptor test expects for the gain parameter.
    bus.SetGain(FLT_MAX * 2);
    EXPECT_EQ(bus.GetGain(), FLT_MAX);
}

TEST(GainEffect, TheSmootherAdvancesWhileBypassedOrWithoutChannels)
{
    GainEffect gain;
    gain.m_smoothedGain = 0.0f;  // as if mid-glide
    // The smoother advances 100 frames even with no buffer and no channels. Each frame closes the
    // gap to the target of 1 by the same ratio, so after 100 frames the gap is that ratio to the
    // 100th power.
    gain.Process(nullptr, 0, 100);
    EXPECT_NEAR(gain.m_smoothedGain, 1.0f - std::pow(0.97415978, 100), 1e-4);
    gain.SetBypassState(1);
    const float before = gain.m_smoothedGain;
    std::vector<float> buffer(20, 1.0f);
    // The 2 channels × 10 frames fill all 20 samples. The smoothed gain keeps rising, but because
    // the effect is bypassed each sample stays at 1.
    gain.Process(buffer.data(), 2, 10);
    EXPECT_GT(gain.m_smoothedGain, before);
    for (float v : buffer) EXPECT_EQ(v, 1.0f);
}

// ---- The effect framework ----

TEST(AudioEffectTypes, EveryTypeHasItsDescriptorsAndMakesItsStruct)
{
    // The expected descriptor count for each type index. For example, Gain is type 2 and has 2
    // descriptors, bypass and gain.
    const size_t counts[AudioEffect::kNumTypes] = {5, 4, 2, 3, 3, 4, 5, 4, 4, 4, 1};
    for (int type = 0; type < AudioEffect::kNumTypes; ++type) {
        const ParamDescriptorTable table = AudioEffect_GetParamDescriptors(type);
        ASSERT_EQ(table.count, counts[type]) << type;
        EXPECT_STREQ(table.entries[0].name, "bypass");
        EXPECT_TRUE(table.entries[0].integer);
        AudioEffectStruct* s = AudioEffectStruct::Create(type, nullptr);
        ASSERT_NE(s, nullptr) << type;
        EXPECT_EQ(s->GetType(), type);
        // The EQ struct's band structs are freed by hand before the EQ struct itself.
        if (type == AudioEffect::EQ)
            for (AudioEffectStruct* band : static_cast<EQEffectStruct*>(s)->m_bandStructs) VXObjectBase::Free(band, false);
        VXObjectBase::Free(s, false);
    }
    // -1 and 11 lie outside the type range, so they give an empty descriptor table and no struct
    // or effect.
    for (int type : {-1, 11}) {
        EXPECT_EQ(AudioEffect_GetParamDescriptors(type).count, 0u);
        EXPECT_EQ(AudioEffectStruct::Create(type, nullptr), nullptr);
        EXPECT_EQ(AudioEffect::Create(static_cast<AudioEffect::Type>(type), nullptr), nullptr);
    }
    EXPECT_EQ(AudioEffect_GetParamDescriptors(AudioEffect::Tremolo).entries[4].maximum, 4.0f);
    EXPECT_EQ(AudioEffect_GetParamDescriptors(AudioEffect::Gain).entries[1].maximum, FLT_MAX);
}

TEST_F(BusWorld, GainStructPropertiesClampAndReadBack)
{
    GainEffectStruct* s = Own(NewGain(0.5f));
    EXPECT_EQ(s->m_class, std::string("GainEffect"));
    EXPECT_EQ(Get(s, "type").kind, uint32_t(VALUE_INT32));
    EXPECT_EQ(Get(s, "type").v32, 2);
    struct {
        const char* name;
        double value;
        double readBack;
    } cases[] = {{"gain", 2.5, 2.5}, {"gain", -3, 0}, {"bypass", 2, 1}, {"bypass", 0.2, 0}, {"bypass", 1, 1}};
    for (const auto& c : cases) {
        Set(s, c.name, RealRValue(c.value));
        const VXRValue v = Get(s, c.name);
        EXPECT_EQ(REAL_RValue(&v), c.readBack) << c.name << " = " << c.value;
    }
    EXPECT_EQ(Get(s, "bypass").kind, uint32_t(VALUE_BOOL));
}

TEST_F(BusWorld, OptionsGiveTheParametersAndABadOneGivesNoStruct)
{
    VXObjectBase* options = Own(NewStruct());
    options->Add("gain", 4.0);
    AudioEffectStruct* s = Own(AudioEffectStruct::Create(AudioEffect::Gain, options));
    EXPECT_EQ(GetReal(s, "gain"), 4.0);
    // Without options, the gain parameter starts at 0.5.
    EXPECT_EQ(Own(AudioEffectStruct::Create(AudioEffect::Gain, nullptr))->GetParam(1), 0.5f);

    VXObjectBase* bad = Own(NewStruct());
    bad->Add("gain", "loud");
    // A sentinel value that Create can never return. It shows that the raised error left Create
    // before its result was assigned.
    AudioEffectStruct* made = reinterpret_cast<AudioEffectStruct*>(1);
    EXPECT_EQ(testsupport::ErrorOf([&] { made = AudioEffectStruct::Create(AudioEffect::Gain, bad); }),
              "unable to convert string \"loud\" to number");
    EXPECT_EQ(made, reinterpret_cast<AudioEffectStruct*>(1)) << "no struct results";

    std::string error = testsupport::ErrorOf([&] { Set(s, "gain", VXRValue("x")); });
    EXPECT_EQ(error, "unable to convert string \"x\" to number");
    EXPECT_EQ(GetReal(s, "gain"), 4.0) << "an assignment that raises keeps the old value";
}

// ---- Buses ----

TEST_F(BusWorld, SlotsRunInOrderThenTheBusGain)
{
    // The mixer pointer is atomic, so every access here goes through load().
    AudioBus* main = g_pAudioMixer.load()->GetMainBus();
    PlayLevel(0.1f);
    EXPECT_NEAR(MixedLevel(), 0.1f, 1e-6) << "a new bus passes samples unchanged";
    GainEffectStruct* half = Own(NewGain(0.5f));
    GainEffectStruct* triple = Own(NewGain(3.0f));
    // Slots 0 and 5 are filled and the slots in between stay empty. The result is 0.1 × 0.5 × 3 ×
    // 2 = 0.3, the product of both effects and then the bus gain.
    main->SetEffect(0, half);
    main->SetEffect(5, triple);
    Set(main, "gain", RealRValue(2.0));
    EXPECT_EQ(GetReal(main, "gain"), 2.0);
    EXPECT_NEAR(MixedLevel(), 0.1f * 0.5f * 3.0f * 2.0f, 1e-5);

    // Only the bypassed effect drops out, giving 0.1 × 3 × 2 = 0.6.
    Set(half, "bypass", RealRValue(1));
    EXPECT_NEAR(MixedLevel(), 0.1f * 3.0f * 2.0f, 1e-5) << "a bypassed effect is skipped";
    // A bypassed bus skips its effects and its gain, so the level returns to 0.1.
    Set(main, "bypass", RealRValue(1));
    const VXRValue bypass = Get(main, "bypass");
    EXPECT_TRUE(BOOL_RValue(&bypass));
    EXPECT_NEAR(MixedLevel(), 0.1f, 1e-6) << "a bypassed bus runs neither effects nor gain";
}

TEST_F(BusWorld, OtherBusesRunOnlyWithEmittersAndSumIntoTheMainBus)
{
    AudioBus* main = g_pAudioMixer.load()->GetMainBus();
    AudioBus* bus = g_pAudioMixer.load()->CreateBus();
    Own(bus);
    bus->SetGain(0.5f);
    bus->SetEffect(0, Own(NewGain(4.0f)));
    main->SetGain(3.0f);
    PlayLevel(0.1f, bus);
    // Until an emitter is linked, the bus skips its 0.5 gain and its ×4 effect, and only the main
    // bus's gain of 3 applies: 0.1 × 3 = 0.3.
    EXPECT_NEAR(MixedLevel(), 0.1f * 3.0f, 1e-6) << "a bus without emitters passes its sources unprocessed";
    CEmitter& emitter = emitters_[0];
    // Once the emitter is linked, the bus processes its sources: 0.1 × 4 × 0.5 = 0.2 goes into the
    // main bus, which multiplies it by 3 to give 0.6.
    g_pAudioMixer.load()->LinkEmitterToBus(&emitter, bus);
    EXPECT_EQ(emitter.GetBus(), bus);
    EXPECT_NEAR(MixedLevel(), 0.1f * 4.0f * 0.5f * 3.0f, 1e-5);
    PlayLevel(0.2f);
    // The bus output of 0.2 and the direct 0.2 are summed before the main gain, giving 1.2.
    EXPECT_NEAR(MixedLevel(), (0.1f * 4.0f * 0.5f + 0.2f) * 3.0f, 1e-5) << "buses and direct sources sum";
    // With the bus bypassed, its source enters the main bus unchanged: (0.1 + 0.2) × 3 = 0.9.
    bus->SetBypassState(true);
    EXPECT_NEAR(MixedLevel(), (0.1f + 0.2f) * 3.0f, 1e-5);
}

TEST_F(BusWorld, AStructInTwoSlotsHasTwoInstancesThatFollowItsChanges)
{
    AudioBus* main = g_pAudioMixer.load()->GetMainBus();
    GainEffectStruct* s = Own(NewGain(0.5f));
    // No slot holds the struct yet, so this change reaches only the struct's own value.
    s->SetParam(1, 2.0f);
    EXPECT_EQ(s->GetInstanceCount(), 0u) << "a struct in no slot has no instance";
    // Putting one struct into two slots makes two live instances, one per slot.
    main->SetEffect(1, s);
    main->SetEffect(2, s);
    EXPECT_EQ(s->GetInstanceCount(), 2u);
    PlayLevel(0.1f);
    // Both instances take the struct's gain of 2, so 0.1 × 2 × 2 = 0.4.
    EXPECT_NEAR(MixedLevel(), 0.1f * 2 * 2, 1e-5) << "the first instance starts from the struct's value";
    // A property change on the struct reaches both instances: 0.1 × 3 × 3 = 0.9.
    Set(s, "gain", RealRValue(3.0));
    EXPECT_NEAR(MixedLevel(), 0.1f * 3 * 3, 1e-5);
    // Emptying slot 1 destroys its instance, so the later gain of 0.5 is applied only once.
    main->SetEffect(1, nullptr);
    EXPECT_EQ(s->GetInstanceCount(), 1u);
    Set(s, "gain", RealRValue(0.5));
    EXPECT_NEAR(MixedLevel(), 0.1f * 0.5f, 1e-6);
}

TEST_F(BusWorld, TheEffectsPropertyReadsAndWritesSlots)
{
    AudioBus* main = g_pAudioMixer.load()->GetMainBus();
    GainEffectStruct* s = Own(NewGain(0.5f));
    // With an index, a write to effects fills that single slot.
    Set(main, "effects", ObjectRValue(s), 3);
    EXPECT_EQ(main->GetEffect(3), s);
    EXPECT_EQ(Get(main, "effects", 3).pObj, s);
    {
        // Reading effects without an index gives an 8-entry array that holds each slot's struct,
        // or undefined for an empty slot.
        VXRValue all = Get(main, "effects");
        ASSERT_EQ(KIND_RValue(&all), uint32_t(VALUE_ARRAY));
        ASSERT_EQ(ArrayGetLength(&all), 8);
        EXPECT_EQ(ARRAY_RVAL_RValue(&all, 3)->pObj, s);
        EXPECT_EQ(KIND_RValue(ARRAY_RVAL_RValue(&all, 2)), uint32_t(VALUE_UNDEFINED));
        // No collector runs here: the array goes by hand.
        RefDynamicArrayOfRValue* array = all.pArray;
        // all is set to undefined first, so the freed array is no longer referenced by any value
        // here.
        SetUndefined(&all);
        VXObjectBase::Free(array, false);
    }
    RValue undefined;
    SetUndefined(&undefined);
    // Writing undefined empties the slot.
    Set(main, "effects", undefined, 3);
    EXPECT_EQ(main->GetEffect(3), nullptr);
    EXPECT_EQ(s->GetInstanceCount(), 0u) << "emptying a slot destroys its live effect";

    // There are 8 slots, so the valid indices are 0 to 7, for reads and writes alike.
    EXPECT_EQ(testsupport::ErrorOf([&] { Get(main, "effects", 8); }), "Invalid index 8 for array of size 8.");
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(main, "effects", ObjectRValue(s), 8); }),
              "Invalid index 8 for array of size 8.");
    // A write without an index would replace the whole array, and it is refused.
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(main, "effects", ObjectRValue(s)); }),
              "Cannot overwrite AudioBus.effects - access elements by index.");
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(main, "effects", RealRValue(1), 0); }),
              "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    VXObjectBase* plain = Own(NewStruct());
    EXPECT_EQ(testsupport::ErrorOf([&] { Set(main, "effects", ObjectRValue(plain), 0); }),
              "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
}

TEST_F(BusWorld, FreeingABusMovesItsEmittersAndFreesItsEntry)
{
    // first is not passed to Own, because the test frees it itself.
    AudioBus* first = g_pAudioMixer.load()->CreateBus();
    AudioBus* second = Own(g_pAudioMixer.load()->CreateBus());
    CEmitter& a = emitters_[0];
    CEmitter& b = emitters_[1];
    g_pAudioMixer.load()->LinkEmitterToBus(&a, first);
    g_pAudioMixer.load()->LinkEmitterToBus(&b, first);
    GainEffectStruct* s = Own(NewGain(2.0f));
    first->SetEffect(0, s);
    // Freeing the bus moves both of its emitters to the main bus and destroys the effect instance
    // in its slot.
    VXObjectBase::Free(first, false);
    EXPECT_EQ(a.GetBus(), g_pAudioMixer.load()->GetMainBus());
    EXPECT_EQ(b.GetBus(), g_pAudioMixer.load()->GetMainBus());
    EXPECT_EQ(s->GetInstanceCount(), 0u);
    AudioBus* third = Own(g_pAudioMixer.load()->CreateBus());
    // The list holds the two live created buses, and third has taken the entry that first left
    // free.
    ASSERT_EQ(g_pAudioMixer.load()->GetBuses().size(), 2u);
    EXPECT_EQ(g_pAudioMixer.load()->GetBuses()[0], third) << "the freed entry is reused";
    EXPECT_EQ(g_pAudioMixer.load()->GetBuses()[1], second);
}

TEST_F(BusWorld, FreeingAStructEmptiesTheSlotsThatHoldIt)
{
    AudioBus* main = g_pAudioMixer.load()->GetMainBus();
    AudioBus* bus = Own(g_pAudioMixer.load()->CreateBus());
    // Not passed to Own, because the test frees it below, while it still sits in both slots.
    GainEffectStruct* s = NewGain(0.25f);
    main->SetEffect(0, s);
    bus->SetEffect(7, s);
    VXObjectBase::Free(s, false);
    EXPECT_EQ(main->GetEffect(0), nullptr);
    EXPECT_EQ(bus->GetEffect(7), nullptr);
    PlayLevel(0.1f);
    EXPECT_NEAR(MixedLevel(), 0.1f, 1e-6);
}

// A getter of an option that looks, from another thread, whether the mixer lock is free.
bool g_lockWasFree = false;
// Runs as an option's property getter. The probe thread takes and releases the mixer lock. If the
// lock were held while this getter runs, the probe could not finish within the 2-second wait and
// g_lockWasFree would stay false. The value 1.5 becomes the gain.
void ProbeLockGetter(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    auto probe = std::async(std::launch::async, [] {
        AudioMixer::Lock();
        AudioMixer::Unlock();
    });
    g_lockWasFree = probe.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    result = RealRValue(1.5);
}

TEST_F(BusWorld, ScriptCodeRunsWithoutTheMixerLock)
{
    VXObjectBase* options = Own(NewStruct());
    VXObjectBase* accessor = Own(JS_SetupProperty(ProbeLockGetter, nullptr));
    // Any function objects the accessor keeps under keys 0 and 1 are owned too, so teardown frees
    // them along with it.
    for (int key : {0, 1}) {
        const RValue* function = accessor->InternalReadVXVar(key);
        if (function != nullptr && function->pObj != nullptr) Own(function->pObj);
    }
    RValue desc = ObjectRValue(accessor);
    // Defines "gain" on options as the accessor, so reading it calls ProbeLockGetter.
    ASSERT_EQ(JS_DefineOwnProperty(options, "gain", &desc, false), 1);
    g_lockWasFree = false;
    // Create reads the gain option, which runs the getter and its probe, and the getter's 1.5
    // becomes the gain.
    AudioEffectStruct* s = Own(AudioEffectStruct::Create(AudioEffect::Gain, options));
    EXPECT_TRUE(g_lockWasFree);
    EXPECT_EQ(s->GetParam(1), 1.5f);

    // A setter whose conversion raises leaves the lock free too.
    g_pAudioMixer.load()->GetMainBus()->SetEffect(0, s);
    testsupport::ErrorOf([&] { Set(s, "gain", VXRValue("nope")); });
    auto probe = std::async(std::launch::async, [] {
        AudioMixer::Lock();
        AudioMixer::Unlock();
    });
    EXPECT_EQ(probe.wait_for(std::chrono::seconds(2)), std::future_status::ready);
}

}  // namespace
