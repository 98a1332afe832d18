#include "platform/device_id.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>
#include "platform/memory_manager.h"
#include "platform/sha1.h"

namespace {
std::mutex g_sourceMutex;
std::string g_machineIdPath;  // empty: the system's files

// The machine identifier: the configured file, else systemd's, then D-Bus's, then the host
// name as a last resort.
std::string_view ReadMachineId(char* buf, size_t size)
{
    std::string configured;
    {
        std::lock_guard lock(g_sourceMutex);
        configured = g_machineIdPath;
    }
    const std::vector<std::string> paths = configured.empty()
        ? std::vector<std::string>{"/etc/machine-id", "/var/lib/dbus/machine-id"}
        : std::vector<std::string>{configured};
    for (const std::string& path : paths) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            const size_t n = std::fread(buf, 1, size - 1, f);
            std::fclose(f);
            buf[n] = 0;
            while (buf[0] != 0 && (buf[std::strlen(buf) - 1] == '\n' || buf[std::strlen(buf) - 1] == ' '))
                buf[std::strlen(buf) - 1] = 0;
            if (buf[0] != 0) return buf;
        }
    }
    if (gethostname(buf, size - 1) != 0) buf[0] = 0;
    buf[size - 1] = 0;
    return buf;
}
}  // namespace

void SetMachineIdPath(const char* path)
{
    std::lock_guard lock(g_sourceMutex);
    g_machineIdPath = path != nullptr ? path : "";
}

char* GetUDID()
{
    char id[256];
    const std::string_view machine = ReadMachineId(id, sizeof(id));
    // Salted, so the identifier differs from any other hash of the machine id.
    static const char kSalt[] = "vxrunner-device";
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(machine.data()), static_cast<unsigned int>(machine.size()));
    SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(kSalt), sizeof(kSalt) - 1);
    SHA1Result(&ctx);
    auto* out = static_cast<char*>(std::malloc(41));
    if (out == nullptr) return nullptr;
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", ctx.Intermediate_Hash[i]);
    return out;
}

void VXUDID(char** out)
{
    char* id = GetUDID();
    const size_t n = id ? std::strlen(id) : 0;
    *out = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, true));
    if (id != nullptr) std::memcpy(*out, id, n);
    (*out)[n] = 0;
    std::free(id);
}
