/*
 * Path-text helpers split at the last '/' or '\' and return new copies made with VXStrDup. The
 * directory helpers use stat and mkdir, recursing through parents, and std::filesystem for
 * removal. File_Execute builds its target with File_ExecuteGamePath and replaces the process with
 * the running binary found through /proc/self/exe. The temp-directory routines do nothing.
 */
#include "buffer/file_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "buffer/load_save.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"
#include "value/ref_string.h"

namespace {

const char* LastSeparator(const char* path)
{
    const char* a = std::strrchr(path, '/');
    const char* b = std::strrchr(path, '\\');
    // The later of the two separators, or null when the path has neither.
    return a > b ? a : b;
}

char* Copy(const std::string& s) { return VXStrDup(s.c_str()); }

bool IsDirectory(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

char* ExtractFilePath(const char* path, bool withSeparator)
{
    if (path == nullptr) return Copy("");
    const char* cut = LastSeparator(path);
    if (cut == nullptr) return Copy("");
    // Length up to the separator, plus one to keep it: "a/b/c.txt" gives "a/b", or "a/b/" with the
    // separator.
    const size_t n = static_cast<size_t>(cut - path) + (withSeparator ? 1 : 0);
    return Copy(std::string(path, n));
}

char* ExtractFileName(const char* path)
{
    if (path == nullptr) return Copy("");
    const char* cut = LastSeparator(path);
    // Steps past the separator itself.
    return Copy(cut != nullptr ? cut + 1 : path);
}

char* ExtractFileExt(const char* path)
{
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    // The dot is kept: "a/b.txt" gives ".txt".
    return Copy(dot != nullptr ? dot : "");
}

char* ExtractFileDrive(const char* path) { return Copy(path != nullptr ? path : ""); }

bool ForceDirectories(char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    size_t n = std::strlen(path);
    // Cuts one trailing separator in place; a path of length 1 such as "/" keeps it.
    if (n >= 2 && (path[n - 1] == '/' || path[n - 1] == '\\')) path[--n] = '\0';
    // Any path under 3 characters, such as "/" or "a", counts as present without being checked or
    // created.
    if (n < 3 || IsDirectory(path)) return true;
    const char* cut = LastSeparator(path);
    bool parentOk = true;
    // Parents are made first so that mkdir of the leaf has a parent; a cut at index 0 means the
    // parent is the root.
    if (cut != nullptr && cut != path) {
        std::string parent(path, static_cast<size_t>(cut - path));
        parentOk = ForceDirectories(parent.data());
    }
    // When the directory is present after the parents are made, the parents' outcome is returned.
    if (IsDirectory(path)) return parentOk;
    // The 0775 mode is still reduced by the process umask.
    return ::mkdir(path, 0775) == 0;
}

void DestroyDir(const char* path)
{
    if (path == nullptr || path[0] == '\0') return;
    std::error_code ignored;
    // The error_code overload is used, so a failure does not throw.
    std::filesystem::remove_all(path, ignored);
}

bool FileExists(const char* name)
{
    return name != nullptr && (LoadSave::SaveFileExists(name) || LoadSave::BundleFileExists(name));
}

char* EnvironmentGetVariable(const char* name)
{
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    // getenv's text belongs to the environment, so a copy is returned.
    return value != nullptr ? Copy(value) : nullptr;
}

// CreateTempDir always reports success.
bool CreateTempDir() { return true; }
void MakeTempDir() {}
void DestroyTempDir() {}

char* File_ExecuteGamePath(const char* gameDirectory)
{
    const char* prefix = sysGetFilePrePend();
    std::string path = std::string(prefix != nullptr ? prefix : "") + (gameDirectory != nullptr ? gameDirectory : "") +
                       "/game.ios";
    // Each ".." that starts the path or follows a '/' goes with the component before it.
    for (size_t at = path.find(".."); at != std::string::npos; at = path.find("..", at)) {
        // ".." is resolved only as a whole component. In "/a/b/../c" the ".." at 5 erases [2,7),
        // leaving "/a/c".
        const bool starts = at == 0 || path[at - 1] == '/';
        const bool ends = at + 2 == path.size() || path[at + 2] == '/';
        if (!starts || !ends) {
            // Names such as "..." or "a..b" are skipped past.
            at += 2;
            continue;
        }
        size_t begin = at;
        // A leading ".." has no component before it, so only the ".." is erased: "../x" becomes
        // "/x" and "/.." becomes "/".
        if (at >= 2) {
            const size_t previous = path.rfind('/', at - 2);
            begin = previous == std::string::npos ? 0 : previous;
        }
        const size_t end = at + 2;
        path.erase(begin, end - begin);
        // The scan restarts at the joint, so ".." components in a row are each resolved.
        at = begin;
    }
    return Copy(path);
}

bool File_Execute(const char*, const char*, const char* gameDirectory, bool)
{
    char* game = File_ExecuteGamePath(gameDirectory);
    char self[4096];
    // readlink does not add a terminator, so one byte is kept free for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        MemoryManager::Free(game);
        return false;
    }
    self[n] = '\0';
    char gameSwitch[] = "-game";
    // The running binary's path becomes argv[0], and the array ends with the null that execv
    // requires.
    char* argv[] = {self, gameSwitch, game, nullptr};
    ::execv(self, argv);
    // Reached only when execv returns, which means it failed.
    MemoryManager::Free(game);
    return false;
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    // No 32-bit power of two covers values above 2^31.
    if (n == 0 || n > 0x80000000u) return 0;
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}
