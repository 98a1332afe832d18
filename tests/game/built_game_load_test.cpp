// The runner loads the data file the builder makes, binds every name the game's units use and
// starts room 0.
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include "audio/audio_bus.h"
#include "audio/audio_engine.h"
#include "game/built_game.h"
#include "game_units.h"
#include "instance/object.h"
#include "room/room_lifecycle.h"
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
        AudioBus* main = g_pAudioMixer != nullptr ? g_pAudioMixer->GetMainBus() : nullptr;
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

// The runner program started on a data file without a window, stopped once its main loop runs a
// second (the game never ends by itself): its output, and whether the loop was reached.
struct HeadlessRun {
    std::string output;
    bool looped = false;
};

HeadlessRun RunHeadless(const std::string& path)
{
    testsupport::TempDir dir;
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::vector<std::string> env = {"XDG_DATA_HOME=" + dir.Path() + "/data", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0) env.push_back(*e);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VX_RUNNER_PROGRAM, game = "-game", headless = "-headless", file = path;
    argv = {program.data(), game.data(), file.data(), headless.data(), nullptr};
    pid_t pid = 0;
    const bool started = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    HeadlessRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::chrono::steady_clock::time_point stopAt = deadline;
    bool stopped = false;
    while (started) {
        pollfd p{pipe[0], POLLIN, 0};
        ::poll(&p, 1, 100);
        char chunk[4096];
        const ssize_t n = (p.revents & (POLLIN | POLLHUP)) ? ::read(pipe[0], chunk, sizeof chunk) : -1;
        if (n == 0) break;
        if (n > 0) run.output.append(chunk, static_cast<size_t>(n));
        if (!run.looped && run.output.find("Entering main loop.") != std::string::npos) {
            run.looped = true;
            stopAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        if (!stopped && std::chrono::steady_clock::now() >= stopAt) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
    }
    ::close(pipe[0]);
    if (started) ::waitpid(pid, nullptr, 0);
    return run;
}

testing::AssertionResult RunsHeadless(const std::string& path)
{
    const HeadlessRun run = RunHeadless(path);
    for (const char* fault : {"bound to nothing", "ERROR", "runtime error", "Sanitizer", "Load failed"})
        if (run.output.find(fault) != std::string::npos)
            return testing::AssertionFailure() << "'" << fault << "' in:\n" << run.output;
    if (!run.looped) return testing::AssertionFailure() << "no main loop in:\n" << run.output;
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
