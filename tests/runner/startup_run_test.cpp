// The runner as a program: started as a child process on data files the writer makes, it goes
// through both start-up passes, runs the test game's global-initialisation code and shuts down;
// damaged or missing files end it with status 1 and a clear message.
#include "runner/load_game.h"

#include <filesystem>
#include "runner/run_child.h"

using namespace loadtest;

namespace {



// The "Process Chunk" line of each chunk of the file, in file order.
std::vector<std::string> ChunkLines(const std::vector<uint8_t>& b)
{
    std::vector<std::string> lines;
    // The first 8 bytes are the container's own tag and size, so chunks start at 8. Each chunk is
    // a 4-byte tag, a 4-byte size and then its body, so the next one begins 8 + size further on.
    // The loop stops once fewer than 8 bytes are left for a chunk header.
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + U32At(b, at + 4)) {
        char line[80];
        const uint32_t size = U32At(b, at + 4);
        // %.4s prints the four tag bytes without needing a terminator. The megabyte figure is
        // worked out in float and widened to double for the variadic call; a size of 524288, for
        // example, prints "(0.50MB)". The 80-byte buffer cuts off anything longer.
        std::snprintf(line, sizeof line, "Process Chunk: %.4s   %u  (%4.2fMB)\n", reinterpret_cast<const char*>(&b[at]),
                      size, static_cast<double>(static_cast<float>(size) * (1.0f / 1048576.0f)));
        lines.emplace_back(line);
    }
    return lines;
}

TEST(StartupRun, AHeadlessRunStartsTheGameAndShutsDownInOrder)
{
    TempDir dir;
    const GameFile game = MakeGame();
    const std::string path = WriteGame(dir, game.bytes);
    // Only the resource folder's options.ini is read, so it is written there.
    WriteText(dir.Path() + "/res/options.ini", "[Mac]\nDisplayName=Test\n");
    // The debug-info file beside it: the same container, one chunk of 4 bytes.
    WriteText(dir.Path() + "/res/game.vxdebug", std::string("FORM\x0c\0\0\0ZZZZ\x04\0\0\0\0\0\0\0", 20));
    const RunResult r = RunRunner(dir, {"-game", path, "-headless"});
    // Status is checked first; the captured output and error streams are printed to help diagnose
    // a failure.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;

    // The debug-info chunk is logged with its size only, with no megabyte figure, and it comes
    // before the game file is read.
    std::vector<std::string> expected = {
        "*     Vexlo Games Runner v2023.0(0)[r32908]    *\n",
        "RunnerLoadGame: " + path + "\n",
        "RunnerLoadGame() - " + path + "\n",
        "VXG Game launching. Game file: " + path + "\n",
        "Checking if INIFile exists at " + dir.Path() + "/res/options.ini\n",
        "INIFile " + dir.Path() + "/res/options.ini Exists, loading....\n",
        "Process Chunk: ZZZZ   4\n",
        "Reading File " + path + "\n",
        "Loaded File " + path + "(" + std::to_string(game.bytes.size()) + ")\n",
        "IFF wad found\n",
        "Get Resolution\n", "Get Header Information\n", "InitQSLFunctions\n", "Code_Load()\n", "VARI_Load()\n",
        "Create Window\n",
        "Create Error Form\n", "Init Graphics\n", "GR_D3D_Init()\n", "Background_InitTextures()\n",
        "Sprite_InitTextures()\n", "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n",
        "Part Create Textures\n", "Debug Init Remote Interface\n", "VM Init\n", "Create Load Form\n",
        "Do The Work\n", "LoadGameData()\n", "initialise everything! ",
    };
    // The game's own chunks follow "initialise everything! " in file order, formatted exactly as
    // ChunkLines builds them.
    for (const std::string& line : ChunkLines(game.bytes)) expected.push_back(line);
    // The record line comes from the test game's global script, which proves that
    // global-initialisation code ran between Script_Prepare and TimeLine_Prepare.
    for (const char* line : {"Variable_Global_Init()\n", "PrepareGame()\n", "Audio_Init()\n", "Game_Prepare()\n",
                             "Script_Prepare() \n",
                             "test_record from qsl_GlobalScript_sc_sum: \"bind sc_sum\"\n",
                             "TimeLine_Prepare() \n", "Object_Prepare() \n", "Room_Prepare() \n",
                             "Finished PrepareGame() \n", "Run_Start\n", "Entering main loop.\n"})
        expected.emplace_back(line);
    EXPECT_TRUE(InOrder(r.out, expected));
    // The start-up log is silent until the first pass gives it the console's state.
    EXPECT_EQ(Count(r.out, "Create Error Form\n"), 1u);
    EXPECT_EQ(Count(r.out, "Process Chunk: "), ChunkLines(game.bytes).size() + 1);  // and the debug-info chunk
    // "not in bundle" appears only when the game is not found in the resource folder, as the
    // missing-file case below shows, so a found game never prints it.
    EXPECT_EQ(r.out.find("not in bundle"), std::string::npos);
    EXPECT_EQ(r.out.find("Failed"), std::string::npos);
}

TEST(StartupRun, AnErrorInGlobalInitialisationCodeIsReportedAndEndsTheRun)
{
    TempDir dir;
    GameShape shape;
    // A global script that fails makes preparation stop before the main loop starts.
    shape.globalScripts = {testgame::kScriptFail};
    const RunResult r = RunRunner(dir, {"-game", WriteGame(dir, MakeGame(shape).bytes), "-headless"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The failure names the failing script; it may appear on either stream, so both are searched.
    EXPECT_NE((r.out + r.err).find("qsl_Script_sc_fail"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Run_Start"), std::string::npos) << r.out;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
}

TEST(StartupRun, OptionsIniIsReadFromTheResourceFolderOnly)
{
    TempDir dir;
    const std::string path = WriteGame(dir, MakeGame().bytes);
    // A copy in the save area is never read: its pre-graphics hook could name any library.
    WriteText(dir.Path() + "/data/vxrunner/options.ini", "[Mac]\nPreGraphicsInitFile=/no/such/library.so\n");
    // -headless comes before -game here, so the order of arguments does not matter.
    const RunResult r = RunRunner(dir, {"-headless", "-game", path});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, {"Checking if INIFile exists at " + dir.Path() + "/res/options.ini\n", "Reading File "}));
    // res/options.ini was never written and the save-area copy is ignored, so no options file is
    // loaded at all.
    EXPECT_EQ(r.out.find("Exists, loading"), std::string::npos) << r.out;
}

TEST(StartupRun, WithoutAGameNamedTheRunnerLooksBesideItself)
{
    TempDir dir;
    // With neither a -game argument nor a game.ios beside the runner's executable, the run fails
    // before any file is read.
    const RunResult headless = RunRunner(dir, {"-headless"});
    EXPECT_EQ(headless.status, 1) << headless.out << headless.err;
    EXPECT_FALSE(SanitizerSpoke(headless)) << headless.err;
    EXPECT_EQ(headless.out.find("Reading File"), std::string::npos) << headless.out;

    // A game that is not in the resource folder is looked for in the save area, whose
    // options.ini is never read.
    WriteText(dir.Path() + "/data/vxrunner/options.ini", "[Mac]\nDisplayName=Saved\n");
    // This run is not headless; it still ends with status 1 because no game is found.
    const RunResult missing = RunRunner(dir, {"-game", dir.Path() + "/none.ios"});
    EXPECT_EQ(missing.status, 1) << missing.out << missing.err;
    // The failure names the file as given, not the save-area path tried last.
    EXPECT_TRUE(InOrder(missing.out, {"not in bundle\n", "RunnerLoadGame() - " + dir.Path() + "/data/vxrunner/none.ios\n",
                                      "FAILED to load File " + dir.Path() + "/none.ios\n"}))
        << missing.out;
    // The options check comes only after a game is found, so a missing game leaves no INIFile
    // line.
    EXPECT_EQ(missing.out.find("INIFile"), std::string::npos) << missing.out;

    // Without -game the runner runs the game.ios beside its executable.
    const std::string runner = dir.Path() + "/bin/runner";
    // The runner binary is copied into bin/ so that "beside itself" means dir/bin, where game.ios
    // is written next.
    std::filesystem::create_directories(dir.Path() + "/bin");
    std::filesystem::copy_file(VX_TEST_GAME_RUNNER, runner);
    const std::vector<uint8_t> bytes = MakeGame().bytes;
    WriteText(dir.Path() + "/bin/game.ios", std::string(bytes.begin(), bytes.end()));
    const RunResult beside = RunRunner(dir, {"-headless"}, runner);
    EXPECT_EQ(beside.status, 0) << beside.out << beside.err;
    EXPECT_NE(beside.out.find("VXG Game launching. Game file: " + dir.Path() + "/bin/game.ios\n"), std::string::npos)
        << beside.out;
    // These last checks still concern the earlier missing-file run: its standard error carries the
    // not-found message and no sanitizer report.
    EXPECT_NE(missing.err.find("Unable to find game!!: "), std::string::npos) << missing.err;
    EXPECT_FALSE(SanitizerSpoke(missing)) << missing.err;
}

TEST(StartupRun, WritesThatAKilledRunLeftUnfinishedAreClearedFromTheSaveAreaAtStart)
{
    TempDir dir;
    const std::string path = WriteGame(dir, MakeGame().bytes);
    const std::string area = dir.Path() + "/data/vxrunner";
    WriteText(area + "/slot.sav", "the save");
    // An unfinished write is a hidden file named as a dot, the target's name, a six-character
    // suffix and ".saving".
    WriteText(area + "/.slot.sav.Ab12Cd.saving", "half a sa");
    // Subfolders of the save area are searched too, and an empty leftover counts as well.
    WriteText(area + "/deep/.x.ini.ZZZZZZ.saving", "");
    // This name lacks the leading dot and suffix of an unfinished write, so it is treated as the
    // game's own file and kept.
    WriteText(area + "/notes.saving", "the game's own");
    const RunResult r = RunRunner(dir, {"-game", path, "-headless"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Exactly the two matching files are removed, and the count is logged before the game file is
    // read.
    EXPECT_TRUE(InOrder(r.out, {"Removed 2 unfinished file writes from the save area\n", "Reading File "})) << r.out;
    EXPECT_FALSE(std::filesystem::exists(area + "/.slot.sav.Ab12Cd.saving"));
    EXPECT_FALSE(std::filesystem::exists(area + "/deep/.x.ini.ZZZZZZ.saving"));
    EXPECT_EQ(ReadText(area + "/slot.sav"), "the save");
    EXPECT_EQ(ReadText(area + "/notes.saving"), "the game's own");
}

// A runner with no game to run, or one it cannot read, says so on standard error, naming the
// path as given and what is wrong with it, and ends with status 1.
TEST(StartupRun, AMissingOrUnreadableGameIsNamedOnStandardError)
{
    TempDir dir;
    // A directory with a game's extension must be refused as not a regular file.
    std::filesystem::create_directories(dir.Path() + "/res/folder.ios");
    const std::string noGame = "No game to run: name one with -game PATH, or put game.ios beside the runner";
    const std::string missing = dir.Path() + "/none.ios";
    const std::string folder = dir.Path() + "/res/folder.ios";
    // One file-name component of 304 characters, longer than the 255 typically allowed for a
    // single name on Linux.
    const std::string longName = dir.Path() + "/" + std::string(300, 'a') + ".ios";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no game named", {"-headless"}, noGame},
        {"-game without a value", {"-headless", "-game"}, noGame},
        {"-game with an empty name", {"-game", "", "-headless"}, noGame},
        {"missing file", {"-game", missing, "-headless"}, "Unable to find game!!: " + missing + ": no such file"},
        {"directory", {"-game", folder, "-headless"}, "Unable to find game!!: " + folder + ": a directory"},
        {"device", {"-game", "/dev/zero", "-headless"}, "Unable to find game!!: /dev/zero: not a regular file"},
        {"name too long", {"-game", longName, "-headless"}, "Unable to find game!!: " + longName + ": name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = RunRunner(dir, c.arguments);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // The message must end the line, so a longer path that merely starts with the expected one
        // does not match.
        EXPECT_NE(r.err.find(c.error + "\n"), std::string::npos) << r.err;
        // The report names only the path as given, never the save-area path that was also tried.
        EXPECT_EQ(r.err.find(dir.Path() + "/data/"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("FAILED to load File " + dir.Path() + "/data/"), std::string::npos) << r.out;
        EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    }
}

// The test game with one chunk's recorded size grown by that many bytes.
std::vector<uint8_t> GrowChunk(const char* tag, uint32_t by)
{
    std::vector<uint8_t> b = MakeGame().bytes;
    // The size word sits 4 bytes after the chunk's tag; GrowChunk changes only that word and
    // leaves the body as it was.
    const size_t at = ChunkAt(b, tag);
    PutU32(b, at + 4, U32At(b, at + 4) + by);
    return b;
}

// The test game cut to half its length (by = 2), or by its last word (by = 0).
std::vector<uint8_t> CutGame(size_t by)
{
    std::vector<uint8_t> b = MakeGame().bytes;
    // by = 2 keeps half the bytes (1000 becomes 500); by = 0 drops the last 4 (1000 becomes 996).
    // by = 1 would keep the whole file.
    b.resize(by > 0 ? b.size() / by : b.size() - 4);
    return b;
}

TEST(StartupRun, DamagedFilesEndWithStatusOneAndSayWhy)
{
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"unknown tag",
         [] {
             GameShape shape;
             // An extra chunk whose tag the reader does not know.
             shape.extra.push_back({"ZZZZ", {1, 2, 3, 4}});
             return MakeGame(shape).bytes;
         },
         "unknown chunk ZZZZ"},
        {"misaligned chunk", [] { return GrowChunk("GEN8", 2); }, "is not 4-byte aligned"},
        {"chunk past the end", [] { return GrowChunk("TXTR", 4096); }, "past its end"},
        {"truncated header",
         [] {
             const std::vector<uint8_t> full = MakeGame().bytes;
             const size_t gen8 = ChunkAt(full, "GEN8");
             // The new file holds the 8-byte container header, GEN8's tag and size, and only the
             // first 32 bytes of GEN8's body.
             std::vector<uint8_t> b(full.begin(), full.begin() + 8);
             b.insert(b.end(), full.begin() + gen8, full.begin() + gen8 + 8 + 32);
             // The container size becomes the 40 bytes after its header (48 in all minus 8), and
             // GEN8's own size at offset 12 (8 + 4) becomes 32.
             PutU32(b, 4, static_cast<uint32_t>(b.size() - 8));
             PutU32(b, 12, 32);
             return b;
         },
         "The header chunk is truncated"},
        {"offset outside the file",
         [] {
             std::vector<uint8_t> b = MakeGame().bytes;
             // This is the word 8 bytes into GEN8's body, set to an offset far past any file the
             // writer makes.
             PutU32(b, ChunkAt(b, "GEN8") + 8 + 8, 0x7FFFFF00u);  // the configuration name
             return b;
         },
         "configuration name lies outside the data file"},
        {"empty file", [] { return std::vector<uint8_t>(); }, "The data file is empty"},
        // Cut short, the file's header chunk still reads but names texts past the cut.
        {"file cut in half", [] { return CutGame(2); }, "The data file is truncated: "},
        {"file cut by a word", [] { return CutGame(0); }, "The data file is truncated: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each case runs in its own directory so one damaged file cannot affect the next.
        const RunResult r = RunRunner(dir, {"-game", WriteGame(dir, c.make()), "-headless"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // The full reason reaches standard error after the "Failed to load the game: " prefix,
        // while standard output gets only the short line.
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.err.find("Failed to load the game: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Failed to load the game\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Run_Start"), std::string::npos) << r.out;
        // Damage must be reported as itself, not as a later complaint about a missing project
        // name.
        EXPECT_EQ((r.out + r.err).find("no project name"), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    }

    TempDir dir;
    // A directory named like a game inside the resource folder is reported as not found.
    std::filesystem::create_directories(dir.Path() + "/res/game.ios");
    const RunResult folder = RunRunner(dir, {"-game", dir.Path() + "/res/game.ios", "-headless"});
    EXPECT_EQ(folder.status, 1) << folder.out << folder.err;
    EXPECT_NE(folder.err.find("Unable to find game!!: "), std::string::npos) << folder.err;
    EXPECT_FALSE(SanitizerSpoke(folder)) << folder.err;
}

// write_test_game writes the test game for a run by hand and names the program that holds the
// game's code; both sit apart from the runner, and the file runs there.
TEST(StartupRun, TheWrittenTestGameRunsInTheProgramTheWriterNames)
{
    TempDir dir;
    const std::string path = dir.Path() + "/game.ios";
    // The writer program is run with the output path as its only argument.
    const RunResult written = RunRunner(dir, {path}, VX_WRITE_TEST_GAME);
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    // The writer prints the exact command that runs the written game.
    EXPECT_NE(written.out.find(std::string(VX_TEST_GAME_RUNNER) + " -game " + path + " -headless\n"), std::string::npos)
        << written.out;
    const RunResult run = RunRunner(dir, {"-game", path, "-headless"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Entering main loop.\n"), std::string::npos) << run.out;
    EXPECT_FALSE(SanitizerSpoke(run)) << run.err;
    // Both programs must live in a directory named "child", apart from the runner.
    for (const char* program : {VX_WRITE_TEST_GAME, VX_TEST_GAME_RUNNER})
        EXPECT_EQ(std::filesystem::path(program).parent_path().filename(), "child") << program;

    // With no arguments the writer exits with status 2 and a usage message naming the runner
    // program.
    const RunResult usage = RunRunner(dir, {}, VX_WRITE_TEST_GAME);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("runs only in the test build's\n  " + std::string(VX_TEST_GAME_RUNNER)), std::string::npos)
        << usage.err;
}

}  // namespace
