// The test-run download: a runner started without a game, on a machine whose save area names a
// development host, fetches the game's zip from that host, unpacks it and plays it; failed
// attempts are retried after a pause, and a host that never answers ends the run with a message.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "runner/life_game.h"
#include "runner/run_child.h"
#include "support/http_server.h"
#include "support/temp_dirs.h"

using namespace loadtest;

namespace {

void WriteDownloadSettings(const TempDir& dir, int port)
{
    std::filesystem::create_directories(dir.Path() + "/data/vxrunner");
    WriteText(dir.Path() + "/data/vxrunner/download_settings.ini",
              "[Download]\nhost_ip_address_preference=127.0.0.1\nhost_port_preference=" + std::to_string(port) + "\n");
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(DownloadRun, WithoutAGameTheZipIsFetchedFromTheDevelopmentHostAfterRetriesAndPlayed)
{
    TempDir dir;
    const std::string zip = dir.Path() + "/served.zip";
    ZipGamePackage(dir, lifegame::MakeDataFile(), zip);
    // The host is not ready for the first two attempts.
    testsupport::ChildServer server(testsupport::HttpServerCommand(zip, 2), 0);
    ASSERT_TRUE(server.Running());
    WriteDownloadSettings(dir, server.Port());

    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunRunner(dir, {"-game", dir.Path() + "/absent.ios"}, VX_LIFE_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_EQ(Count(r.out, "Connecting...\n"), 3u) << r.out;
    EXPECT_EQ(Count(r.out, "Download Error : the server answered with HTTP status 500\n"), 2u) << r.out;
    EXPECT_TRUE(InOrder(r.out, {"127.0.0.1 port " + std::to_string(server.Port()) + "\n", "Downloaded: Expanding...\n",
                                "r0: room creation code\n", "r1: game end 100002\n"}));
    EXPECT_GE(Seconds(start), 2.0) << "a pause before each retry";
    const std::string saved = dir.Path() + "/data/vxrunner/game/GameAssetsMac.zip";
    EXPECT_TRUE(ReadText(saved) == ReadText(zip)) << "the downloaded zip is the served one";
}

TEST(DownloadRun, AHostThatNeverServesTheGameEndsTheRunAfterTheLastAttempt)
{
    TempDir dir;
    testsupport::ChildServer server(testsupport::HttpServerCommand(), 0);  // a 404 for the zip
    ASSERT_TRUE(server.Running());
    WriteDownloadSettings(dir, server.Port());

    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunRunner(dir, {"-game", dir.Path() + "/absent.ios"}, VX_LIFE_GAME_RUNNER);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_EQ(Count(r.out, "Connecting...\n"), 5u) << r.out;
    EXPECT_NE(r.out.find("Test-run download failed 5 times from host 127.0.0.1 port " + std::to_string(server.Port())),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("r0: room creation code"), std::string::npos) << r.out;
    EXPECT_GE(Seconds(start), 4.0) << "four pauses between five attempts";
}

// A zip served that holds no game counts as a failed attempt too.
TEST(DownloadRun, AServedZipWithoutAGameIsRetriedLikeAFailedDownload)
{
    TempDir dir;
    const std::string stage = dir.Path() + "/stage";
    std::filesystem::create_directories(stage);
    WriteText(stage + "/readme.txt", "no game here");
    const std::string zip = dir.Path() + "/empty.zip";
    testsupport::RunCommand("cd '" + stage + "' && zip -q '" + zip + "' readme.txt");
    testsupport::ChildServer server(testsupport::HttpServerCommand(zip, 0), 0);
    ASSERT_TRUE(server.Running());
    WriteDownloadSettings(dir, server.Port());

    const RunResult r = RunRunner(dir, {"-game", dir.Path() + "/absent.ios"}, VX_LIFE_GAME_RUNNER);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "Not an iOS package, will retry...\n"), 5u) << r.out;
    EXPECT_NE(r.out.find("Test-run download failed 5 times"), std::string::npos) << r.out;
}

}  // namespace
