// The audio built-ins as scripts see them: what they answer with audio disabled, and the
// argument errors they raise themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "audio/audio_engine.h"
#include "builtin/audio_builtins.h"
#include "builtin/builtin_call.h"
#include "builtin/builtin_table.h"
#include "support/script_error.h"

namespace {

using namespace builtintest::names;

// The audio built-ins fill 116 consecutive table rows from row 1373, that is rows 1373 to 1488.
// The checks on the first and last names catch any shift of the block.
constexpr int kFirstAudioRow = 1373;
constexpr int kAudioRows = 116;

class AudioBuiltins : public ::testing::Test {
protected:
    // Both audio globals are saved here and restored in TearDown, because the tests change them.
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        m_savedNoAudio = g_fNoAudio;
        m_savedUseNewAudio = g_UseNewAudio;
    }
    void TearDown() override
    {
        g_fNoAudio = m_savedNoAudio;
        g_UseNewAudio = m_savedUseNewAudio;
    }
    bool m_savedNoAudio = false;
    bool m_savedUseNewAudio = false;
};

// Nine zeros: enough arguments for every audio built-in.
Val CallWithZeros(BuiltinFunction f)
{
    std::vector<RValue> args(9, testsupport::RawReal(0));
    Val result;
    f(result.v, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

TEST_F(AudioBuiltins, WithAudioDisabledOnlyTheListedOnesAnswer)
{
    g_fNoAudio = true;
    g_UseNewAudio = false;
    struct Answer {
        const char* name;
        uint32_t kind;
        double value;
    };
    const Answer answers[] = {
        {"audio_system_is_available", VALUE_BOOL, 1},
        {"audio_system_is_initialised", VALUE_BOOL, 1},
        {"audio_sound_is_playable", VALUE_REAL, 0},
        {"audio_stop_recording", VALUE_REAL, -1},
        {"MCI_command", VALUE_STRING, 0},
    };
    int bound = 0;
    // Every row in the block must be bound. Stdout is captured and dropped around each call, so
    // anything a built-in prints stays out of the test log.
    for (int row = kFirstAudioRow; row < kFirstAudioRow + kAudioRows; ++row) {
        const BuiltinRegistration& r = g_BuiltinTable[row];
        ASSERT_NE(r.function, nullptr) << r.name << " is bound";
        ++bound;
        testing::internal::CaptureStdout();
        const Val result = CallWithZeros(r.function);
        testing::internal::GetCapturedStdout();
        const Answer* answer = nullptr;
        for (const Answer& a : answers)
            if (std::strcmp(a.name, r.name) == 0) answer = &a;
        // Any built-in not in the list must answer undefined.
        if (answer == nullptr) {
            EXPECT_TRUE(result.IsUndefined()) << r.name;
            continue;
        }
        EXPECT_EQ(result.Kind(), answer->kind) << r.name;
        // For the string answer only the empty text is checked; its value field is not used.
        if (answer->kind == VALUE_STRING) EXPECT_EQ(Text(result), "") << r.name;
        else EXPECT_EQ(Num(result), answer->value) << r.name;
    }
    EXPECT_EQ(bound, kAudioRows);
    EXPECT_STREQ(g_BuiltinTable[kFirstAudioRow].name, "MCI_command");
    EXPECT_STREQ(g_BuiltinTable[kFirstAudioRow + kAudioRows - 1].name, "db_to_lin");
}

TEST_F(AudioBuiltins, TooFewArgumentsForThePlayFunctionsAndEffectsAreScriptErrors)
{
    g_fNoAudio = false;
    struct Case {
        BuiltinFunction f;
        int given;
        const char* error;
    };
    // Each case passes one argument fewer than the function requires, and the error names the
    // minimum.
    const Case cases[] = {
        {F_AudioPlaySound, 2, "audio_play_sound requires at least 3 arguments"},
        {F_AudioPlaySoundOn, 3, "audio_play_sound_on requires at least 4 arguments"},
        {F_AudioPlaySoundAt, 8, "audio_play_sound_at requires at least 9 arguments"},
        {F_AudioEffectCreate, 0, "audio_effect_create requires at least 1 argument"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args(size_t(c.given), testsupport::RawReal(0));
        EXPECT_EQ(ErrorOf([&] {
                      Val result;
                      c.f(result.v, nullptr, nullptr, c.given, args.data());
                  }),
                  c.error);
    }
}

// A bus argument that is not a bus is refused, never read as one.
TEST_F(AudioBuiltins, ABusArgumentOfAnotherKindIsAnError)
{
    g_fNoAudio = false;
    // A number and a string are each refused where a bus is expected, and the message names the
    // argument's position.
    EXPECT_EQ(ErrorOf([] { Call(F_AudioBusClearEmitters, {3}); }),
              "audio_bus_clear_emitters argument 1 incorrect type, expecting an audio bus");
    EXPECT_EQ(ErrorOf([] { Call(F_AudioEmitterBus, {0, "bus"}); }),
              "audio_emitter_bus argument 2 incorrect type, expecting an audio bus");
}

TEST_F(AudioBuiltins, DecibelsConvertBothWays)
{
    g_fNoAudio = false;
    // A linear 1 is 0 dB. -6 dB is 10^(-6/20), about 0.5012. Converting -12.5 dB to linear and
    // back returns it within 1e-12.
    EXPECT_EQ(Num(Call(F_LinToDb, {1})), 0.0);
    EXPECT_NEAR(Num(Call(F_DbToLin, {-6})), 0.501, 0.001);
    EXPECT_NEAR(Num(Call(F_LinToDb, {Num(Call(F_DbToLin, {-12.5}))})), -12.5, 1e-12);
}

}  // namespace
