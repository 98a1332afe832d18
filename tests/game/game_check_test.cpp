// The read-back checker: a file built from the table source passes it, and each file made wrong on
// purpose fails it with a message naming the fault.
#include <gmock/gmock.h>

#include "builder/game_check.h"
#include "game/built_game.h"

using namespace gametest;

namespace {

using Tweak = std::function<void(gametables::Tables&, builder::SpriteSlots&)>;

// The file the builder makes from a changed source or changed art, checked against the source.
std::vector<std::string> CheckWrong(const Tweak& tweak)
{
    // The tweak changes only this local copy of the tables, while the check below compares against
    // an untouched Tables(), so every change turns into a difference.
    gametables::Tables tables = Tables();
    builder::SpriteSlots sprites = Built().sprites;
    tweak(tables, sprites);
    // The sounds stay as built; only tables and sprite art can be made wrong.
    const std::vector<uint8_t> bytes = builder::MakeGameData(tables, sprites, Built().sounds);
    builder::GameFile file;
    std::string error;
    // A file that fails to read is reported as a failure here, but the check still runs on
    // whatever was read.
    EXPECT_TRUE(builder::ReadGameFile(bytes, file, error)) << error;
    return builder::CheckGame(file, Tables());
}

gametables::Object& ObjectAt(gametables::Tables& t, int index)
{
    // Finds the object by its index field, not by its position in the vector.
    return *std::find_if(t.objects.begin(), t.objects.end(), [&](const auto& o) { return o.index == index; });
}

TEST(GameCheck, TheBuiltFileHoldsEveryCheckedFact)
{
    // The file built from the unchanged source must give no fault at all.
    const auto faults = builder::CheckGame(Built().file, Tables());
    EXPECT_THAT(faults, testing::IsEmpty());
}

TEST(GameCheck, FilesMadeWrongOnPurposeFailNamingTheFault)
{
    struct Case {
        const char* what;
        Tweak tweak;
        const char* message;
    };
    const Case cases[] = {
        {"a catalogue entry not descending from oObject", [](auto& t, auto&) { ObjectAt(t, 138).parent = -1; },
         "object 138 (o0_0): a catalogue entry descends from oObject: expected 117 (oObject), found parent none"},
        {"oGame in room 2",
         [](auto& t, auto&) {
             // The placement keeps its default position, which the expected message reports as
             // (0,0).
             gametables::Placement p;
             p.layer = "Instances";
             p.object = 347;
             t.rooms[2].instances.push_back(p);
         },
         "room 2 (rModels): 347 (oGame) stands only in room 1: expected absent, found at (0,0)"},
        {"a 50 x 49 thumbnail",
         [](auto&, auto& art) {
             art::SpriteArt& a = *art[468];
             // The sprite and each of its frames get the same smaller height, and the RGBA buffer
             // is resized to 50 x 49 pixels at 4 bytes each, so only the size is wrong.
             a.height = 49;
             for (art::Image& f : a.frames) f.height = 49, f.rgba.resize(50 * 49 * 4);
         },
         "sprite 468 (sThumb_o0_0): a thumbnail's size and origin: expected 50 x 50 at (0,0), found 50 x 49 at (0,0)"},
        {"a room without Instances_UI",
         [](auto& t, auto&) {
             // A room's layers are indices into t.layers, so the name is looked up there before
             // erasing.
             auto& layers = t.rooms[5].layers;
             layers.erase(
                 std::find_if(layers.begin(), layers.end(), [&](int l) { return t.layers[l].name == "Instances_UI"; }));
         },
         "room 5 (rHairF): layer Instances_UI: expected present, found missing"},
        {"a walk sprite with 7 frames", [](auto&, auto& art) { art[746]->frames.pop_back(); },
         "sprite 746 (sFemBody1Walk): avatar format frames: expected 8, found 7"},
        {"code entry 17 named otherwise", [](auto& t, auto&) { t.entries[17].owner = "rCode"; },
         "code entry 17: name: expected qsl_Room_rCodes_Create, found qsl_Room_rCode_Create"},
        {"object 25 filled",
         [](auto& t, auto&) {
             gametables::Object o;
             o.index = 25;
             o.name = "oStray";
             // Inserting before the first object whose index is above 25 keeps the list ordered by
             // index.
             t.objects.insert(
                 std::find_if(t.objects.begin(), t.objects.end(), [](const auto& x) { return x.index > 25; }), o);
         },
         "object 25: stays empty (instance_exists(25) is always false): expected an empty slot, found oStray"},
        {"an orientation sprite with a non-zero playback speed", [](auto&, auto& art) { art[302]->playbackSpeed = 8; },
         "sprite 302 (sFurn_o1_1): a state or orientation sprite's playback speed: expected 0, found 8"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> faults = CheckWrong(c.tweak);
        // Contains rather than equality: a tweak may cause other faults as well, and only the
        // named message must be among them.
        EXPECT_THAT(faults, testing::Contains(std::string(c.message))) << c.what << ":\n"
                                                                       << testing::PrintToString(faults);
    }
}

}  // namespace
