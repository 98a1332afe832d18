// The game's options: the options chunk of the data file ("OPTN") and the platform keys of
// options.ini, with their defaults.
#pragma once

#include <cstdint>

class IniFile;

extern bool option_fullscreen;
extern bool option_interpolate;
extern bool option_noborder;
extern bool option_showcursor;
extern int32_t option_scale;
extern bool option_sizeable;
extern bool option_stayontop;
extern uint32_t option_windowcolor;
extern bool option_nobuttons;
extern bool option_freeze;
extern int32_t option_sync_vertex;
extern bool option_screenkey;
extern bool option_helpkey;
extern bool option_quitkey;
extern bool option_savekey;
extern bool option_screenshotkey;
extern bool option_closeesc;
extern int32_t option_priority;
extern bool option_use_front_touch;
extern bool option_use_rear_touch;
extern bool option_showprogress;
// Where the load image's reference points; null when the chunk names none.
extern const uint8_t* option_WADloadimage;
extern bool option_loadtransparent;
extern int32_t option_loadalpha;
extern bool option_scaleprogress;
// Show script errors in the error window.
extern bool option_displayerrors;
extern bool option_writeerrors;
// Every script error ends the game.
extern bool option_aborterrors;
extern bool option_variableerrors;
extern bool option_CreationEventOrder;
// The sandbox switch and the new-audio flag are set here but live on the floors that read them:
// option_disablesandbox in buffer/load_save.h, g_UseNewAudio in audio/audio_engine.h.
extern int32_t g_GameVersionMajor;
extern int32_t g_GameVersionMinor;
extern int32_t g_GameVersionBuild;
extern int32_t g_GameVersionRevision;
// The chunk's named constants (copies), in chunk order; nothing here reads them.
extern char** option_const_name;
extern char** option_const_val;
extern int32_t option_const_numb;

// The platform's orientation defaults from options.ini.
extern bool g_DefaultOrient_landscape;
extern bool g_DefaultOrient_landscapeFlipped;
extern bool g_DefaultOrient_portrait;
extern bool g_DefaultOrient_portraitFlipped;

// Puts the game options back to their defaults and empties the constant lists.
void Option_Init();
// Reads "OPTN". data and size are the chunk's; references are offsets from base and must lie
// before end, the end of the file image. False, changing nothing, for a chunk of an unknown
// layout version or one whose fields, counts or references do not fit (with a console line).
bool Option_Load(const uint8_t* data, uint32_t size, const uint8_t* base, const uint8_t* end);
// Frees the constant lists.
void Option_Quit();

// The parsed options.ini of the data file at gamePath, read from the data file's own folder and
// nowhere else; null when the path has no folder or the folder has no options.ini.
IniFile* Option_ReadIni(const char* gamePath);
// Applies the platform keys of options.ini: the shell's section, the pre-graphics hooks, the
// orientation defaults and the "Debug" and "Trace" switches.
void Platform_Setup(IniFile* ini);
