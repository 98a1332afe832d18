// The runner loads the data file the builder makes, binds every name the game's units use and
// starts room 0.
#include <gmock/gmock.h>

#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "game/built_game.h"
#include "game_units.h"
#include "instance/object.h"
#include "room/room_lifecycle.h"
#include "support/headless_run.h"
#include "support/temp_dirs.h"

using namespace gametest;

namespace {

// The built file turns the audio engine on: it runs on the dummy device and is shut down after.
class BuiltGameLoad : public Game {
protected:
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override
    {
        Game::TearDown();
        AudioBus* main = g_pAudioMixer != nullptr ? g_pAudioMixer.load()->GetMainBus() : nullptr;
        Audio_Quit();
        if (main != nullptr) VXObjectBase::Free(main, false);
        g_UseNewAudio = false;
        ::unsetenv("SDL_AUDIODRIVER");
    }
};

TEST_F(BuiltGameLoad, TheBuiltFileLoadsWithEveryNameBoundAndStartsRoomZero)
{
    testing::internal::CaptureStdout();
    Play(Built().bytes);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, testing::Not(testing::HasSubstr("bound to nothing")));
    EXPECT_EQ(Current_Room, 0);
    for (int i = 0; g_Vars[i] != nullptr; ++i) EXPECT_NE(g_Vars[i]->id, -1) << g_Vars[i]->pName;
    for (int i = 0; g_Funcs[i] != nullptr; ++i) EXPECT_NE(g_Funcs[i]->id, -1) << g_Funcs[i]->pName;
    // The objects the units address by index, with their parents.
    const std::pair<int, const char*> objects[] = {{26, "oPlayer"}, {117, "oObject"}, {266, "o_recolor"},
                                                   {347, "oGame"},  {3, "oWall"},     {53, "oFloor"}};
    for (const auto& [index, name] : objects) {
        const CObjectQS* o = Object_Data(index);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_STREQ(o->m_pName, name);
    }
    EXPECT_EQ(Object_Data(25), nullptr);
    ASSERT_NE(Object_Data(317), nullptr);
    EXPECT_EQ(Object_Data(317)->m_pParent, Object_Data(117));
}

// The runner started on a data file without a window loads it, binds every name, starts room 0 and
// runs its main loop a second.
testing::AssertionResult RunsHeadless(const std::string& path)
{
    const auto run = testsupport::RunHeadless(VX_RUNNER_PROGRAM, path, {}, std::chrono::seconds(1));
    for (const char* fault : {"bound to nothing", "ERROR", "runtime error", "Sanitizer", "Load failed"})
        if (run.output.find(fault) != std::string::npos)
            return testing::AssertionFailure() << "'" << fault << "' in:\n" << run.output;
    if (!run.Looped()) return testing::AssertionFailure() << "no main loop in:\n" << run.output;
    return testing::AssertionSuccess();
}

TEST(BuiltGameRun, TheRunnerStartsOnTheBuiltFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/game.ios";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Built().bytes.data()), static_cast<std::streamsize>(Built().bytes.size()));
    EXPECT_TRUE(RunsHeadless(path));
}

#ifdef VX_GAME_DATA
// The game's own data file, as the build made it with the game's art.
TEST(BuiltGameRun, TheRunnerStartsOnTheGamesOwnDataFile)
{
    EXPECT_TRUE(RunsHeadless(VX_GAME_DATA));
}
#endif

}  // namespace
