// The version label and the link buttons in the running game: the membership flag, the label in
// the main menu and the settings room only, one version request per new label, and the two pages
// opened in the web browser; with no base address in options.ini nothing is requested or opened.
#include "game/harness.h"

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <thread>

#include "buffer/ini_file.h"
#include "instance/instance.h"
#include "value/ref_string.h"
#include "runner/startup.h"
#include "support/http_server.h"

using gameharness::Game;

namespace {

constexpr int kVersion = 40;
constexpr int kDownloads = 43;
constexpr int kShop = 120;
constexpr int kWorldRoom = 15;  // no creation code, no instance that reads the avatar
constexpr int kSettingsRoom = 14;
constexpr const char* kNoBase = "No web base address ([Game] WebBaseAddress in options.ini)";

std::string Text(const VXRValue& value)
{
    return KIND_RValue(&value) == VALUE_STRING && StringText(&value) != nullptr ? StringText(&value) : "";
}

// The box around the pixels of exactly that colour inside the area; right < 0 when there are none.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
Box PixelsOf(const std::vector<uint8_t>& screen, uint8_t r, uint8_t g, uint8_t b, int x0, int y0, int x1, int y1)
{
    Box box;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &screen[(static_cast<size_t>(y) * 1280 + x) * 4];
            if (p[0] != r || p[1] != g || p[2] != b) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// The label's text starts at the position (the default font leaves a pixel or two) and is one line.
void ExpectLabelAt(const Box& box, int x, int y)
{
    ASSERT_GE(box.right, 0) << "no label";
    EXPECT_GE(box.left, x);
    EXPECT_LE(box.left, x + 3);
    EXPECT_GE(box.top, y);
    EXPECT_LE(box.top, y + 6);
    EXPECT_LT(box.bottom - box.top, 20);
}

void Screenshot(Game& game, const char* name)
{
    if (const char* dir = std::getenv("GAME_SCREENSHOT_DIR")) EXPECT_TRUE(game.SaveScreen(std::string(dir) + "/" + name));
}

GAME_TEST(VersionLabel, TheMainMenuShowsTheLabelInWhiteAndMarksTheMembershipEdition)
{
    Game game;
    game.Frame();
    const VXRValue velvetPass = game.Global("velvetPass");
    EXPECT_EQ(KIND_RValue(&velvetPass), VALUE_BOOL);
    EXPECT_TRUE(REAL_RValue(&velvetPass) != 0);
    const std::vector<uint8_t> screen = game.Screen();
    Screenshot(game, "room0.png");
    // "1.3.0 VP": eight characters wide, white on the dark corner.
    const Box label = PixelsOf(screen, 255, 255, 255, 0, 480, 400, 600);
    ExpectLabelAt(label, 20, 520);
    EXPECT_GT(label.right - label.left, 50);
    EXPECT_LT(label.right - label.left, 100);
}

GAME_TEST(VersionLabel, TheSettingsRoomShowsItInDarkGreyAndNoOtherRoomShowsIt)
{
    Game game;
    game.GotoRoom(kSettingsRoom);
    game.Frame(2);
    const std::vector<uint8_t> screen = game.Screen();
    Screenshot(game, "room14.png");
    // "1.3.0 Velvetpass", sixteen characters.
    const Box label = PixelsOf(screen, 38, 42, 48, 380, 440, 900, 520);
    ExpectLabelAt(label, 437, 468);
    EXPECT_GT(label.right - label.left, 110);

    // A label in another room draws nothing.
    game.GotoRoom(kWorldRoom);
    game.Frame(2);
    const std::vector<uint8_t> before = game.Screen();
    game.CallBuiltin("instance_create_depth", {VXRValue(0), VXRValue(0), VXRValue(0), VXRValue(kVersion)});
    game.Frame(2);
    EXPECT_TRUE(game.Screen() == before);
}

GAME_TEST(WebLinks, WithoutABaseAddressNothingIsRequestedOrOpenedAndTheButtonsStillClick)
{
    Game game;
    CInstance* version = game.First(kVersion);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(game.Real(version, "request"), -1);
    EXPECT_EQ(Text(game.Get(version, "url")), "");
    EXPECT_TRUE(game.OutHas(std::string(kNoBase) + ": /_functions/WindowsFreeVersion not requested"));

    game.SetGlobal("mode", VXRValue(1));
    game.CallBuiltin("instance_create_depth", {VXRValue(100), VXRValue(300), VXRValue(0), VXRValue(kShop)});
    game.ForgetSoundCalls();
    game.Click(1200, 140);
    game.Click(100, 300);
    EXPECT_EQ(game.Plays(0), 2);
    EXPECT_TRUE(game.OutHas(std::string(kNoBase) + ": /free-downloads not opened"));
    EXPECT_TRUE(game.OutHas(std::string(kNoBase) + ": /plans-pricing not opened"));
    game.Frame(10);
    EXPECT_TRUE(game.Programs().Runs("xdg-open").empty());
}

GAME_TEST(WebLinks, WithABaseAddressEachLabelRequestsTheVersionOnceAndTheButtonsOpenTheirPages)
{
    Game game;
    const std::string log = game.Dir() + "/requests.log";
    testsupport::ChildServer server(testsupport::HttpServerCommand("-", 0, log), 0);
    ASSERT_TRUE(server.Running());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    auto* ini = new IniFile();
    ini->SetText(("[Game]\nWebBaseAddress=" + base + "/\n").c_str());
    delete g_pGameINI;
    g_pGameINI = ini;

    auto requests = [&log] {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    auto waitForRequests = [&](size_t n) {
        for (int i = 0; i < 500 && requests().size() < n; ++i) {
            game.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return requests();
    };
    // One label each in the settings room and back in the main menu: one request each.
    game.GotoRoom(kSettingsRoom);
    game.Frame();
    CInstance* version = game.First(kVersion);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(Text(game.Get(version, "url")), base + "/_functions/WindowsFreeVersion");
    EXPECT_GE(game.Real(version, "request"), 0);
    EXPECT_EQ(waitForRequests(1), std::vector<std::string>{"GET /_functions/WindowsFreeVersion"});
    game.GotoRoom(0);
    game.Frame();
    EXPECT_EQ(waitForRequests(2), std::vector<std::string>(2, "GET /_functions/WindowsFreeVersion"));
    game.Frame(30);
    EXPECT_EQ(requests().size(), 2u);

    // The downloads page opens before its click, the plans page after.
    game.SetGlobal("mode", VXRValue(1));
    game.CallBuiltin("instance_create_depth", {VXRValue(100), VXRValue(300), VXRValue(0), VXRValue(kShop)});
    game.ForgetSoundCalls();
    game.Click(1200, 140);
    ASSERT_TRUE(game.Programs().WaitForRuns("xdg-open", 1));
    game.Click(100, 300);
    ASSERT_TRUE(game.Programs().WaitForRuns("xdg-open", 2));
    EXPECT_EQ(game.Programs().Runs("xdg-open"),
              (std::vector<std::string>{testsupport::FakePrograms::Joined({base + "/free-downloads"}),
                                        testsupport::FakePrograms::Joined({base + "/plans-pricing"})}));
    EXPECT_EQ(game.Plays(0), 2);
}

// The shop button keeps itself only in play mode and outside the settings room; the downloads
// button never removes itself.
GAME_TEST(WebLinks, TheShopButtonLeavesInEditModeAndInTheSettingsRoomTheDownloadsButtonNever)
{
    Game game;
    auto create = [&game](int object) {
        game.CallBuiltin("instance_create_depth", {VXRValue(100), VXRValue(300), VXRValue(0), VXRValue(object)});
    };
    struct Case {
        const char* name;
        int room;
        double mode;
        bool shopStays;
    } const cases[] = {
        {"play mode", kWorldRoom, 1, true},
        {"edit mode", kWorldRoom, 2, false},
        {"settings room in play mode", kSettingsRoom, 1, false},
        {"settings screen", kWorldRoom, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.GotoRoom(c.room);
        game.Frame();
        game.SetGlobal("mode", VXRValue(c.mode));
        create(kShop);
        create(kDownloads);
        const int downloads = game.Count(kDownloads);
        game.Frame();
        EXPECT_EQ(game.Count(kShop), c.shopStays ? 1 : 0);
        EXPECT_EQ(game.Count(kDownloads), downloads);
    }
}

}  // namespace
