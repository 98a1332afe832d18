// What the runner reports about the machine it runs on: the device kind, the display surface's
// size, the executable's path and the temporary folder.
#pragma once

// The device kind: -1, a desktop with no device kind of its own.
int GetDeviceM();
// The platform number that os_type reports: 6, Linux.
int Vexlo_GetPlatform_DoWork();
// The drawable surface the graphics layer records (g_DeviceWidth, g_DeviceHeight).
int GetBrowserWidthM();
int GetBrowserHeightM();
// The executable's path (at most 2048 bytes of UTF-8), read once and kept; empty when the system
// does not tell.
const char* GetExeName();
// A new copy of the temporary folder's path, freed by the caller with MemoryManager::Free: TMPDIR
// when it names an absolute path, else "/tmp".
char* File_TempDir();
