// Backend textures: one record per texture, whether or not its GPU copy exists. A record holds CPU
// pixels, is a render target, or lies over a compressed image file that is decoded at its first
// bind; the GPU copy can be dropped at any time and is made again on the next bind. Also the
// binding of textures to the eight texture stages with their sampler settings.
#pragma once

#include <cstdint>

enum eTextureFormat : int {
    eTextureFormat_A8R8G8B8 = 6,
    eTextureFormat_Float16 = 9,
    eTextureFormat_Float32 = 10,
    eTextureFormat_A4R4G4B4 = 11,
    eTextureFormat_R8 = 12,
    eTextureFormat_R8G8 = 13,
    eTextureFormat_Float16x4 = 14,
    eTextureFormat_Float32x4 = 15,
};

// Bits of Texture::flags.
enum eTextureRecordFlags : uint32_t {
    eTF_Depth = 0x01,
    eTF_NoScale = 0x02,
    eTF_NPOT = 0x04,
    eTF_DepthStencil = 0x08,
    eTF_WantMips = 0x10,
    eTF_HasMips = 0x20,
    eTF_RGBA8Full = 0x40,
    eTF_Ready = 0x80,
};

// Creation flags of Graphics::CreateTexture (eTextureFlags); other bits are ignored.
enum eTextureFlags : int {
    eTextureFlag_RenderTarget = 2,
    eTextureFlag_Depth = 4,  // only with a render target
};

// A stage's mip setting (sampler state 9); callers outside any stage pass eMip_None.
enum eMipEnable : int {
    eMip_None = -1,     // no mipmaps and no re-creation for mip reasons
    eMip_Off = 0,
    eMip_On = 1,
    eMip_IfWanted = 2,  // only for textures with eTF_WantMips
};

struct Texture {
    eTextureFormat format = eTextureFormat_A8R8G8B8;
    int width = 0;   // a file-backed texture: the header's size until decoded
    int height = 0;
    int mipLevels = 0;
    int tableId = -1;
    uint32_t flags = 0;
    int textureName = -1;
    int framebuffer = -1;
    int depthBuffer = -1;
    int stencilBuffer = -1;
    // What the stencil would hold while a wanted depth/stencil buffer is not yet attached.
    int pendingStencil = 0;
    // Sampler parameters last sent to OpenGL for this texture.
    int magFilter = -1, minFilter = -1, mipFilter = -1, wrapU = -1, wrapV = -1;
    float minLOD = -1.0f, maxLOD = -1.0f, lodBias = -1.0f;
    int maxAniso = -1;
    uint8_t forceUpdate = 1;
    int appliedUpdateID = -1;
    uint8_t* pixelBlock = nullptr;
    uint8_t* pixels = nullptr;
    const uint8_t* imageFile = nullptr;
    uint32_t imageFileSize = 0;
    Texture* next = nullptr;

    static Texture* ms_pFirst;
};

// The blank texture: 16 x 16 opaque white, bound wherever no texture is.
extern Texture* g_pBlankTexture;
// The texture recorded for each stage by its last bind.
extern Texture* _pLastTexture[8];
extern bool g_ForceTextureSet;
extern int g_CurrActiveTexture;
extern int g_numTextureSwaps;
extern uint8_t g_LastTextureDirty[8];
// When false (as usual), flushing leaves render-target textures alone.
extern bool g_bForceSurfaceFlush;

// Whether an address lies in the built-in image store, whose blocks textures never free; installed
// by the runner at start-up (null: nothing lies there).
extern bool (*g_pMemoryInImageStore)(const void* address);
// The texture debug lines ("unpacked", "flushed"), installed by the texture built-ins; each optional.
struct TextureDebugHooks {
    void (*ready)(Texture* texture) = nullptr;
    void (*flushed)(Texture* texture) = nullptr;
};
extern TextureDebugHooks g_TextureDebugHooks;

// Bytes of one texel of a texture format (1 for formats outside the table).
int TextureBytesPerTexel(int format);
// The OpenGL internal format, pixel format and type a texture format is uploaded with; a format
// the device lacks converts as 8-bit RGBA.
void ConvertTexFormat(int format, int* internalFormat, unsigned* pixelFormat, unsigned* pixelType);

// Filled for callers that create textures.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int bitsPerTexel = 0;
    int format = 0;
};

namespace Graphics {
// A new record; flags: eTextureFlag_RenderTarget (GPU copy and framebuffer at once), with
// eTextureFlag_Depth a depth/stencil buffer. Otherwise a CPU buffer of width x height texels.
Texture* CreateTexture(int width, int height, int mips, int flags, int format);
// A record over a compressed image in memory (PNG, QOI, GIF, JPEG, RAW or PVR); only the header
// is read now, the image is decoded at the first bind. The texture takes the block (a memory
// manager block) unless it lies in the data file or the built-in image store.
Texture* CreateTextureFromFile(void* data, int size, ImageInfo* info, int format, bool scalable);
// A CPU-buffer record holding a copy of raw texels.
Texture* CreateTextureFromData(const void* pixels, int size, int width, int height, ImageInfo* info, int format);
// Copies raw texels into a CPU-buffer texture; false, with a console line, on a format mismatch or
// a short source. Makes the GPU copy when there is none yet.
bool CopySurface(Texture* texture, int ignored, int width, int height, const void* pixels, int size, int format);
// Destroys the record and everything it owns.
void FreeTexture(Texture* texture);

// Drops the GPU copy; it is made again at the next bind. Render targets keep theirs unless
// g_bForceSurfaceFlush.
void FlushTexture(Texture* texture);
// Flushes every texture's GPU copy.
void TextureFlush(bool all);
// Makes the GPU copy now (decoding an image file), with stage 0's mip setting.
void PrefetchTexture(Texture* texture);
// As PrefetchTexture, but uploads the given decoded 8-bit RGBA pixels instead of decoding.
void PrefetchTextureWithData(Texture* texture, const uint8_t* pixels, int width, int height);
// Re-uploads a rectangle of the CPU pixels to an existing GPU copy; false without CPU pixels.
bool UpdateRegion(Texture* texture, int x, int y, int width, int height);
// Clears the depth-buffer flag 0x01.
void UpdateTexture(Texture* texture);

int GetMaxTextureSize();
// Nothing on this back end.
void PreLoadTexture(Texture* texture);
void SetTexturePriority(Texture* texture, int priority);
void SetTextureBlending(bool enable);

// Binds a texture (the blank texture for null) on stage 0..7 with its sampler settings, making
// its GPU copy first when it has none or the stage's mip setting asks for another.
void SetTexture(int stage, Texture* texture);
}  // namespace Graphics

// The smaller of n and the device's maximum texture side.
int GetSize(int n);

// Makes the GPU copy. With pixels given (decoded 8-bit RGBA) they are uploaded in place of
// decoding the image file. A decode failure leaves no GPU copy, with the loader's message.
void _CreateTexture(Texture* texture, bool rebind, int mipEnable, const uint8_t* pixels = nullptr, int width = 0,
                    int height = 0);
// Flushes and makes the GPU copy again when the texture has none, or its mip chain disagrees with
// the mip setting; true when it did.
bool _CreateTextureIfInvalid(Texture* texture, bool rebind, int mipEnable, const uint8_t* pixels = nullptr,
                             int width = 0, int height = 0);
// Uploads mip levels 1.. of an 8-bit RGBA image to the bound texture, box-filtered on the CPU.
void GenerateMips(Texture* texture, int width, int height, int bytesPerTexel, const uint8_t* pixels);

// The texels of a texture on the CPU: its CPU pixels, or its image file decoded at full size (the
// flag of the reader whose free function releases them is set; none set: do not free). Null for
// RAW 4-4-4-4, PVR and unknown kinds. width and height, when given, receive the image's size.
uint8_t* _GetCPUSideTextureData(Texture* texture, bool* freePNG, bool* freeQOI, bool* freeGIF, bool* freeJPEG,
                                int* width = nullptr, int* height = nullptr);
// Nearest-neighbour scaling of 32-bit texels.
void ScaleTexture(int dstWidth, int dstHeight, uint32_t* dst, int srcWidth, int srcHeight, const uint32_t* src);

void UpdateCurrentTextureSettings(int stage);
// Sends what changed of the active stage's sampler settings to the texture recorded on it.
void _SetCurrentTextureSettings();
// Records and binds the blank texture on the active stage, before binding textures for own work.
void _InvalidateTextureState();
void ResetCurrentTextures();
void SetLastTextureDirty(int stage);
void SetLastTextureDirty();
// Binds the recorded texture of a stage again, forced, when something else was bound on its unit.
void RebindDirtyTextureStage(int stage);
// Forgets the stage bindings so that the next bind of each stage reaches the device.
void InvalidateTextureBindings();
void InitTextureResources();
void FreeTextureResources();
void SetupBlankTexture();
