// The game's table source: what the reader refuses (naming the row), and the one list of code
// entries that the generated hand-over and the data file's code chunk both come from.
#include <map>
#include <regex>

#include "game/unit.h"
#include "game/game_fixture.h"
#include "support/chunk_bytes.h"

using namespace gametest;
using gametables::ParseTables;

namespace {

const char* kGood = R"(
[scripts]
0 sc_a
[entries]
0 binder sc_a - written
1 script sc_a - empty
2 room rMenu - empty
3 object oX Mouse_4 empty
[variables]
own mode
builtin x
[functions]
room_goto
[sprites]
3 sA avatar
7 sB furniture
[furniture]
o1_1 7 3 7 rug
[game]
project P
caption "A & B"
size 64 48
speed 60
objects 4
sprites 8
[objects]
0 oX - sA - persistent
2 o1_1 oX item item -
[layers]
Front -1 instances
Back 5 background
[rooms]
set common
layers Front
room 0 rMenu
use common
background sB
place Front oX 1 2
zone Front oX 0 0 32 16
grid Front 0 0 64 48 16 16 2 oX o1_1
[sounds]
0 sndClick click
1 sndMusic music
)";

// One edit: the first occurrence of from becomes to, and message must appear somewhere in the
// parser's error.
struct Fault {
    const char* what;
    const char* from;
    const char* to;
    const char* message;
};

TEST(GameTables, ADamagedSourceIsRefusedNamingTheRow)
{
    std::string error;
    // The unedited source must parse, or each refusal below would prove nothing.
    ASSERT_TRUE(ParseTables(kGood, "t", error)) << error;
    const Fault faults[] = {
        {"duplicate index", "2 room rMenu", "1 room rMenu", "t:7: entries: duplicate index 1 (first at line 6)"},
        {"a skipped index", "3 object oX", "4 object oX", "t:8: entries: index 4 where 3 comes next"},
        {"a missing field", "3 object oX Mouse_4 empty", "3 object oX Mouse_4",
         "t:8: entries: the row has 4 fields where 5 (index kind owner event unit) belong"},
        {"an unknown kind", "2 room", "2 hall", "t:7: entries: kind 'hall' is none of binder, script, room, object"},
        {"an unknown event", "Mouse_4", "Wiggle_4", "t:8: entries: 'Wiggle_4' is not an event name"},
        {"an event on a room", "rMenu -", "rMenu Step_0", "only object events name an event"},
        {"a body before its binder", "0 binder sc_a - written\n1 script", "0 script sc_a - written\n1 binder",
         "t:5: entries: entry 0 is not the binder of script 0 (sc_a)"},
        {"a unit marker", "Mouse_4 empty", "Mouse_4 done", "t:8: entries: unit 'done' is neither written nor empty"},
        {"an own variable after a built-in", "own mode\nbuiltin x", "builtin x\nown mode",
         "t:11: variables: own variable mode after the built-ins: own ids come first"},
        {"a doubled function", "room_goto\n", "room_goto\nroom_goto\n",
         "t:14: functions: room_goto appears twice (first at line 13)"},
        {"a missing section", "[functions]\nroom_goto\n", "", "functions: the section is missing"},
        {"a doubled sprite index", "7 sB", "3 sB", "t:16: sprites: duplicate index 3 (first at line 15)"},
        {"an unknown family", "sB furniture", "sB chairs", "t:16: sprites: family 'chairs' is none of"},
        {"furniture naming no sprite", "o1_1 7 3 7", "o1_1 7 4 7",
         "t:18: furniture: o1_1 names sprite 4, which the sprite list lacks"},
        {"an unknown place", "7 rug", "7 roof", "t:18: furniture: place 'roof' is none of floor, wall, rug"},
        {"a row before any section", "\n[scripts]", "stray\n[scripts]", "t:1: source: a row before the first section"},
        {"an unknown game key", "speed 60", "pace 60", "t:23: game: key 'pace' is none of project"},
        {"a missing game key", "sprites 8\n", "", "t:19: game: the key sprites is missing"},
        {"an open quote", "\"A & B\"", "\"A & B", "t:21: source: a quoted text runs to the end of the line"},
        {"a sprite beyond the slots", "sprites 8", "sprites 5", "t:16: sprites: index 7 beyond the 5 slots"},
        {"an object beyond the slots", "2 o1_1", "5 o1_1", "t:28: objects: index 5 beyond the 4 slots"},
        {"objects out of order", "0 oX", "3 oX", "t:28: objects: index 2 out of ascending order"},
        {"an unknown parent", "2 o1_1 oX", "2 o1_1 oY", "t:28: objects: o1_1's parent oY is no object"},
        {"parents in a circle", "0 oX -", "0 oX o1_1", "t:27: objects: the parents of oX run in a circle"},
        {"an unknown object sprite", "0 oX - sA", "0 oX - sC",
         "t:27: objects: oX names sprite sC, which the sprite list lacks"},
        {"a furniture item's own sprite", "oX item item", "oX sB item",
         "t:28: objects: o1_1 is a furniture item: its sprite and mask are 'item'"},
        {"'item' on no furniture item", "sA - persistent", "item - persistent",
         "t:27: objects: oX takes 'item' but is no furniture item"},
        {"an unknown flag", "persistent", "sticky", "t:27: objects: flag 'sticky' is neither persistent nor invisible"},
        {"a furniture item without an object", "2 o1_1 oX item item -\n", "",
         "t:18: furniture: o1_1 has no row in [objects]"},
        {"an event of no object", "3 object oX", "3 object oZ",
         "t:8: entries: qsl_Object_oZ_Mouse_4 belongs to oZ, which [objects] lacks"},
        {"a collision with no object", "oX Mouse_4", "oX Collision_oQ",
         "t:8: entries: qsl_Object_oX_Collision_oQ collides with oQ, which [objects] lacks"},
        {"a creation code of no room", "2 room rMenu", "2 room rElse",
         "t:7: entries: qsl_Room_rElse_Create is the creation code of rElse, which [rooms] lacks"},
        {"an unknown layer kind", "5 background", "5 wallpaper", "t:31: layers: kind 'wallpaper' is neither"},
        {"a room index skipped", "room 0 rMenu", "room 1 rMenu", "t:35: rooms: index 1 where 0 comes next"},
        {"a set used before it is defined", "use common", "use other", "t:36: rooms: set other is not defined above"},
        {"an unknown row", "background sB", "backdrop sB", "t:37: rooms: 'backdrop' is none of use, layers"},
        {"an instance on a layer the room lacks", "place Front oX", "place Back oX",
         "t:38: rooms: room rMenu has no instances layer Back for oX"},
        {"an instance of no object", "place Front oX", "place Front oQ", "t:38: rooms: object oQ is not in [objects]"},
        {"a place row missing a field", "place Front oX 1 2", "place Front oX 1",
         "t:38: rooms: the row has 4 fields where 5 (place LAYER OBJECT X Y [SCALE]) belong"},
        {"an empty zone", "oX 0 0 32 16", "oX 0 0 0 16", "t:39: rooms: the zone's rectangle is empty"},
        {"a grid that does not fit", "16 16 2 oX", "40 40 2 oX",
         "t:40: rooms: the grid's 2 cells of 40 x 40 do not fit its area"},
        {"an unknown sound", "sndMusic music", "sndMusic noise",
         "t:43: sounds: content 'noise' is none of click, music, hover"},
    };
    for (const Fault& f : faults) {
        // Each case starts from a fresh copy of kGood, so faults never combine.
        std::string text = kGood;
        // Only the first match is replaced, so each from is long enough for its first occurrence
        // to be the intended row: "2 room rMenu", not "rMenu", which [rooms] also holds.
        const auto at = text.find(f.from);
        ASSERT_NE(at, std::string::npos) << f.what;
        text.replace(at, std::strlen(f.from), f.to);
        EXPECT_FALSE(ParseTables(text, "t", error)) << f.what;
        // A substring match, so messages without a line number, or cut short as in "none of
        // project", still pin the fault.
        EXPECT_NE(error.find(f.message), std::string::npos) << f.what << ": " << error;
    }
}

TEST(GameTables, RoomsFoldTheirSetsInAndGridsLayTheirCellsOut)
{
    std::string error;
    const auto t = ParseTables(kGood, "t", error);
    ASSERT_TRUE(t) << error;
    // The quotes are dropped and the "&" is kept inside the caption.
    EXPECT_EQ(t->game.caption, "A & B");
    EXPECT_EQ(t->game.width, 64);
    // Two rows, although "objects 4" gives four slots: the slot count only bounds the indices.
    ASSERT_EQ(t->objects.size(), 2u);
    EXPECT_TRUE(t->objects[0].persistent);
    // sA is sprite index 3.
    EXPECT_EQ(t->objects[0].sprite, 3);
    // A furniture item takes its sprite and mask from its [furniture] row.
    EXPECT_EQ(t->objects[1].sprite, 7);
    EXPECT_EQ(t->objects[1].mask, 3);
    // Parent oX resolves to its object index 0.
    EXPECT_EQ(t->objects[1].parent, 0);
    ASSERT_EQ(t->rooms.size(), 1u);
    const gametables::Room& room = t->rooms[0];
    // The creation code is entry 2, the "2 room rMenu" row.
    EXPECT_EQ(room.creationCode, 2);
    // sB is sprite index 7.
    EXPECT_EQ(room.background, 7);
    // "layers Front" comes in from set common through "use common", and Front is layer 0 in
    // [layers].
    ASSERT_EQ(room.layers, std::vector<int>{0});
    // The place row, the zone row and the grid's two cells.
    ASSERT_EQ(room.instances.size(), 4u);
    using Kind = gametables::Placement::Kind;
    // Two 16 x 16 cells centred in the 64 x 48 area, left to right.
    const struct {
        Kind kind;
        int object, x, y, x2, y2;
        double scale;
    } expected[] = {{Kind::Point, 0, 1, 2, 0, 0, 1},    {Kind::Zone, 0, 0, 0, 32, 16, 1},
                    {Kind::Cell, 0, 16, 16, 32, 32, 2}, {Kind::Cell, 2, 32, 16, 48, 32, 2}};
    for (size_t i = 0; i < 4; ++i) {
        const gametables::Placement& p = room.instances[i];
        EXPECT_EQ(p.kind, expected[i].kind) << i;
        EXPECT_EQ(p.object, expected[i].object) << i;
        EXPECT_EQ(p.layer, "Front") << i;
        EXPECT_EQ(std::vector<int>({p.x, p.y, p.x2, p.y2}),
                  std::vector<int>({expected[i].x, expected[i].y, expected[i].x2, expected[i].y2}))
            << i;
        EXPECT_EQ(p.scale, expected[i].scale) << i;
    }
    ASSERT_EQ(t->sounds.size(), 2u);
    // sndMusic, index 1, has the content music.
    EXPECT_EQ(t->sounds[1].content, gametables::SoundContent::Music);
}

TEST(GameTables, EventNamesTakeTheRunnersNumbering)
{
    struct Case {
        const char* name;
        int type, subtype;
        const char* with;
    };
    // Each name is a kind and a number: for example, Draw_64 gives type 8 and subtype 64, while a
    // collision keeps subtype -1 and carries the other object's name instead.
    const Case cases[] = {{"Create_0", 0, 0, ""},         {"PreCreate_0", 14, 0, ""}, {"Step_0", 3, 0, ""},
                          {"Mouse_11", 6, 11, ""},        {"Other_4", 7, 4, ""},      {"Draw_64", 8, 64, ""},
                          {"KeyPress_112", 9, 112, ""},   {"Collision_oWCollider", 4, -1, "oWCollider"}};
    for (const Case& c : cases) {
        const auto e = gametables::ParseEventName(c.name);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->type, c.type) << c.name;
        EXPECT_EQ(e->subtype, c.subtype) << c.name;
        EXPECT_EQ(e->collisionWith, c.with) << c.name;
    }
    // Refused: no number, an empty number, a non-digit, a negative, trailing letters and an
    // unknown kind.
    for (const char* bad : {"Mouse", "Mouse_", "Mouse_x", "Mouse_-1", "Draw_64a", "Fly_0"})
        EXPECT_FALSE(gametables::ParseEventName(bad)) << bad;
}

TEST(GameUnits, TheGeneratedListHoldsTheGamesEntriesInCodeEntryOrder)
{
    // 486 = 16 script entries (a binder and a body for each of the 8 scripts) + 2 room creation
    // codes at 16 and 17 + 468 object events from 18 onward.
    ASSERT_EQ(kGameCodeEntries, 486);
    const auto& entries = Tables().entries;
    ASSERT_EQ(entries.size(), 486u);
    const char* scripts[] = {"sc_floors", "sc_collision", "sc_cMenu",    "sc_walls",
                             "sc_inventory", "sc_fclothes", "sc_playMode", "sc_editMode"};
    for (int i = 0; i < 8; ++i) {
        // Each script's binder sits at the even index just before its body, as the parser's
        // binder-first rule asks.
        EXPECT_EQ(std::string(g_QSLFuncs[2 * i].pName), std::string("qsl_GlobalScript_") + scripts[i]);
        EXPECT_EQ(std::string(g_QSLFuncs[2 * i + 1].pName), std::string("qsl_Script_") + scripts[i]);
    }
    const std::map<int, std::string> fixed = {{16, "qsl_Room_rMainMenu_Create"},
                                              {17, "qsl_Room_rCodes_Create"},
                                              {18, "qsl_Object_oGame_Create_0"},
                                              {274, "qsl_Object_oWall_White_Draw_64"},
                                              {275, "qsl_Object_oBuckedJeans_PreCreate_0"},
                                              {333, "qsl_Object_oTop_mal_whiteTee_PreCreate_0"},
                                              {334, "qsl_Object_o0_0_PreCreate_0"},
                                              {485, "qsl_Object_oDoor_PreCreate_0"}};
    // Spot checks of fixed positions, the last entry, 485, among them.
    for (const auto& [index, name] : fixed) EXPECT_EQ(g_QSLFuncs[index].pName, name) << index;

    // The pattern is anchored at the end, so only the event suffix of a name classifies it.
    const std::regex event("_(PreCreate_0|Create_0|Step_0|Mouse_\\d+|Draw_\\d+|Other_\\d+|Collision_\\w+|KeyPress_\\d+)$");
    std::map<std::string, int> kinds;
    // The loop starts at 18 because the scripts and room codes before it carry no event suffix.
    for (int i = 18; i < kGameCodeEntries; ++i) {
        const std::string name = g_QSLFuncs[i].pName;
        EXPECT_EQ(name, entries[i].Name());
        // Each name must agree three ways: in the generated list, in the table's entry and in its
        // symbol.
        EXPECT_EQ(g_QSLFuncs[i].pSymbol->pName, name);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(name, m, event)) << name;
        std::string kind = m[1];
        // Collisions and key presses are pooled, whatever their partner object or key.
        if (kind.rfind("Collision_", 0) == 0) kind = "collision";
        if (kind.rfind("KeyPress_", 0) == 0) kind = "key press";
        ++kinds[kind];
    }
    const std::map<std::string, int> expected = {
        {"PreCreate_0", 244}, {"Mouse_4", 46}, {"Step_0", 43}, {"Mouse_10", 40}, {"Mouse_11", 40},
        {"Create_0", 23},     {"Draw_64", 10}, {"Draw_0", 7},  {"Other_4", 3},   {"collision", 3},
        {"key press", 6},     {"Mouse_0", 1},  {"Mouse_5", 1}, {"Mouse_7", 1}};
    // The counts sum to 468, the entries from 18 to 485.
    EXPECT_EQ(kinds, expected);

    // The scripts' and binders' units take the script form, every other the event form.
    for (int i = 0; i < kGameCodeEntries; ++i) EXPECT_EQ(Code_IsScriptName(g_QSLFuncs[i].pName), i < 16) << i;
    // The lists end where the hand-over says.
    int vars = 0, funcs = 0;
    while (g_Vars[vars] != nullptr) ++vars;
    while (g_Funcs[funcs] != nullptr) ++funcs;
    // Both lists end at a null entry, which the loops above stop at; the 89 variables include the
    // 70 own ones.
    EXPECT_EQ(vars, 89);
    EXPECT_EQ(funcs, 41);
    EXPECT_EQ(kGameOwnVariables, 70);
}

TEST(GameUnits, TheDataFilesCodeChunkNamesTheSameEntriesInTheSameOrder)
{
    // ChunkAt gives 0 when the file has no CODE chunk.
    const std::vector<uint8_t> file = MakeGameFile();
    auto u32 = [&](size_t at) { return testsupport::U32At(file, at); };
    const size_t chunk = testsupport::ChunkAt(file, "CODE");
    ASSERT_NE(chunk, 0u);
    // The count at chunk + 8 must match the generated list's 486.
    ASSERT_EQ(u32(chunk + 8), 486u);
    for (uint32_t i = 0; i < 486; ++i) {
        // The offsets follow from chunk + 12, one u32 per entry, so entry 2 is at chunk + 20; each
        // points to a record whose first u32 is the file offset of a null-terminated name.
        const uint32_t record = u32(chunk + 12 + 4 * i);
        const char* name = reinterpret_cast<const char*>(file.data() + u32(record));
        EXPECT_STREQ(name, g_QSLFuncs[i].pName) << i;
    }
}

}  // namespace
