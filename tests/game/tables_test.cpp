// The game's table source: what the reader refuses (naming the row), and the one list of code
// entries that the generated hand-over and the data file's code chunk both come from.
#include <map>
#include <regex>

#include "game/unit.h"
#include "game/game_fixture.h"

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
)";

struct Fault {
    const char* what;
    const char* from;
    const char* to;
    const char* message;
};

TEST(GameTables, ADamagedSourceIsRefusedNamingTheRow)
{
    std::string error;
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
    };
    for (const Fault& f : faults) {
        std::string text = kGood;
        const auto at = text.find(f.from);
        ASSERT_NE(at, std::string::npos) << f.what;
        text.replace(at, std::strlen(f.from), f.to);
        EXPECT_FALSE(ParseTables(text, "t", error)) << f.what;
        EXPECT_NE(error.find(f.message), std::string::npos) << f.what << ": " << error;
    }
}

TEST(GameTables, EventNamesTakeTheRunnersNumbering)
{
    struct Case {
        const char* name;
        int type, subtype;
        const char* with;
    };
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
    for (const char* bad : {"Mouse", "Mouse_", "Mouse_x", "Mouse_-1", "Draw_64a", "Fly_0"})
        EXPECT_FALSE(gametables::ParseEventName(bad)) << bad;
}

TEST(GameUnits, TheGeneratedListHoldsTheGamesEntriesInCodeEntryOrder)
{
    ASSERT_EQ(kGameCodeEntries, 486);
    const auto& entries = Tables().entries;
    ASSERT_EQ(entries.size(), 486u);
    const char* scripts[] = {"sc_floors", "sc_collision", "sc_cMenu",    "sc_walls",
                             "sc_inventory", "sc_fclothes", "sc_playMode", "sc_editMode"};
    for (int i = 0; i < 8; ++i) {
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
    for (const auto& [index, name] : fixed) EXPECT_EQ(g_QSLFuncs[index].pName, name) << index;

    const std::regex event("_(PreCreate_0|Create_0|Step_0|Mouse_\\d+|Draw_\\d+|Other_\\d+|Collision_\\w+|KeyPress_\\d+)$");
    std::map<std::string, int> kinds;
    for (int i = 18; i < kGameCodeEntries; ++i) {
        const std::string name = g_QSLFuncs[i].pName;
        EXPECT_EQ(name, entries[i].Name());
        EXPECT_EQ(g_QSLFuncs[i].pSymbol->pName, name);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(name, m, event)) << name;
        std::string kind = m[1];
        if (kind.rfind("Collision_", 0) == 0) kind = "collision";
        if (kind.rfind("KeyPress_", 0) == 0) kind = "key press";
        ++kinds[kind];
    }
    const std::map<std::string, int> expected = {
        {"PreCreate_0", 244}, {"Mouse_4", 46}, {"Step_0", 43}, {"Mouse_10", 40}, {"Mouse_11", 40},
        {"Create_0", 23},     {"Draw_64", 10}, {"Draw_0", 7},  {"Other_4", 3},   {"collision", 3},
        {"key press", 6},     {"Mouse_0", 1},  {"Mouse_5", 1}, {"Mouse_7", 1}};
    EXPECT_EQ(kinds, expected);

    // The scripts' and binders' units take the script form, every other the event form.
    for (int i = 0; i < kGameCodeEntries; ++i) EXPECT_EQ(Code_IsScriptName(g_QSLFuncs[i].pName), i < 16) << i;
    // The lists end where the hand-over says.
    int vars = 0, funcs = 0;
    while (g_Vars[vars] != nullptr) ++vars;
    while (g_Funcs[funcs] != nullptr) ++funcs;
    EXPECT_EQ(vars, 89);
    EXPECT_EQ(funcs, 41);
    EXPECT_EQ(kGameOwnVariables, 70);
}

TEST(GameUnits, TheDataFilesCodeChunkNamesTheSameEntriesInTheSameOrder)
{
    const std::vector<uint8_t> file = MakeGameFile();
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    size_t chunk = 8;
    while (chunk + 8 <= file.size() && std::memcmp(file.data() + chunk, "CODE", 4) != 0) chunk += 8 + u32(chunk + 4);
    ASSERT_LT(chunk + 8, file.size());
    ASSERT_EQ(u32(chunk + 8), 486u);
    for (uint32_t i = 0; i < 486; ++i) {
        const uint32_t record = u32(chunk + 12 + 4 * i);
        const char* name = reinterpret_cast<const char*>(file.data() + u32(record));
        EXPECT_STREQ(name, g_QSLFuncs[i].pName) << i;
    }
}

}  // namespace
