// The platform section of options.ini: the game's name, copyright and version for the
// application shell, and the native hooks that run before graphics start.
#pragma once

#include <cstdint>
#include <string>

class IniFile;

extern int32_t g_MajorVersion;  // 1 until options.ini says otherwise
extern int32_t g_MinorVersion;
extern int32_t g_BuildVersion;
// What the application shell shows as the game's name and copyright (quotes removed).
extern std::string g_PlatformGameName;
extern std::string g_PlatformCopyright;

// Reads "DisplayName", "Copyright" and the versions of section "Mac", then runs the
// "PreGraphicsInitFile" hook of every section that has one, in file order. The result of the last
// hook, 0 when there is none.
int Platform_SetupM(IniFile* ini);
// Drops a leading double quote and, when there was one, the last character.
std::string RemoveBeginingAndEndQuotes(const char* text);
void PropagateGameName(const char* text);
void PropagateCopyright(const char* text);
// Orientation locks: nothing on this platform.
void RestrictOrientation(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
