// GIF reader: any bytes decode or are refused without a crash, leak or over-read, with and
// without filling transparent pixels.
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
    const bool header = ReadGIFFileHeader(bytes.data(), length, &hw, &hh, false);
    for (bool fill : {false, true}) {
        if (uint8_t* pixels = ReadGIFFile(bytes.data(), length, &w, &h, false, fill)) {
            if (!header || w != hw || h != hh) std::abort();
            FreeGIFFile(pixels);
        }
    }
    return 0;
}
