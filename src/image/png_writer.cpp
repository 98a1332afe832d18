// Writing 32-bit pixels as a PNG file in the save area.
#include <png.h>

#include <csetjmp>
#include <vector>

#include "buffer/load_save.h"
#include "image/image_readers.h"
#include "platform/atomic_write.h"
#include "platform/console.h"

namespace {

void WriteToFile(png_structp png, png_bytep data, png_size_t count)
{
    if (!static_cast<AtomicFile*>(png_get_io_ptr(png))->Write(data, count)) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

bool WriteImage(AtomicFile* f, png_structp png, png_infop info, const uint8_t* pixels, int width, int height,
                std::vector<png_bytep>& rows)
{
    // Set before each stage and read after the jump: a static keeps it valid across longjmp.
    static thread_local const char* failure;
    failure = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(png)) != 0) {
        dbg_csol->Output("%s", failure);
        return false;
    }
    png_set_write_fn(png, f, WriteToFile, FlushNothing);
    failure = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    failure = "[write_png_file] Error during writing bytes";
    rows.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    png_write_image(png, rows.data());
    failure = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool WritePNG32(const char* name, const uint8_t* pixels, int width, int height)
{
    if (name == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    char path[LoadSave::kPathSize];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    if (path[0] == 0) return false;
    EnsureDirectoryIsCreated(path);
    // Written beside the old file and renamed over it, so a failed write keeps the old picture.
    AtomicFile file(path);
    if (!file.Error().empty()) return false;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows;
    const bool written = WriteImage(&file, png, info, pixels, width, height, rows);
    png_destroy_write_struct(&png, &info);
    if (!written) return false;
    if (file.Commit()) return true;
    dbg_csol->Output("[write_png_file] %s could not be written: %s\n", path, file.Error().c_str());
    return false;
}
