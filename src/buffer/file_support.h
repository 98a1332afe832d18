// Path-text routines, directory creation and removal, the environment, restarting the runner on
// another game, and powers of two.
#pragma once

#include "platform/system_info.h"  // File_TempDir

#include <cstdint>

// New memory-manager texts.
// The part before the last '/' or '\' (with it when withSeparator); empty when none.
char* ExtractFilePath(const char* path, bool withSeparator);
// The part after the last separator, or the whole path.
char* ExtractFileName(const char* path);
// From the last '.' to the end, or empty.
char* ExtractFileExt(const char* path);
// A copy of the path: there are no drives here.
char* ExtractFileDrive(const char* path);
// Creates the directory and its missing parents; one trailing separator is cut from path in
// place. True when the directory exists at the end.
bool ForceDirectories(char* path);
// Removes the directory or file with everything below it; failures are ignored.
void DestroyDir(const char* path);
// Whether the script file name exists in the save area or the bundle.
bool FileExists(const char* name);
// A new copy of the variable's value, or null when unset.
char* EnvironmentGetVariable(const char* name);
bool CreateTempDir();
void MakeTempDir();
void DestroyTempDir();
// Replaces the process with the runner started on game.ios in gameDirectory under the file
// prefix; returns false only when that fails.
bool File_Execute(const char* unused, const char* launchParameters, const char* gameDirectory, bool flag);
// The path File_Execute starts: file prefix + directory + "/game.ios", ".." components resolved.
char* File_ExecuteGamePath(const char* gameDirectory);
// Smallest power of two >= n (1 for 1; 0 for 0 and above 2^31).
uint32_t NextPowerOfTwo(uint32_t n);
