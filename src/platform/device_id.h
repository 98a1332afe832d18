// The device identifier: a stable per-machine text, the SHA-1 of the hardware address of the
// machine's network interface. A machine without one falls back on a salted digest of its machine
// identifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A network interface as the identifier sees it.
struct HardwareInterface {
    std::string name;
    unsigned index = 0;
    bool loopback = false;
    uint8_t address[6] = {};
};

// The interfaces to read instead of the system's (tests); null restores the system's.
void SetHardwareInterfaces(const std::vector<HardwareInterface>* interfaces);
// The interface whose address identifies the machine; null or "" (the default) takes the first
// non-loopback interface with a non-zero address, in index order.
void SetIdentifierInterface(const char* name);
// The file the machine identifier is read from when no hardware address can be read; null
// restores the system's own files (systemd's, then D-Bus's). The host name stands in when none
// can be read.
void SetMachineIdPath(const char* path);

// The named interface's hardware address as "%02X:%02X:%02X:%02X:%02X:%02X" (the configured
// interface when name is null). An unknown name prints "Error: if_nametoindex error\n" on standard
// output; none when the address cannot be read.
std::optional<std::string> macAddressForInterface(const char* name);
// The text's bytes hashed with SHA-1, as 40 lower-case hexadecimal digits.
std::string sha1(const std::string& text);
// sha1 of the address text; without an address, the machine identifier's digest.
std::string UDID();
// sha1 of the address text followed by the salt (the machine identifier's digest with the salt
// when there is no address); an empty salt gives UDID.
std::string UDIDWithSalt(const char* salt);

// UDID in a block from the system allocator that the caller frees with free.
char* GetUDID();
// *out receives a copy of the identifier in a memory-manager block.
void VXUDID(char** out);
