// The runner's command line: its tokens, kept for scripts, and the process-wide switches they set.
#pragma once

#include <cstdint>
#include <string>

// Most tokens the parameter list keeps; tokens after these are still parsed as options.
constexpr int kMaxCommandArgs = 100;

// The parameter list: copies of the tokens of the last parsed text, options and their arguments
// included (parameter_count, parameter_string).
extern char* g_pArgV[kMaxCommandArgs];
extern int g_nArgC;
// The token read last by GetNextCmd.
extern std::string g_CmdBuffer;

// Parses the whole text and sets the switches below. A null text only resets; an empty one also
// empties the parameter list.
void ProcessCommandLine(const char* text);
// Reads the token that starts at or after position into g_CmdBuffer, appends a copy to the
// parameter list and returns where the scan stopped. Separators are the bytes 1 to 32 outside
// double quotes; the quotes themselves are dropped.
int GetNextCmd(int position, const char* text);

// Reset by every ProcessCommandLine.
// Debug mode asked for at launch: -debug (only before a game is named) or the ini's Debug key.
// Not the built-ins' debug/release switch, g_DebugMode.
extern bool g_LaunchDebugMode;
extern bool ExtDisabled;          // -ext: native extension calls do nothing
extern bool g_IO_Record;          // -record FILE
extern bool g_IO_Playback;        // -playback FILE
extern bool g_fVMUse;             // cleared by -oldexec
extern bool g_fInAWindow;         // -inawindow: never start in full screen
// and g_fNoAudio (audio/audio_engine.h), set by -noaudio

// Kept across calls once set.
extern bool g_fVMTrace;           // -trace
extern bool g_fVMDebug;           // -vmtrace
extern bool g_OutputDebugOutput;  // -outputdebugstring: console lines also go to the system log
extern bool g_SteamWorkshop;      // -steam
extern bool g_IntelHardware;      // -intel
// -networkdebug; defined by the networking layer (net/vx_socket.h).
extern bool g_DebugNetworkOutput;
extern bool g_ConsoleOutput;      // -output FILE
extern bool g_DebugConsoleOutput; // -debugoutput FILE
extern bool g_fHeadless;          // -headless
extern bool g_fNoErrorWindow;     // -headless: the error window is never shown
extern bool g_fWindowDisabled;    // -headless
extern bool g_CrashDumps;         // -minidump, -fullminidump, -headless
extern bool g_FullCrashDumps;     // -fullminidump
extern bool g_ExitAfterFirstRoom; // -headless
extern bool g_SoftwareVertexProcessing; // -software
extern bool g_VanillaGFX;         // -vanillaGFX
extern bool g_MultiVertexBuffers; // -multivb
extern bool g_NoVertexBuffers;    // -novb
extern bool g_CompressTextures;   // -compresstextures
extern bool g_ManualVSync;        // -manualvsync
extern bool g_NoDirectInput;      // -nodirectinput
extern bool g_NoSteamRestart;     // -nosteamrestart
extern bool g_RunTest;            // -runTest: the shell's timed launch waits count as elapsed
extern bool g_fDoWallpaper;       // -wallpaper
extern int g_WallpaperDisplayMode; // -monitor: 2 "span", 0 "main", else 1
extern int g_WallpaperMonitor;     // -monitor N
extern int g_ProfileDumpInterval;  // -profiledump FILE INTERVAL

// Names (copies; null until set).
extern char* g_pGameName;                 // -game: the data file to run
extern char* g_pExitGame_CMD;             // -exit: the game to run after this one
extern char* g_pGameDir;                  // -dir
extern char* g_pDebugPath;                // -vxdebugpath
extern char* g_pMiniDumpDir;              // -minidumpdir
extern char* g_pIO_RecordFileName;        // -record and -playback
extern char* g_ConsoleOutputFileName;     // -output
extern char* g_DebugConsoleOutputFileName; // -debugoutput
extern char* g_pProfileDumpFileName;      // -profiledump
