// The device identifier: a stable per-machine text that never carries the machine's own
// identifier in the clear.
#pragma once

// The file the machine identifier is read from; null restores the system's own files
// (systemd's, then D-Bus's). The host name stands in when none can be read.
void SetMachineIdPath(const char* path);

// 40 lower-case hexadecimal digits (SHA-1 of the machine identifier and a fixed salt), in a
// block from the system allocator that the caller frees with free.
char* GetUDID();
// *out receives a copy of the identifier in a memory-manager block.
void VXUDID(char** out);
