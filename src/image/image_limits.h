// Plausibility of the sizes image headers claim, checked before any pixel block is allocated:
// a damaged or hostile header must not make a reader allocate gigabytes or overflow a size.
#pragma once

#include <cstdint>

namespace ImageLimits {

// At most 2^28 pixels (16384 x 16384, 1 GiB of RGBA): beyond any texture the device can take.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Densest encodings per byte of file data, used to refuse sizes the data cannot hold:
// deflate expands at most 1032:1; a Huffman-coded JPEG spends at least one bit per 8 x 8 block;
// a 12-bit LZW code yields at most 4096 pixels; the QOI variant's long run covers 8224 pixels
// with 2 bytes.
constexpr int64_t kPNGBytesPerByte = 1032;
constexpr int64_t kJPEGPixelsPerByte = 512;
constexpr int64_t kGIFPixelsPerByte = 4096;
constexpr int64_t kQOIPixelsPerByte = 4112;

// True when width x height is positive, at most kMaxPixels and at most maxPixels (what the data
// can encode; -1 for no such bound). Otherwise prints "<reader> :: <why>" and returns false.
bool Plausible(const char* reader, int64_t width, int64_t height, int64_t maxPixels);

}  // namespace ImageLimits

// Halves 32-bit pixels in place as often as the global texture scale asks (stopping below 2 pixels
// on a side) and updates the size.
void ApplyTextureScale(uint8_t* pixels, int* width, int* height);
