/*
 * Keeps the engine's textures in a linked list that starts at Texture::ms_pFirst. Each texture
 * comes from CPU pixels, an image file (PNG, QOI, GIF, JPEG, RAW or PVR) or is a render target.
 * GPU copies are made lazily: SetTexture calls _CreateTextureIfInvalid, which calls
 * _CreateTexture. FlushTexture drops a copy so that it can be made again from what the record
 * still holds. _pLastTexture records what each stage was given; g_LastTextureDirty marks units
 * whose GL binding no longer matches that record. Sampler parameters are cached on each texture
 * and sent again only when g_TexParamUpdateID moves or forceUpdate is set. InitTextureResources
 * makes the blank texture, which stands in for null binds and serves as the placeholder
 * _InvalidateTextureState binds.
 */
#include "gfx/texture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "datafile/data_file.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "gfx/render_state.h"
#include "gfx/render_target.h"
#include "gfx/state_translate.h"
#include "gfx/vertex_batch.h"
#include "gfx/texture_table.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

// Head of the list of every live record; new records are pushed at the front.
Texture* Texture::ms_pFirst = nullptr;
// The 16×16 white texture bound wherever null is requested.
Texture* g_pBlankTexture = nullptr;
// While true, SetTexture binds again even when the stage already records the same texture.
bool g_ForceTextureSet = false;
// The GL unit last activated. -1 means unknown, so the next ActivateStage always reaches GL.
int g_CurrActiveTexture = 0;
// Counts binds that change a stage's texture.
int g_numTextureSwaps = 0;
// Non-zero for a stage whose GL unit holds something other than the recorded texture.
uint8_t g_LastTextureDirty[8] = {};
// Lets FlushTexture drop render targets too, which it otherwise skips.
bool g_bForceSurfaceFlush = false;
// When set and it claims a texture's image file, FreeTexture leaves that file alone.
bool (*g_pMemoryInImageStore)(const void* address) = nullptr;
TextureDebugHooks g_TextureDebugHooks;

// The texture recorded for each stage (the blank texture where null was bound).
Texture* _pLastTexture[kTextureStages] = {};

namespace {

// The half-float pixel type used when half-float surfaces do not use sized formats.
constexpr GLenum kHalfFloatOES = 0x8D61;
constexpr int kBlankSize = 16;
// No image side beyond this is believed, whatever a header says.
constexpr int kMaxImageSide = 1 << 15;
// Four header words: a tag, then width, height and a format word at byte offsets 4, 8 and 12.
constexpr uint32_t kRawHeaderSize = 16;
constexpr uint32_t kPVRHeaderSize = 52;

struct GLFormat {
    GLint internal;
    GLenum format;
    GLenum type;
    int bytesPerTexel;  // what an upload reads per texel
};

// Any format the device lacks falls back to 8-bit RGBA with 4 bytes per texel. Callers compare
// bytesPerTexel with the CPU buffer's to avoid reading too far. For example, Float16 without
// half-float support gives 4 > 2, so CreateFromCPUPixels uploads no data.
GLFormat Convert(int format)
{
    // GLES takes the unsized GL_RGBA as its internal format; desktop GL gets the sized GL_RGBA8.
    const GLFormat rgba8 = {g_IsGLES ? GL_RGBA : GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    const GLenum halfType = g_HalfFloatSurfsUseSizedFormats ? GL_HALF_FLOAT : kHalfFloatOES;
    switch (format) {
        case eTextureFormat_Float16:
            // A one-channel half-float surface needs both half-float support and sub-four-channel
            // support.
            if (!g_SupportHalfFloatSurfs || !g_SupportSubFourChannelHalfFloatSurfs) return rgba8;
            return {g_HalfFloatSurfsUseSizedFormats ? GL_R16F : GL_RED, GL_RED, halfType, 2};
        case eTextureFormat_Float32:
            if (!g_SupportFloatSurfs || !g_SupportSubFourChannelFloatSurfs) return rgba8;
            return {g_FloatSurfsUseSizedFormats ? GL_R32F : GL_RED, GL_RED, GL_FLOAT, 4};
        // 4-bit RGBA is always stored natively, with 2 bytes per texel.
        case eTextureFormat_A4R4G4B4: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2};
        case eTextureFormat_R8:
            if (!g_SupportSubFourChannelIntSurfs) return rgba8;
            return {g_IntSurfsUseSizedFormats ? GL_R8 : GL_RED, GL_RED, GL_UNSIGNED_BYTE, 1};
        case eTextureFormat_R8G8:
            if (!g_SupportSubFourChannelIntSurfs) return rgba8;
            return {g_IntSurfsUseSizedFormats ? GL_RG8 : GL_RG, GL_RG, GL_UNSIGNED_BYTE, 2};
        case eTextureFormat_Float16x4:
            if (!g_SupportHalfFloatSurfs) return rgba8;
            return {g_HalfFloatSurfsUseSizedFormats ? GL_RGBA16F : GL_RGBA, GL_RGBA, halfType, 8};
        case eTextureFormat_Float32x4:
            if (!g_SupportFloatSurfs) return rgba8;
            return {g_FloatSurfsUseSizedFormats ? GL_RGBA32F : GL_RGBA, GL_RGBA, GL_FLOAT, 16};
        default: return rgba8;
    }
}

// The storage of a render target. On desktop GL, 8-bit RGBA targets are asked for unsized with BGRA
// order so that the driver stores them as B8G8R8A8, the colour buffer layout its rectangle and
// linear rasterisers need; the values held and read back are the same.
GLFormat RenderTargetFormat(int format)
{
    const GLFormat converted = Convert(format);
    if (g_IsGLES || converted.internal != GL_RGBA8) return converted;
    return {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4};
}

// Zero and negatives are false. For example, 64 & 63 = 0 is true, while 96 & 95 = 64 is false.
bool PowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Takes a long long so that unsigned header values, such as PNG's 32-bit sizes above INT_MAX, stay
// positive and fail the upper bound rather than wrapping.
bool SaneSide(long long n)
{
    return n > 0 && n <= kMaxImageSide;
}

// Reads little-endian whatever the host's byte order.
uint32_t ReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Skips the GL call when the unit is already active. After InvalidateTextureBindings sets -1, the
// call always goes through.
void ActivateStage(int stage)
{
    if (g_CurrActiveTexture == stage) return;
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    g_CurrActiveTexture = stage;
}

// Clears each stage that records the texture and marks it dirty, so the next SetTexture on that
// stage cannot take the early return and binds again.
void ForgetOnStages(const Texture* texture)
{
    for (int stage = 0; stage < kTextureStages; ++stage) {
        if (_pLastTexture[stage] != texture) continue;
        _pLastTexture[stage] = nullptr;
        g_LastTextureDirty[stage] = 1;
    }
}

// Deletes whichever of the four GL objects exist and sets all four to -1. Stage records are
// cleared only when a texture name was deleted.
void DeleteGPUObjects(Texture* texture)
{
    if (texture->textureName != -1) {
        const GLuint name = static_cast<GLuint>(texture->textureName);
        gl.DeleteTextures(1, &name);
        ForgetOnStages(texture);
    }
    if (texture->framebuffer != -1) {
        const GLuint name = static_cast<GLuint>(texture->framebuffer);
        gl.DeleteFramebuffers(1, &name);
    }
    for (int* buffer : {&texture->depthBuffer, &texture->stencilBuffer}) {
        if (*buffer == -1) continue;
        const GLuint name = static_cast<GLuint>(*buffer);
        gl.DeleteRenderbuffers(1, &name);
    }
    texture->textureName = texture->framebuffer = texture->depthBuffer = texture->stencilBuffer = -1;
}

// The record starts from Texture{}'s defaults with only its format set, and joins the front of the
// list before any GL work.
Texture* NewRecord(int format)
{
    auto* texture = new Texture{};
    texture->format = static_cast<eTextureFormat>(format);
    texture->next = Texture::ms_pFirst;
    Texture::ms_pFirst = texture;
    return texture;
}

// Acts only on the change to ready, so the debug hook and the table's status refresh fire once for
// each transition. ReportFlushed mirrors this for the opposite change.
void ReportReady(Texture* texture)
{
    if ((texture->flags & eTF_Ready) != 0) return;
    texture->flags |= eTF_Ready;
    if (g_TextureDebugHooks.ready != nullptr) g_TextureDebugHooks.ready(texture);
    GR_Refresh_Texture_Status(texture->tableId);
}

void ReportFlushed(Texture* texture)
{
    if ((texture->flags & eTF_Ready) == 0) return;
    texture->flags &= ~eTF_Ready;
    if (g_TextureDebugHooks.flushed != nullptr) g_TextureDebugHooks.flushed(texture);
    GR_Refresh_Texture_Status(texture->tableId);
}

// A file inside the wad, or one the image-store hook claims, belongs elsewhere and is never freed
// here. Without the hook, every file outside the wad counts as owned.
bool OwnsImageFile(const Texture* texture)
{
    const uint8_t* file = texture->imageFile;
    if (file == nullptr || MemoryInWad(file)) return false;
    return g_pMemoryInImageStore == nullptr || !g_pMemoryInImageStore(file);
}

// ---- Image files -------------------------------------------------------------------------------

enum class ImageKind { Unknown, PNG, QOI, GIF, JPEG, RAW, PVR };

// The four-byte tags are tested first, then JPEG's three-byte mark, then PVR's tag at offset 44,
// which needs 48 bytes. A null file gives Unknown, and so does a short one that matches no tag its
// size allows. QOI is recognised by either of two tags.
ImageKind KindOf(const Texture* texture)
{
    const uint8_t* f = texture->imageFile;
    const uint32_t size = texture->imageFileSize;
    if (f == nullptr) return ImageKind::Unknown;
    if (size >= 4) {
        if (f[0] == 0x89 && f[1] == 'P' && f[2] == 'N' && f[3] == 'G') return ImageKind::PNG;
        if (std::memcmp(f, "fioq", 4) == 0 || std::memcmp(f, "2zoq", 4) == 0) return ImageKind::QOI;
        if (std::memcmp(f, "GIF8", 4) == 0) return ImageKind::GIF;
        if (std::memcmp(f, "RAW ", 4) == 0) return ImageKind::RAW;
    }
    if (size >= 3 && f[0] == 0xFF && f[1] == 0xD8 && f[2] == 0xFF) return ImageKind::JPEG;
    if (size >= 48 && std::memcmp(f + 44, "PVR!", 4) == 0) return ImageKind::PVR;
    return ImageKind::Unknown;
}

struct RawHeader {
    int width = 0;
    int height = 0;
    bool rgba4444 = false;
};

// The RAW header, believed only when its texels are all there.
bool ReadRawHeader(const Texture* texture, RawHeader& header)
{
    const uint8_t* f = texture->imageFile;
    const uint32_t size = texture->imageFileSize;
    if (size < kRawHeaderSize) {
        if (dbg_csol) dbg_csol->Output("RAW image: %u bytes cannot hold its 16-byte header\n", size);
        return false;
    }
    const int width = static_cast<int>(ReadLE32(f + 4));
    const int height = static_cast<int>(ReadLE32(f + 8));
    // A format word of 1 means 4-bit RGBA; any other value means 8-bit RGBA.
    const bool rgba4444 = ReadLE32(f + 12) == 1;
    if (!SaneSide(width) || !SaneSide(height)) {
        if (dbg_csol) dbg_csol->Output("RAW image: its header gives the size %d x %d\n", width, height);
        return false;
    }
    const unsigned long long needed =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * (rgba4444 ? 2u : 4u);
    if (needed > size - kRawHeaderSize) {
        if (dbg_csol)
            dbg_csol->Output("RAW image: its header claims %d x %d texels (%llu bytes) but it holds %u bytes of "
                             "texels\n",
                             width, height, needed, size - kRawHeaderSize);
        return false;
    }
    header = {width, height, rgba4444};
    return true;
}

// Sizes the texture from its PVR header (format 6); false, with a line, for a damaged header.
bool SizeFromPVRHeader(Texture* texture)
{
    if (texture->imageFileSize < kPVRHeaderSize) {
        if (dbg_csol) dbg_csol->Output("PVR image: %u bytes cannot hold its 52-byte header\n", texture->imageFileSize);
        return false;
    }
    const int h = static_cast<int>(ReadLE32(texture->imageFile + 4));
    const int w = static_cast<int>(ReadLE32(texture->imageFile + 8));
    if (!SaneSide(w) || !SaneSide(h)) {
        if (dbg_csol) dbg_csol->Output("PVR image: its header gives the size %d x %d\n", w, h);
        return false;
    }
    texture->width = w;
    texture->height = h;
    texture->format = eTextureFormat_A8R8G8B8;
    return true;
}

struct PNGMemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Comparing against the remaining bytes avoids overflow in position + count. A short read calls
// png_error, which ends in PNGFail's longjmp.
void PNGReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<PNGMemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->position) png_error(png, "read past the end of the file");
    std::memcpy(out, reader->data + reader->position, count);
    reader->position += count;
}

// libpng's error handler must not return, so control jumps back to the setjmp in getTextureInfo.
[[noreturn]] void PNGFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PNGIgnoreWarning(png_structp, png_const_charp) {}

// The PNG header's size, read without decoding; the texture is left unchanged on any failure.
bool getTextureInfo(Texture* texture)
{
    if (texture->imageFileSize < 8 || png_sig_cmp(texture->imageFile, 0, 8) != 0) {
        if (dbg_csol) {
            dbg_csol->Output("Not a PNG\n");
            dbg_csol->Output("getTextureInfo :: a PNG error occured\n");
        }
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGFail, PNGIgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PNGMemoryReader reader{texture->imageFile, texture->imageFileSize, 0};
    // volatile because these are written after setjmp and read after a possible longjmp, where
    // non-volatile locals would be indeterminate.
    volatile bool ok = false;
    volatile png_uint_32 width = 0, height = 0;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, PNGReadFromMemory);
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        ok = true;
    }
    // Runs on both paths, after a normal read and after a longjmp back.
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!ok || !SaneSide(width) || !SaneSide(height)) {
        if (ok && dbg_csol)
            dbg_csol->Output("PNG image: its header gives the size %u x %u\n", unsigned(width), unsigned(height));
        if (dbg_csol) dbg_csol->Output("getTextureInfo :: a PNG error occured\n");
        return false;
    }
    texture->width = static_cast<int>(width);
    texture->height = static_cast<int>(height);
    texture->format = eTextureFormat_A8R8G8B8;
    return true;
}

using HeaderReader = bool (*)(const void*, int, int*, int*, bool);

// The reader is asked not to scale. On any failure the texture keeps its earlier size, which is 0
// for a new record.
void ReadHeaderWith(Texture* texture, HeaderReader read, const char* kind)
{
    int width = 0, height = 0;
    if (!read(texture->imageFile, static_cast<int>(texture->imageFileSize), &width, &height, false)) {
        if (dbg_csol) dbg_csol->Output("%s image: its header could not be read\n", kind);
        return;
    }
    if (!SaneSide(width) || !SaneSide(height)) {
        if (dbg_csol) dbg_csol->Output("%s image: its header gives the size %d x %d\n", kind, width, height);
        return;
    }
    texture->width = width;
    texture->height = height;
    texture->format = eTextureFormat_A8R8G8B8;
}

// Size and format from the image file's header; an unreadable header leaves the size at 0.
void _SetTextureInfo(Texture* texture)
{
    switch (KindOf(texture)) {
        case ImageKind::RAW: {
            RawHeader header;
            if (!ReadRawHeader(texture, header)) return;
            texture->width = header.width;
            texture->height = header.height;
            texture->format = header.rgba4444 ? eTextureFormat_A4R4G4B4 : eTextureFormat_A8R8G8B8;
            return;
        }
        case ImageKind::GIF: ReadHeaderWith(texture, ReadGIFFileHeader, "GIF"); return;
        case ImageKind::QOI: ReadHeaderWith(texture, ReadQOIFFileHeader, "QOI"); return;
        case ImageKind::JPEG: ReadHeaderWith(texture, ReadJPEGFileHeader, "JPEG"); return;
        case ImageKind::PNG: getTextureInfo(texture); return;
        case ImageKind::PVR: SizeFromPVRHeader(texture); return;
        case ImageKind::Unknown: return;
    }
}

// failure is printed when a decode fails. release frees what read returned.
struct Decoder {
    const char* failure;
    uint8_t* (*read)(const void* data, int length, int* width, int* height, bool scale);
    void (*release)(uint8_t* pixels);
};

const Decoder* DecoderFor(ImageKind kind)
{
    // The PNG release ignores the pointer, because FreePNGFile takes no argument.
    static const Decoder png = {"LoadTextureFromPNG :: a PNG error occured\n", ReadPNGFile,
                                [](uint8_t*) { FreePNGFile(); }};
    static const Decoder qoi = {"LoadTextureFromQOIF :: a QOIF error occured\n", ReadQOIFFile,
                                [](uint8_t* p) { FreeQOIFFile(p); }};
    // The GIF reader takes one more argument, always passed as true, so a lambda fits it to the
    // common signature.
    static const Decoder gif = {"LoadTextureFromGIF :: a GIF error occured\n",
                                [](const void* d, int n, int* w, int* h, bool s) { return ReadGIFFile(d, n, w, h, s, true); },
                                [](uint8_t* p) { FreeGIFFile(p); }};
    static const Decoder jpeg = {"LoadTextureFromJPEG :: a JPEG error occured\n", ReadJPEGFile,
                                 [](uint8_t* p) { FreeJPEGFile(p); }};
    switch (kind) {
        case ImageKind::PNG: return &png;
        case ImageKind::QOI: return &qoi;
        case ImageKind::GIF: return &gif;
        case ImageKind::JPEG: return &jpeg;
        default: return nullptr;
    }
}

// ---- GPU copies --------------------------------------------------------------------------------

// A new GL name bound on the active unit, which therefore no longer holds what its stage records.
void NewGLName(Texture* texture, const char* genLabel, const char* bindLabel)
{
    GLuint name = 0;
    gl.GenTextures(1, &name);
    // A null label skips that error check.
    if (genLabel != nullptr) GLErrorCheck(genLabel);
    gl.BindTexture(GL_TEXTURE_2D, name);
    if (bindLabel != nullptr) GLErrorCheck(bindLabel);
    texture->textureName = static_cast<int>(name);
    SetLastTextureDirty();
}

bool MipsWanted(const Texture* texture, int mipEnable)
{
    return mipEnable == eMip_On || (mipEnable == eMip_IfWanted && (texture->flags & eTF_WantMips) != 0);
}

// Level 0 (and the chain when wanted) of full 8-bit RGBA pixels into the bound texture.
void UploadRGBA8(Texture* texture, const uint8_t* pixels, int mipEnable)
{
    const GLFormat rgba8 = Convert(eTextureFormat_A8R8G8B8);
    gl.TexImage2D(GL_TEXTURE_2D, 0, rgba8.internal, texture->width, texture->height, 0, rgba8.format, rgba8.type,
                  pixels);
    texture->flags |= eTF_RGBA8Full;
    if (MipsWanted(texture, mipEnable)) GenerateMips(texture, texture->width, texture->height, 4, pixels);
}

// When the device's format needs more bytes per texel than the CPU buffer holds, GL gets storage
// of the right size with no data, instead of a read past the buffer.
void CreateFromCPUPixels(Texture* texture, int mipEnable)
{
    const GLFormat converted = Convert(texture->format);
    NewGLName(texture, "GLError  #1", "GLError  #2");
    // A format the device lacks is uploaded as 8-bit RGBA; never read more than the CPU buffer holds.
    const bool pixelsFit = converted.bytesPerTexel <= TextureBytesPerTexel(texture->format);
    const void* pixels = pixelsFit ? texture->pixels : nullptr;
    gl.TexImage2D(GL_TEXTURE_2D, 0, converted.internal, texture->width, texture->height, 0, converted.format,
                  converted.type, pixels);
    GLErrorCheck("GLError  #3");
    // Only A8R8G8B8 counts as a full 8-bit copy. Float32 also has 4 bytes per texel but gets no
    // chain.
    if (texture->format == eTextureFormat_A8R8G8B8 && pixels != nullptr) {
        texture->flags |= eTF_RGBA8Full;
        if (MipsWanted(texture, mipEnable)) GenerateMips(texture, texture->width, texture->height, 4, texture->pixels);
    }
    GLErrorCheck("GLError  #4");
}

// A render target after a flush: an empty level 0 and its framebuffer again.
void CreateEmpty(Texture* texture)
{
    const GLFormat converted = RenderTargetFormat(texture->format);
    NewGLName(texture, "GLError  #1", "GLError  #2");
    gl.TexImage2D(GL_TEXTURE_2D, 0, converted.internal, texture->width, texture->height, 0, converted.format,
                  converted.type, nullptr);
    GLErrorCheck("GLError  #3");
    // A framebuffer is attached only when the target has a size.
    if (texture->width > 0 && texture->height > 0) _SetupRenderTargetFBO(texture, texture->width, texture->height);
}

// A 4-bit upload never gets a chain or eTF_RGBA8Full. An 8-bit one goes through UploadRGBA8.
void CreateFromRaw(Texture* texture, int mipEnable)
{
    RawHeader header;
    if (!ReadRawHeader(texture, header)) return;  // reported; nothing is uploaded
    texture->width = header.width;
    texture->height = header.height;
    const uint8_t* texels = texture->imageFile + kRawHeaderSize;
    if (header.rgba4444) {
        texture->format = eTextureFormat_A4R4G4B4;
        const GLFormat converted = Convert(eTextureFormat_A4R4G4B4);
        NewGLName(texture, nullptr, nullptr);
        gl.TexImage2D(GL_TEXTURE_2D, 0, converted.internal, header.width, header.height, 0, GL_RGBA,
                      GL_UNSIGNED_SHORT_4_4_4_4, texels);
        return;
    }
    texture->format = eTextureFormat_A8R8G8B8;
    NewGLName(texture, nullptr, nullptr);
    UploadRGBA8(texture, texels, mipEnable);
}

void CreateFromDecoder(Texture* texture, const Decoder& decoder, int mipEnable)
{
    GLErrorCheck("GLError  #5");
    int width = 0, height = 0;
    // eTF_NoScale, set by CreateTextureFromFile for non-scalable files, stops the decoder from
    // scaling.
    const bool scale = (texture->flags & eTF_NoScale) == 0;
    uint8_t* pixels = decoder.read(texture->imageFile, static_cast<int>(texture->imageFileSize), &width, &height, scale);
    GLErrorCheck("GLError  #6");
    // Any pixels returned with an unusable size are released before the failure is reported. No GL
    // name is made, so textureName stays -1.
    if (pixels == nullptr || !SaneSide(width) || !SaneSide(height)) {
        if (pixels != nullptr) decoder.release(pixels);
        dbg_csol->Output("%s", decoder.failure);
        return;
    }
    // The blank texture is recorded and bound on the active unit before the new name replaces it
    // there.
    _InvalidateTextureState();
    texture->width = width;
    texture->height = height;
    NewGLName(texture, nullptr, nullptr);
    UploadRGBA8(texture, pixels, mipEnable);
    // Released only after UploadRGBA8 has returned, because GenerateMips reads these pixels for
    // every level.
    decoder.release(pixels);
    texture->format = eTextureFormat_A8R8G8B8;
}

// Decodable kinds go through their Decoder; RAW is uploaded in place. PVR only reports its size,
// and no GL name is made, so BindName later binds 0.
void CreateFromImageFile(Texture* texture, int mipEnable)
{
    const ImageKind kind = KindOf(texture);
    if (const Decoder* decoder = DecoderFor(kind)) {
        CreateFromDecoder(texture, *decoder, mipEnable);
        return;
    }
    switch (kind) {
        case ImageKind::RAW: CreateFromRaw(texture, mipEnable); return;
        case ImageKind::PVR:
            if (SizeFromPVRHeader(texture)) {
                dbg_csol->Output("PVR image (%d x %d): PVRTC pages cannot be decoded on this platform; it is not drawn\n",
                                 texture->width, texture->height);
            }
            return;
        default: {
            // The first four bytes are shown little-endian, or 0 for a file shorter than four
            // bytes.
            const uint32_t word = texture->imageFileSize >= 4 ? ReadLE32(texture->imageFile) : 0;
            dbg_csol->Output("FAILED: Unknown texture format. %08x\n", word);
            return;
        }
    }
}

// Whether the GPU copy must be made (again) for a stage's mip setting.
bool NeedsNewCopy(const Texture* texture, int mipEnable)
{
    if (texture->textureName == -1) return true;
    const bool has = (texture->flags & eTF_HasMips) != 0;
    const bool wanted = (texture->flags & eTF_WantMips) != 0;
    // Only full 8-bit RGBA uploads can get a chain: asking again for one would re-create at every bind.
    const bool capable = (texture->flags & eTF_RGBA8Full) != 0;
    switch (mipEnable) {
        case eMip_Off: return has;
        case eMip_On: return capable && !has;
        case eMip_IfWanted: return has ? !wanted : (wanted && capable);
        default: return false;
    }
}

// 1 means linear; every other value means nearest. WrapFor likewise maps 1 to clamp and everything
// else to repeat.
GLint FilterFor(unsigned value)
{
    return value == 1 ? GL_LINEAR : GL_NEAREST;
}

GLint WrapFor(unsigned value)
{
    return value == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

void BindName(const Texture* texture)
{
    // A texture whose decode failed has no copy: bind none rather than a name never generated.
    gl.BindTexture(GL_TEXTURE_2D, texture->textureName != -1 ? static_cast<GLuint>(texture->textureName) : 0);
}

}  // namespace

// A format not listed counts as 1 byte per texel.
int TextureBytesPerTexel(int format)
{
    switch (format) {
        case eTextureFormat_A8R8G8B8: return 4;
        case eTextureFormat_Float16: return 2;
        case eTextureFormat_Float32: return 4;
        case eTextureFormat_A4R4G4B4: return 2;
        case eTextureFormat_R8: return 1;
        case eTextureFormat_R8G8: return 2;
        case eTextureFormat_Float16x4: return 8;
        case eTextureFormat_Float32x4: return 16;
        default: return 1;
    }
}

void ConvertTexFormat(int format, int* internalFormat, unsigned* pixelFormat, unsigned* pixelType)
{
    const GLFormat converted = Convert(format);
    if (internalFormat != nullptr) *internalFormat = converted.internal;
    if (pixelFormat != nullptr) *pixelFormat = converted.format;
    if (pixelType != nullptr) *pixelType = converted.type;
}

// Clamps to MAX_TEXTURE_SIZE and leaves smaller sizes as they are.
int GetSize(int n)
{
    return n < MAX_TEXTURE_SIZE ? n : MAX_TEXTURE_SIZE;
}

// There are three sources. Without an image file, the CPU pixels are uploaded, or, when there are
// none, an empty render target is made. With an image file and caller-decoded pixels of sane size,
// those pixels are uploaded. Otherwise the file is decoded. A failed attempt still counts as
// tried.
void _CreateTexture(Texture* texture, bool rebind, int mipEnable, const uint8_t* pixels, int width, int height)
{
    if (texture == nullptr) return;
    if (rebind) _InvalidateTextureState();
    if (texture->imageFile == nullptr) {
        if (texture->pixels != nullptr) CreateFromCPUPixels(texture, mipEnable);
        else CreateEmpty(texture);
    } else if (pixels != nullptr && SaneSide(width) && SaneSide(height)) {
        texture->width = width;
        texture->height = height;
        texture->format = eTextureFormat_A8R8G8B8;
        NewGLName(texture, nullptr, nullptr);
        UploadRGBA8(texture, pixels, mipEnable);
    } else {
        CreateFromImageFile(texture, mipEnable);
    }
    // Also after a failed attempt: the group learns that the page was tried.
    ReportReady(texture);
    // NPOT is worked out again from the final size. A failed decode leaves a side at 0, which
    // PowerOfTwo rejects, so such a texture is marked NPOT.
    texture->flags &= ~eTF_NPOT;
    if (!PowerOfTwo(texture->width) || !PowerOfTwo(texture->height)) texture->flags |= eTF_NPOT;
    // These two force the next _SetCurrentTextureSettings to send every parameter to the new copy.
    texture->forceUpdate = 1;
    texture->appliedUpdateID = -1;
}

// Returns true only when a new copy was made. Any old copy is flushed first.
bool _CreateTextureIfInvalid(Texture* texture, bool rebind, int mipEnable, const uint8_t* pixels, int width,
                             int height)
{
    if (texture == nullptr || !NeedsNewCopy(texture, mipEnable)) return false;
    Graphics::FlushTexture(texture);
    // FlushTexture keeps a render target's objects unless g_bForceSurfaceFlush is set, so its name
    // survives and nothing is remade.
    if (texture->textureName != -1) return false;  // a render target keeps its copy
    _CreateTexture(texture, rebind, mipEnable, pixels, width, height);
    return true;
}

// Builds and uploads every level down to 1×1 with a 2×2 box filter, dropping to a 2×1 filter once
// a side reaches 1. Odd sides lose their last row or column: a side of 5 gives 2, read from texels
// 0 to 3. Averages truncate: (1+2+2+2)/4 = 1.
void GenerateMips(Texture* texture, int width, int height, int bytesPerTexel, const uint8_t* pixels)
{
    if (texture == nullptr || pixels == nullptr || bytesPerTexel != 4 || width <= 0 || height <= 0) return;
    const auto half = [](int n) { return n >= 2 ? n / 2 : 1; };
    // Sized for level 1, the largest level, so both buffers fit every later level.
    const size_t scratchBytes = static_cast<size_t>(half(width)) * static_cast<size_t>(half(height)) * 4;
    std::vector<uint8_t> scratch[2] = {std::vector<uint8_t>(scratchBytes), std::vector<uint8_t>(scratchBytes)};
    const GLFormat rgba8 = Convert(eTextureFormat_A8R8G8B8);
    const uint8_t* source = pixels;
    int sw = width, sh = height;
    for (int level = 1; sw > 1 || sh > 1; ++level) {
        const int dw = half(sw), dh = half(sh);
        // The two buffers alternate by level parity, so each level writes to the buffer the
        // previous level did not. Level 1 reads the caller's pixels.
        uint8_t* destination = scratch[level & 1].data();
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                uint8_t* out = destination + (static_cast<size_t>(y) * dw + x) * 4;
                for (int c = 0; c < 4; ++c) {
                    const auto at = [&](int sx, int sy) { return unsigned(source[(static_cast<size_t>(sy) * sw + sx) * 4 + c]); };
                    if (sw > 1 && sh > 1)
                        out[c] = static_cast<uint8_t>((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                                       at(2 * x + 1, 2 * y + 1)) / 4);
                    else if (sh == 1)
                        out[c] = static_cast<uint8_t>((at(2 * x, 0) + at(2 * x + 1, 0)) / 2);
                    else
                        out[c] = static_cast<uint8_t>((at(0, 2 * y) + at(0, 2 * y + 1)) / 2);
                }
            }
        }
        gl.TexImage2D(GL_TEXTURE_2D, level, rgba8.internal, dw, dh, 0, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        source = destination;
        sw = dw;
        sh = dh;
    }
    // Set only after the last level, so a texture counts as having mips only when its full chain
    // was uploaded.
    texture->flags |= eTF_HasMips;
}

// Returns the CPU buffer, the RAW texels in place, or freshly decoded unscaled pixels. A decoded
// result sets the flag for its decoder kind, and the caller must then free the pixels with that
// kind's release. Width and height are written only when pixels are returned.
uint8_t* _GetCPUSideTextureData(Texture* texture, bool* freePNG, bool* freeQOI, bool* freeGIF, bool* freeJPEG,
                                int* width, int* height)
{
    bool* const releases[] = {freePNG, freeQOI, freeGIF, freeJPEG};
    for (bool* flag : releases)
        if (flag != nullptr) *flag = false;
    if (texture == nullptr) return nullptr;
    const auto sized = [&](uint8_t* pixels, int w, int h) {
        if (width != nullptr) *width = w;
        if (height != nullptr) *height = h;
        return pixels;
    };
    if (texture->pixels != nullptr) return sized(texture->pixels, texture->width, texture->height);
    if (texture->imageFile == nullptr) return nullptr;
    const ImageKind kind = KindOf(texture);
    if (const Decoder* decoder = DecoderFor(kind)) {
        // DecoderFor returns a decoder only for PNG, QOI, GIF and JPEG, so anything else here is
        // JPEG, slot 3.
        bool* release = releases[kind == ImageKind::PNG ? 0 : kind == ImageKind::QOI ? 1 : kind == ImageKind::GIF ? 2 : 3];
        if (release == nullptr) return nullptr;  // the caller could not free what it would get
        int w = 0, h = 0;
        uint8_t* pixels = decoder->read(texture->imageFile, static_cast<int>(texture->imageFileSize), &w, &h, false);
        if (pixels == nullptr) return nullptr;
        if (!SaneSide(w) || !SaneSide(h)) {
            decoder->release(pixels);
            return nullptr;
        }
        *release = true;
        return sized(pixels, w, h);
    }
    switch (kind) {
        case ImageKind::RAW: {
            RawHeader header;
            // A 4-bit RAW file gives null, because only 32-bit texels are handed out.
            if (!ReadRawHeader(texture, header) || header.rgba4444) return nullptr;
            return sized(const_cast<uint8_t*>(texture->imageFile + kRawHeaderSize), header.width, header.height);
        }
        case ImageKind::PVR: return nullptr;
        default: dbg_csol->Output("FAILED\n"); return nullptr;
    }
}

// Nearest-neighbour scaling with a 16.16 fixed-point step. For example, a source 4 wide scaled to
// 8 gives stepX = 32768, so x = 0..7 read source columns 0,0,1,1,2,2,3,3. Every call is logged.
void ScaleTexture(int dstWidth, int dstHeight, uint32_t* dst, int srcWidth, int srcHeight, const uint32_t* src)
{
    dbg_csol->Output("ScaleTexture( %d, %d, 0x%X, %d,%d, 0x%X\n", dstWidth, dstHeight,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(dst)), srcWidth, srcHeight,
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(src)));
    if (dst == nullptr || src == nullptr || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return;
    const long long stepX = static_cast<long long>(srcWidth) * 65536 / dstWidth;
    const long long stepY = static_cast<long long>(srcHeight) * 65536 / dstHeight;
    long long posY = 0;
    for (int y = 0; y < dstHeight; ++y, posY += stepY) {
        const uint32_t* row = src + static_cast<size_t>(posY >> 16) * static_cast<size_t>(srcWidth);
        long long posX = 0;
        for (int x = 0; x < dstWidth; ++x, posX += stepX) dst[static_cast<size_t>(y) * dstWidth + x] = row[posX >> 16];
    }
}

// Records and binds the blank texture on the active unit, so that binding other textures for
// their own work does not disturb a recorded binding.
void _InvalidateTextureState()
{
    if (g_pBlankTexture == nullptr) return;
    // An unknown unit (-1) is replaced by unit 0 before it is used as an index.
    if (g_CurrActiveTexture < 0) ActivateStage(0);
    const int stage = g_CurrActiveTexture;
    if (_pLastTexture[stage] != g_pBlankTexture) ++g_numTextureSwaps;
    _pLastTexture[stage] = g_pBlankTexture;
    // The blank texture's copy is made on demand, without mips.
    if (g_pBlankTexture->textureName == -1) _CreateTexture(g_pBlankTexture, false, eMip_None);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g_pBlankTexture->textureName));
    // The unit now holds exactly what is recorded, so the stage is not dirty.
    g_LastTextureDirty[stage] = 0;
    _SetCurrentTextureSettings();
}

// CreateTexture gives the blank texture a CPU buffer. CopySurface fills it white and, once
// graphics are initialised, makes its GL copy.
void SetupBlankTexture()
{
    GLErrorCheck("SetupBlankTexture");
    g_pBlankTexture = Graphics::CreateTexture(kBlankSize, kBlankSize, 0, 0, eTextureFormat_A8R8G8B8);
    uint8_t white[kBlankSize * kBlankSize * 4];
    std::memset(white, 0xFF, sizeof white);
    Graphics::CopySurface(g_pBlankTexture, 0, kBlankSize, kBlankSize, white, sizeof white, eTextureFormat_A8R8G8B8);
}

// Sends the sampler parameters of the texture recorded on the active stage that changed since
// they were last sent to it.
void _SetCurrentTextureSettings()
{
    const int stage = g_CurrActiveTexture;
    if (stage < 0 || stage >= kTextureStages) return;
    // A dirty unit holds some other GL texture: the recorded one gets its settings when bound again.
    if (g_LastTextureDirty[stage] != 0) return;
    Texture* texture = _pLastTexture[stage] != nullptr ? _pLastTexture[stage] : g_pBlankTexture;
    // Nothing is sent when this texture already holds the parameters for the current update id.
    if (texture == nullptr || texture->appliedUpdateID == g_TexParamUpdateID) return;
    const bool force = texture->forceUpdate != 0;
    // The cache keeps the engine's value while glValue goes to GL. A forced update sends the value
    // even when the cache matches.
    const auto sendInt = [&](int& cached, int value, GLenum parameter, GLint glValue) {
        if (!force && cached == value) return;
        cached = value;
        gl.TexParameteri(GL_TEXTURE_2D, parameter, glValue);
    };
    const auto sendFloat = [&](float& cached, float value, GLenum parameter) {
        if (!force && cached == value) return;
        cached = value;
        gl.TexParameterf(GL_TEXTURE_2D, parameter, value);
    };
    const int mag = static_cast<int>(g_TextureFilterMag[stage]);
    const int min = static_cast<int>(g_TextureFilterMin[stage]);
    const int mip = static_cast<int>(g_TextureFilterMip[stage]);
    sendInt(texture->magFilter, mag, GL_TEXTURE_MAG_FILTER, FilterFor(g_TextureFilterMag[stage]));
    if ((texture->flags & eTF_HasMips) != 0) {
        // The row is chosen by the min filter (1 = linear) and the column by the mip filter
        // (0..2); out-of-range mip values use column 0. For example, min 1 with mip 2 gives
        // GL_LINEAR_MIPMAP_LINEAR.
        static const GLint kMipMin[2][3] = {
            {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
            {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
        const int minIndex = min == 1 ? 1 : 0;
        const int mipIndex = (mip >= 0 && mip <= 2) ? mip : 0;
        if (force || texture->minFilter != min || texture->mipFilter != mip) {
            texture->minFilter = min;
            texture->mipFilter = mip;
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMipMin[minIndex][mipIndex]);
        }
        if (g_SupportLODBias) sendFloat(texture->lodBias, g_TextureMipBias[stage], GL_TEXTURE_LOD_BIAS);
        if (g_SupportAniso) {
            const int stageMax = static_cast<int>(g_TextureMaxAniso[stage]);
            // Anisotropy applies only with mip filter 2, capped at the device limit. For example,
            // a stage asking for 16 on a device with 8 gets 8; other mip filters get 1.
            const int aniso = mip == 2 ? (stageMax < g_MaxAniso ? stageMax : g_MaxAniso) : 1;
            if (force || texture->maxAniso != aniso) {
                texture->maxAniso = aniso;
                gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(aniso));
            }
        }
        if (g_SupportMinMaxLOD) {
            sendFloat(texture->minLOD, g_TextureMinMip[stage], GL_TEXTURE_MIN_LOD);
            sendFloat(texture->maxLOD, g_TextureMaxMip[stage], GL_TEXTURE_MAX_LOD);
        }
    } else {
        // Without a chain, the plain min filter is used, and bias, anisotropy and LOD limits are
        // not sent.
        sendInt(texture->minFilter, min, GL_TEXTURE_MIN_FILTER, FilterFor(g_TextureFilterMin[stage]));
    }
    sendInt(texture->wrapU, static_cast<int>(g_TextureWrapModeU[stage]), GL_TEXTURE_WRAP_S, WrapFor(g_TextureWrapModeU[stage]));
    sendInt(texture->wrapV, static_cast<int>(g_TextureWrapModeV[stage]), GL_TEXTURE_WRAP_T, WrapFor(g_TextureWrapModeV[stage]));
    texture->forceUpdate = 0;
    texture->appliedUpdateID = g_TexParamUpdateID;
}

namespace Graphics {

// The mips argument is ignored. A render target made before graphics are initialised keeps only
// its size and flags; its GL objects are made at its first bind. Other textures get a CPU buffer
// from the memory manager, and their GL copy is made at bind time or by CopySurface.
Texture* CreateTexture(int width, int height, int /*mips*/, int flags, int format)
{
    GLErrorCheck("CreateTexture");
    Texture* texture = NewRecord(format);
    // A zero or negative size still returns a listed record, with no buffer and no GL objects.
    if (width <= 0 || height <= 0) return texture;
    if (!g_SupportNPOT) {
        width = std::min(width, MAX_TEXTURE_SIZE);
        height = std::min(height, MAX_TEXTURE_SIZE);
    }
    if (g_GraphicsInitialised) _InvalidateTextureState();
    if ((flags & eTextureFlag_RenderTarget) != 0) {
        texture->width = width;
        texture->height = height;
        if ((flags & eTextureFlag_Depth) != 0) texture->flags |= eTF_Depth | eTF_DepthStencil;
        if (!g_GraphicsInitialised) return texture;  // made at its first bind
        const GLFormat converted = RenderTargetFormat(format);
        GLuint name = 0;
        gl.GenTextures(1, &name);
        GLErrorCheck("glGenTextures");
        gl.BindTexture(GL_TEXTURE_2D, name);
        texture->textureName = static_cast<int>(name);
        SetLastTextureDirty();
        GLErrorCheck("glBindTexture");
        GLErrorCheck("glTexParameterf");
        gl.TexImage2D(GL_TEXTURE_2D, 0, converted.internal, width, height, 0, converted.format, converted.type, nullptr);
        GLErrorCheck("glTexImage2D");
        if (!PowerOfTwo(width) || !PowerOfTwo(height)) texture->flags |= eTF_NPOT;
        _SetupRenderTargetFBO(texture, width, height);
        return texture;
    }
    // For example, 16×16 A8R8G8B8 needs 16 × 16 × 4 = 1024 bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * TextureBytesPerTexel(format);
    texture->pixelBlock = static_cast<uint8_t*>(VX_MM_ALLOC(bytes, false));
    if (texture->pixelBlock == nullptr) {
        dbg_csol->Output("CreateTexture: no memory for %d x %d texels\n", width, height);
        return texture;  // stays empty
    }
    texture->pixels = texture->pixelBlock;
    texture->width = width;
    texture->height = height;
    return texture;
}

// The record keeps the caller's data pointer, not a copy. A null pointer or a size of 0 or less
// gives size 0, which KindOf reports as Unknown, so the texture stays 0×0. bitsPerTexel is 32 for
// A8R8G8B8 and 16 otherwise.
Texture* CreateTextureFromFile(void* data, int size, ImageInfo* info, int format, bool scalable)
{
    Texture* texture = NewRecord(format);
    texture->imageFile = static_cast<const uint8_t*>(data);
    texture->imageFileSize = data != nullptr && size > 0 ? static_cast<uint32_t>(size) : 0;
    if (!scalable) texture->flags = eTF_NoScale;
    _SetTextureInfo(texture);
    if (info != nullptr) {
        info->width = texture->width;
        info->height = texture->height;
        info->bitsPerTexel = texture->format == eTextureFormat_A8R8G8B8 ? 32 : 16;
        info->format = texture->format;
    }
    return texture;
}

Texture* CreateTextureFromData(const void* pixels, int size, int width, int height, ImageInfo* info, int format)
{
    // The info reports the requested size, clamped the same way CreateTexture clamps when NPOT is
    // unsupported.
    if (info != nullptr) {
        const bool clamp = !g_SupportNPOT;
        info->width = clamp ? std::min(width, MAX_TEXTURE_SIZE) : width;
        info->height = clamp ? std::min(height, MAX_TEXTURE_SIZE) : height;
        info->bitsPerTexel = TextureBytesPerTexel(format) * 8;
        info->format = format;
    }
    Texture* texture = CreateTexture(width, height, 0, 0, format);
    CopySurface(texture, 0, width, height, pixels, size, format);
    return texture;
}

// Returns true without copying for a null or empty texture or an empty source. Rows and row bytes
// are clipped to the smaller of source and target, and a smaller source leaves the rest zero. For
// example, a 4×4 8-bit source into 8×8 needs 64 bytes, zeroes 256, and copies 16 bytes per row for
// 4 rows.
bool CopySurface(Texture* texture, int /*ignored*/, int width, int height, const void* pixels, int size, int format)
{
    if (texture == nullptr || texture->width == 0 || texture->height == 0 || width <= 0 || height <= 0) return true;
    if (format != texture->format) {
        dbg_csol->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
        return false;
    }
    if (texture->pixels == nullptr) return false;  // render targets and image files have no CPU buffer
    const size_t bpp = static_cast<size_t>(TextureBytesPerTexel(format));
    const size_t sourceRow = static_cast<size_t>(width) * bpp;
    const int rows = height < texture->height ? height : texture->height;
    if (pixels == nullptr || size < 0 || static_cast<size_t>(size) < rows * sourceRow) {
        dbg_csol->Output("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
        return false;
    }
    const size_t targetRow = static_cast<size_t>(texture->width) * bpp;
    if (width < texture->width || height < texture->height)
        std::memset(texture->pixels, 0, targetRow * static_cast<size_t>(texture->height));
    const size_t rowBytes = sourceRow < targetRow ? sourceRow : targetRow;
    for (int y = 0; y < rows; ++y)
        std::memcpy(texture->pixels + y * targetRow, static_cast<const uint8_t*>(pixels) + y * sourceRow, rowBytes);
    // A GL copy is made here only when there is none yet. An existing copy keeps its contents
    // until UpdateRegion or a flush.
    if (texture->textureName == -1 && g_GraphicsInitialised) {
        FlushTexture(texture);
        _CreateTexture(texture, true, eMip_None);
    }
    return true;
}

// Teardown order: the state cache, the last-texture pointer and the stage records forget the
// texture first. Then its ready status is withdrawn, its GL objects are deleted, an owned image
// file and the CPU block are freed, and it is unlinked. Clearing g_pBlankTexture last keeps the
// blank texture's slot from pointing at freed memory.
void FreeTexture(Texture* texture)
{
    if (texture == nullptr) return;
    Texture** link = &Texture::ms_pFirst;
    while (*link != nullptr && *link != texture) link = &(*link)->next;
    if (*link == nullptr) {
        // Not one of ours: touching it could free someone else's memory.
        if (g_pAssertFunc != nullptr)
            g_pAssertFunc("(pCurr != NULL) && \"Should have found the texture in this list\"", "Texture", 343);
        return;
    }
    g_States.ClearTexture(texture);
    if (g_pLastTexture == texture) g_pLastTexture = nullptr;
    ForgetOnStages(texture);
    ReportFlushed(texture);
    DeleteGPUObjects(texture);
    if (OwnsImageFile(texture)) VX_MM_FREE(texture->imageFile);
    VX_MM_FREE(texture->pixelBlock);
    *link = texture->next;
    if (texture == g_pBlankTexture) g_pBlankTexture = nullptr;
    delete texture;
}

// Only GPU objects go: the CPU pixels and image file stay, so _CreateTexture can rebuild the copy.
// Render targets survive unless g_bForceSurfaceFlush is set.
void FlushTexture(Texture* texture)
{
    if (texture == nullptr) return;
    if (texture->framebuffer != -1 && !g_bForceSurfaceFlush) return;
    ReportFlushed(texture);
    texture->flags &= ~eTF_HasMips;
    DeleteGPUObjects(texture);
    texture->forceUpdate = 1;
    texture->appliedUpdateID = -1;
}

void TextureFlush(bool /*all*/)
{
    // The argument is ignored; every listed texture is flushed.
    for (Texture* texture = Texture::ms_pFirst; texture != nullptr; texture = texture->next) FlushTexture(texture);
}

void PrefetchTexture(Texture* texture)
{
    // Uses stage 0's mip setting, since no stage is involved yet.
    _CreateTextureIfInvalid(texture, true, static_cast<int>(g_States.GetSamplerState(0, eSS_MipEnable)));
}

void PrefetchTextureWithData(Texture* texture, const uint8_t* pixels, int width, int height)
{
    if (texture == nullptr || pixels == nullptr) return;
    _CreateTextureIfInvalid(texture, true, static_cast<int>(g_States.GetSamplerState(0, eSS_MipEnable)), pixels,
                            width, height);
}

// Returns false only when there is no CPU buffer. The region is clipped to the texture: x = -2
// with width 6 on a 4-wide texture gives columns 0..3. No GL call happens without a copy, for an
// empty region, or when the device stored a fallback format.
bool UpdateRegion(Texture* texture, int x, int y, int width, int height)
{
    if (texture == nullptr || texture->pixels == nullptr) return false;
    if (texture->textureName == -1) return true;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, texture->width));
    const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, texture->height));
    if (x1 <= x0 || y1 <= y0) return true;
    const GLFormat converted = Convert(texture->format);
    const size_t bpp = static_cast<size_t>(TextureBytesPerTexel(texture->format));
    if (static_cast<size_t>(converted.bytesPerTexel) > bpp) return true;  // the device lacks the format
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * bpp;
    // The clipped rows are gathered into one block, since TexSubImage2D reads the region's rows
    // back to back.
    std::vector<uint8_t> block(rowBytes * static_cast<size_t>(y1 - y0));
    for (int row = y0; row < y1; ++row)
        std::memcpy(&block[static_cast<size_t>(row - y0) * rowBytes],
                    texture->pixels + (static_cast<size_t>(row) * texture->width + x0) * bpp, rowBytes);
    _InvalidateTextureState();
    // Bound on the active unit behind the stage record, which is why the unit is then marked
    // dirty.
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->textureName));
    SetLastTextureDirty();
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, converted.format, converted.type, block.data());
    return true;
}

void UpdateTexture(Texture* texture)
{
    // Only clears eTF_Depth.
    if (texture != nullptr) texture->flags &= ~eTF_Depth;
}

int GetMaxTextureSize()
{
    return MAX_TEXTURE_SIZE;
}

void PreLoadTexture(Texture* /*texture*/) {}
void SetTexturePriority(Texture* /*texture*/, int /*priority*/) {}
void SetTextureBlending(bool /*enable*/) {}

// g_States learns the choice even for an out-of-range stage or before graphics are initialised;
// the GL binding changes only after both checks pass. Null binds the blank texture, made on demand
// without mips.
void SetTexture(int stage, Texture* texture)
{
    g_States.SetTexture(stage, texture);
    if (stage < 0 || stage >= kTextureStages) return;
    Texture* bound = texture != nullptr ? texture : g_pBlankTexture;
    // The early return needs a GL name, so a recorded texture without one goes on to be created.
    if (!g_ForceTextureSet && _pLastTexture[stage] == bound && bound != nullptr && bound->textureName != -1) return;
    if (!g_GraphicsInitialised || bound == nullptr) return;
    ActivateStage(stage);
    if (texture == nullptr) {
        if (bound->textureName == -1) _CreateTexture(bound, false, eMip_None);
    } else {
        if (isTextureBoundAsRenderTarget(texture)) {
            dbg_csol->Output("Trying to set texture that is also bound as surface - bailing...\n");
            // A texture that is also the current render target is refused, and the stage keeps its
            // previous binding.
            return;
        }
        _CreateTextureIfInvalid(texture, true, static_cast<int>(g_States.GetCurrentSamplerState(stage, eSS_MipEnable)));
    }
    ++g_numTextureSwaps;
    BindName(bound);
    _pLastTexture[stage] = bound;
    g_LastTextureDirty[stage] = 0;
    _SetCurrentTextureSettings();
}

}  // namespace Graphics

// Activates the stage even when nothing is recorded on it.
void UpdateCurrentTextureSettings(int stage)
{
    if (stage < 0 || stage >= kTextureStages) return;
    ActivateStage(stage);
    if (_pLastTexture[stage] != nullptr) _SetCurrentTextureSettings();
}

void ResetCurrentTextures()
{
    GLErrorCheck("ResetCurrentTextures");
    // Forcing makes every stage bind again. A recorded blank texture is passed as null so that it
    // takes the null path.
    g_ForceTextureSet = true;
    for (int stage = 0; stage < kTextureStages; ++stage) {
        Texture* texture = _pLastTexture[stage];
        Graphics::SetTexture(stage, texture == g_pBlankTexture ? nullptr : texture);
    }
    g_ForceTextureSet = false;
}

void SetLastTextureDirty(int stage)
{
    if (stage >= 0 && stage < kTextureStages) g_LastTextureDirty[stage] = 1;
}

void SetLastTextureDirty()
{
    SetLastTextureDirty(g_CurrActiveTexture);
}

void RebindDirtyTextureStage(int stage)
{
    // Only dirty stages are bound again; the force flag gets past SetTexture's early return.
    if (stage < 0 || stage >= kTextureStages || g_LastTextureDirty[stage] == 0) return;
    Texture* texture = _pLastTexture[stage];
    g_ForceTextureSet = true;
    Graphics::SetTexture(stage, texture == g_pBlankTexture ? nullptr : texture);
    g_ForceTextureSet = false;
    g_LastTextureDirty[stage] = 0;
}

// With every record null, the next SetTexture on each stage binds afresh.
void InvalidateTextureBindings()
{
    for (Texture*& texture : _pLastTexture) texture = nullptr;
    // The unit may have been switched behind our back; the next activation reaches the device.
    g_CurrActiveTexture = -1;
}

void InitTextureResources()
{
    GLErrorCheck("FreeTextureResources");
    // Any existing blank texture is freed before a new one is made, so the list holds at most one
    // made here.
    if (g_pBlankTexture != nullptr) Graphics::FreeTexture(g_pBlankTexture);
    g_pBlankTexture = nullptr;
    SetupBlankTexture();
}

void FreeTextureResources()
{
    GLErrorCheck("FreeTextureResources");
    // FreeTexture returns at once for null, so this is harmless without a blank texture.
    Graphics::FreeTexture(g_pBlankTexture);
    g_pBlankTexture = nullptr;
}
