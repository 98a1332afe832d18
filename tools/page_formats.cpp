/*
 * Encodes an RGBA8 page of width*height pixels, rows packed at width*4 bytes, as PNG through
 * libpng, GIF through giflib, JPEG through libjpeg, a run/index/difference stream built here, that
 * stream inside bzip2, or a raw block. Each encoder returns its bytes in a vector, and an empty
 * vector for a null buffer, a non-positive size or a library failure. The library encoders pass
 * their output to small callbacks that append to the result vector. libpng and libjpeg report
 * errors by longjmp back to a setjmp in the encoder.
 */
#include "page_formats.h"

#include <bzlib.h>
#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <jpeglib.h>

namespace vxdf {

namespace {

// Little-endian, low byte first; PutU32 is two of these, low half first.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void AppendPNG(png_structp png, png_bytep data, png_size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Whether v fits a signed field of `bits` bits.
bool Fits(int v, int bits) { return v >= -(1 << (bits - 1)) && v < (1 << (bits - 1)); }
// Wrapped channel difference in -128..127.
int Diff(uint8_t now, uint8_t before) { return static_cast<int8_t>(static_cast<uint8_t>(now - before)); }

// Runs of 1 to 32 take one byte 0x40-0x5F holding run-1; longer ones take two bytes from 0x60
// holding run-33 in 13 bits, at most 8224 per chunk. A run of 100 gives 0x60 0x43; 10000 gives a
// full chunk, then 1776 as 0x66 0xCF. A run of 0 writes nothing.
void PutRun(std::vector<uint8_t>& out, int64_t run)
{
    while (run > 0) {
        if (run <= 32) {
            out.push_back(static_cast<uint8_t>(0x40 | (run - 1)));
            return;
        }
        const int64_t n = run < 8224 ? run : 8224;
        const int64_t v = n - 33;
        out.push_back(static_cast<uint8_t>(0x60 | (v >> 8)));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        run -= n;
    }
}

// One changed pixel as the shortest chunk that encodes it from the previous one.
void PutPixel(std::vector<uint8_t>& out, const uint8_t* px, const uint8_t* prev)
{
    // Differences wrap, so 2 after 250 is +8. First bytes keep chunks apart: index 0x00-0x3F, runs
    // 0x40-0x7F, then the 0x80, 0xC0, 0xE0 and 0xF0 forms below.
    const int dr = Diff(px[0], prev[0]), dg = Diff(px[1], prev[1]), db = Diff(px[2], prev[2]);
    const int da = Diff(px[3], prev[3]);
    // One byte when alpha is unchanged and each colour difference is in -2..1; dr 1, dg -1, db 0
    // gives 0x9C.
    if (da == 0 && Fits(dr, 2) && Fits(dg, 2) && Fits(db, 2)) {
        out.push_back(static_cast<uint8_t>(0x80 | (dr & 3) << 4 | (dg & 3) << 2 | (db & 3)));
    } else if (da == 0 && Fits(dr, 5) && Fits(dg, 4) && Fits(db, 4)) {
        // Two bytes: red in -16..15, green and blue in -8..7.
        out.push_back(static_cast<uint8_t>(0xC0 | (dr & 31)));
        out.push_back(static_cast<uint8_t>((dg & 15) << 4 | (db & 15)));
    } else if (Fits(dr, 5) && Fits(dg, 5) && Fits(db, 5) && Fits(da, 5)) {
        // Four 5-bit differences fill 20 bits; the top four land in the low nibble after 0xE0.
        const int v = (dr & 31) << 15 | (dg & 31) << 10 | (db & 31) << 5 | (da & 31);
        out.push_back(static_cast<uint8_t>(0xE0 | v >> 16));
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    } else {
        // A literal: mask bits 8, 4, 2, 1 flag red, green, blue, alpha, and only the flagged
        // channels follow.
        uint8_t mask = 0;
        for (int c = 0; c < 4; ++c)
            if (px[c] != prev[c]) mask |= static_cast<uint8_t>(8 >> c);
        out.push_back(static_cast<uint8_t>(0xF0 | mask));
        for (int c = 0; c < 4; ++c)
            if (mask & (8 >> c)) out.push_back(px[c]);
    }
}

// Four magic bytes, 16-bit width and height, then a 32-bit size field.
std::vector<uint8_t> QOIHeader(const char* magic, int width, int height, uint32_t size)
{
    std::vector<uint8_t> out(magic, magic + 4);
    PutU16(out, static_cast<uint32_t>(width));
    PutU16(out, static_cast<uint32_t>(height));
    PutU32(out, size);
    return out;
}

int GIFWrite(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

struct JPEGError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Replaces libjpeg's exit with a jump to EncodeJPEGPage's setjmp; the cast holds because
// jpeg_error_mgr is JPEGError's first member.
void JPEGErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1); }

}  // namespace

std::vector<uint8_t> EncodePNGPage(const uint8_t* rgba, int width, int height)
{
    std::vector<uint8_t> out;
    if (rgba == nullptr || width <= 0 || height <= 0) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return out;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // A libpng error jumps back here; both structs are freed and an empty vector is returned.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPNG, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libpng takes non-const row pointers; each points into the caller's buffer at a stride of
    // width*4 bytes.
    for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgba) + static_cast<size_t>(y) * width * 4;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeQOIPage(const uint8_t* rgba, int width, int height)
{
    // The header holds width and height in 16 bits, hence the 0xFFFF cap.
    if (rgba == nullptr || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return {};
    std::vector<uint8_t> out = QOIHeader("fioq", width, height, 0);
    // The previous pixel starts as opaque black, so leading (0, 0, 0, 255) pixels become a run;
    // the zero-filled table means four zero bytes hit slot 0 at once.
    uint8_t prev[4] = {0, 0, 0, 255};
    uint8_t table[64][4] = {};
    int64_t run = 0;
    const int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* px = rgba + i * 4;
        if (std::memcmp(px, prev, 4) == 0) {
            ++run;
            continue;
        }
        PutRun(out, run);
        run = 0;
        // The XOR of all four bytes, low six bits: (10, 20, 30, 255) gives 255 & 63 = 63.
        const int slot = (px[0] ^ px[1] ^ px[2] ^ px[3]) & 63;
        if (std::memcmp(table[slot], px, 4) == 0) {
            // An index chunk does not store, and the table already holds the pixel.
            out.push_back(static_cast<uint8_t>(slot));
        } else {
            PutPixel(out, px, prev);
            std::memcpy(table[slot], px, 4);
        }
        std::memcpy(prev, px, 4);
    }
    // Flushes a run still open at the last pixel.
    PutRun(out, run);
    return out;
}

std::vector<uint8_t> EncodeQOIBz2Page(const uint8_t* rgba, int width, int height)
{
    const std::vector<uint8_t> plain = EncodeQOIPage(rgba, width, height);
    if (plain.empty()) return {};
    // bzip2's worst case: 1% larger plus 600 bytes.
    unsigned packedLength = static_cast<unsigned>(plain.size() + plain.size() / 100 + 600);
    std::vector<uint8_t> packed(packedLength);
    // Block size 9, verbosity 0, work factor 0 for the default; packedLength comes back as the
    // bytes actually written.
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &packedLength,
                                 const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                                 static_cast<unsigned>(plain.size()), 9, 0, 0) != BZ_OK)
        return {};
    // The size field records the whole stream's length, its own header included, ahead of the
    // bzip2 data.
    std::vector<uint8_t> out = QOIHeader("2zoq", width, height, static_cast<uint32_t>(plain.size()));
    out.insert(out.end(), packed.begin(), packed.begin() + packedLength);
    return out;
}

std::vector<uint8_t> EncodeGIFPage(const uint8_t* rgba, int width, int height)
{
    std::vector<uint8_t> out;
    if (rgba == nullptr || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return out;
    const size_t count = static_cast<size_t>(width) * height;
    // Index 0 is transparent; exact colours from 1 when they fit, else the colour cube.
    std::map<uint32_t, int> exact;
    // Opaque means alpha of 128 or more, keyed as r | g<<8 | b<<16; counting stops at 256 distinct
    // colours, which already rules out the exact palette.
    for (size_t i = 0; i < count && exact.size() <= 255; ++i) {
        const uint8_t* p = rgba + i * 4;
        if (p[3] >= 128) exact.emplace(p[0] | p[1] << 8 | p[2] << 16, 0);
    }
    const bool useExact = exact.size() <= 255;
    GifColorType colours[256] = {};
    if (useExact) {
        int next = 1;
        // Map order assigns indices 1 upward in ascending key order.
        for (auto& [rgb, index] : exact) {
            index = next;
            colours[next++] = {static_cast<GifByteType>(rgb), static_cast<GifByteType>(rgb >> 8),
                               static_cast<GifByteType>(rgb >> 16)};
        }
    } else {
        // A 6 x 7 x 6 cube in slots 1 to 252: red and blue step by 51, green by 255/6.
        for (int i = 0; i < 252; ++i)
            colours[i + 1] = {static_cast<GifByteType>(i / 42 * 51), static_cast<GifByteType>(i / 6 % 7 * 255 / 6),
                              static_cast<GifByteType>(i % 6 * 51)};
    }
    std::vector<GifPixelType> indices(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + i * 4;
        if (p[3] < 128) {
            indices[i] = 0;
        } else if (useExact) {
            // Every opaque colour is already in the map here, so this lookup adds none.
            indices[i] = static_cast<GifPixelType>(exact[p[0] | p[1] << 8 | p[2] << 16]);
        } else {
            // Rounds to the nearest cube step: (200, 100, 50) gives r 4, g 2, b 1, index 182,
            // whose palette colour is (204, 85, 51).
            const int r = (p[0] + 25) / 51, g = (p[1] * 6 + 127) / 255, b = (p[2] + 25) / 51;
            indices[i] = static_cast<GifPixelType>(1 + r * 42 + g * 6 + b);
        }
    }
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GIFWrite, &error);
    if (gif == nullptr) return {};
    // Selects GIF89a, which the graphics control extension needs.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(256, colours);
    const GifByteType control[4] = {1, 0, 0, 0};  // transparent index 0
    // Colour resolution 8, background index 0; each step runs only after the previous one
    // succeeded.
    bool ok = map != nullptr && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
              EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y) ok = EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * width, width) == GIF_OK;
    // The map is freed and the file closed on both paths; a failed close also fails the result.
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> EncodeJPEGPage(const uint8_t* rgba, int width, int height, int quality)
{
    if (rgba == nullptr || width <= 0 || height <= 0) return {};
    jpeg_compress_struct info{};
    JPEGError error{};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JPEGErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // A libjpeg error lands here through JPEGErrorExit; the memory destination's buffer is
    // released with free.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    // With buffer null, jpeg_mem_dest allocates the output itself; size is filled in when
    // compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Alpha is dropped: each scanline's RGB bytes are copied into row before it is written.
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = rgba + static_cast<size_t>(info.next_scanline) * width * 4;
        for (int x = 0; x < width; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], in + x * 4, 3);
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> EncodeRAWPage(const uint8_t* rgba, int width, int height, uint32_t pixelKind)
{
    if (rgba == nullptr || width <= 0 || height <= 0) return {};
    std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
    PutU32(out, static_cast<uint32_t>(width));
    PutU32(out, static_cast<uint32_t>(height));
    PutU32(out, pixelKind);
    const size_t count = static_cast<size_t>(width) * height;
    // Any kind other than 1 copies the RGBA bytes unchanged.
    if (pixelKind != 1) {
        out.insert(out.end(), rgba, rgba + count * 4);
        return out;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba + i * 4;
        // Kind 1 keeps each channel's top four bits, red highest; (255, 128, 0, 255) packs to
        // 0xF80F, written low byte first.
        PutU16(out, static_cast<uint32_t>((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4)));
    }
    return out;
}

}  // namespace vxdf
