// The built-in image store: a read-only table of images that start-up registers. Layout: s32
// entry count n, then per entry a u32 size and an s32 offset of its bytes from the table's base;
// entry data 128-byte aligned.
#pragma once

#include <cstdint>
#include <vector>

struct Texture;

class RomDisk {
public:
    // Records the table's base and sums the entry sizes into the total size.
    static void Init(const uint8_t* table);
    // Entry i's bytes (base + offset) for 0 <= i < n, else null.
    static const uint8_t* Load(int i);
    // Entry i's size for 0 <= i < n, else 0.
    static uint32_t Size(int i);
    static uint32_t TotalSize() { return ms_size; }
    // A texture over entry n's bytes (they stay the store's); past the last entry, one given no data.
    static Texture* LoadTexture(int n);
    // Whether the address lies inside one of the store's entries (textures over them do not own them).
    static bool MemoryInRomDisk(const void* address);

    // A table of the given entries in the layout above.
    static std::vector<uint8_t> Layout(const std::vector<std::vector<uint8_t>>& entries);
    // The table compiled into this program.
    static const uint8_t* BuiltinTable();

private:
    static const uint8_t* ms_pBase;
    static uint32_t ms_size;
};
