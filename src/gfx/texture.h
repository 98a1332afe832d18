// Backend textures: one record per texture, whether or not its GPU copy exists, and their binding
// to the eight texture stages. The batcher, the blank texture and the tests use what is here; image
// files, render targets and the texture table build on it.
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

enum eTextureFlags : uint32_t {
    eTF_Depth = 0x01,
    eTF_NoScale = 0x02,
    eTF_NPOT = 0x04,
    eTF_DepthStencil = 0x08,
    eTF_WantMips = 0x10,
    eTF_HasMips = 0x20,
    eTF_RGBA8Full = 0x40,
    eTF_Ready = 0x80,
};

struct Texture {
    eTextureFormat format = eTextureFormat_A8R8G8B8;
    int width = 0;
    int height = 0;
    int mipLevels = 0;
    int tableId = -1;
    uint32_t flags = 0;
    int textureName = -1;
    int framebuffer = -1;
    int depthBuffer = -1;
    int stencilBuffer = -1;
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

int TextureBytesPerTexel(int format);

// Filled for callers that create textures.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int bitsPerTexel = 0;
    int format = 0;
};

namespace Graphics {
// A record over a compressed image in memory (PNG, QOI, GIF, JPEG, RAW or PVR); only the header
// is read now, the image is decoded at the first bind. The texture takes the block unless it lies
// in the data file or the built-in image store.
Texture* CreateTextureFromFile(void* data, int size, ImageInfo* info, int format, bool scalable);
// A CPU-buffer record holding a copy of raw texels.
Texture* CreateTextureFromData(const void* pixels, int size, int width, int height, ImageInfo* info, int format);
// Creates the GPU copy now, with stage 0's mip setting.
void PrefetchTexture(Texture* texture);
// A new record; flags other than render target (2) and depth (4) are ignored. Without the render
// target flag it gets a CPU buffer of width x height texels and no GPU copy.
Texture* CreateTexture(int width, int height, int mips, int flags, int format);
// Copies raw texels into a CPU-buffer texture (see the texture record); false on a mismatch.
bool CopySurface(Texture* texture, int ignored, int width, int height, const void* pixels, int size, int format);
void FreeTexture(Texture* texture);
// Drops the GPU copy; it is made again at the next bind.
void FlushTexture(Texture* texture);
// Flushes every texture's GPU copy.
void TextureFlush(bool all);
// Binds a texture (the blank texture for null) on stage 0..7 with its sampler settings.
void SetTexture(int stage, Texture* texture);
}  // namespace Graphics

void UpdateCurrentTextureSettings(int stage);
// Sends what changed of the active stage's sampler settings to the texture recorded on it.
void _SetCurrentTextureSettings();
void ResetCurrentTextures();
void SetLastTextureDirty(int stage);
void SetLastTextureDirty();
// Binds the recorded texture of a stage again, forced, when something else was bound on its unit.
void RebindDirtyTextureStage(int stage);
// Forgets the stage bindings so that the next bind of each stage reaches the device.
void InvalidateTextureBindings();
void InitTextureResources();
void FreeTextureResources();
