/*
 * Answers the runner's machine queries: fixed platform and device numbers, the device size kept in
 * the graphics globals, the executable's path and a fresh copy of the temporary folder's path.
 */
#include "platform/system_info.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "platform/display.h"
#include "platform/memory_manager.h"

namespace {

constexpr size_t kExeNameSize = 2048;

char* CopyText(const char* text)
{
    // Includes the terminating NUL in the copy.
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

int Vexlo_GetPlatform_DoWork()
{
    return 6;
}

int GetDeviceM()
{
    return -1;
}

int GetBrowserWidthM()
{
    return g_DeviceWidth;
}

int GetBrowserHeightM()
{
    return g_DeviceHeight;
}

const char* GetExeName()
{
    // Read once on first call; readlink does not terminate the text, so its returned length bounds
    // the string, which holds at most 2047 bytes and is empty when readlink fails.
    static const std::string name = [] {
        char path[kExeNameSize];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
    }();
    return name.c_str();
}

char* File_TempDir()
{
    // A relative TMPDIR would move with the working directory: it is not taken.
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] != '/') dir = "/tmp";
    return CopyText(dir);
}
