/*
 * Parses the launch command line into the runner's global settings. ProcessCommandLine resets a
 * handful of flags, frees the previous argument list, then pulls tokens one at a time through
 * GetNextCmd and hands each to Parser::Option. An option that takes a value pulls the following
 * token itself. Every token read, values included, is also copied into g_pArgV for scripts, while
 * g_CmdBuffer holds only the latest token and is overwritten by each call. Unknown tokens are
 * ignored, and option names match case-sensitively.
 */
#include "runner/command_line.h"

#include <cstring>

#include "audio/audio_engine.h"
#include "draw/graphics_perf.h"
#include "gfx/viewport.h"
#include "physics/physics_world.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/memory_manager.h"
#include "runner/options.h"
#include "platform/timing.h"
#include "value/conversions.h"
#include "value/gc_collect.h"

// Owned copies made with vx_strdup and freed through MemoryManager by ClearParameters; only the
// first g_nArgC entries are set.
char* g_pArgV[kMaxCommandArgs] = {};
int g_nArgC = 0;
// The most recent token; GetNextCmd clears it first, so it is empty when no token is found.
std::string g_CmdBuffer;

bool g_LaunchDebugMode = false;
bool ExtDisabled = false;
bool g_fVMUse = true;
bool g_fInAWindow = false;

bool g_fVMTrace = false;
bool g_fVMDebug = false;
bool g_OutputDebugOutput = false;

bool g_IntelHardware = false;
bool g_ConsoleOutput = false;
bool g_DebugConsoleOutput = false;
bool g_fHeadless = false;
bool g_fNoErrorWindow = false;
bool g_fWindowDisabled = false;
bool g_CrashDumps = false;
bool g_FullCrashDumps = false;
bool g_ExitAfterFirstRoom = false;
bool g_SoftwareVertexProcessing = false;
bool g_VanillaGFX = false;
bool g_MultiVertexBuffers = false;
bool g_NoVertexBuffers = false;
bool g_CompressTextures = false;
bool g_ManualVSync = false;
bool g_NoDirectInput = false;
bool g_NoSteamRestart = false;
bool g_RunTest = false;
bool g_fDoWallpaper = false;
int g_WallpaperDisplayMode = 0;
int g_WallpaperMonitor = 0;
int g_ProfileDumpInterval = 0;

char* g_pGameName = nullptr;
char* g_pExitGame_CMD = nullptr;
char* g_pGameDir = nullptr;
char* g_pDebugPath = nullptr;
char* g_pMiniDumpDir = nullptr;
char* g_ConsoleOutputFileName = nullptr;
char* g_DebugConsoleOutputFileName = nullptr;
char* g_pProfileDumpFileName = nullptr;

namespace {


// Bytes 1 to 32 (control characters and space) split tokens; byte 0 never reaches here because the
// text is measured with strlen, and bytes above 127 are token characters since the byte is
// unsigned.
bool IsSeparator(unsigned char c)
{
    return c >= 1 && c <= 32;
}

void ClearParameters()
{
    for (int i = 0; i < g_nArgC; ++i) {
        MemoryManager::Free(g_pArgV[i]);
        g_pArgV[i] = nullptr;
    }
    g_nArgC = 0;
}

// A later copy replaces the earlier one, which is freed.
void SetName(char*& name, const std::string& value)
{
    MemoryManager::Free(name);
    // The value is copied at once, before any later Next can overwrite the shared buffer.
    name = vx_strdup(value.c_str());
}

struct Parser {
    const char* text;
    int length;
    int position = 0;

    // The next token, or an empty one when the text ends first.
    const std::string& Next()
    {
        // Returns a reference to g_CmdBuffer, which the next call overwrites, so a caller that
        // keeps the token must copy it.
        position = GetNextCmd(position, text);
        return g_CmdBuffer;
    }

    void Option(const std::string& token);
};

void Parser::Option(const std::string& t)
{
    // Order matters: "-debug -game x" turns debug mode on and "-game x -debug" does not, because
    // only a name already set holds it back.
    if (t == "-debug") {
        // A named game decides its own debug mode.
        if (g_pGameName == nullptr) {
            g_LaunchDebugMode = true;
            GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kDebugFlags;
            SetDebugMode();
        }
    } else if (t == "-trace") {
        g_fVMTrace = true;
    } else if (t == "-vmtrace") {
        g_fVMDebug = true;
    } else if (t == "-ext") {
        ExtDisabled = true;
    } else if (t == "-noerrors") {
        option_displayerrors = false;
    } else if (t == "-oldexec") {
        g_fVMUse = false;
    } else if (t == "-noaudio") {
        g_fNoAudio = true;
    } else if (t == "-inawindow") {
        g_fInAWindow = true;
    } else if (t == "-minidump") {
        // Of "-minidump" and "-fullminidump", whichever comes later decides whether dumps are
        // full.
        g_CrashDumps = true;
        g_FullCrashDumps = false;
    } else if (t == "-fullminidump") {
        g_CrashDumps = true;
        g_FullCrashDumps = true;
    } else if (t == "-outputdebugstring") {
        g_OutputDebugOutput = true;
    } else if (t == "-minidumpdir") {
        SetName(g_pMiniDumpDir, Next());
    } else if (t == "-game") {
        SetName(g_pGameName, Next());
    } else if (t == "-exit") {
        SetName(g_pExitGame_CMD, Next());
    } else if (t == "-dir") {
        SetName(g_pGameDir, Next());
    } else if (t == "-vxdebugpath") {
        SetName(g_pDebugPath, Next());
    } else if (t == "-record") {
        g_IO_Record = true;
        SetName(g_pIO_RecordFileName, Next());
    } else if (t == "-playback") {
        g_IO_Playback = true;
        SetName(g_pIO_RecordFileName, Next());
    } else if (t == "-steam") {
        g_SteamWorkshop = true;
    } else if (t == "-software") {
        g_SoftwareVertexProcessing = true;
    } else if (t == "-intel") {
        g_bManualClear = true;
        g_IntelHardware = true;
    } else if (t == "-audiodebug") {
        GraphicsPerf::ms_DisplayFlags |= GraphicsPerf::kAudioDebugFlags;
    } else if (t == "-networkdebug") {
        g_DebugNetworkOutput = true;
    } else if (t == "-remotedebug") {
        g_bRemoteDebugSwitch = true;
    } else if (t == "-remotedebugannounce") {
        g_DebuggerAnnouncePort = vx_atoi(Next().c_str());
    } else if (t == "-vanillaGFX") {
        g_VanillaGFX = true;
    } else if (t == "-output") {
        g_ConsoleOutput = true;
        SetName(g_ConsoleOutputFileName, Next());
    } else if (t == "-debugoutput") {
        g_DebugConsoleOutput = true;
        SetName(g_DebugConsoleOutputFileName, Next());
        init_csol->TakeState(*rel_csol);
    } else if (t == "-headless") {
        // One switch for unattended runs: no error or main window, plain crash dumps, exit after
        // the first room, and g_fDoGC off.
        g_fHeadless = true;
        g_fNoErrorWindow = true;
        g_fWindowDisabled = true;
        g_CrashDumps = true;
        g_FullCrashDumps = false;
        g_ExitAfterFirstRoom = true;
        g_fDoGC = false;
    } else if (t == "-profiledump") {
        // Takes two tokens, the file name and then the interval, e.g. "-profiledump p.txt 60".
        SetName(g_pProfileDumpFileName, Next());
        g_ProfileDumpInterval = vx_atoi(Next().c_str());
    } else if (t == "-sleepmargin") {
        g_SleepMargin = vx_atoi(Next().c_str());
    } else if (t == "-multivb") {
        g_MultiVertexBuffers = true;
    } else if (t == "-novb") {
        g_NoVertexBuffers = true;
    } else if (t == "-compresstextures") {
        g_CompressTextures = true;
    } else if (t == "-manualvsync") {
        g_ManualVSync = true;
    } else if (t == "-nodirectinput") {
        g_NoDirectInput = true;
    } else if (t == "-runTest") {
        g_RunTest = true;
    } else if (t == "-nosteamrestart") {
        g_NoSteamRestart = true;
    } else if (t == "-wallpaper") {
        g_fDoWallpaper = true;
    } else if (t == "-monitor") {
        // which refers to the shared buffer and is read before any further Next.
        const std::string& which = Next();
        if (which == "span") {
            g_WallpaperDisplayMode = 2;
        } else if (which == "main") {
            g_WallpaperDisplayMode = 0;
        } else {
            // Any other value picks one monitor by number; e.g. "-monitor 2" sets mode 1 and
            // monitor 2.
            g_WallpaperDisplayMode = 1;
            g_WallpaperMonitor = vx_atoi(which.c_str());
        }
    }
}

// Reset by each ProcessCommandLine, so the full list is reported at most once per parse.
bool g_argListFullReported = false;

}  // namespace

int GetNextCmd(int position, const char* text)
{
    g_CmdBuffer.clear();
    // A null text, or a position outside the text, yields an empty token and leaves the position
    // unchanged.
    if (text == nullptr) return position;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const int length = static_cast<int>(std::strlen(text));
    if (position < 0 || position >= length) return position;

    while (position < length && IsSeparator(bytes[position])) ++position;
    // Only separators remained: no token, and nothing is added to g_pArgV.
    if (position >= length) return position;

    bool quoted = false;
    for (; position < length; ++position) {
        const unsigned char c = bytes[position];
        // A double quote toggles quoting and is dropped, and separators inside quotes are kept;
        // e.g. "a b"c gives the token a bc. An unclosed quote runs to the end of the text.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSeparator(c)) break;
        g_CmdBuffer.push_back(static_cast<char>(c));
    }

    // The list is bounded: later tokens still act as options but scripts do not see them.
    if (g_nArgC < kMaxCommandArgs) {
        g_pArgV[g_nArgC++] = vx_strdup(g_CmdBuffer.c_str());
    } else if (!g_argListFullReported) {
        g_argListFullReported = true;
        dbg_csol->Output("Command line has more than %d tokens; parameter_string sees the first %d\n",
                         kMaxCommandArgs, kMaxCommandArgs);
    }
    // The position is left on the separator that ended the token, or at the end of the text.
    return position;
}

void ProcessCommandLine(const char* text)
{
    // Only these flags are reset; every other setting keeps its value from an earlier call.
    g_LaunchDebugMode = false;
    ExtDisabled = false;
    g_IO_Record = false;
    g_IO_Playback = false;
    g_fVMUse = true;
    g_fNoAudio = false;
    g_fInAWindow = false;
    GraphicsPerf::ms_DisplayFlags = 0;
    // A null text returns before ClearParameters, so the previous argument list stays.
    if (text == nullptr) return;

    ClearParameters();
    g_argListFullReported = false;
    Parser parser{text, static_cast<int>(std::strlen(text))};
    while (parser.position < parser.length) {
        const int before = parser.position;
        // Copied, because an option's own Next calls overwrite the shared buffer this would
        // otherwise refer to.
        const std::string token = parser.Next();
        // Ends the loop if a call ever makes no progress, so it cannot spin.
        if (parser.position == before) break;
        // An empty token, left by trailing separators, matches no option.
        parser.Option(token);
    }
}
