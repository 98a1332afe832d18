// QOI-variant reader: any bytes decode or are refused without a crash, leak or over-read; a
// decoded page encodes again to a page that decodes to the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image_readers.h"
#include "page_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    int w = 0, h = 0;
    uint8_t* pixels = ReadQOIFFile(bytes.data(), static_cast<int>(size), &w, &h, false);
    if (pixels == nullptr) return 0;
    if (static_cast<int64_t>(w) * h <= 1 << 16) {
        const std::vector<uint8_t> again = vxdf::EncodeQOIPage(pixels, w, h);
        int w2 = 0, h2 = 0;
        uint8_t* second = ReadQOIFFile(again.data(), static_cast<int>(again.size()), &w2, &h2, false);
        if (second == nullptr || w2 != w || h2 != h || std::memcmp(second, pixels, static_cast<size_t>(w) * h * 4) != 0)
            std::abort();
        FreeQOIFFile(second);
    }
    FreeQOIFFile(pixels);
    return 0;
}
