// Platform-neutral bitmaps: a 52-byte header (a BMP file header without its signature, then the
// BMP information header) followed by the pixel rows in one memory-manager block; and loaders that
// hand decoded image pixels out as bitmaps frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>

enum TPixelFormat : int {
    ePixelFormat_1bpp = 1,
    ePixelFormat_4bpp = 2,
    ePixelFormat_8bpp = 3,
    ePixelFormat_15bpp = 4,
    ePixelFormat_16bpp = 5,
    ePixelFormat_24bpp = 6,
    ePixelFormat_32bpp = 7,  // red, green, blue, alpha bytes; the only format the runner fills
};

// The block's header, little-endian as stored.
struct SDIB {
    uint32_t fileSize;
    uint32_t reserved;
    uint32_t offset;  // of the first pixel from the start of the block
    uint32_t infoSize;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint8_t rest[20];
};
static_assert(sizeof(SDIB) == 52, "the bitmap header is 52 bytes");

// 1, 4, 8, 15, 16 and 24 bits to formats 1-6; any other count to 7.
TPixelFormat GetTPixelFormat(int bitsPerPixel);
// Bytes of one row of `width` pixels in the format.
int StrideFor(TPixelFormat format, int width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() = 0;
    virtual void SetHeight(int height) = 0;
    virtual int GetHeight() = 0;
    virtual void SetPixelFormat(TPixelFormat format) = 0;
    virtual TPixelFormat GetPixelFormat() = 0;
    // Allocates the zeroed block at the first call; the pixel pointer, with the row's address and
    // the stride through the out-parameters that are not null.
    virtual void* LockBits(int row, void** rowOut, int* strideOut) = 0;
    virtual void UnlockBits(void* bits) = 0;
    virtual void FromBitmap(IBitmap* other) = 0;
    virtual void Clear() = 0;
    virtual void* GetNative() = 0;
    // Adopts a 32-bit block (freed with the bitmap) of `length` bytes without copying it.
    virtual void SetDIB(SDIB* block, int length) = 0;

    // A new empty bitmap: no block, format 7, size and stride 0.
    static IBitmap* Create();
};

// A new 32-bit platform bitmap holding width x height pixels given as rows of width x 4 bytes, top
// first (null pixels leave it zeroed); the caller owns it.
IBitmap* CreateBitmap32FromRows(const void* pixels, int width, int height);

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int width) override;
    int GetWidth() override { return m_width; }
    void SetHeight(int height) override;
    int GetHeight() override { return m_height; }
    void SetPixelFormat(TPixelFormat format) override;
    TPixelFormat GetPixelFormat() override { return m_format; }
    void* LockBits(int row, void** rowOut, int* strideOut) override;
    void UnlockBits(void*) override {}
    void FromBitmap(IBitmap* other) override;
    void Clear() override;
    void* GetNative() override { return m_native; }
    void SetDIB(SDIB* block, int length) override;

    int GetStride() const { return m_stride; }
    int GetLength() const { return m_length; }

private:
    friend class BitmapLoader;
    void UpdateStride() { m_stride = StrideFor(m_format, m_width); }
    size_t PixelBytes() const;

    SDIB* m_block = nullptr;
    void* m_native = nullptr;
    uint8_t* m_pixels = nullptr;
    int32_t m_length = 0;
    TPixelFormat m_format = ePixelFormat_32bpp;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Animated() = 0;
    virtual int GetFrameCount() = 0;
    // A new bitmap of the frame (the caller owns it), or null past the last frame.
    virtual IBitmap* Create(int frame) = 0;

    // A loader over a copy of width x height 32-bit pixels: one frame.
    static IBitmapLoader* Create(void* pixels, int width, int height);
    // Image files are decoded by the image readers and passed to the pixel form: these give an
    // empty loader (no frames).
    static IBitmapLoader* Create(const char* fileName);
    static IBitmapLoader* Create(void* data, int length);
};

class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader() = default;
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool Animated() override { return false; }
    int GetFrameCount() override { return m_frameCount; }
    IBitmap* Create(int frame) override;

private:
    friend class IBitmapLoader;
    SDIB* m_block = nullptr;
    int32_t m_frameCount = 0;
};
