// The data file's header record ("GEN8"): the game's identity, format version, window settings,
// room order and game speed.
#pragma once

#include <cstdint>

// Where the header record lies in the image; null before the full load read it.
extern const uint8_t* g_pVXHeader;
extern int g_wadVersion;
// The file is of the newer generation: newer record layouts, layers, room-view cameras.
extern bool g_isOstrel;
extern bool g_DebugBuild;
extern char* g_pVexloConfig;
extern char* g_pGameProjectName;
extern char* g_pGameDisplayName;
extern int32_t Game_Id;
extern uint8_t Game_GUID[16];
extern int g_IDE_Version;
// Set by header flag bit 0x1000 or the command-line switch "-steam": external_define,
// external_call and external_free are then not registered.
extern bool g_SteamWorkshop;
extern bool g_IsRunningFromIDE;
extern uint64_t g_HeaderMask104;
extern uint64_t g_FunctionClassifications;
extern uint32_t g_SteamAppId;
extern int g_DebuggerServerPort;
extern int g_InitialScreenSizeX;
extern int g_InitialScreenSizeY;
// As the header gives them; "-inawindow" clears the full-screen bit (1) after the read.
extern uint32_t g_InitialScreenFlags;
extern int g_ApplicationWidth;
extern int g_ApplicationHeight;
extern float g_WadGameSpeed;

// Offset of the room order's count in a header record of a format version.
uint32_t Header_RoomOrderOffset(int version);

// The oldest format version this runner reads.
constexpr int WAD_VERSION_OLDEST = 6;
// From this format version on, the code-binding and code records use the current layout.
constexpr int WAD_VERSION_CURRENT_LAYOUT = 15;

// The reads record the header's fields; the runner's load hands them on (the function
// registration, the room order and ids, the "-inawindow" override).
// The resolution scan's read of a header chunk ("GEN7", "GEN8" or "GENL"). Fields the format
// version does not carry keep their defaults. A header too short for its fields, without a
// project name or of a format this runner does not read is reported through LoadError (false).
bool Header_ReadInfo(uint8_t* data, uint32_t size, uint8_t* base);
// The full load's reader of "GEN8": records where the header lies (g_pVXHeader).
bool Header_Load(uint8_t* data, uint32_t size, uint8_t* base);
// Frees the header texts and puts the defaults back.
void Header_Free();
