// The avatar in the running game, driven by pointer and keys as a player drives it: walking to a
// clicked floor point, facing, the slide along colliders, what stops a walk, the drawn outfit and
// the F1 screenshot.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "game/harness.h"
#include "instance/instance.h"

using gameharness::Game;

namespace {

constexpr int kAvatar = 26, kCollider = 31;
constexpr int kIdle = 189, kWalk = 746, kEmpty = 102;

CInstance* Avatar(Game& game)
{
    return game.First(kAvatar);
}

void PlaceAvatar(Game& game, double x, double y)
{
    CInstance* a = Avatar(game);
    game.Set(a, "x", VXRValue(x));
    game.Set(a, "y", VXRValue(y));
    game.Set(a, "speed", VXRValue(0));
    game.Set(a, "walking", VXRValue(false));
}

// A new game, standing in the home room at (640,200) in play mode. (The release of the New game
// click lands on the home room's floor and starts a walk; it is undone here.)
void StartAtHome(Game& game)
{
    ASSERT_TRUE(game.NewGameStandingAt(640, 200));
    game.Frame(2);
}

bool Walking(Game& game)
{
    const VXRValue w = game.Get(Avatar(game), "walking");
    return (w.kind & 0xFFFFFF) == VALUE_BOOL && w.val != 0;
}


GAME_TEST(AvatarWalk, ThreeHundredPixelsAreNinetyNineMovesOfThreeEndingThreeShort)
{
    Game game;
    StartAtHome(game);
    CInstance* a = Avatar(game);
    ASSERT_DOUBLE_EQ(game.Real(a, "x"), 640);
    game.Click(940, 200);
    // The first move is in the frame of the release.
    EXPECT_NEAR(game.Real(a, "x"), 643, 1e-3);
    EXPECT_TRUE(Walking(game));
    std::vector<double> xs = {640, game.Real(a, "x")};
    for (int i = 0; i < 120; ++i) {
        game.Frame();
        xs.push_back(game.Real(a, "x"));
        EXPECT_NEAR(game.Real(a, "y"), 200, 1e-3);
    }
    int moves = 0;
    for (size_t k = 1; k < xs.size(); ++k) {
        const double d = xs[k] - xs[k - 1];
        if (std::abs(d) > 1e-3) {
            EXPECT_NEAR(d, 3, 1e-3) << "frame " << k;
            ++moves;
        }
    }
    EXPECT_EQ(moves, 99);
    EXPECT_NEAR(game.Real(a, "x"), 937, 1e-3);
    EXPECT_FALSE(Walking(game));
    EXPECT_DOUBLE_EQ(game.Real(a, "speed"), 0);
    EXPECT_DOUBLE_EQ(game.Real(a, "sprite_index"), kIdle);
    EXPECT_DOUBLE_EQ(game.Real(a, "image_xscale"), 1);
}

GAME_TEST(AvatarWalk, AClickFourPixelsAwayWalksForItsOneStepAndNeverShowsTheWalkingBody)
{
    Game game;
    StartAtHome(game);
    CInstance* a = Avatar(game);
    // Inside the step, when the distance is measured, the walk is under way.
    std::vector<bool> walkingWhenMeasured;
    game.Watch("point_distance", [&](const gameharness::Call&) { walkingWhenMeasured.push_back(Walking(game)); });
    std::vector<double> sprites;
    game.MoveTo(644, 200);
    game.Frame();
    game.ButtonDown();
    game.Frame();
    game.ButtonUp();
    game.Frame();
    for (int i = 0; i < 3; ++i) {
        sprites.push_back(game.Real(a, "sprite_index"));
        game.Frame();
    }
    EXPECT_EQ(walkingWhenMeasured, std::vector<bool>{true});
    EXPECT_FALSE(Walking(game));
    EXPECT_DOUBLE_EQ(game.Real(a, "x"), 640);
    EXPECT_THAT(sprites, testing::Each(kIdle));
}

GAME_TEST(AvatarWalk, FacesRightFromUpToRightAndDownRightAndLeftOtherwise)
{
    Game game;
    StartAtHome(game);
    CInstance* a = Avatar(game);
    struct Case {
        int direction;
        double xscale;
    } const cases[] = {{0, 1}, {45, 1}, {90, 1}, {135, -1}, {180, -1}, {225, -1}, {270, -1}, {315, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        PlaceAvatar(game, 640, 400);
        game.Set(a, "image_xscale", VXRValue(-c.xscale));
        game.Set(a, "direc", VXRValue(c.xscale > 0 ? 1 : 0));
        const double r = c.direction * M_PI / 180;
        game.Click(static_cast<int>(std::lround(640 + 100 * std::cos(r))),
                   static_cast<int>(std::lround(400 - 100 * std::sin(r))));
        EXPECT_NEAR(game.Real(a, "direction"), c.direction, 1e-6);
        EXPECT_DOUBLE_EQ(game.Real(a, "image_xscale"), c.xscale);
        EXPECT_DOUBLE_EQ(game.Real(a, "direc"), c.xscale > 0 ? 0 : 1);
        // Facing stays once the avatar stops.
        game.Set(a, "speed", VXRValue(0));
        game.Frame();
        EXPECT_DOUBLE_EQ(game.Real(a, "image_xscale"), c.xscale);
    }
}

GAME_TEST(AvatarSlide, AMoveIntoAColliderGoesBackAndTriesPixelByPixelXFirst)
{
    Game game;
    StartAtHome(game);
    CInstance* a = Avatar(game);
    // The pointer off the floor: the step leaves the motion alone.
    game.MoveTo(5, 5);
    game.Frame();
    std::vector<gameharness::Call> tries;
    game.Watch("instance_place", [&](const gameharness::Call& c) {
        if (c.args.size() == 3 && c.args[2] == kCollider) tries.push_back(c);
    });
    // The right edge's collider starts at x 1272; the feet reach 20 pixels right of x.
    PlaceAvatar(game, 1251, 400);
    game.Set(a, "walking", VXRValue(true));
    game.Set(a, "direction", VXRValue(std::atan2(1.8, 2.4) * 180 / M_PI));
    game.Set(a, "speed", VXRValue(3));
    game.Frame();
    // Two tries right: the first pixel is free, the second is not; then one up, free.
    // The second try tests the pixel the first moved to; the y try starts where x stopped.
    ASSERT_EQ(tries.size(), 3u);
    EXPECT_EQ(tries[0].args, (std::vector<double>{1252, 400, kCollider}));
    EXPECT_EQ(tries[1].args, (std::vector<double>{1253, 400, kCollider}));
    EXPECT_EQ(tries[2].args, (std::vector<double>{1252, 399, kCollider}));
    EXPECT_DOUBLE_EQ(game.Real(a, "x"), 1252);
    EXPECT_DOUBLE_EQ(game.Real(a, "y"), 399);
    EXPECT_FALSE(Walking(game));
    EXPECT_DOUBLE_EQ(game.Real(a, "speed"), 0);
    game.Frame(2);
    EXPECT_DOUBLE_EQ(game.Real(a, "x"), 1252);
    EXPECT_DOUBLE_EQ(game.Real(a, "y"), 399);
}

GAME_TEST(AvatarWalk, OffTheFloorTheWalkGoesOnUntilAColliderStopsIt)
{
    Game game;
    StartAtHome(game);
    CInstance* a = Avatar(game);
    game.Click(640, 400);
    ASSERT_TRUE(Walking(game));
    // The pointer goes up onto the wall: the target is passed and the strip's collider stops it.
    game.MoveTo(640, 60);
    ASSERT_TRUE(game.FrameUntil([&] { return !Walking(game); }, 300));
    EXPECT_GT(game.Real(a, "y"), 600);
    EXPECT_LE(game.Real(a, "y"), 640);
    EXPECT_DOUBLE_EQ(game.Real(a, "x"), 640);
    EXPECT_DOUBLE_EQ(game.Real(a, "speed"), 0);
    EXPECT_DOUBLE_EQ(game.Real(a, "direction"), 270);
    EXPECT_DOUBLE_EQ(game.Real(a, "image_xscale"), -1);
}

GAME_TEST(AvatarWalk, EditModeStartsNoWalkButFinishesOneUnderWay)
{
    Game game;
    StartAtHome(game);
    CInstance* a = Avatar(game);
    game.SetGlobal("mode", VXRValue(2));
    game.Click(700, 300);
    game.Frame(3);
    EXPECT_FALSE(Walking(game));
    EXPECT_DOUBLE_EQ(game.Real(a, "x"), 640);
    EXPECT_DOUBLE_EQ(game.Real(a, "y"), 200);
    // A walk started in play mode goes on to its target after edit mode begins.
    game.SetGlobal("mode", VXRValue(1));
    game.Click(640, 300);
    ASSERT_TRUE(Walking(game));
    game.SetGlobal("mode", VXRValue(2));
    ASSERT_TRUE(game.FrameUntil([&] { return !Walking(game); }, 100));
    // 32 moves of 3 leave 4 pixels, below 5.
    EXPECT_NEAR(game.Real(a, "y"), 296, 1e-3);
    EXPECT_DOUBLE_EQ(game.GlobalReal("mode"), 2);
}

GAME_TEST(AvatarWalk, TheCharacterPanelStopsTheAvatarAtOnceAndRoomNineteenHidesIt)
{
    Game game;
    StartAtHome(game);
    CInstance* a = Avatar(game);
    game.Click(640, 500);
    ASSERT_TRUE(Walking(game));
    const double y = game.Real(a, "y");
    game.SetGlobal("inventory", VXRValue(4));
    game.Frame();
    EXPECT_FALSE(Walking(game));
    EXPECT_DOUBLE_EQ(game.Real(a, "speed"), 0);
    EXPECT_DOUBLE_EQ(game.Real(a, "y"), y);
    game.SetGlobal("inventory", VXRValue(0));

    ASSERT_TRUE(game.ClickInto(1140, 670, 19));
    for (int i = 0; i < 3; ++i) {
        game.Set(a, "visible", VXRValue(true));
        game.Frame();
        EXPECT_DOUBLE_EQ(game.Real(a, "visible"), 0);
    }
}

// ---- Drawing ----

// The outfit slots in drawing order with a sprite for each (standing, walking).
struct Layer {
    const char* idle;
    const char* walk;
    int idleSprite, walkSprite;
};
constexpr Layer kLayers[] = {
    {"wings", "wings", 242, 242},           {"eyes", "eyes", 244, 244},
    {"mouth", "mouth", 764, 764},           {"hair", "hair", 264, 264},
    {"under", "underWalk", 623, 360},       {"topIdle", "topWalk", 616, 653},
    {"bottomsIdle", "bottomsWalk", 454, 402}, {"shoesIdle", "shoesWalk", 124, 735},
};

using Screen = std::vector<uint8_t>;

void Dress(Game& game, bool on)
{
    for (const Layer& l : kLayers) {
        game.Set(Avatar(game), l.idle, VXRValue(on ? l.idleSprite : kEmpty));
        game.Set(Avatar(game), l.walk, VXRValue(on ? l.walkSprite : kEmpty));
    }
}

// One frame of the avatar standing (or walking in place) at (640,420) facing `direc`, read back;
// the pointer is off the floor, so the step leaves the pose as set.
Screen Pose(Game& game, const VXRValue& walking, const VXRValue& direc)
{
    CInstance* a = Avatar(game);
    PlaceAvatar(game, 640, 420);
    game.Set(a, "walking", walking);
    // A speed too small to move a pixel (but above the comparison tolerance) keeps any walking value through the step.
    game.Set(a, "speed", VXRValue(1e-3));
    game.Set(a, "direction", VXRValue(0));
    game.Set(a, "direc", direc);
    game.Set(a, "image_xscale", VXRValue(direc == 1 ? -1 : 1));
    game.Set(a, "image_index", VXRValue(0));
    // The step shows the walking or standing body only for a walking of true or false.
    game.Set(a, "sprite_index", VXRValue(kIdle));
    game.Frame();
    return game.Screen();
}

uint32_t At(const Screen& s, int x, int y)
{
    uint32_t p;
    std::memcpy(&p, &s[(static_cast<size_t>(y) * 1280 + x) * 4], 4);
    return p;
}

// The avatar's pixels: where the screen differs from the room without it.
std::vector<std::pair<int, int>> Footprint(const Screen& with, const Screen& without)
{
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            if (At(with, x, y) != At(without, x, y)) found.push_back({x, y});
    return found;
}

// Colours alike but for the blending of edge pixels with the speckled floor behind them.
bool Alike(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 48) return false;
    return true;
}

int Differences(const Screen& a, const Screen& b)
{
    return static_cast<int>(Footprint(a, b).size());
}

GAME_TEST(AvatarDraw, EveryLayerSitsOnTheBodyAndMirrorsWithItFacingLeft)
{
    Game game;
    StartAtHome(game);
    game.MoveTo(5, 5);
    CInstance* a = Avatar(game);
    game.Set(a, "visible", VXRValue(false));
    const Screen room = Pose(game, VXRValue(false), VXRValue(0));
    game.Set(a, "visible", VXRValue(true));
    Dress(game, false);
    const Screen bodyRight = Pose(game, VXRValue(false), VXRValue(0));
    game.KeepScreen("avatar_body_right");
    const Screen bodyLeft = Pose(game, VXRValue(false), VXRValue(1));
    Dress(game, true);
    const Screen right = Pose(game, VXRValue(false), VXRValue(0));
    game.KeepScreen("avatar_dressed_right");
    const Screen left = Pose(game, VXRValue(false), VXRValue(1));
    game.KeepScreen("avatar_dressed_left");
    const Screen walkRight = Pose(game, VXRValue(true), VXRValue(0));
    game.KeepScreen("avatar_walking_right");
    const Screen walkLeft = Pose(game, VXRValue(true), VXRValue(1));
    game.KeepScreen("avatar_walking_left");

    // Everything drawn lies on the avatar's canvas about its feet at (640,420).
    for (const Screen* s : {&bodyRight, &right, &left, &walkRight, &walkLeft}) {
        const auto drawn = Footprint(*s, room);
        ASSERT_GT(drawn.size(), 1000u);
        for (const auto& [x, y] : drawn) {
            ASSERT_TRUE(x >= 576 && x < 704 && y >= 236 && y < 428) << x << "," << y;
        }
    }
    // Facing left is the mirror image about the feet: column 576 + u shows at 703 - u.
    for (const auto& [r, l] : {std::pair{&bodyRight, &bodyLeft}, {&right, &left}, {&walkRight, &walkLeft}}) {
        int mismatched = 0, total = 0;
        for (const auto& [x, y] : Footprint(*r, room)) {
            ++total;
            mismatched += Alike(At(*r, x, y), At(*l, 1279 - x, y)) ? 0 : 1;
        }
        EXPECT_LT(mismatched, total / 100) << mismatched << " of " << total;
    }

    // Each layer alone changes the picture in both directions, standing from its standing slot and
    // walking from its walking one.
    for (const Layer& l : kLayers) {
        SCOPED_TRACE(l.idle);
        for (int direc : {0, 1}) {
            Dress(game, false);
            const Screen body = Pose(game, VXRValue(false), VXRValue(direc));
            const Screen bodyWalking = Pose(game, VXRValue(true), VXRValue(direc));
            game.Set(a, l.idle, VXRValue(l.idleSprite));
            EXPECT_GT(Differences(Pose(game, VXRValue(false), VXRValue(direc)), body), 20);
            if (std::string(l.idle) != l.walk) {
                EXPECT_EQ(Differences(Pose(game, VXRValue(true), VXRValue(direc)), bodyWalking), 0);
                game.Set(a, l.idle, VXRValue(kEmpty));
            }
            game.Set(a, l.walk, VXRValue(l.walkSprite));
            EXPECT_GT(Differences(Pose(game, VXRValue(true), VXRValue(direc)), bodyWalking), 20);
        }
    }

    // A walking value other than true or false, or a facing other than 0 or 1, draws the body alone.
    Dress(game, true);
    EXPECT_EQ(Differences(Pose(game, VXRValue(5), VXRValue(0)), bodyRight), 0);
    EXPECT_EQ(Differences(Pose(game, VXRValue(false), VXRValue(2)), bodyRight), 0);
}

GAME_TEST(AvatarScreenshot, FOneSavesTheScreenAsAPngWhereTheDialogSaysAndACancelWritesNothing)
{
    Game game;
    StartAtHome(game);
    const std::string path = game.Dir() + "/shot one.png";
    game.Watch("get_save_filename");
    game.AnswerDialog(game.DialogRuns() + 1, path);
    game.Key(SDL_SCANCODE_F1);
    const auto asked = game.Calls("get_save_filename");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().texts, (std::vector<std::string>{"screenshot|*.png", ""}));
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    auto be32 = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
    EXPECT_EQ(be32(16), 1280);
    EXPECT_EQ(be32(20), 720);
    if (const char* dir = std::getenv("VX_GAME_SHOTS"))
        std::filesystem::copy_file(path, std::string(dir) + "/f1.png", std::filesystem::copy_options::overwrite_existing);

    // W does nothing; a cancelled dialog writes nothing.
    game.Key(SDL_SCANCODE_W);
    const int runs = game.DialogRuns();
    game.CancelDialog(runs + 1);
    game.Key(SDL_SCANCODE_F1);
    EXPECT_EQ(game.DialogRuns(), runs + 1);
    int pngs = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(game.Dir()))
        pngs += e.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(pngs, 1);
}

}  // namespace
