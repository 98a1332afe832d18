/*
 * Derives a per-machine identifier text. UDIDWithSalt asks macAddressForInterface for the chosen
 * interface's address, read from either an injected list or getifaddrs, and hashes that text plus
 * the salt with sha1. Without an address it hashes the machine identifier file (or the host name)
 * with a fixed tag and the salt instead. Three setters change these sources under one mutex, and
 * readers take the same mutex only long enough to copy a setting, so the file and interface
 * lookups run unlocked. GetUDID and VXUDID hand the result out as C strings in system-allocator
 * and memory-manager blocks.
 */
#include "platform/device_id.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>
#include "platform/memory_manager.h"
#include "platform/sha1.h"

namespace {
// Guards the four settings below; readers copy a value out under it instead of holding it during
// I/O.
std::mutex g_sourceMutex;
std::string g_machineIdPath;  // empty: the system's files
std::string g_interfaceName;  // empty: the first fitting interface
bool g_injected = false;
// Read only while g_injected is set, so an injected empty list still hides every system interface.
std::vector<HardwareInterface> g_injectedInterfaces;

// The system's interfaces with a 6-byte hardware address, in index order.
std::vector<HardwareInterface> SystemInterfaces()
{
    std::vector<HardwareInterface> out;
    ifaddrs* list = nullptr;
    // A failed query gives an empty list, which sends UDIDWithSalt to the machine digest.
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // Only AF_PACKET entries carry the link-layer address; the same interface's IPv4 and IPv6
        // entries are skipped here.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET || a->ifa_name == nullptr) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // Addresses of any other length are skipped, since HardwareInterface keeps exactly six
        // bytes.
        if (link->sll_halen != 6) continue;
        HardwareInterface i;
        i.name = a->ifa_name;
        i.index = static_cast<unsigned>(link->sll_ifindex);
        i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        std::memcpy(i.address, link->sll_addr, 6);
        out.push_back(i);
    }
    freeifaddrs(list);
    // Sorting by kernel index makes "the first fitting interface" independent of the order
    // getifaddrs lists them in.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.index < y.index; });
    return out;
}

std::vector<HardwareInterface> Interfaces()
{
    {
        std::lock_guard lock(g_sourceMutex);
        // Returns a copy, so the caller walks the list without the lock.
        if (g_injected) return g_injectedInterfaces;
    }
    return SystemInterfaces();
}

std::string AddressText(const uint8_t* a)
{
    // Seventeen characters plus the terminator, e.g. "00:1A:2B:3C:4D:5E".
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return text;
}

bool NonZero(const uint8_t* a)
{
    // An all-zero address counts as no address when the interface is chosen automatically.
    return std::any_of(a, a + 6, [](uint8_t b) { return b != 0; });
}

// The machine identifier: the configured file, else systemd's, else D-Bus's, else the host name.
std::string ReadMachineId()
{
    std::string configured;
    {
        std::lock_guard lock(g_sourceMutex);
        configured = g_machineIdPath;
    }
    // A configured path replaces both system files rather than being tried first.
    const std::vector<std::string> paths = configured.empty()
        ? std::vector<std::string>{"/etc/machine-id", "/var/lib/dbus/machine-id"}
        : std::vector<std::string>{configured};
    char buf[256];
    for (const std::string& path : paths) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            // At most 255 bytes are kept; a file holding only newlines and spaces trims to empty
            // and the next path is tried.
            const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            std::string id(buf, n);
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (!id.empty()) return id;
        }
    }
    // A failed call leaves an empty text, and the terminator is forced because a truncated host
    // name need not end in one.
    if (gethostname(buf, sizeof buf - 1) != 0) buf[0] = 0;
    buf[sizeof buf - 1] = 0;
    return buf;
}

// Salted, so the fallback differs from any other hash of the machine id.
std::string MachineDigest(const char* salt)
{
    // Example: machine id "abc" and salt "x" hash the text "abcvxrunner-devicex".
    return sha1(ReadMachineId() + "vxrunner-device" + (salt != nullptr ? salt : ""));
}
}  // namespace

void SetHardwareInterfaces(const std::vector<HardwareInterface>* interfaces)
{
    std::lock_guard lock(g_sourceMutex);
    g_injected = interfaces != nullptr;
    // The list is copied, so the caller's vector may go away after the call.
    g_injectedInterfaces = interfaces != nullptr ? *interfaces : std::vector<HardwareInterface>{};
}

void SetIdentifierInterface(const char* name)
{
    std::lock_guard lock(g_sourceMutex);
    g_interfaceName = name != nullptr ? name : "";
}

void SetMachineIdPath(const char* path)
{
    std::lock_guard lock(g_sourceMutex);
    g_machineIdPath = path != nullptr ? path : "";
}

std::optional<std::string> macAddressForInterface(const char* name)
{
    std::string wanted;
    // An explicit name overrides the configured one for this call only.
    if (name != nullptr) {
        wanted = name;
    } else {
        std::lock_guard lock(g_sourceMutex);
        wanted = g_interfaceName;
    }
    const std::vector<HardwareInterface> interfaces = Interfaces();
    if (wanted.empty()) {
        for (const HardwareInterface& i : interfaces)
            if (!i.loopback && NonZero(i.address)) return AddressText(i.address);
        return std::nullopt;
    }
    for (const HardwareInterface& i : interfaces)
        if (i.name == wanted) return AddressText(i.address);
    std::fputs("Error: if_nametoindex error\n", stdout);
    std::fflush(stdout);
    return std::nullopt;
}

std::string sha1(const std::string& text)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    // The string's raw bytes are hashed, embedded zero bytes included.
    SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(text.data()), static_cast<unsigned int>(text.size()));
    SHA1Result(&ctx);
    char out[41];
    // Each of the five 32-bit words becomes eight hex digits; each write's terminator is
    // overwritten by the next word, and the last lands at out[40].
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", ctx.Intermediate_Hash[i]);
    return out;
}

std::string UDID()
{
    return UDIDWithSalt("");
}

std::string UDIDWithSalt(const char* salt)
{
    const std::optional<std::string> address = macAddressForInterface(nullptr);
    // No address at all (no fitting interface, or an unknown configured name) switches to the
    // machine-identifier digest.
    if (!address) return MachineDigest(salt);
    // Example: address "00:1A:2B:3C:4D:5E" with salt "ab" hashes "00:1A:2B:3C:4D:5Eab".
    return sha1(*address + (salt != nullptr ? salt : ""));
}

char* GetUDID()
{
    const std::string id = UDID();
    // Null when the allocation fails.
    auto* out = static_cast<char*>(std::malloc(id.size() + 1));
    if (out != nullptr) std::memcpy(out, id.c_str(), id.size() + 1);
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
