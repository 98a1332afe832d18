// The data file's container, its chunk table, the header and the debug-info file; damaged files
// give a clear error and never a crash.
#include "runner/load_game.h"

#include <functional>
#include "room/room_table.h"
#include "datafile/header.h"
#include "runner/debug_info.h"
#include "runner/texture_chunk.h"
#include "script/globals.h"
#include "platform/timing.h"

using namespace loadtest;

namespace {

// The occurrence words a damaged chunk must leave unpatched.
enum class Untouched { None, Functions, Variables };

// The label `what` prefixes each failure report, `damage` edits the bytes of a fresh game,
// `message` need only appear somewhere in the load error, and `untouched` names the pair of
// occurrence words that must come out of the failed load unchanged.
struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
    Untouched untouched = Untouched::None;
};

// A fixture for runs of damaged files, each tested against its own fresh fixture state.
class LoadDataFile : public LoadedGame {
protected:
    // Each damaged copy of the game fails to load with its message, patching none of its chain.
    template <size_t N> void ExpectRefused(const GameShape& shape, const Damage (&cases)[N])
    {
        // Each case rebuilds the game from the shape, so no case sees an earlier case's damage or
        // patching.
        for (const Damage& c : cases) {
            GameFile game = MakeGame(shape);
            c.damage(game.bytes);
            // The snapshot is taken after the damage, so only changes the load makes are compared;
            // bytes the case edited itself are not counted.
            const std::vector<uint8_t> before = game.bytes;
            EXPECT_FALSE(Load(game.bytes)) << c.what;
            // The message is matched as a substring, so a case may give just the fixed part of a
            // text that also carries offsets or sizes.
            EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos)
                << c.what << ": " << LoadError_Text();
            const uint32_t* words = c.untouched == Untouched::Functions   ? game.funcWords
                                    : c.untouched == Untouched::Variables ? game.variWords
                                                                          : nullptr;
            // The offsets come from the undamaged layout; only cases that keep the file's size set
            // `untouched`, so both offsets still lie inside the bytes.
            for (int i = 0; words && i < 2; ++i) EXPECT_EQ(U32At(game.bytes, words[i]), U32At(before, words[i])) << c.what;
            // Tearing down and setting up again between cases clears the unloaded game, the
            // function table and the load error before the next load; the framework still runs
            // `TearDown` once more after the test.
            TearDown();
            SetUp();
        }
    }
};


// Checks the container the writer builds before any load runs.
TEST_F(LoadDataFile, TheWriterLaysOutAlignedChunksWithTheirReferencesFixedUp)
{
    GameFile game = MakeGame();
    const std::vector<uint8_t>& b = game.bytes;
    ASSERT_EQ(std::memcmp(b.data(), "FORM", 4), 0);
    // The FORM size counts everything after its own 8-byte head.
    EXPECT_EQ(U32At(b, 4), b.size() - 8);
    size_t at = 8;
    int chunks = 0;
    // Each step skips an 8-byte chunk header plus its declared length, and every chunk start must
    // be a multiple of 4.
    for (; at < b.size(); at += 8 + U32At(b, at + 4), ++chunks) EXPECT_EQ(at % 4, 0u);
    // Ending exactly at the file's size means no chunk runs past the end and no bytes trail after
    // the last one.
    EXPECT_EQ(at, b.size());
    EXPECT_GE(chunks, 12);
    const size_t gen8 = ChunkAt(b, "GEN8");
    // The header's data starts 8 bytes into GEN8, and its word at 40 holds the absolute file
    // offset of the project-name text.
    const uint32_t project = U32At(b, gen8 + 8 + 40);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + project), "Test");
    // "Test" is 4 bytes, and that length sits in the word just before the text.
    EXPECT_EQ(U32At(b, project - 4), 4u);  // pooled texts carry their length before them
}

// Only the first scan runs here, and it reads the header by itself without `LoadGameData`.
TEST_F(LoadDataFile, TheResolutionScanReadsTheHeader)
{
    GameShape shape;
    shape.header.width = 1024;
    shape.header.height = 768;
    shape.header.flags = 0x400 | 0x1;  // variant 2, full screen
    shape.header.gameId = 4711;
    shape.header.displayName = "Dress Up";
    shape.header.debuggerPort = 6510;
    GameFile game = MakeGame(shape);
    ASSERT_TRUE(GetResolution(game.bytes.data(), static_cast<uint32_t>(game.bytes.size()))) << LoadError_Text();
    EXPECT_EQ(g_InitialScreenSizeX, 1024);
    EXPECT_EQ(g_InitialScreenSizeY, 768);
    EXPECT_EQ(g_ApplicationWidth, 1024);
    EXPECT_EQ(g_InitialScreenFlags, 0x401u);
    EXPECT_EQ(g_IDE_Version, 2);
    EXPECT_EQ(Game_Id, 4711);
    EXPECT_STREQ(g_pGameDisplayName, "Dress Up");
    EXPECT_STREQ(g_pGameProjectName, "Test");
    // The project name and the config come from the writer's default header, since the shape
    // leaves them unset.
    EXPECT_STREQ(g_pVexloConfig, "Default");
    EXPECT_EQ(g_DebuggerServerPort, 6510);
    // The shape never sets a version, so the default header gives 17.
    EXPECT_EQ(g_wadVersion, 17);
    EXPECT_TRUE(g_isOstrel);
    EXPECT_TRUE(g_fCompiledToVM);
    // The image's one-past-the-end pointer still counts as inside it; a pointer one byte further
    // does not.
    EXPECT_TRUE(MemoryInWad(game.bytes.data() + game.bytes.size()));
    EXPECT_FALSE(MemoryInWad(game.bytes.data() + game.bytes.size() + 1));
}

// Every format version lays its header out differently; each reads only the fields it carries,
// and the code chunks of the older layouts bind the same names.
TEST_F(LoadDataFile, EachFormatVersionReadsItsOwnHeaderFieldsAndCodeLayout)
{
    for (int version : {6, 7, 8, 10, 11, 12, 13, 14, 15}) {
        SCOPED_TRACE(version);
        // A frame rate of 12 is set first so the versions that carry no game speed can be seen to
        // leave it alone.
        g_GameTimer.SetFrameRate(12.0);
        GameShape shape;
        vxdf::Header& h = shape.header;
        h.version = static_cast<uint8_t>(version);
        h.width = 1024;
        h.height = 768;
        h.flags = 0x400;  // variant 2
        h.displayName = "Dress Up";
        h.mask104 = 0x1234;
        h.functionMask = 0x55;
        h.steamAppId = 777;
        h.debuggerPort = 6510;
        h.gameSpeed = 45.0f;
        h.roomOrder = {3, 1, 2};
        GameFile game = MakeGame(shape);
        // Kept to check that patching kept the top bits of each variable word.
        const std::vector<uint8_t> before = game.bytes;
        // The older layout takes the variable's id from the name list as the scan finds it (this
        // process's earlier loads included); the current one from the chunk.
        const uint32_t variable = version >= 15 ? 100000u : static_cast<uint32_t>(Code_Variable_Find("hp"));
        ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
        EXPECT_EQ(g_wadVersion, version);
        // Header fields arrive in steps: the screen size, flags and variant from version 8, the
        // display name from 10, the mask from 11, the function classifications from 12 (all bits
        // set before), the Steam id from 13, the port and game speed from 14 and sub-functions
        // from 15; each older version falls back to the value shown.
        EXPECT_EQ(g_InitialScreenSizeX, version >= 8 ? 1024 : 800);
        EXPECT_EQ(g_InitialScreenSizeY, version >= 8 ? 768 : 480);
        EXPECT_EQ(g_InitialScreenFlags, version >= 8 ? 0x400u : 2u);
        EXPECT_EQ(g_IDE_Version, version >= 8 ? 2 : 3);
        EXPECT_STREQ(g_pGameDisplayName, version >= 10 ? "Dress Up" : "Made with Quillstone");
        EXPECT_EQ(g_HeaderMask104, version >= 11 ? 0x1234u : 0u);
        EXPECT_EQ(g_FunctionClassifications, version >= 12 ? 0x55u : ~0ull);
        EXPECT_EQ(g_SteamAppId, version >= 13 ? 777u : 0u);
        EXPECT_EQ(g_DebuggerServerPort, version >= 14 ? 6510 : 6502);
        EXPECT_EQ(g_subFunctionsOption, version >= 15);
        // Versions 6 and 7 read the generation where their room-order count lies (3 here).
        EXPECT_TRUE(g_isOstrel);
        EXPECT_EQ(g_GameTimer.GetFPS(), version >= 14 ? 45.0 : 12.0);
        // The room order {3, 1, 2} is read by every version: 3 comes first and 2 comes last.
        EXPECT_EQ(Room_First(), 3);
        EXPECT_EQ(Room_Last(), 2);
        EXPECT_STREQ(g_pGameProjectName, "Test");
        const uint32_t id = static_cast<uint32_t>(FunctionId("test_record"));
        for (uint32_t at : game.funcWords) EXPECT_EQ(U32At(game.bytes, at), id);
        // For example, 0xB0000000 keeps 0xB0000000 under the mask, and OR-ing in 100000 (0x186A0)
        // gives 0xB00186A0.
        for (uint32_t at : game.variWords) EXPECT_EQ(U32At(game.bytes, at), (U32At(before, at) & 0xF8000000u) | variable);
        EXPECT_EQ(testgame::g_FUNC_test_record.id, static_cast<int>(id));
        // Clears this version's game so the next load starts afresh.
        TearDown();
        SetUp();
    }
    // Puts the shared timer back to 0 so later tests see neither 12 nor 45.
    g_GameTimer.SetFrameRate(0.0);
}

// Generation 2 applies the header's 45 to the timer, while generation 1 keeps the 12 set before
// the load; both still read the room order and the maximum ids.
TEST_F(LoadDataFile, TheGameSpeedSetsTheTimerOnlyForTheNewerGeneration)
{
    struct Case {
        int32_t generation;
        double expected;
    } cases[] = {{2, 45.0}, {1, 12.0}};
    for (const Case& c : cases) {
        g_GameTimer.SetFrameRate(12.0);
        GameShape shape;
        shape.header.generation = c.generation;
        shape.header.gameSpeed = 45.0f;
        shape.header.roomOrder = {3, 1, 2};
        GameFile game = MakeGame(shape);
        ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
        EXPECT_EQ(g_GameTimer.GetFPS(), c.expected);
        EXPECT_EQ(Room_First(), 3);
        EXPECT_EQ(Room_Last(), 2);
        // The maximum instance and tile ids come from the header's defaults, since the shape sets
        // only the speed and the room order.
        EXPECT_EQ(Room_Get_maxid(), shape.header.maxInstanceId);
        EXPECT_EQ(Room_Get_maxtileid(), shape.header.maxTileId);
        TearDown();
        SetUp();
    }
    g_GameTimer.SetFrameRate(0.0);
}

// The 39 tags listed here all have an entry in the loader's table.
TEST_F(LoadDataFile, EveryTagOfTheTableIsRecognisedAndOthersAreNot)
{
    const char* tags[] = {"GEN8", "OPTN", "LANG", "TXTR", "TPAG", "TGIN", "EMBI", "SHDR", "FONT", "SPRT",
                          "BGND", "SOND", "AUDO", "AGRP", "PATH", "OBJT", "ROOM", "FEDS", "TAGS", "SCPT",
                          "CODE", "FUNC", "GLOB", "QSEN", "FEAT", "TMLN", "SEQN", "ACRV", "PSYS", "PSEM",
                          "NINE", "STRG", "VARI", "DAFL", "EXTN", "HELP", "RASP", "PSPS", "STAT"};
    // `DataFile_Tag` builds the four-character tag value, and a non-null result means the loader
    // knows that tag.
    for (const char* t : tags) EXPECT_NE(DataFile_FindChunk(DataFile_Tag(t)), nullptr) << t;
    // Near-misses of GEN8 and an unrelated tag are not in the table.
    for (const char* t : {"GEN7", "GENL", "ABCD"}) EXPECT_EQ(DataFile_FindChunk(DataFile_Tag(t)), nullptr) << t;

    // Chunks of subsystems still to come are skipped, a NINE chunk only noted, an empty chunk of
    // any tag passed over.
    GameShape shape;
    // The ZZZZ chunk is unknown but empty, so unlike the unknown chunks with data further down it
    // does not fail the load; a second OPTN holding bytes is accepted too.
    shape.extra = {{"PSPS", {1, 2, 3, 4}}, {"NINE", {0, 0, 0, 0}}, {"ZZZZ", {}}, {"OPTN", {9, 9, 9, 9}}};
    GameFile game = MakeGame(shape);
    EXPECT_TRUE(Load(game.bytes)) << LoadError_Text();
}

TEST_F(LoadDataFile, TheRoomChunkGoesToTheRoomTable)
{
    GameShape shape;
    // A count of 2 followed by two zero words; each zero entry leaves its slot without a room.
    shape.extra = {{"ROOM", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    GameFile game = MakeGame(shape);
    ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
    EXPECT_EQ(Room_Number(), 2);  // two empty slots
    EXPECT_FALSE(Room_Exists(0));
    TearDown();
    SetUp();

    // Five rooms cannot fit in a 4-byte chunk, so the count is checked against the length before
    // any room is added, and the table stays empty.
    shape.extra = {{"ROOM", {5, 0, 0, 0}}};
    game = MakeGame(shape);
    EXPECT_FALSE(Load(game.bytes));
    EXPECT_STREQ(LoadError_Text(), "ROOM chunk lists 5 rooms but holds 4 bytes");
    EXPECT_EQ(Room_Number(), 0);
}

// The load keeps going past an unknown chunk: the error names the first one and counts both, while
// scripts and function ids are still set up.
TEST_F(LoadDataFile, UnknownChunksFailTheLoadButEveryOtherChunkIsRead)
{
    GameShape shape;
    shape.extra = {{"ABCD", {1, 0, 0, 0}}, {"WXYZ", {2, 0, 0, 0}}};
    GameFile game = MakeGame(shape);
    // The header scan alone does not object to unknown chunks.
    ASSERT_TRUE(GetResolution(game.bytes.data(), static_cast<uint32_t>(game.bytes.size())));
    EXPECT_FALSE(LoadGameData(game.bytes.data(), static_cast<uint32_t>(game.bytes.size())));
    EXPECT_STREQ(LoadError_Text(), "The data file holds an unknown chunk ABCD");
    EXPECT_EQ(LoadError_Count(), 2);
    EXPECT_EQ(Script_Number(), 2);
    EXPECT_EQ(testgame::g_FUNC_test_record.id, FunctionId("test_record"));
}

TEST_F(LoadDataFile, DamagedFilesGiveAClearErrorAndNoCrash)
{
    // Each case uses the current format; none sets `untouched`, so patching is not compared here.
    const Damage cases[] = {
        {"empty file", [](auto& b) { b.clear(); }, "The data file is empty"},
        {"truncated container", [](auto& b) { b.resize(5); },
         "The data file is truncated: 5 bytes, less than its 8-byte header"},
        {"not a container", [](auto& b) { std::memcpy(b.data(), "JUNK", 4); },
         "The data file does not start with FORM (it starts with JUNK)"},
        {"file cut short of its FORM size", [](auto& b) { b.resize(100); },
         "The data file is truncated: 100 bytes, less than the "},
        {"chunk running past the end", [](auto& b) { PutU32(b, ChunkAt(b, "STRG") + 4, 0x7FFFFFF0u); },
         "chunk STRG at offset"},
        {"chunk header cut off",
         [](auto& b) {
             // Four zero bytes, counted into the FORM size, leave a remainder too short for an
             // 8-byte chunk header.
             b.resize(b.size() + 4, 0);
             PutU32(b, 4, U32At(b, 4) + 4);
         },
         "the chunk header at offset"},
        {"bytes past the FORM size", [](auto& b) { b.resize(b.size() + 16, 0); }, "bytes, more than the "},
        {"only the FORM head of a larger file", [](auto& b) { b.resize(8); }, "The data file is truncated: 8 bytes"},
        {"misaligned chunk",
         [](auto& b) {
             // The header chunk claims one byte less, so the next chunk starts off the boundary.
             const size_t gen8 = ChunkAt(b, "GEN8");
             // With GEN8 one byte shorter, the next chunk starts at an offset that is not a
             // multiple of 4.
             PutU32(b, gen8 + 4, U32At(b, gen8 + 4) - 1);
         },
         "is not 4-byte aligned"},
        {"truncated header", [](auto& b) { PutU32(b, ChunkAt(b, "GEN8") + 8 + 128, 0x40000000u); },
         "The header's room order lists 1073741824 rooms"},
        {"header without a project name", [](auto& b) { PutU32(b, ChunkAt(b, "GEN8") + 8 + 40, 0); },
         "The header has no project name"},
        {"format below the oldest", [](auto& b) { b[ChunkAt(b, "GEN8") + 9] = 5; },
         "The data file has format version 5; this runner reads version 6 and later"},
        {"script record outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "SCPT") + 12, 0xFFFFFF00u); },
         "script 0 lies outside the data file"},
        {"function name outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 12, 0xFFFFFF00u); },
         "the name of function 0 lies outside"},
        {"occurrence outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 20, 0x7FFFFF00u); },
         "function test_record: occurrence 0 at offset"},
        {"variable count the chunk cannot hold", [](auto& b) { PutU32(b, ChunkAt(b, "VARI") + 20 + 12, 0x7FFFFFFFu); },
         "variable hp has 2147483647 occurrences"},
        {"variable counts beyond the file", [](auto& b) { PutU32(b, ChunkAt(b, "VARI") + 8, 0x7FFFFFFFu); },
         "VARI chunk: variable counts (2147483647, 1, 0) that the data file cannot hold"},
        {"feature name outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "FEAT") + 12, 0xFFFFFFF0u); },
         "the name of feature flag 0 lies outside"},
        {"global list longer than its chunk", [](auto& b) { PutU32(b, ChunkAt(b, "GLOB") + 8, 1000); },
         "GLOB chunk lists 1000 code entries"},
        {"texture page outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "TXTR") + 12, 0xFFFFFFF0u); },
         "texture page 0 lies outside the data file"},
        {"texture image outside the file", [](auto& b) {
             // The word 12 bytes into TXTR holds the offset of page 0's record, and 8 bytes into
             // that record lies the image reference, moved far past the file here.
             const size_t txtr = ChunkAt(b, "TXTR");
             PutU32(b, U32At(b, txtr + 12) + 8, 0x10000000u);
         },
         "the image of texture page 0 lies outside"},
        {"code record outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "CODE") + 12, 0xFFFFFFF0u); },
         "code record 0 lies outside the data file"},
    };
    // The default shape, that is the current format.
    ExpectRefused(GameShape(), cases);
}

TEST_F(LoadDataFile, DamagedChunksOfOlderFormatsAreRefusedAndPatchNothing)
{
    GameShape shape;
    shape.header.version = 10;
    shape.header.roomOrder = {0};
    // In this layout a FUNC record is 12 bytes from data offset 8: its name at chunk + 8, its
    // count at + 12 and its first occurrence at + 16, so function 1's name is at + 20. The
    // functions case shows that resolving function 0 patches nothing once function 1 fails.
    const Damage cases[] = {
        {"room order past the chunk", [](auto& b) { PutU32(b, ChunkAt(b, "GEN8") + 8 + 104, 0x40000000u); },
         "The header's room order lists 1073741824 rooms"},
        // The second record's last two words (0, 0) then read as an empty chunk.
        {"function record cut off", [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 4, 16); },
         "FUNC chunk of 16 bytes does not hold whole 12-byte records", Untouched::Functions},
        {"second function damaged after the first was resolved",
         [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 8 + 12, 0xFFFFFF00u); },
         "FUNC chunk: the name of function 1 lies outside", Untouched::Functions},
        {"function name outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 8, 0xFFFFFF00u); },
         "FUNC chunk: the name of function 0 lies outside", Untouched::Functions},
        {"function name that names nothing",
         [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 8, U32At(b, ChunkAt(b, "GEN8") + 8 + 40)); },
         "Unable to find function Test", Untouched::Functions},
        {"negative occurrence count", [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 12, 0xFFFFFFFFu); },
         "function test_record has -1 occurrences", Untouched::Functions},
        {"function occurrence outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "FUNC") + 16, 0x7FFFFF00u); },
         "function test_record: occurrence 0 at offset", Untouched::Functions},
        {"function chain leaving the file",
         [](auto& b) { PutU32(b, U32At(b, ChunkAt(b, "FUNC") + 16) + 4, 0x40000000u); },
         "function test_record: occurrence 1 at offset", Untouched::Functions},
        {"variable name outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "VARI") + 8, 0xFFFFFF00u); },
         "VARI chunk: the name of variable 0 lies outside", Untouched::Variables},
        {"variable occurrence off the word boundary", [](auto& b) { PutU32(b, ChunkAt(b, "VARI") + 16, 1); },
         "variable hp: occurrence 0 at offset 5", Untouched::Variables},
        {"code record outside the file", [](auto& b) { PutU32(b, ChunkAt(b, "CODE") + 12, 0xFFFFFFF0u); },
         "code record 0 lies outside the data file"},
        {"bytecode past the end", [](auto& b) { PutU32(b, U32At(b, ChunkAt(b, "CODE") + 12) + 4, 0x10000000u); },
         "the bytecode of code record 0 lies outside"},
        {"format below the oldest", [](auto& b) { b[ChunkAt(b, "GEN8") + 9] = 5; },
         "The data file has format version 5; this runner reads version 6 and later"},
    };
    // Every case here is checked on the version-10 layout with a single-room order.
    ExpectRefused(shape, cases);
}

// A bare FORM head with size 0 holds no chunks at all, yet the load still creates the global
// object.
TEST_F(LoadDataFile, ADataFileWithoutChunksLoads)
{
    std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    EXPECT_TRUE(Load(image)) << LoadError_Text();
    EXPECT_NE(g_pGlobal, nullptr);
}

TEST_F(LoadDataFile, TexturePagesAreListedAndEntriesOutsideThemNoted)
{
    GameFile game = MakeGame();
    ASSERT_TRUE(Load(game.bytes)) << LoadError_Text();
    // One page, 16 pixels wide, whose 16 bytes are the image written by `MakeGame`.
    ASSERT_EQ(g_NumVXTextures, 1);
    EXPECT_EQ(g_ppVXTexturePages[0]->width, 16u);
    EXPECT_EQ(g_ppVXTexturePages[0]->length, 16u);
    // The page record points into the image, so it is used in place rather than built separately.
    EXPECT_TRUE(MemoryInWad(g_ppVXTexturePages[0]));
}

// A debug-info file: DBGI maps code index 0 to record 1 and index 1 to no record.
std::vector<uint8_t> DebugFile()
{
    // The DATA chunk holds the record words 2, 10 and 20.
    vxdf::Writer w;
    vxdf::Chunk& records = w.Add("DATA");
    const vxdf::Label first = records.Here();
    records.U32(2).U32(10).U32(20);
    vxdf::Chunk& dbgi = w.Add("DBGI");
    // The index table (count 2: record 1 and no record) is followed by a record table of two
    // entries, a zero word and a reference to the DATA words, so index 0 reaches 2, 10 and 20.
    dbgi.S32(2).S32(1).S32(-1).S32(2).U32(0).Ref(first);
    w.Add("INST").S32(0);
    return w.Finish();
}

TEST_F(LoadDataFile, TheDebugInfoFileMapsCodeIndexesToRecords)
{
    std::vector<uint8_t> file = DebugFile();
    ASSERT_TRUE(LoadDebugInfo(file.data(), static_cast<uint32_t>(file.size())));
    // The result points at the record's words: `record[0]` is 2 and `record[2]` is 20.
    const uint32_t* record = GetDebugInfo(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], 2u);
    EXPECT_EQ(record[2], 20u);
    EXPECT_EQ(GetDebugInfo(1), nullptr);
    // Indexes past either end of the table give null rather than a read outside it.
    EXPECT_EQ(GetDebugInfo(2), nullptr);
    EXPECT_EQ(GetDebugInfo(-1), nullptr);

    // A recorded size that is not the file's is ignored: nothing is found.
    PutU32(file, 4, U32At(file, 4) + 4);
    // The load still reports success; only the lookups come back empty.
    ASSERT_TRUE(LoadDebugInfo(file.data(), static_cast<uint32_t>(file.size())));
    EXPECT_EQ(GetDebugInfo(0), nullptr);

    // A record that runs past the file is not handed out.
    file = DebugFile();
    // File offset 16 is the first DATA word, the record's leading 2; 0x10000000 there makes the
    // record claim far more than the file holds.
    PutU32(file, 16, 0x10000000u);
    ASSERT_TRUE(LoadDebugInfo(file.data(), static_cast<uint32_t>(file.size())));
    EXPECT_EQ(GetDebugInfo(0), nullptr);
    // The fixture's `TearDown` does not free the debug info, so the test frees it itself.
    DebugInfo_Free();
}

}  // namespace
