// The audio built-ins over a running engine with a game's sounds: the play functions' optional arguments, the voice
// calls a game makes in turn, and the kinds of the results.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "audio/audio_chunks.h"
#include "audio/audio_engine.h"
#include "audio/emitter.h"
#include "audio/ogg_audio.h"
#include "audio/engine_world.h"
#include "builtin/audio_builtins.h"
#include "builtin/builtin_call.h"
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "runner/data_load.h"
#include "script/builtin_variables.h"
#include "support/script_error.h"
#include "value/array.h"

namespace {

using audiotest::EngineWorld;
using dstest::Call;
using dstest::Num;
using dstest::Text;
using dstest::Val;

// The game's sounds come from a writer-made data file read by the loader's chunk rows: sound 0
// "snd_click" (0.1 s), sound 1 "snd_music" (10 s).
class AudioBuiltinsPlaying : public ::testing::Test {
protected:
    // Builds a data file holding two sound records and their two WAV entries, and publishes the
    // image bounds in the two globals. It then hands each chunk to the reader found for its tag. A
    // chunk's header is the eight bytes before its data, tag first and size after, so both are
    // read backwards from the chunk offset. Audio_Prepare runs only once both chunks have loaded.
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        vxdf::Writer w;
        vxdf::SoundRecord click;
        click.name = "snd_click";
        click.fileName = "click.wav";
        // The music record starts as a copy of the click record, so only the name, the file name
        // and audioFile change; audioFile 1 points it at the second WAV entry.
        vxdf::SoundRecord music = click;
        music.name = "snd_music";
        music.fileName = "music.wav";
        music.audioFile = 1;
        const int sond = vxdf::WriteSounds(w, {click, music}).Index();
        // At 48000 samples a second in one channel, 4800 samples last 0.1 s and 480000 samples
        // last 10 s, the lengths the two sounds are expected to have.
        const int audo = vxdf::WriteAudio(w, {vxdf::MakeWav16(1, 48000, std::vector<int16_t>(4800, 100)),
                                              vxdf::MakeWav16(1, 48000, std::vector<int16_t>(480000, 8192))})
                             .Index();
        m_image = w.Finish();
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
        LoadError_Clear();
        for (int index : {sond, audo}) {
            uint8_t* chunk = m_image.data() + w.OffsetOf(vxdf::Label{index, 0});
            uint32_t size = 0;
            uint32_t tag = 0;
            std::memcpy(&size, chunk - 4, 4);
            std::memcpy(&tag, chunk - 8, 4);
            // LoadError_Clear ran first, so any text shown on failure belongs to this chunk's
            // read.
            ASSERT_TRUE(DataFile_FindChunk(tag)->read(chunk, size, m_image.data())) << LoadError_Text();
        }
        Audio_Prepare();
    }
    // The globals are cleared because m_image, which they point into, is freed with the fixture.
    void TearDown() override { g_pWADBaseAddress = g_pWADEndAddress = nullptr; }
    // Converts a script's numeric voice id to the engine's noise; the tests check the result for
    // null before reading it.
    const CNoise* Voice(const Val& id) { return Audio_GetNoiseFromID(int(Num(id))); }

    std::vector<uint8_t> m_image;  // the sounds play from it in place: it outlives the engine
    // Declared after m_image, so it is destroyed first, since members are torn down in reverse
    // order; that keeps the image alive until the world is gone, as the comment on m_image
    // requires.
    EngineWorld world;
};

TEST_F(AudioBuiltinsPlaying, PlayPauseResumeAndGainAsAGameDoes)
{
    // The fourth argument, 0.2, is the gain read back below. The voice plays sound 1, the
    // 10-second one, so it is still playing when queried.
    const Val voice = Call(F_AudioPlaySound, {1, 1, false, 0.2});
    ASSERT_EQ(voice.Kind(), VALUE_REAL);
    // Voice ids lie above BASE_SOUND_INDEX, apart from the sound indices a script also passes as
    // numbers.
    EXPECT_GE(Num(voice), BASE_SOUND_INDEX + 1);
    EXPECT_FLOAT_EQ(float(Num(Call(F_AudioSoundGetGain, {voice}))), 0.2f);
    EXPECT_EQ(Num(Call(F_AudioIsPlaying, {voice})), 1);
    Call(F_AudioPauseSound, {voice});
    EXPECT_EQ(Num(Call(F_AudioIsPaused, {voice})), 1);
    EXPECT_EQ(Num(Call(F_AudioIsPlaying, {voice})), 1) << "paused counts as playing";
    Call(F_AudioResumeSound, {voice});
    EXPECT_EQ(Num(Call(F_AudioIsPaused, {voice})), 0);
    // With 0 as the third argument the new gain reads back at once.
    Call(F_AudioSoundGain, {voice, 0.5, 0});
    EXPECT_FLOAT_EQ(float(Num(Call(F_AudioSoundGetGain, {voice}))), 0.5f);
    Call(F_AudioStopSound, {voice});
    // A stopped voice no longer exists, so its id names nothing afterwards.
    EXPECT_EQ(Num(Call(F_AudioExists, {voice})), 0);
}

TEST_F(AudioBuiltinsPlaying, OptionalPlayArgumentsAreReadOnlyWhenGivenAndFewEnough)
{
    const Val undefined;
    struct Case {
        const char* what;
        std::vector<Val> args;
        float gain, offset, pitch;
        uint32_t mask;
    };
    // Read before any call, so each case compares against the mask a voice gets when none is
    // passed.
    const uint32_t defaultMask = g_GlobalListenerMask;
    // Gain defaults to 1, offset to -1 and pitch to 1. An undefined argument keeps its default
    // while later ones are still read, and a negative gain ends as 0. With eight arguments, one
    // more than the seven of the full form, none of the optional ones is read.
    const std::vector<Case> cases = {
        {"defaults", {1, 10, false}, 1.0f, -1.0f, 1.0f, defaultMask},
        {"undefined gain, offset", {1, 10, false, undefined, 2.5}, 1.0f, 2.5f, 1.0f, defaultMask},
        {"negative gain", {1, 10, false, -3}, 0.0f, -1.0f, 1.0f, defaultMask},
        {"all four", {1, 10, false, 0.5, 0.25, 2, 3}, 0.5f, 0.25f, 2.0f, 3u},
        {"eight: none read", {1, 10, false, 0.5, 0.25, 2, 3, 9}, 1.0f, -1.0f, 1.0f, defaultMask},
    };
    for (const Case& c : cases) {
        std::vector<RValue> raw;
        for (const Val& a : c.args) raw.push_back(a.v);
        Val id;
        F_AudioPlaySound(id.v, nullptr, nullptr, int(raw.size()), raw.data());
        const CNoise* voice = Voice(id);
        ASSERT_NE(voice, nullptr) << c.what;
        EXPECT_FLOAT_EQ(voice->mGain.GetTarget(), c.gain) << c.what;
        EXPECT_FLOAT_EQ(voice->mOffset, c.offset) << c.what;
        EXPECT_FLOAT_EQ(voice->mPitch, c.pitch) << c.what;
        EXPECT_EQ(voice->mListenerMask, c.mask) << c.what;
    }
    // The same rule after the other functions' required arguments.
    const Val emitter = Call(F_AudioEmitterCreate, {});
    EXPECT_EQ(emitter.Kind(), VALUE_INT32);
    // Four required arguments come first, so 0.25 is the first optional one, the gain.
    const Val on = Call(F_AudioPlaySoundOn, {emitter, 1, false, 10, 0.25});
    ASSERT_NE(Voice(on), nullptr);
    EXPECT_FLOAT_EQ(Voice(on)->mGain.GetTarget(), 0.25f);
    // Nine required arguments come first, then an undefined gain and an offset of 1.5; the gain
    // keeps its default of 1.
    const Val at = Call(F_AudioPlaySoundAt, {1, 0, 0, 0, 100, 300, 1, false, 10, undefined, 1.5});
    ASSERT_NE(Voice(at), nullptr);
    EXPECT_FLOAT_EQ(Voice(at)->mOffset, 1.5f);
    EXPECT_FLOAT_EQ(Voice(at)->mGain.GetTarget(), 1.0f);
}

TEST_F(AudioBuiltinsPlaying, ResultsCarryTheirKinds)
{
    EXPECT_EQ(Text(Call(F_AudioGetName, {0})), "snd_click");
    // Index 7 names no sound, so the name is the text "<undefined>" and the type is -1.
    EXPECT_EQ(Text(Call(F_AudioGetName, {7})), "<undefined>");
    EXPECT_EQ(Num(Call(F_AudioGetType, {0})), 0);
    EXPECT_EQ(Num(Call(F_AudioGetType, {7})), -1);
    EXPECT_EQ(Num(Call(F_AudioSystem, {})), 1);
    const Val length = Call(F_AudioSoundLength, {0});
    EXPECT_EQ(length.Kind(), VALUE_REAL);
    EXPECT_FLOAT_EQ(float(Num(length)), 0.1f);
    const Val group = Call(F_AudioSoundGetAudioGroup, {1});
    EXPECT_EQ(group.Kind(), VALUE_INT32);
    EXPECT_EQ(group.v.v32, 0);
    // Group 0 holds both sounds, listed by index as int32 cells in the order 0, 1; the test owns
    // the array and frees it.
    Val assets = Call(F_AudioGroupGetAssets, {0});
    ASSERT_EQ(assets.Kind(), VALUE_ARRAY);
    ASSERT_EQ(Array_GetLength(assets.v.pArray), 2);
    for (int i = 0; i < 2; ++i) {
        const RValue* cell = Array_GetEntry(assets.v.pArray, i);
        EXPECT_EQ(cell->kind & KIND_MASK, uint32_t(VALUE_INT32));
        EXPECT_EQ(cell->v32, i);
    }
    dstest::FreeArrays({&assets});
    // The loop flag of a voice started with loop true comes back as a bool, not a real.
    const Val loop = Call(F_AudioSoundGetLoop, {Call(F_AudioPlaySound, {1, 1, true})});
    EXPECT_EQ(loop.Kind(), VALUE_BOOL);
    EXPECT_EQ(Num(loop), 1);
    EXPECT_EQ(Call(F_AudioEmitterExists, {0}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Num(Call(F_AudioGroupIsLoaded, {0})), 1);
    EXPECT_EQ(Num(Call(F_AudioGroupLoadProgress, {0})), 100);
    const Val musicIsPlaying = Call(F_AudioMusicIsPlaying, {});
    EXPECT_EQ(musicIsPlaying.Kind(), VALUE_REAL);
    EXPECT_EQ(Num(musicIsPlaying), 0);
    EXPECT_TRUE(Call(F_AudioStopMusic, {}).IsUndefined());
}

TEST_F(AudioBuiltinsPlaying, BusesAndEffectsAreObjects)
{
    // The bus and the effect are objects that this test frees itself at the end.
    Val bus = Call(F_AudioBusCreate, {});
    ASSERT_EQ(bus.Kind(), VALUE_OBJECT);
    EXPECT_EQ(bus.v.pObj->m_kind, OBJECT_KIND_AUDIO_BUS);
    const Val emitter = Call(F_AudioEmitterCreate, {});
    Call(F_AudioEmitterBus, {emitter, bus});
    EXPECT_EQ(Call(F_AudioEmitterGetBus, {emitter}).v.pObj, bus.v.pObj);
    Val emitters = Call(F_AudioBusGetEmitters, {bus});
    ASSERT_EQ(emitters.Kind(), VALUE_ARRAY);
    ASSERT_EQ(Array_GetLength(emitters.v.pArray), 1);
    EXPECT_EQ(Array_GetEntry(emitters.v.pArray, 0)->kind & KIND_MASK, uint32_t(VALUE_REAL));
    // The emitter's int32 id comes back as a real cell of the same value.
    EXPECT_EQ(Array_GetEntry(emitters.v.pArray, 0)->val, emitter.v.v32);
    dstest::FreeArrays({&emitters});
    Call(F_AudioBusClearEmitters, {bus});
    // Clearing a bus sends its emitters back to the mixer's main bus.
    EXPECT_EQ(Call(F_AudioEmitterGetBus, {emitter}).v.pObj, g_pAudioMixer.load()->GetMainBus());
    const Val effect = Call(F_AudioEffectCreate, {0});
    ASSERT_EQ(effect.Kind(), VALUE_OBJECT);
    EXPECT_EQ(effect.v.pObj->m_kind, OBJECT_KIND_AUDIO_EFFECT);
    // No collector runs here.
    VXObjectBase::Free(effect.v.pObj, false);
    VXObjectBase::Free(bus.v.pObj, false);
}

TEST_F(AudioBuiltinsPlaying, ASyncGroupLoopsOnlyForAPositiveArgument)
{
    struct Case {
        double loop;
        uint8_t expected;
    };
    // Only a loop argument above zero loops: 1 and 3 give 1, while 0 and -2 give 0.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{-2, 0}, Case{3, 1}}) {
        const int group = int(Num(Call(F_AudioCreateSyncGroup, {c.loop})));
        ASSERT_NE(g_OggAudio.GetSyncGroup(group), nullptr) << c.loop;
        EXPECT_EQ(g_OggAudio.GetSyncGroup(group)->m_loop, c.expected) << c.loop;
        EXPECT_EQ(Num(Call(F_AudioDestroySyncGroup, {group})), 0);
    }
}

// Fills the built-in variable table on first use, then reads the named variable with no instance
// and no array index into a value that starts as real 0.
RValue ReadVariable(const char* name)
{
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    RValue out = testsupport::RawReal(0);
    Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &out);
    return out;
}

TEST_F(AudioBuiltinsPlaying, TheMainBusVariableIsTheMixersMainBus)
{
    const RValue bus = ReadVariable("audio_bus_main");
    ASSERT_EQ(bus.kind & KIND_MASK, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(bus.pObj, g_pAudioMixer.load()->GetMainBus());
}

// No fixture runs here, so no engine exists. The first assert makes a mixer left over from another
// test fail here rather than pass the wrong check.
TEST(AudioVariables, TheMainBusIsUndefinedWithoutAMixer)
{
    ASSERT_EQ(g_pAudioMixer.load(), nullptr);
    EXPECT_EQ(ReadVariable("audio_bus_main").kind & KIND_MASK, uint32_t(VALUE_UNDEFINED));
}

}  // namespace
