// Image readers and the PNG writer: image files held in memory become blocks of 32-bit pixels
// (red, green, blue, alpha bytes, straight alpha, top row first, rows without gaps), and such
// blocks are written out as PNG files. Every size a header claims is checked against the data
// before anything is allocated.
#pragma once

#include <cstdint>

// One PNG decode in progress. The library's structures are kept opaque here.
struct vxPNGFile {
    bool error = false;
    const uint8_t* data = nullptr;
    int length = 0;
    int width = 0;
    int height = 0;
    void* png = nullptr;      // read structure
    void* info = nullptr;     // information structure
    void* endInfo = nullptr;  // end-of-file information structure
    uint8_t* pixels = nullptr;
    uint8_t** rows = nullptr;
    int cursor = 0;  // read position in data
};

// The global texture scale (a power of two, 1 at start); only the PNG reader applies it.
extern int g_TextureScale;

uint8_t* ReadPNGFile(const void* data, int length, int* width, int* height, bool scale);
uint8_t* ReadPNGFilePreallocated(const void* data, int length, int* width, int* height, uint8_t* pixels, bool scale);
uint8_t* ReadPNGFileCustomContext(vxPNGFile* file, const void* data, int length, int* width, int* height, bool scale);
void FreePNGFile();
void FreePNG(vxPNGFile* file, bool freePixels);
bool ReadPNG(vxPNGFile* file);
bool ReadPNGHeader(vxPNGFile* file);
bool ReadPNGFileHeader(const void* data, int length, int* width, int* height, bool flag);

struct jpeg_decompress_struct;
// Points the decompression object at a block in memory; running out of data or skipping past its
// end is a fatal library error (the decode fails), never a read past the block.
void jpeg_memory_src(jpeg_decompress_struct* info, const void* data, int length);
uint8_t* ReadJPEGFile(const void* data, int length, int* width, int* height, bool scale);
bool ReadJPEGFileHeader(const void* data, int length, int* width, int* height, bool flag);

uint8_t* ReadGIFFile(const void* data, int length, int* width, int* height, bool scale, bool fill);
bool ReadGIFFileHeader(const void* data, int length, int* width, int* height, bool flag);

uint8_t* ReadQOIFFile(const void* data, int length, int* width, int* height, bool scale);
bool ReadQOIFFileHeader(const void* data, int length, int* width, int* height, bool flag);
uint8_t* ReadQOIFFilePreallocated(const void* data, int length, int* width, int* height, uint8_t* pixels, bool scale);

// Release the blocks the JPEG, GIF and QOI readers return.
void FreeJPEGFile(void* pixels);
void FreeGIFFile(void* pixels);
void FreeQOIFFile(void* pixels);

// Called on the worker that decoded: the block (or null), width and height (-1 after a failure)
// and the caller's value; the receiver frees the block through the memory manager.
using ImageReadCallback = void (*)(uint8_t* pixels, int width, int height, uint64_t user);
bool ReadPNGFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale);
bool ReadJPEGFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale);
bool ReadGIFFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale);
bool ReadQOIFFileAsync(const void* data, int length, ImageReadCallback callback, uint64_t user, int32_t token, bool scale);

// Writes 8-bit RGBA pixels as a PNG file in the save area; true when the whole file was written.
bool WritePNG32(const char* name, const uint8_t* pixels, int width, int height);

// Halves an image (destination and source may be the same block).
void HalfTextureRGBA(int targetWidth, int targetHeight, uint8_t* destination, int sourceWidth, int sourceHeight,
                     const uint8_t* source);
void HalfTextureRGB(int targetWidth, int targetHeight, uint8_t* destination, int sourceWidth, int sourceHeight,
                    const uint8_t* source);
