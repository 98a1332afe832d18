#pragma once
// The shared, read-only skeleton of a skeleton sprite: its atlas pages with their textures and the
// skeleton data every instance of the sprite poses.

#include <cstdint>
#include <string>
#include <vector>
#include "sprite/skeleton/runtime.h"

class CSprite;
class CDS_List;
class CInstance;
class CSkeletonInstance;
struct VXTPageEntry;

// The texture that the page hook hangs on each atlas page.
struct SSpinePageTexture {
    VXTPageEntry* entry = nullptr;
    int32_t textureId = -1;
    bool borrowed = false;
};

// Page textures prepared before an atlas is read, handed out in page order by the page hook.
extern int g_NumSpineTextures, g_CurrSpineTexture, g_MaxSpineTextures;
extern VXTPageEntry** g_SpineTPageEntries;
extern int32_t *g_SpineTextureWidth, *g_SpineTextureHeight, *g_SpineTextureSize;
extern const uint8_t** g_pSpineTextureData;
// Per thread: a worker disposing a half-built atlas must not see the main thread's sprite being freed.
extern thread_local bool g_bFreeingSpineSprite;

// Installs the page hooks into the runtime; called once at sprite-table set-up (idempotent).
void SkeletonSprite_InstallHooks();
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* page);

// An image file (PNG, JPEG, GIF, QOI or "RAW " texels) decoded into a new block of RGBA pixels.
uint8_t* SkeletonSprite_DecodePageImage(const uint8_t* data, int length, int* width, int* height);

// Splits "a/b.c/hero.json" into the folder "a/b.c/" and the name "hero".
void SkeletonSprite_SplitPath(const char* path, std::string* folder, std::string* name);

class CSkeletonSprite {
public:
    // A version-1 block (block at the JSON text; its one texture follows both texts).
    CSkeletonSprite(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength, uint32_t textureSize,
                    uint32_t width, uint32_t height);
    // A version-2 or version-3 block: page i takes the sprite's frame i with record i's size.
    CSkeletonSprite(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength, uint32_t textureCount,
                    const CSprite* sprite);
    // Files "<folder><name>.atlas" and "<folder><name>.json"; requestId below 0 reads them at once.
    CSkeletonSprite(const char* path, int requestId);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    bool HasData() const { return m_pJson != nullptr && m_pSkeletonData != nullptr && m_pAtlas != nullptr; }
    bool LoadFromFile(const char* name, const char* folder);

    // The block texts' scrambling; applying it twice gives the text back.
    static void SimpleDecode(uint8_t* text, uint32_t length);

    int GetNumAtlasTextures() const;
    int GetAtlasTextureID(int page) const;
    void SetPremultiplied(bool on) { m_premultiplied = on; }
    bool GetPremultiplied() const { return m_premultiplied; }

    void GetAnimationList(CDS_List* list) const;
    void GetSkinList(CDS_List* list) const;
    void GetBoneList(CDS_List* list) const;
    void GetSlotList(CDS_List* list) const;
    void GetSlotData(CDS_List* list) const;
    std::vector<std::string> GetAttachmentsForSlot(const char* slotName) const;

    // The whole-pixel extent of the setup pose (trying each skin until one shows something).
    bool GetSkeletonSpriteSize(int* width, int* height) const;

    // Drawing (skeleton_draw.cpp). Colours are 0xBBGGRR.
    void Draw(float frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha);
    void Draw(const char* animation, const char* skin, float frame, float x, float y, float xs, float ys, float angle,
              uint32_t colour, float alpha, CInstance* instance);
    void DrawTime(const char* animation, const char* skin, float seconds, float x, float y, float xs, float ys,
                  float angle, uint32_t colour, float alpha);
    // A copy of the source with the animation and skin selected, posed at frame, its slots showing
    // the source's run-time attachments.
    void DrawFrame(const CSkeletonInstance* source, const char* animation, const char* skin, float frame, float x,
                   float y, float xs, float ys, float angle, uint32_t colour, float alpha);
    void DrawSkeleton(spSkeleton* skeleton, uint32_t colour, float alpha, float angle, float x0, float y0);
    void DrawCollision(const char* animation, uint32_t colour, CSprite* sprite, float frame, float x, float y, float xs,
                       float ys, float angle);
    static void DrawCollisionBounds(const spSkeletonBounds* bounds);
    static void DrawCollisionLine(float x1, float y1, float x2, float y2);

    // Names of the slots whose region, mesh or bounding box holds the point, topmost first. With
    // an instance's skeleton the names select only when given; else a temporary skeleton is used.
    void GetSlotsAtWorldPos(CSkeletonInstance* skeleton, CInstance* instance, const char* animation, const char* skin,
                            CDS_List* list, float frame, float x, float y, float xs, float ys, float angle, float px,
                            float py);
    static bool PointInRegion(const spSlot* slot, float x, float y);
    static bool PointInMesh(const spSlot* slot, float x, float y);
    static bool PointInBoundingBox(const spSlot* slot, float x, float y);

    spSkeletonJson* m_pJson = nullptr;
    spSkeletonData* m_pSkeletonData = nullptr;
    spAtlas* m_pAtlas = nullptr;
    spSkeletonClipping* m_pClipping = nullptr;
    bool m_premultiplied = false;
    // The instance whose sprite is being drawn or whose box is being computed.
    static CInstance* ms_drawInstance;

private:
    void Build(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas, uint32_t atlasLength);
};

// The shared world-vertex buffer (two floats per entry), regrown to a power of two when short.
float* GetSpineTransVerts(int count);
// The source and destination blend factors of a slot's blend mode.
void ConvertSpineBlend(int mode, bool premultiplied, int* source, int* destination);

// The box of the skeleton's regions and meshes as drawn, in whole numbers; false when none shows.
bool SkeletonSprite_GetBounds(spSkeleton* skeleton, float* left, float* top, float* right, float* bottom);

// The tail of a skeleton sprite record whose pages are the sprite's first entryCount frames: false,
// with the reason in `error`, when the block is damaged; texts that do not read print their error
// and leave the sprite without a skeleton.
bool SkeletonSprite_LoadBlock(CSprite* sprite, const uint8_t* block, size_t length, int entryCount, std::string* error);
