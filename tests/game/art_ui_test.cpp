// The front end's pictures: every ui sprite of the table source draws at the size, origin and frame
// count the rooms and the code rely on, and the backdrops stay readable where the game writes on
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include "builder/art.h"
#include "game/game_fixture.h"

namespace {

const std::map<std::string, art::SpriteArt>& Ui()
{
    static const std::map<std::string, art::SpriteArt> ui = [] {
        std::map<std::string, art::SpriteArt> all;
        for (const gametables::Sprite& s : gametest::Tables().sprites) {
            if (s.family != "ui") continue;
            art::SpriteArt art;
            if (art::DrawUi(gametest::Tables(), s.name, art)) all[s.name] = std::move(art);
        }
        return all;
    }();
    return ui;
}

struct Rgba {
    int r, g, b, a;
};

Rgba At(const art::Image& image, int x, int y)
{
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

double Luminance(double r, double g, double b)
{
    const auto linear = [](double c) {
        c /= 255;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The weakest contrast between text of a colour and any pixel of a region it is written on.
double WorstContrast(const art::Image& image, int x0, int y0, int x1, int y1, double r, double g, double b)
{
    const double text = Luminance(r, g, b);
    double worst = 1e9;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Rgba p = At(image, x, y);
            const double ground = Luminance(p.r, p.g, p.b);
            worst = std::min(worst, (std::max(text, ground) + 0.05) / (std::min(text, ground) + 0.05));
        }
    }
    return worst;
}

TEST(ArtUi, EverySpriteHasTheSizeOriginAndFramesTheGameUses)
{
    struct Convention {
        int width, height, frames;
        bool centred;  // buttons grow about their centre; panels and backdrops sit at their top left
    };
    const Convention play{52, 52, 1, true}, edit{44, 44, 1, true}, tool{40, 40, 2, true}, tab{64, 40, 2, true},
        text{240, 64, 1, true}, frontIcon{64, 64, 1, true}, backdrop{1280, 720, 1, false};
    const std::map<std::string, Convention> conventions = {
        {"sBtnEditRoom", play}, {"sBtnClothes", play}, {"sBtnHome", play}, {"sBtnSettings", play},
        {"sBtnRoomSelect", play}, {"sBtnSaveExit", play}, {"sBtnShop", play},
        {"sRecolLeft", edit}, {"sRecolour", edit}, {"sRecolRight", edit}, {"sBtnWallFloor", {44, 44, 2, true}},
        {"sBtnWalls", edit}, {"sBtnFloors", edit}, {"sBtnFurniture", edit}, {"sBtnRoomSave", edit},
        {"sBtnRoomDiscard", edit},
        // The item tools show frame 1 under the pointer.
        {"sToolTurnLeft", tool}, {"sToolTurnRight", tool}, {"sToolDelete", tool}, {"sToolbar", {170, 110, 1, false}},
        {"sTabModel", tab}, {"sTabEyes", tab}, {"sTabMouths", tab}, {"sTabHair", tab}, {"sTabShoes", tab},
        {"sTabBottoms", tab}, {"sTabTops", tab},
        {"sBtnNewSave", text}, {"sBtnLoadGame", text}, {"sBtnEnterWorld", text}, {"sBtnReturnHome", text},
        {"sBtnRooms", {160, 100, 5, true}}, {"sBtnMusic", {64, 64, 2, true}}, {"sBtnVolumeUp", frontIcon},
        {"sBtnVolumeDown", frontIcon}, {"sBtnFullscreen", frontIcon}, {"sBtnDownloads", frontIcon},
        {"sBackMainMenu", backdrop}, {"sBackSettings", backdrop}, {"sBackCodes", backdrop},
        {"sBackRoomSelect", backdrop}, {"sBackDressing", backdrop}, {"sBackWorldStrip", backdrop},
        {"sPanelCatalogue", {1280, 640, 1, false}}, {"sPanelCharacter", {1280, 640, 1, false}},
        {"sZone", {16, 16, 1, false}},
    };
    std::set<std::string> listed;
    for (const gametables::Sprite& s : gametest::Tables().sprites)
        if (s.family == "ui") listed.insert(s.name);
    std::set<std::string> known;
    for (const auto& [name, c] : conventions) known.insert(name);
    EXPECT_EQ(listed, known);
    for (const auto& [name, c] : conventions) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Ui().count(name)) << "did not draw";
        const art::SpriteArt& art = Ui().at(name);
        EXPECT_EQ(art.width, c.width);
        EXPECT_EQ(art.height, c.height);
        EXPECT_EQ(art.originX, c.centred ? c.width / 2 : 0);
        EXPECT_EQ(art.originY, c.centred ? c.height / 2 : 0);
        EXPECT_EQ(art.playbackSpeed, 0.0f);
        EXPECT_EQ(art.mask, art::Mask::Rectangle);
        ASSERT_EQ(art.frames.size(), static_cast<size_t>(c.frames));
        for (const art::Image& frame : art.frames) {
            ASSERT_EQ(frame.width, c.width);
            ASSERT_EQ(frame.height, c.height);
            ASSERT_EQ(frame.rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
            // A button answers the pointer over its whole face, the centre first of all.
            EXPECT_EQ(At(frame, c.width / 2, c.height / 2).a, 255);
        }
        // Frames the code switches between must look different.
        for (size_t f = 1; f < art.frames.size(); ++f)
            for (size_t g = 0; g < f; ++g)
                EXPECT_FALSE(art.frames[f].rgba == art.frames[g].rgba) << "frames " << g << " and " << f;
    }
    art::SpriteArt art;
    for (const char* name : {"sWall_01", "sFemBody1", "sBtnNothing"})
        EXPECT_FALSE(art::DrawUi(gametest::Tables(), name, art)) << name;
}

TEST(ArtUi, BackdropsAndPanelsCoverWhatTheyMustCover)
{
    const auto opaque = [](const art::Image& image, int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (At(image, x, y).a != 255) return false;
        return true;
    };
    for (const char* name :
         {"sBackMainMenu", "sBackSettings", "sBackCodes", "sBackRoomSelect", "sBackDressing", "sBackWorldStrip"})
        EXPECT_TRUE(opaque(Ui().at(name).frames[0], 0, 0, 1280, 720)) << name;
    // The catalogue panel covers the entry grids down to y 630 (its rectangle mask is where a
    // press keeps a catalogue open) and ends above the button rows.
    for (const char* name : {"sPanelCatalogue", "sPanelCharacter"})
        EXPECT_TRUE(opaque(Ui().at(name).frames[0], 0, 0, 1280, 640)) << name;
    // The toolbar stands behind the three item tools.
    const art::Image& toolbar = Ui().at("sToolbar").frames[0];
    for (int x : {30, 80, 130})
        for (int y : {58, 75, 92}) EXPECT_EQ(At(toolbar, x, y).a, 255) << x << "," << y;
    // The zone is a white square, scaled per instance.
    const art::Image& zone = Ui().at("sZone").frames[0];
    for (size_t i = 0; i < zone.rgba.size(); ++i) EXPECT_EQ(zone.rgba[i], 255);
}

TEST(ArtUi, TextTheGameWritesOnBackdropsStaysReadable)
{
    // White save path and version in the main menu's lower left; dark grey version in the
    // settings; the red code typed into the code room's field.
    struct Writing {
        const char* backdrop;
        int x0, y0, x1, y1;
        double r, g, b;
    };
    const Writing writings[] = {
        {"sBackMainMenu", 20, 520, 500, 552, 255, 255, 255},
        {"sBackSettings", 437, 468, 600, 486, 38, 42, 48},
        {"sBackCodes", 450, 320, 830, 354, 255, 0, 0},
    };
    for (const Writing& w : writings)
        EXPECT_GE(WorstContrast(Ui().at(w.backdrop).frames[0], w.x0, w.y0, w.x1, w.y1, w.r, w.g, w.b), 3.5)
            << w.backdrop;
    // The code field's frame runs along (440,300)-(840,360).
    const art::Image& codes = Ui().at("sBackCodes").frames[0];
    for (const auto& [x, y] : {std::pair{440, 330}, {840, 330}, {640, 300}, {640, 360}}) {
        const Rgba p = At(codes, x, y);
        EXPECT_LT(p.r + p.g + p.b, 3 * 110) << x << "," << y;
    }
}

TEST(ArtUi, TheRecolourSwatchIsWhiteSoItsTintShowsTheColour)
{
    // The code tints the swatch by multiplying: only a light face shows the colour it stands for.
    const art::Image& swatch = Ui().at("sRecolour").frames[0];
    int light = 0, opaque = 0;
    for (int y = 0; y < swatch.height; ++y) {
        for (int x = 0; x < swatch.width; ++x) {
            const Rgba p = At(swatch, x, y);
            if (p.a < 255) continue;
            ++opaque;
            light += std::min({p.r, p.g, p.b}) >= 240;
        }
    }
    EXPECT_GT(light, opaque * 2 / 3);
}

TEST(ArtUi, DrawingTwiceGivesTheSameBytes)
{
    for (const auto& [name, first] : Ui()) {
        art::SpriteArt again;
        ASSERT_TRUE(art::DrawUi(gametest::Tables(), name, again));
        ASSERT_EQ(again.frames.size(), first.frames.size()) << name;
        for (size_t f = 0; f < first.frames.size(); ++f)
            EXPECT_TRUE(again.frames[f].rgba == first.frames[f].rgba) << name << " frame " << f;
    }
}

}  // namespace
