// What the chunk fuzz targets share: the invariant check that stops the process with its text,
// and the walk over a file image's chunks as the container lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "datafile/data_file.h"
#include "value/gc_collect.h"

namespace fuzzcheck {

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

// The input as the loaded data file: a copy of exactly its bytes, so that a read past them is
// caught; no collector runs while chunks load.
struct FileImage {
    std::vector<uint8_t> bytes;
    FileImage(const uint8_t* data, size_t size) : bytes(data, data + size)
    {
        g_fGarbageCollection = false;
        g_pWADBaseAddress = bytes.data();
        g_pWADEndAddress = bytes.data() + bytes.size();
    }
    ~FileImage() { g_pWADBaseAddress = g_pWADEndAddress = nullptr; }
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
};

// Calls visit(tag, chunk, length) for each whole chunk from offset 8; stops at one that runs past
// the image.
template <typename Visit> void ForEachChunk(std::vector<uint8_t>& image, Visit visit)
{
    for (size_t at = 8; at + 8 <= image.size();) {
        const uint32_t length = WadU32(image.data() + at + 4);
        if (length > image.size() - at - 8) break;
        visit(image.data() + at, image.data() + at + 8, length);
        at += 8 + ((uint64_t(length) + 3) & ~uint64_t{3});
    }
}

}  // namespace fuzzcheck

#define CHECK(cond) ((cond) ? (void)0 : ::fuzzcheck::Fail(#cond))
