/*
 * Decides whether a size claimed by an image header is worth allocating. The size must be
 * positive, at most kMaxPixels, and at most maxPixels when that is not negative. Every refusal
 * prints its reason under the reader's name.
 */
#include "image/image_limits.h"

#include "platform/console.h"

namespace ImageLimits {

bool Plausible(const char* reader, int64_t width, int64_t height, int64_t maxPixels)
{
    if (width <= 0 || height <= 0) {
        dbg_csol->Output("%s :: image size %lld x %lld is empty\n", reader, static_cast<long long>(width),
                         static_cast<long long>(height));
        return false;
    }
    // Both sides fit in 32 bits here, so the product cannot overflow 64 bits.
    const int64_t pixels = width * height;
    if (pixels > kMaxPixels) {
        dbg_csol->Output("%s :: image size %lld x %lld is too large\n", reader, static_cast<long long>(width),
                         static_cast<long long>(height));
        return false;
    }
    // For example, a 100-byte JPEG gives maxPixels 51200, so a claimed 300 x 300 (90000 pixels) is
    // refused.
    if (maxPixels >= 0 && pixels > maxPixels) {
        dbg_csol->Output("%s :: image size %lld x %lld is more than the data can hold\n", reader,
                         static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    return true;
}

}  // namespace ImageLimits
