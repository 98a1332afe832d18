// The texture table: every texture the rest of the runner names has an id, an index here. Data-file
// pages get theirs when the texture chunk is read; surfaces, fonts and images made at run time get
// theirs from the creation functions. Drawing reaches a page's backend texture through
// GR_Texture_Get, which lends a placeholder's texture while the page is not loaded.
#pragma once

#include <cstdint>

struct Texture;
struct VXTPageEntry;

struct TextureTableEntry {
    Texture* texture = nullptr;     // null while not loaded; borrowed while lent
    int16_t width = 0;              // the image's size
    int16_t height = 0;
    float texelWidth = 0.0f;        // 1 / texture width
    float texelHeight = 0.0f;
    int16_t textureWidth = 0;       // the backend texture's size as created
    int16_t textureHeight = 0;
    int32_t mipLevels = 0;          // requested by the data file
    int32_t pageNumber = -1;        // in the data file's texture chunk; -1 for run-time textures
    int32_t pageIndexInGroup = 0;   // the number in the external page file's name
    int32_t groupIndex = -1;
    int32_t loadFailed = 0;         // -1 after the page's external file failed to load
    uint8_t inUse = 0;
    uint8_t lent = 0;
    uint8_t internalGroup = 0;      // its group's name begins "__VX__"
    // A page whose image lies in the data file: made again from there after a free, never read
    // from a page file.
    const uint8_t* fileImage = nullptr;
    int32_t fileImageSize = 0;
    uint8_t undecodable = 0;        // no decoder here reads its image: never drawn
};

// The growable array of entry pointers; its length always equals tex_numb.
struct TextureTableArray {
    int length = 0;
    TextureTableEntry** items = nullptr;
};
extern TextureTableArray tex_textures;
extern int tex_numb;

// Whether surfaces created from now on get a depth buffer (true at start).
extern bool g_createsurfacedepthbuffers;

// Texture values that scripts hold are ids, or handles of texture-page entries the runtime issued.
// Handles start far above any id, so that no number is both; the table never grows to reach them.
constexpr int64_t kTPageHandleBase = 0x40000000;
// The handle scripts see for an entry; one entry keeps one handle. -1 for null.
int64_t TPageEntry_Handle(VXTPageEntry* entry);
// The entry of an issued handle, or null for any other number.
VXTPageEntry* TPageEntry_FromHandle(int64_t value);
// Forgets the handle of an entry about to be freed (run-time entries) or of every entry (the data
// file is closing); later lookups of those numbers find nothing.
void TPageEntry_Revoke(VXTPageEntry* entry);
void TPageEntry_RevokeAll();
// The texture id a script value names: an in-use id as it is, an issued handle's entry's page;
// -1 for -1 and for anything else.
int GR_Texture_IdOfValue(int64_t value);

// Calls that go up to the sprite and drawing floors, installed at start-up; each is optional.
struct TextureTableHooks {
    // The texture id of a sprite's first frame (its first texture-page entry's page, else its
    // first texture), -1 when the sprite does not exist or has no frames.
    int (*spriteFirstPage)(int sprite) = nullptr;
    // Empties the surface table; answers how many surfaces were left in it.
    int (*clearSurfaceTable)() = nullptr;
};
extern TextureTableHooks g_TextureTableHooks;

// ---- Creation: each returns the new id, or -1 ----
// A plain texture, or a render target (flags 2, plus 4 when surfaces get depth buffers).
int GR_Texture_Create_Empty(int width, int height, bool renderTarget, bool ignored, int format);
// An image file in memory (which the texture takes), decoded on first use.
int GR_Texture_Create_From_File(void* data, int size);
// Adopts a backend texture.
int GR_Texture_Add(Texture* texture, int width, int height);
// Raw texels when size is width x height x bytes per texel of the format, else an image file.
int GR_Texture_Create_And_Fill(int width, int height, void* data, int size, int format);
// A texture page of the data file: over its image, or with no texture when the page is stored in
// an external file. A page whose image kind no decoder here reads gets a console line and no
// texture; it is never drawn.
int GR_Texture_Create(void* data, int size, bool ignored, bool scalable);
// White texels whose alphas are the bytes.
int GR_Texture_Create_Bytes(int width, int height, const uint8_t* bytes);

// A page's own texture has arrived: the entry owns it (a loan ends) and takes its sizes.
void GR_Texture_TakePageTexture(int id, Texture* texture, int width, int height);

// ---- Access ----
// Whether the texture is usable, starting its load when allowed.
bool GR_Texture_Exists(int id, bool noLend, bool force, bool sync, bool group);
// The entry with a usable texture (lending a substitute while its page is not loaded), or null.
// Drawing calls it with (false, false, false, true).
TextureTableEntry* GR_Texture_Get(int id, bool noLend = false, bool force = false, bool sync = false, bool group = true);
// The entry when in range and in use; never loads or lends.
TextureTableEntry* GR_Texture_Get_NoLoad(int id);
// The owned backend texture of the id, or null (none, or lent).
Texture* GR_Texture_Get_Surface(int id);
// The fraction of the backend texture the image covers; 1.0 for -1 and for values naming nothing.
float GR_Texture_Get_Width(int64_t value);
float GR_Texture_Get_Height(int64_t value);
void GR_Texture_Preload(int id);
void GR_Texture_Set_Priority(int id, float priority);
// Binds the id's texture (or the blank texture) on the batch's default stage.
void GR_Texture_Set(int id);
// Copies texels into the owned texture at the entry's size; false when there is none.
bool GR_Texture_Fill(int id, const void* words, int size, int format);
bool GR_Texture_Is_Format_Supported(int format);
void GR_Texture_Free(int id);
// Recomputes the flags of the id's texture group.
void GR_Refresh_Texture_Status(int id);
// Device start: the table becomes empty.
void GR_Texture_Init();
// Program end: frees every owned texture and the table, then empties the surface table.
void GR_Texture_End();
void FINALIZE_Graphics_Texture();
