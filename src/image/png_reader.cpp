// PNG reading through libpng over a block in memory, the current PNG decode, and the halving
// that the global texture scale asks for.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "image/image_limits.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

int g_TextureScale = 1;

namespace {

// The single decode kept by ReadPNGFile and ReadPNGFilePreallocated. It is set on success and
// cleared by FreePNGFile.
vxPNGFile* g_pCurrentPNG = nullptr;

png_structp Png(vxPNGFile* file) { return static_cast<png_structp>(file->png); }
png_infop Info(vxPNGFile* file) { return static_cast<png_infop>(file->info); }

// The library asks for bytes in order; a request past the end of the data is an error, which
// unwinds through the library's long jump.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* file = static_cast<vxPNGFile*>(png_get_io_ptr(png));
    // The cursor starts at 8. For example, with length 100 and cursor 96, a request for 8 bytes
    // exceeds the 4 that remain and raises the error.
    if (count > static_cast<png_size_t>(file->length - file->cursor)) png_error(png, "read past the end of the data");
    std::memcpy(out, file->data + file->cursor, count);
    file->cursor += static_cast<int>(count);
}

// The library's messages go to the console with the reader's name; errors still unwind through
// the library's long jump.
[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    // png_longjmp returns to the setjmp in Decode, which marks the record as failed.
    dbg_csol->Output("ReadPNG :: %s\n", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool HasSignature(const vxPNGFile* file)
{
    // Data shorter than 8 bytes or with a wrong signature fails before any library structure is
    // created.
    return file->data != nullptr && file->length >= 8 && png_sig_cmp(file->data, 0, 8) == 0;
}

// The header steps, inside the caller's setjmp: information, transformations to 8-bit RGBA,
// the size (checked against what the data can hold).
bool ReadInfo(vxPNGFile* file)
{
    png_structp png = Png(file);
    png_infop info = Info(file);
    png_set_read_fn(png, file, ReadFromMemory);
    // HasSignature has already checked the first 8 bytes, so the library skips them and reading
    // starts after them.
    png_set_sig_bytes(png, 8);
    file->cursor = 8;
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Filtered rows as stored, one filter byte each, cannot exceed what deflate can expand to.
    const int64_t rawBytes = static_cast<int64_t>(height) * (static_cast<int64_t>(png_get_rowbytes(png, info)) + 1);
    const int64_t maxRaw = static_cast<int64_t>(file->length) * ImageLimits::kPNGBytesPerByte + 4096;
    // Passing 0 makes Plausible refuse with "more than the data can hold". Passing -1 leaves only
    // the absolute cap.
    if (!ImageLimits::Plausible("ReadPNG", width, height, rawBytes > maxRaw ? 0 : -1)) return false;

    const int bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // These transforms bring every colour type to 8-bit RGBA. 16-bit samples are stripped,
    // palettes and grey are expanded to RGB, tRNS becomes alpha, and types without alpha get a
    // 0xFF filler after each pixel.
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (transparency)
        png_set_tRNS_to_alpha(png);
    else if ((colourType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Updates the info so that rowbytes reflects the transforms, which the layout check below
    // depends on.
    png_read_update_info(png, info);
    file->width = static_cast<int>(width);
    file->height = static_cast<int>(height);
    // Guarantees the width x 4 row stride that Decode uses for allocation. Any other layout
    // unwinds through OnError.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected row layout");
    return true;
}

bool CreateStructures(vxPNGFile* file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    file->png = png;
    file->info = info;
    file->endInfo = endInfo;
    // The structures are stored even when only partly created, so DestroyStructures can free
    // whatever exists.
    return info != nullptr && endInfo != nullptr;
}

void DestroyStructures(vxPNGFile* file)
{
    if (file->png != nullptr) {
        png_structp png = Png(file);
        png_infop info = Info(file);
        png_infop endInfo = static_cast<png_infop>(file->endInfo);
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, endInfo != nullptr ? &endInfo : nullptr);
    }
    // Clearing the pointers makes a second call, from Decode or FreePNG, do nothing.
    file->png = file->info = file->endInfo = nullptr;
}

// Opens the library over the record's data and reads the header; with `image` the rows too.
bool Decode(vxPNGFile* file, bool image)
{
    if (!HasSignature(file)) {
        dbg_csol->Output("Not a PNG\n");
        file->error = true;
        return false;
    }
    // Discards any earlier library state in this record, so the same record can be read again, for
    // example header first and then image.
    DestroyStructures(file);
    if (!CreateStructures(file)) {
        file->error = true;
        dbg_csol->Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    // After a long jump, any pixels or rows already allocated stay in the record. The callers
    // release them through FreePNG.
    if (setjmp(png_jmpbuf(Png(file))) != 0) {
        file->error = true;
        dbg_csol->Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    if (!ReadInfo(file)) {
        file->error = true;
        return false;
    }
    // A header-only read stops here, before any pixel memory is allocated.
    if (!image) return true;

    const size_t rowBytes = static_cast<size_t>(file->width) * 4;
    // A block supplied in advance is used as it is and must hold width x height x 4 bytes.
    if (file->pixels == nullptr)
        file->pixels = static_cast<uint8_t*>(VX_MM_ALLOC(rowBytes * static_cast<size_t>(file->height), false));
    VX_MM_FREE(file->rows);
    file->rows = static_cast<uint8_t**>(VX_MM_ALLOC(sizeof(uint8_t*) * static_cast<size_t>(file->height), false));
    if (file->pixels == nullptr || file->rows == nullptr) png_error(Png(file), "out of memory");
    // Each row pointer points into the one contiguous block, top row first.
    for (int y = 0; y < file->height; ++y) file->rows[y] = file->pixels + rowBytes * static_cast<size_t>(y);
    png_read_image(Png(file), file->rows);
    // Reads the chunks after the image data, so damage near the end of the file also fails the
    // decode.
    png_read_end(Png(file), static_cast<png_infop>(file->endInfo));
    return true;
}

int HalvingSteps()
{
    int steps = 0;
    // Counts the halvings. Scale 4 gives 2, scale 1 gives 0, and scale 3 gives 1.
    for (int scale = g_TextureScale; scale > 1; scale >>= 1) ++steps;
    return steps;
}

}  // namespace

bool ReadPNG(vxPNGFile* file)
{
    file->error = false;
    return Decode(file, true);
}

bool ReadPNGHeader(vxPNGFile* file)
{
    file->error = false;
    return Decode(file, false);
}

void FreePNG(vxPNGFile* file, bool freePixels)
{
    if (file == nullptr) return;
    DestroyStructures(file);
    VX_MM_FREE(file->rows);
    file->rows = nullptr;
    if (freePixels) {
        VX_MM_FREE(file->pixels);
        file->pixels = nullptr;
    }
}

void ApplyTextureScale(uint8_t* pixels, int* width, int* height)
{
    // For example, 5 x 3 with two steps becomes 2 x 1 after the first and then stops. The block
    // keeps its original allocation size.
    for (int step = HalvingSteps(); step > 0 && *width >= 2 && *height >= 2; --step) {
        HalfTextureRGBA(*width / 2, *height / 2, pixels, *width, *height, pixels);
        *width /= 2;
        *height /= 2;
    }
}

uint8_t* ReadPNGFileCustomContext(vxPNGFile* file, const void* data, int length, int* width, int* height, bool scale)
{
    if (file == nullptr || data == nullptr) return nullptr;
    file->data = static_cast<const uint8_t*>(data);
    file->length = length;
    // Decode allocates pixels only when none were supplied. On failure only that block is freed,
    // and a caller's block stays with the caller.
    const bool ownPixels = file->pixels == nullptr;
    bool read = false;
    try {
        read = ReadPNG(file);
    } catch (...) {
        // A block the decoder could not have raises a script error: the library's structures go
        // with it.
        FreePNG(file, ownPixels);
        // Cleared even when not freed, so the record no longer points at a caller's block.
        file->pixels = nullptr;
        throw;
    }
    if (!read) {
        FreePNG(file, ownPixels);
        file->pixels = nullptr;
        *width = *height = -1;
        return nullptr;
    }
    if (scale) ApplyTextureScale(file->pixels, &file->width, &file->height);
    *width = file->width;
    *height = file->height;
    return file->pixels;
}

uint8_t* ReadPNGFilePreallocated(const void* data, int length, int* width, int* height, uint8_t* pixels, bool scale)
{
    // While a current decode exists, its pixels and size are returned and data, pixels and scale
    // are ignored. FreePNGFile must run before a new image can be decoded here.
    if (g_pCurrentPNG != nullptr) {
        *width = g_pCurrentPNG->width;
        *height = g_pCurrentPNG->height;
        return g_pCurrentPNG->pixels;
    }
    // The unique_ptr frees the record on the failure path. On success it is handed to
    // g_pCurrentPNG.
    auto file = std::make_unique<vxPNGFile>();
    file->pixels = pixels;
    if (ReadPNGFileCustomContext(file.get(), data, length, width, height, scale) == nullptr) {
        *width = *height = -1;
        return nullptr;
    }
    g_pCurrentPNG = file.release();
    return g_pCurrentPNG->pixels;
}

uint8_t* ReadPNGFile(const void* data, int length, int* width, int* height, bool scale)
{
    return ReadPNGFilePreallocated(data, length, width, height, nullptr, scale);
}

void FreePNGFile()
{
    if (g_pCurrentPNG == nullptr) return;
    FreePNG(g_pCurrentPNG, true);
    // Freeing with true also frees the pixels, so every pointer returned by ReadPNGFile becomes
    // invalid.
    delete g_pCurrentPNG;
    g_pCurrentPNG = nullptr;
}

bool ReadPNGFileHeader(const void* data, int length, int* width, int* height, bool flag)
{
    // A local record without pixels. The header path allocates none, and FreePNG with false
    // releases only the library state.
    vxPNGFile file;
    file.data = static_cast<const uint8_t*>(data);
    file.length = length;
    const bool ok = ReadPNGHeader(&file);
    FreePNG(&file, false);
    *width = ok ? file.width : -1;
    *height = ok ? file.height : -1;
    return ok;
}

namespace {
template <int kChannels>
void Halve(int targetWidth, int targetHeight, uint8_t* destination, int sourceWidth, int sourceHeight,
           const uint8_t* source)
{
    if (targetWidth <= 0 || targetHeight <= 0) return;
    // The steps are 16.16 fixed point. With source 9 and target 4, stepX is 147456 (2.25), and x =
    // 3 samples source column 6 and its neighbour 7.
    const int64_t stepX = (static_cast<int64_t>(sourceWidth) << 16) / targetWidth;
    const int64_t stepY = (static_cast<int64_t>(sourceHeight) << 16) / targetHeight;
    const size_t stride = static_cast<size_t>(sourceWidth) * kChannels;
    // Working in place holds because each output offset lies at or before the first source pixel
    // it reads: each step is at least 2, so sx ≥ 2x and sy ≥ 2y.
    uint8_t* out = destination;
    for (int y = 0; y < targetHeight; ++y) {
        const int sy = static_cast<int>((y * stepY) >> 16);
        // A target no smaller than half the source keeps the neighbours inside it; clamp anyway
        // so a caller's odd sizes can never read past the last row or column.
        const int by = sy + 1 < sourceHeight ? sy + 1 : sy;
        for (int x = 0; x < targetWidth; ++x) {
            const int sx = static_cast<int>((x * stepX) >> 16);
            const int rx = sx + 1 < sourceWidth ? sx + 1 : sx;
            // This is a 2 x 2 box. At a clamped edge it repeats the same row or column.
            const uint8_t* a = source + sy * stride + static_cast<size_t>(sx) * kChannels;
            const uint8_t* b = source + sy * stride + static_cast<size_t>(rx) * kChannels;
            const uint8_t* c = source + by * stride + static_cast<size_t>(sx) * kChannels;
            const uint8_t* d = source + by * stride + static_cast<size_t>(rx) * kChannels;
            uint8_t pixel[kChannels];
            // The division truncates: values 1, 2, 2 and 2 give 7 / 4 = 1.
            for (int i = 0; i < kChannels; ++i) pixel[i] = static_cast<uint8_t>((a[i] + b[i] + c[i] + d[i]) / 4);
            std::memcpy(out, pixel, kChannels);
            out += kChannels;
        }
    }
}
}  // namespace

void HalfTextureRGBA(int targetWidth, int targetHeight, uint8_t* destination, int sourceWidth, int sourceHeight,
                     const uint8_t* source)
{
    Halve<4>(targetWidth, targetHeight, destination, sourceWidth, sourceHeight, source);
}

void HalfTextureRGB(int targetWidth, int targetHeight, uint8_t* destination, int sourceWidth, int sourceHeight,
                    const uint8_t* source)
{
    // Every call prints its arguments to the console before halving.
    dbg_csol->Output("HalfTextureRGB( %d, %d, 0x%X, %d,%d, 0x%X\n", targetWidth, targetHeight,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(destination)), sourceWidth, sourceHeight,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(source)));
    Halve<3>(targetWidth, targetHeight, destination, sourceWidth, sourceHeight, source);
}
