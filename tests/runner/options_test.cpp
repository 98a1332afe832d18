// Game options: the options chunk in both layouts, its named constants, damaged chunks, and the
// platform keys and pre-graphics hooks of options.ini.
#include "runner/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>
#include <sstream>
#include <string>

#include "audio/audio_engine.h"
#include "buffer/ini_file.h"
#include "buffer/load_save.h"
#include "camera/window_state.h"
#include "draw/draw_color.h"
#include "draw/graphics_perf.h"
#include "instance/instance.h"
#include "platform/memory_manager.h"
#include "runner/command_line.h"
#include "runner/native_init.h"
#include "runner/optn_builder.h"
#include "platform/timing.h"
#include "runner/platform_setup.h"
#include "value/array.h"

namespace {

using testsupport::OptnImage;

// Every test starts and ends with Option_Init so it sees the defaults, and with g_fInAWindow
// cleared, since a windowed run ignores the full-screen setting.
class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        Option_Init();
        g_fInAWindow = false;
    }
    void TearDown() override
    {
        // Option_Quit runs after the reset so that whatever the last load kept is released.
        Option_Init();
        Option_Quit();
        g_fInAWindow = false;
    }
    // The loader gets the chunk with its size plus the whole file's start and end; the start and
    // end bound the text references of the constants and the load image, which point outside the
    // chunk.
    static bool Load(OptnImage& image)
    {
        image.Build();
        return Option_Load(image.data(), image.chunkSize, image.base(), image.end());
    }
};

TEST_F(Options, ChunkFields)
{
    // make builds the image, inAWindow is set just before the load, and holds checks the globals
    // after it.
    struct Case {
        const char* what;
        std::function<OptnImage()> make;
        bool inAWindow;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"older: any non-zero full-screen value", [] { return OptnImage::Older().Set32(0, 5); }, false,
         [] { return option_fullscreen; }},
        {"older: full screen ignored in a window", [] { return OptnImage::Older().Set32(0, 5); }, true,
         [] { return !option_fullscreen; }},
        {"older: load alpha 128 reads as 1", [] { return OptnImage::Older().Set32(112, 128); }, false,
         [] { return option_loadalpha == 1; }},
        {"older: load alpha 0", [] { return OptnImage::Older(); }, false, [] { return option_loadalpha == 0; }},
        {"older: new audio, scale, colour, keys, errors",
         [] {
             // Older offsets used here: 8 new audio, 20 scale, 32 window colour, 64 help key, 128
             // abort on errors, 16 cursor shown; 0 at 64 and 16 turns those two off.
             return OptnImage::Older().Set32(8, 1).Set32(20, 150).Set32(32, 0x123456).Set32(64, 0).Set32(128, 1).Set32(16, 0);
         },
         false,
         [] {
             return g_UseNewAudio && option_scale == 150 && option_windowcolor == 0x123456 &&
                    GR_Window_Get_Color() == 0x123456 && !option_helpkey && option_aborterrors && !option_showcursor;
         }},
        {"older: freeze turns touch off", [] { return OptnImage::Older().Set32(88, 1); }, false,
         [] { return option_freeze && !option_use_front_touch && !option_use_rear_touch; }},
        {"older: no load image", [] { return OptnImage::Older(); }, false, [] { return option_WADloadimage == nullptr; }},
        {"newer: bits",
         [] { return OptnImage::Newer().Bits((1ull << 0) | (1ull << 4) | (1ull << 21) | (1ull << 24) | (1ull << 27)); },
         false,
         [] {
             // Bits 0, 4, 21, 24 and 27 give full screen, cursor, abort on errors, front touch and
             // collision compatibility; every other bit is clear, so rear touch, copy on write,
             // screen key and new audio stay off.
             return option_fullscreen && option_showcursor && option_aborterrors && option_use_front_touch &&
                    !option_use_rear_touch && g_Collision_Compatibility_Mode && !g_fCopyOnWriteEnabled &&
                    !option_screenkey && !g_UseNewAudio;
         }},
        {"newer: full screen bit in a window", [] { return OptnImage::Newer().Bits(1); }, true,
         [] { return !option_fullscreen; }},
        {"newer: copy on write, sandbox, scale, colour, alpha",
         [] { return OptnImage::Newer().Bits((1ull << 28) | (1ull << 29)).Set32(16, 200).Set32(20, 0xABCDEF).Set32(56, 7); },
         false,
         [] {
             // Bits 28 and 29 give sandbox off and copy on write; 16 holds the scale, 20 the
             // colour and 56 the load alpha, where 7 reads as 1, as 128 does in the older layout.
             return option_disablesandbox && g_fCopyOnWriteEnabled && option_scale == 200 &&
                    GR_Window_Get_Color() == 0xABCDEF && option_loadalpha == 1;
         }},
    };
    for (const Case& c : cases) {
        // All cases share one test body, so the reset is repeated by hand; without it a case would
        // inherit the globals of the one before.
        SetUp();
        g_fInAWindow = c.inAWindow;
        OptnImage image = c.make();
        EXPECT_TRUE(Load(image)) << c.what;
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(Options, Constants)
{
    // The three "@@" constants set runner globals; only MY_CONST is kept in the constant list.
    OptnImage image = OptnImage::Older()
                          .Constant("@@SleepMargin", "4")
                          .Constant("MY_CONST", "value")
                          .Constant("@@VersionMajor", "2")
                          .Constant("@@DrawColour", "0x80FF00");
    ASSERT_TRUE(Load(image));
    EXPECT_EQ(g_SleepMargin, 4);
    EXPECT_EQ(g_GameVersionMajor, 2);
    // The hex text "0x80FF00" sets both the current and the initial draw colour.
    EXPECT_EQ(Draw_Color, 0x80FF00u);
    EXPECT_EQ(g_InitialDrawColor, 0x80FF00u);
    ASSERT_EQ(option_const_numb, 2);
    EXPECT_STREQ(option_const_name[0], "MY_CONST");
    EXPECT_STREQ(option_const_val[0], "value");
    EXPECT_STREQ(option_const_name[1], "");

    // The next load's reset puts the defaults back and drops the constants.
    Option_Init();
    // 10 and 0xFF000000 are the defaults that the reset restores.
    EXPECT_EQ(g_SleepMargin, 10);
    EXPECT_EQ(option_const_numb, 0);
    EXPECT_EQ(Draw_Color, 0xFF000000u);
}

TEST_F(Options, UnknownNewerLayoutVersionReadsNothing)
{
    // Layout version 3 is unknown: the load fails before the bits or the constants are applied, so
    // even the all-ones bits leave full screen off.
    OptnImage image = OptnImage::Newer(3).Bits(~0ull).Constant("@@SleepMargin", "1");
    EXPECT_FALSE(Load(image));
    EXPECT_FALSE(option_fullscreen);
    EXPECT_EQ(g_SleepMargin, 10);
}

// A damaged chunk is reported and changes nothing.
TEST_F(Options, DamagedChunksChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void(OptnImage&)> damage;
    };
    // Older chunk offsets: 140 holds the constant count (the last fixed field), the pairs start at
    // 144, so 152 and 156 are the name and value references of "K"; 104 is the load image
    // reference. "\x10\0\0\0" is a count of 16 and "\0\0\0\x10" a reference far past the file.
    const Case cases[] = {
        {"constant count past the chunk", [](OptnImage& i) { std::memcpy(&i.bytes[i.chunkOffset + 140], "\x10\0\0\0", 4); }},
        {"negative constant count", [](OptnImage& i) { std::memcpy(&i.bytes[i.chunkOffset + 140], "\xff\xff\xff\xff", 4); }},
        {"name reference 0", [](OptnImage& i) { std::memset(&i.bytes[i.chunkOffset + 144 + 8], 0, 4); }},
        {"value reference past the file", [](OptnImage& i) { std::memcpy(&i.bytes[i.chunkOffset + 144 + 12], "\0\0\0\x10", 4); }},
        {"text without its terminator", [](OptnImage& i) { i.bytes.back() = 'x'; i.bytes.resize(i.bytes.size()); }},
        {"load image past the file", [](OptnImage& i) { std::memcpy(&i.bytes[i.chunkOffset + 104], "\0\0\0\x10", 4); }},
        {"chunk size past the file", [](OptnImage& i) { i.chunkSize = uint32_t(i.bytes.size()); }},
        {"chunk too short", [](OptnImage& i) { i.chunkSize = 100; }},
    };
    // The image is rebuilt for each case because every damage edits its bytes in place.
    for (const Case& c : cases) {
        SetUp();
        // Full screen, a sleep margin and a listed constant are all asked for, so any of them
        // taking effect shows the load was applied in part.
        OptnImage image = OptnImage::Older().Set32(0, 1).Constant("@@SleepMargin", "3").Constant("K", "vvv");
        image.Build();
        c.damage(image);
        // The last text must end the image for the terminator case.
        EXPECT_FALSE(Option_Load(image.data(), image.chunkSize, image.base(), image.end())) << c.what;
        EXPECT_FALSE(option_fullscreen) << c.what;
        EXPECT_EQ(g_SleepMargin, 10) << c.what;
        EXPECT_EQ(option_const_numb, 0) << c.what;
    }
    // No chunk at all also fails.
    EXPECT_FALSE(Option_Load(nullptr, 0, nullptr, nullptr));
}

// options.ini in a folder of its own, with the hook library beside it.
class OptionsIni : public Options {
protected:
    // A folder per process holds the data file's path and the hook log; VX_HOOK_LOG tells the hook
    // library where to append its argument.
    void SetUp() override
    {
        Options::SetUp();
        m_dir = std::filesystem::temp_directory_path() / ("vx_options_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_log = m_dir / "hook.log";
        setenv("VX_HOOK_LOG", m_log.c_str(), 1);
        m_game = (m_dir / "game.ios").string();
        // g_pGameName is freed before it is replaced so a value left by an earlier test is not
        // leaked; options.ini is looked for beside this game.ios.
        MemoryManager::Free(g_pGameName);
        g_pGameName = vx_strdup(m_game.c_str());
    }
    void TearDown() override
    {
        MemoryManager::Free(g_pGameName);
        g_pGameName = nullptr;
        std::filesystem::remove_all(m_dir);
        unsetenv("VX_HOOK_LOG");
        // These are the globals that the platform keys can change.
        g_LaunchDebugMode = g_fVMTrace = false;
        GraphicsPerf::ms_DisplayFlags = 0;
        Options::TearDown();
    }
    void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // options.ini is written beside game.ios and read back through the game's path, the way the
    // runner finds it.
    IniFile* Read(const std::string& text)
    {
        Write(m_dir / "options.ini", text);
        return Option_ReadIni(m_game.c_str());
    }
    std::string HookLog()
    {
        std::ifstream in(m_log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path m_dir;
    std::filesystem::path m_log;
    std::string m_game;
};

TEST_F(OptionsIni, PlatformKeys)
{
    // Tracing is switched on first so that Trace=0 is seen to switch it off.
    g_fVMTrace = true;  // as -trace
    std::unique_ptr<IniFile> ini(Read("[Mac]\nDisplayName=\"My Game\"\nCopyright=(c) Us\nMajorVersion=3\n"
                                      "MinorVersion=4x\nOrientLandscape=False\nOrientLandscapeFlipped=True\n"
                                      "OrientPortrait=2\nOrientPortraitFlipped=0\nDebug=1\nTrace=0\n"));
    ASSERT_NE(ini, nullptr);
    // Landscape starts on so that OrientLandscape=False is seen to clear it.
    g_DefaultOrient_landscape = true;
    Platform_Setup(ini.get());
    EXPECT_EQ(g_PlatformGameName, "My Game");
    EXPECT_EQ(g_PlatformCopyright, "(c) Us");
    // The quotes are stripped from DisplayName, "4x" reads as 4, OrientPortrait=2 counts as true,
    // and Debug=1 also turns on the debug display flags.
    EXPECT_EQ(g_MajorVersion, 3);
    EXPECT_EQ(g_MinorVersion, 4);
    EXPECT_FALSE(g_DefaultOrient_landscape);
    EXPECT_TRUE(g_DefaultOrient_landscapeFlipped);
    EXPECT_TRUE(g_DefaultOrient_portrait);
    EXPECT_FALSE(g_DefaultOrient_portraitFlipped);
    EXPECT_TRUE(g_LaunchDebugMode);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, GraphicsPerf::kDebugFlags);
    EXPECT_FALSE(g_fVMTrace);

    // Missing keys keep what there was.
    std::unique_ptr<IniFile> empty(Read("[Mac]\n"));
    Platform_Setup(empty.get());
    EXPECT_TRUE(g_DefaultOrient_landscapeFlipped);
    EXPECT_TRUE(g_LaunchDebugMode);
    EXPECT_EQ(g_MajorVersion, 3);
    // The version globals are put back here because TearDown does not touch them.
    g_MajorVersion = 1;
    g_MinorVersion = 0;
}

TEST_F(OptionsIni, ReadOnlyFromTheDataFilesFolder)
{
    // A name with no folder, a null name and a folder with no options.ini all give no file.
    EXPECT_EQ(Option_ReadIni("game.ios"), nullptr);  // no folder
    EXPECT_EQ(Option_ReadIni(nullptr), nullptr);
    EXPECT_EQ(Option_ReadIni(m_game.c_str()), nullptr);  // none written yet
    std::unique_ptr<IniFile> ini(Read("[Mac]\nMajorVersion=7\n"));
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->ReadInt("Mac", "MajorVersion", 0), 7);
}

#ifdef VX_TEST_HOOK_LIBRARY
// Hooks run in file order, each with its own section's argument; names that would leave the
// data file's folder are not loaded.
TEST_F(OptionsIni, PreGraphicsHooksRunInFileOrderFromTheResourceFolderOnly)
{
    // Copies of one hook: one in the data file's folder, one in a subfolder, one just outside the
    // folder.
    std::filesystem::create_directories(m_dir / "libs");
    std::filesystem::copy_file(VX_TEST_HOOK_LIBRARY, m_dir / "hook_a.so");
    std::filesystem::copy_file(VX_TEST_HOOK_LIBRARY, m_dir / "libs" / "libhook_b.so");
    const std::filesystem::path outside = m_dir.parent_path() / (m_dir.filename().string() + "_outside.so");
    std::filesystem::copy_file(VX_TEST_HOOK_LIBRARY, outside, std::filesystem::copy_options::overwrite_existing);

    // Sections come in file order, not sorted: Zeta, then Alpha, whose first name is missing and
    // which has no argument, then Escape, whose names are a relative and an absolute path outside
    // the folder.
    std::unique_ptr<IniFile> ini(Read("[Zeta]\nPreGraphicsInitFile=hook_a.so\nPreGraphicsInitArg=first\n"
                                      "[Alpha]\nPreGraphicsInitFile=missing.so|libs/libhook_b.so\n"
                                      "[Escape]\nPreGraphicsInitFile=../" + outside.filename().string() + "|" +
                                      outside.string() + "\nPreGraphicsInitArg=escaped\n"));
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(Platform_SetupM(ini.get()), -1);  // the last section's hook was refused
    // Zeta's argument, then an empty line for Alpha's missing argument, and nothing from Escape.
    EXPECT_EQ(HookLog(), "first\n\n");

    // The fallback names of one library, and a missing function.
    EXPECT_EQ(DLL_CallInitFunction("libs/hook_b.dll", "PreGraphicsInitialisation", "fallback"), 0);
    // A library that loads but lacks the function gives -1 and logs nothing.
    EXPECT_EQ(DLL_CallInitFunction("hook_a.so", "NoSuchFunction", "x"), -1);
    const std::string escape = "../" + outside.filename().string();
    EXPECT_EQ(DLL_CallInitFunction(escape.c_str(), "PreGraphicsInitialisation", "escaped"), -1);
    // Only the fallback call added a line; the refused escape logged nothing.
    EXPECT_EQ(HookLog(), "first\n\nfallback\n");
    // The outside copy is removed here because TearDown removes only the test's own folder.
    std::filesystem::remove(outside);
}
#endif

}  // namespace
