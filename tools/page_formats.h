// Texture-page images in every format the runner reads, made from 8-bit RGBA pixels (top row
// first, rows without gaps). Each returns the page's bytes, or nothing when the library fails.
#pragma once

#include <cstdint>
#include <vector>

namespace vxdf {

// PNG, 8-bit RGBA.
std::vector<uint8_t> EncodePNGPage(const uint8_t* rgba, int width, int height);
// The runner's QOI variant, plain ("fioq"); sides up to 65535.
std::vector<uint8_t> EncodeQOIPage(const uint8_t* rgba, int width, int height);
// The QOI variant compressed with bzip2 ("2zoq"): the outer header, then the plain page in bzip2.
std::vector<uint8_t> EncodeQOIBz2Page(const uint8_t* rgba, int width, int height);
// GIF89a: the exact colours when at most 255 opaque colours are used, else a 6 x 7 x 6 colour
// cube; pixels with alpha below 128 become the transparent index.
std::vector<uint8_t> EncodeGIFPage(const uint8_t* rgba, int width, int height);
// JPEG (baseline, RGB; alpha is dropped).
std::vector<uint8_t> EncodeJPEGPage(const uint8_t* rgba, int width, int height, int quality = 90);
// "RAW ", width, height, pixel kind (32-bit each), then the texels: kind 1 packs 16-bit
// RGBA 4-4-4-4 texels, any other kind keeps the 8-bit RGBA bytes.
std::vector<uint8_t> EncodeRAWPage(const uint8_t* rgba, int width, int height, uint32_t pixelKind = 0);

}  // namespace vxdf
