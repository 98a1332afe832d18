// JPEG reading through libjpeg (API 62) over a block in memory. Every fatal library error, a
// source that runs dry and a skip past the end all end the decode with a failure.
#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "image/image_limits.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    if (dbg_csol) dbg_csol->Output("ReadJPEG :: %s\n", text);
    longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings about damaged data still decode; they stay off the console.
void NoMessage(j_common_ptr) {}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The whole input is handed over at once, so a request for more means the data ended early.
boolean FillInput(j_decompress_ptr info)
{
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = info->src;
    if (static_cast<size_t>(count) > src->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Opens the decompression object over the data and reads the header; false on any failure
// (the error manager has printed why). Runs inside the caller's setjmp.
bool ReadHeader(jpeg_decompress_struct* info, const void* data, int length)
{
    jpeg_memory_src(info, data, length);
    int result;
    do {
        result = jpeg_read_header(info, FALSE);
    } while (result == JPEG_HEADER_TABLES_ONLY);
    if (result != JPEG_HEADER_OK) return false;
    jpeg_calc_output_dimensions(info);
    // Arithmetic coding has no useful lower bound on bits per block; only the absolute cap holds.
    const int64_t maxPixels = info->arith_code ? -1 : static_cast<int64_t>(length) * ImageLimits::kJPEGPixelsPerByte;
    return ImageLimits::Plausible("ReadJPEG", info->output_width, info->output_height, maxPixels);
}

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    jpeg_source_mgr source{};

    Decompressor()
    {
        info.err = jpeg_std_error(&error.base);
        error.base.error_exit = ErrorExit;
        error.base.output_message = NoMessage;
    }
};

}  // namespace

void jpeg_memory_src(jpeg_decompress_struct* info, const void* data, int length)
{
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    jpeg_source_mgr* src = info->src;
    src->init_source = InitSource;
    src->fill_input_buffer = FillInput;
    src->skip_input_data = SkipInput;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = TermSource;
    src->next_input_byte = static_cast<const JOCTET*>(data);
    src->bytes_in_buffer = length > 0 ? static_cast<size_t>(length) : 0;
}

uint8_t* ReadJPEGFile(const void* data, int length, int* width, int* height, bool scale)
{
    if (data == nullptr || length <= 0) return nullptr;
    Decompressor d;
    // Touched after the jump target, so kept where longjmp cannot lose them.
    static thread_local uint8_t* pixels;
    static thread_local uint8_t* line;
    pixels = nullptr;
    line = nullptr;
    if (setjmp(d.error.jump) != 0) {
        VX_MM_FREE(pixels);
        VX_MM_FREE(line);
        jpeg_destroy_decompress(&d.info);
        return nullptr;
    }
    jpeg_create_decompress(&d.info);
    if (!ReadHeader(&d.info, data, length)) {
        jpeg_destroy_decompress(&d.info);
        return nullptr;
    }
    jpeg_start_decompress(&d.info);
    const int w = static_cast<int>(d.info.output_width);
    const int h = static_cast<int>(d.info.output_height);
    const int components = d.info.output_components;
    if (components != 1 && components != 3 && components != 4) ERREXIT(&d.info, JERR_BAD_J_COLORSPACE);
    line = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(w) * components, false));
    pixels = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(w) * h * 4, false));
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = line;
        const int y = static_cast<int>(d.info.output_scanline);
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) ERREXIT(&d.info, JERR_INPUT_EOF);
        uint8_t* out = pixels + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, out += 4) {
            const uint8_t* in = line + static_cast<size_t>(x) * components;
            if (components == 1) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            } else if (components == 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            } else {
                std::memcpy(out, in, 4);
            }
        }
    }
    jpeg_finish_decompress(&d.info);
    jpeg_destroy_decompress(&d.info);
    VX_MM_FREE(line);
    uint8_t* result = pixels;
    pixels = line = nullptr;
    *width = w;
    *height = h;
    return result;
}

bool ReadJPEGFileHeader(const void* data, int length, int* width, int* height, bool flag)
{
    if (data == nullptr || length <= 0) return false;
    Decompressor d;
    if (setjmp(d.error.jump) != 0) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    jpeg_create_decompress(&d.info);
    const bool ok = ReadHeader(&d.info, data, length);
    if (ok) {
        *width = static_cast<int>(d.info.output_width);
        *height = static_cast<int>(d.info.output_height);
    }
    jpeg_destroy_decompress(&d.info);
    return ok;
}

void FreeJPEGFile(void* pixels) { VX_MM_FREE(pixels); }
