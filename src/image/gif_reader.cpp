// GIF reading through giflib over a block in memory: the first image on the logical screen,
// with the transparent index of its graphics control extension.
#include <gif_lib.h>

#include <cstring>

#include "image/image_limits.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {

// Read state for giflib's input callback: the whole file in memory and how far the library has
// read.
struct MemoryInput {
    const uint8_t* data;
    int length;
    int cursor;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    // A read past the end copies nothing and returns 0, giving giflib a short read.
    if (count < 0 || count > in->length - in->cursor) return 0;
    std::memcpy(out, in->data + in->cursor, static_cast<size_t>(count));
    in->cursor += count;
    return count;
}

// Walks the block structure without decoding and checks every image's size against the bytes
// of its compressed data, so that the library never allocates a raster the data cannot fill.
bool ImagesPlausible(const uint8_t* data, int length)
{
    // 13 bytes cover the signature, version and logical screen descriptor. When the top flag bit
    // is set, a global colour table of 3 x 2^(n+1) bytes follows: n of 7 gives 768.
    int at = 13;
    if (length < at) return true;  // the library refuses it
    const uint8_t screenFlags = data[10];
    if (screenFlags & 0x80) at += 3 << ((screenFlags & 7) + 1);
    // Sub-blocks are a length byte followed by that many bytes, ending at a zero length. It
    // returns false if the data ends first, and adds up the data bytes when given a total.
    auto skipSubBlocks = [&](int64_t* total) {
        while (at < length) {
            const int size = data[at++];
            if (size == 0) return true;
            at += size;
            if (total) *total += size;
        }
        return false;
    };
    while (at < length) {
        const uint8_t kind = data[at++];
        // 0x3B is the trailer, 0x21 an extension whose label byte is skipped, and 0x2C an image
        // descriptor.
        if (kind == 0x3B) return true;
        if (kind == 0x21) {
            ++at;
            if (!skipSubBlocks(nullptr)) return true;
        } else if (kind == 0x2C) {
            if (at + 9 > length) return true;
            // Width and height are little-endian at offsets 4 to 7 of the 9-byte descriptor.
            const int w = data[at + 4] | data[at + 5] << 8;
            const int h = data[at + 6] | data[at + 7] << 8;
            const uint8_t flags = data[at + 8];
            at += 9;
            if (flags & 0x80) at += 3 << ((flags & 7) + 1);
            ++at;  // LZW code size
            int64_t compressed = 0;
            const bool complete = skipSubBlocks(&compressed);
            // Adding one keeps an image with no data bytes from getting a zero allowance.
            // Zero-area images skip the check.
            const int64_t maxPixels = (compressed + 1) * ImageLimits::kGIFPixelsPerByte;
            if (static_cast<int64_t>(w) * h > 0 && !ImageLimits::Plausible("ReadGIF", w, h, maxPixels)) return false;
            // Truncated data ends the walk as plausible and is left for the library to report.
            if (!complete) return true;
        } else {
            return true;  // the library reports the damage
        }
    }
    return true;
}

GifFileType* Open(const void* data, int length, MemoryInput* input)
{
    if (data == nullptr || length <= 0) return nullptr;
    *input = {static_cast<const uint8_t*>(data), length, 0};
    int error = 0;
    // DGifOpen reads the header through ReadFromMemory, so input must stay alive until
    // DGifCloseFile.
    return DGifOpen(input, ReadFromMemory, &error);
}

bool ScreenPlausible(const GifFileType* gif, int length)
{
    // The screen area is limited by the whole file length times the per-byte allowance.
    return ImageLimits::Plausible("ReadGIF", gif->SWidth, gif->SHeight,
                                  static_cast<int64_t>(length) * ImageLimits::kGIFPixelsPerByte);
}

int TransparentIndex(const SavedImage& image)
{
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        // A graphics control extension with 4 data bytes and flag bit 0 set holds the transparent
        // index in its last byte. The first such block wins, and −1 means none.
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && (block.Bytes[0] & 1) != 0)
            return block.Bytes[3];
    }
    return -1;
}

// The first image at its place on the screen; parts outside the screen are cut off, screen
// pixels outside the image stay transparent black.
void CopyFirstImage(const GifFileType* gif, const ColorMapObject* colours, uint8_t* pixels)
{
    const SavedImage& image = gif->SavedImages[0];
    const GifImageDesc& desc = image.ImageDesc;
    const int transparent = TransparentIndex(image);
    for (int y = 0; y < desc.Height; ++y) {
        const int sy = desc.Top + y;
        if (sy < 0 || sy >= gif->SHeight) continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int sx = desc.Left + x;
            if (sx < 0 || sx >= gif->SWidth) continue;
            // RasterBits holds the image's own width x height indices, row by row.
            const int index = image.RasterBits[static_cast<size_t>(y) * desc.Width + x];
            uint8_t* out = pixels + (static_cast<size_t>(sy) * gif->SWidth + sx) * 4;
            // An index outside the colour map leaves the colour zero but still sets alpha.
            if (index < colours->ColorCount) {
                out[0] = colours->Colors[index].Red;
                out[1] = colours->Colors[index].Green;
                out[2] = colours->Colors[index].Blue;
            }
            out[3] = index == transparent ? 0 : 255;
        }
    }
}

// Gives transparent pixels the average colour of their opaque neighbours, so that filtering at
// the edge of a shape does not pull in black.
void FillTransparent(uint8_t* pixels, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
            // A transparent pixel takes the average of the opaque pixels in its clipped 3x3 block:
            // neighbours with red 200 and 100 give 150. Filled pixels keep alpha 0, so they never
            // feed later ones.
            if (p[3] != 0) continue;
            int sum[3] = {0, 0, 0}, count = 0;
            for (int ny = y > 0 ? y - 1 : 0; ny <= y + 1 && ny < height; ++ny)
                for (int nx = x > 0 ? x - 1 : 0; nx <= x + 1 && nx < width; ++nx) {
                    const uint8_t* q = pixels + (static_cast<size_t>(ny) * width + nx) * 4;
                    if (q[3] == 0) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += q[c];
                    ++count;
                }
            // A transparent pixel with no opaque neighbour stays black.
            if (count == 0) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
        }
    }
}

}  // namespace

uint8_t* ReadGIFFile(const void* data, int length, int* width, int* height, bool scale, bool fill)
{
    MemoryInput input;
    GifFileType* gif = Open(data, length, &input);
    if (gif == nullptr) return nullptr;
    int error = 0;
    // Both checks run before DGifSlurp, so an implausible size is refused before decoding
    // allocates any raster.
    if (!ScreenPlausible(gif, length) || !ImagesPlausible(static_cast<const uint8_t*>(data), length)) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        dbg_csol->Output("ReadGIF :: a GIF error occured\n");
        return nullptr;
    }
    const int w = gif->SWidth, h = gif->SHeight;
    // The block is zeroed, so the screen starts as transparent black.
    auto* pixels = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(w) * h * 4, true));
    const ColorMapObject* colours = gif->SColorMap;
    // The global colour table is preferred; failing that, the first image's local table is used.
    if (colours == nullptr && gif->ImageCount > 0) colours = gif->SavedImages[0].ImageDesc.ColorMap;
    if (colours != nullptr && gif->ImageCount > 0) {
        CopyFirstImage(gif, colours, pixels);
        if (fill) FillTransparent(pixels, w, h);
    }
    DGifCloseFile(gif, &error);
    *width = w;
    *height = h;
    return pixels;
}

bool ReadGIFFileHeader(const void* data, int length, int* width, int* height, bool flag)
{
    MemoryInput input;
    GifFileType* gif = Open(data, length, &input);
    if (gif == nullptr) return false;
    // Only the header and screen size are checked here; no image is decoded.
    const bool ok = ScreenPlausible(gif, length);
    if (ok) {
        *width = gif->SWidth;
        *height = gif->SHeight;
    }
    int error = 0;
    DGifCloseFile(gif, &error);
    return ok;
}

// ReadGIFFile's pixels come from the memory manager and are freed here.
void FreeGIFFile(void* pixels) { VX_MM_FREE(pixels); }
