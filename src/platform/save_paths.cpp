/*
 * Builds the folder the game file sits in as a file prefix, and a per-identifier folder under the
 * user's data area as a save prefix. Both are computed lazily under one mutex and cached until a
 * setter changes the game file or the identifier.
 */
#include "platform/save_paths.h"

#include <mutex>
#include <filesystem>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {
std::mutex g_pathsMutex;
std::string g_gameFile;
std::string g_identifier = "vxrunner";
std::string g_filePrefix;
std::string g_savePrefix;
bool g_InitFilePathBuffer = false;

std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    // A relative or empty HOME gives way to the password entry, and failing that to the root.
    if (home != nullptr && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/";
}

std::string SaveArea()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base = (data != nullptr && data[0] == '/') ? std::string(data) : HomeDirectory() + "/.local/share";
    // Trims a trailing slash except on "/" itself, so joining adds exactly one.
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string folder = base + "/" + g_identifier;
    std::error_code ignored;
    // Creation errors are ignored; the path is returned whether or not the folder exists.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

void InitPrefixes()
{
    if (g_InitFilePathBuffer) return;
    const size_t slash = g_gameFile.find_last_of('/');
    const size_t cut = slash != std::string::npos ? slash : g_gameFile.find_last_of('\\');
    // Example: "/games/demo/data.win" gives "/games/demo/", and a name with no separator gives
    // just "/".
    g_filePrefix = (cut != std::string::npos ? g_gameFile.substr(0, cut) : std::string()) + "/";
    g_savePrefix = SaveArea() + "/";
    g_InitFilePathBuffer = true;
}
}  // namespace

void sysSetGameFilePath(const char* path)
{
    std::lock_guard lock(g_pathsMutex);
    g_gameFile = path != nullptr ? path : "";
    g_InitFilePathBuffer = false;
}

void sysSetBundleIdentifier(const char* identifier)
{
    std::lock_guard lock(g_pathsMutex);
    g_identifier = (identifier != nullptr && identifier[0] != 0) ? identifier : "vxrunner";
    g_InitFilePathBuffer = false;
}

std::string pathForDataFile()
{
    std::lock_guard lock(g_pathsMutex);
    return SaveArea();
}

const char* sysGetFilePrePend()
{
    std::lock_guard lock(g_pathsMutex);
    InitPrefixes();
    // The pointer stays valid only until a setter's change makes a later call rebuild the prefix.
    return g_filePrefix.c_str();
}

const char* sysGetSavePrePend()
{
    std::lock_guard lock(g_pathsMutex);
    InitPrefixes();
    return g_savePrefix.c_str();
}
