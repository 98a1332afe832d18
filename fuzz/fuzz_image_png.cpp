// PNG reader: any bytes decode or are refused without a crash, leak or over-read; a decode gives
// the size the header reader reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/image_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    // An exact-size heap copy, so a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const int length = static_cast<int>(size);
    int hw = 0, hh = 0, w = 0, h = 0;
    const bool header = ReadPNGFileHeader(bytes.data(), length, &hw, &hh, false);
    vxPNGFile file;
    if (ReadPNGFileCustomContext(&file, bytes.data(), length, &w, &h, false) != nullptr) {
        if (!header || w != hw || h != hh) std::abort();
    }
    FreePNG(&file, true);
    return 0;
}
