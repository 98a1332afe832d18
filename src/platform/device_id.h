// The device identifier: a stable per-machine text that never carries the machine's own
// identifier in the clear.
#pragma once

// 40 lower-case hexadecimal digits (SHA-1 of the machine identifier and a fixed salt), in a
// block from the system allocator that the caller frees with free.
char* GetUDID();
// *out receives a copy of the identifier in a memory-manager block.
void VXUDID(char** out);
