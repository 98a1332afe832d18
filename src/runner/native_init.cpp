/*
 * Finds a native library in the game's own folder and calls one named initialisation function in
 * it. ResourcePath limits a name to a relative path inside that folder. OpenLibrary opens it with
 * dlopen and logs any failure. OpenWithFallbacks retries with ".so" names.
 * DLL_CallInitFunctionMulti walks a '|'-separated list and hands the first name that is an
 * existing regular file to DLL_CallInitFunction, which opens it, looks up the function with dlsym
 * and calls it.
 */
#include "runner/native_init.h"

#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/game_folder.h"
#include "runner/command_line.h"

namespace {

using InitFunc = double (*)(const char* argument);

// Native code is taken only from the folder the game shipped in: a name that is absolute or
// steps out with ".." is not looked up at all.
bool ResourcePath(const std::string& name, std::string* path)
{
    std::string folder;
    if (name.empty() || name[0] == '/' || !GameFolderOf(g_pGameName, &folder)) return false;
    // The loop runs while start <= size so that a trailing empty part after a final '/' is still
    // visited. Only a part that is exactly ".." is rejected: "a/../b" fails, while "a/..b" passes.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    *path = folder + "/" + name;
    return true;
}

bool IsFile(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void* OpenLibrary(const std::string& name)
{
    std::string path;
    if (!ResourcePath(name, &path)) return nullptr;
    void* handle = dlopen(path.c_str(), RTLD_LAZY);
    if (handle == nullptr) {
        const char* why = dlerror();
        // A failure is logged and null is returned, so OpenWithFallbacks can go on to the next
        // name.
        rel_csol->Output("error trying to load %s - %s\n", path.c_str(), why != nullptr ? why : "");
    }
    return handle;
}

void* OpenWithFallbacks(const std::string& name)
{
    if (void* handle = OpenLibrary(name)) return handle;
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // Traced example: "ext/foo.dll" tries "ext/foo.dll", then "ext/foo.so", then "ext/libfoo.so".
    // In "a.b/foo" the last dot lies before the last slash, so the name counts as having no
    // extension and only the first attempt is made.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    const std::string stem = name.substr(0, dot);
    if (void* handle = OpenLibrary(stem + ".so")) return handle;
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    return OpenLibrary(stem.substr(0, base) + "lib" + stem.substr(base) + ".so");
}

}  // namespace

int DLL_CallInitFunction(const char* library, const char* function, const char* argument)
{
    if (library == nullptr || function == nullptr) return -1;
    // The library stays loaded: what its initialisation set up may be used later.
    void* handle = OpenWithFallbacks(library);
    if (handle == nullptr) return -1;
    auto init = reinterpret_cast<InitFunc>(dlsym(handle, function));
    if (init == nullptr) return -1;
    // The double that init returns is discarded; success means only that the library and the
    // symbol were found.
    init(argument != nullptr ? argument : "");
    return 0;
}

int DLL_CallInitFunctionMulti(const char* files, const char* function, const char* argument)
{
    const std::string list = files != nullptr ? files : "";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        std::string path;
        // The search stops at the first name that exists, even if its library or function then
        // fails, so later names are not tried. An empty list or an empty part ("a||b") yields an
        // empty name, which ResourcePath rejects.
        if (ResourcePath(name, &path) && IsFile(path)) return DLL_CallInitFunction(name.c_str(), function, argument);
        start = end + 1;
    }
    dbg_csol->Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
    return -1;
}
