// JPEG reader: any bytes decode or are refused without a crash, leak, hang or over-read.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    const int length = static_cast<int>(size);
    int hw = 0, hh = 0, w = 0, h = 0;
    const bool header = ReadJPEGFileHeader(bytes.data(), length, &hw, &hh, false);
    if (uint8_t* pixels = ReadJPEGFile(bytes.data(), length, &w, &h, false)) {
        if (!header || w != hw || h != hh) std::abort();
        FreeJPEGFile(pixels);
    }
    return 0;
}
