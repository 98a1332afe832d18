// A sprite asset: frames of one size on texture pages (or whole textures made at run time), an
// origin, a collision box, the data file's collision masks and playback settings. Vector and
// skeleton sprites keep their page entries here; their shapes and skeletons are drawn by their
// own renderers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "draw/tpage_quads.h"

class CBitmap32;
class IBitmap;
class IBitmapLoader;
class CInstance;
class CSequence;
class CSkeletonSprite;
class CNineSliceData;
class Sprite_GCProxy;
struct VXTPageEntry;
struct SWF_DictionaryItem;
struct SWF_GradientFillStyleData;
struct SWF_Bitmap;
struct SWF_Timeline;
struct SWF_TimelineObject;
struct vxMatrix;
struct Texture;

// A frame's unturned quad as an instance draw made it, with the cull radius of its scale: drawn
// again at another position it gives what the full draw would, while nothing it was made from
// has changed (the sprite, its origin and entries, the page, the vertex marking).
struct SpriteFrameQuad {
    TPageQuad quad;
    float cullRadius = 0;
};

enum SpritePlaybackSpeedType : int32_t {
    SPRITE_SPEED_PER_SECOND = 0,
    SPRITE_SPEED_PER_GAME_FRAME = 1,
};

enum SpriteCollisionKind : int32_t {
    SPRITE_COLLISION_BOX = 0,
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED_RECT = 2,
    SPRITE_COLLISION_SKELETON = 3,
};

enum SpriteKind : int32_t {
    SPRITE_KIND_BITMAP = 0,
    SPRITE_KIND_VECTOR = 1,
    SPRITE_KIND_SKELETON = 2,
};

// Skeleton sprites have no frame count of their own.
constexpr int32_t kSkeletonFrameCount = 2147483647;

// One collision mask: rows of (width + 7) >> 3 bytes, most significant bit first.
struct CMask {
    int32_t m_size = 0;
    uint8_t* m_pMaskData = nullptr;
};

// A sprite's own sequence is read and released by the sequences, which stand above sprites: the
// loader reads the sequence record at recordOffset (null, with a load error, when it is damaged),
// the releaser lets it go. Installed at start-up; until then such records are checked and skipped.
using SpriteSequenceLoader = CSequence* (*)(uint32_t recordOffset, const char* spriteName);
using SpriteSequenceReleaser = void (*)(CSequence* sequence);
using SpriteSequenceOrigin = void (*)(const CSequence* sequence, int32_t* x, int32_t* y);
void Sprite_SetSequenceHooks(SpriteSequenceLoader load, SpriteSequenceReleaser release, SpriteSequenceOrigin origin);

struct SSpriteAsyncRequest;

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Back to the empty sprite: 1 x 1, no frames, precise collision, preload and transparent on.
    void Clear();
    // Fills the sprite from its record in the data file. False, with a load error naming the
    // sprite, when the record or anything it refers to does not lie inside the file.
    bool LoadFromChunk(uint8_t* record, uint8_t* chunkBase);
    // Frees every texture made for the sprite; each id becomes -1.
    void FreeTexture();
    // The frame's page entry, or without entries its texture id, as a pointer-sized value; -1 for
    // vector and skeleton sprites and sprites without frames. The frame wraps (-1 is the last).
    intptr_t GetTexture(int frame) const;
    // The frame index wrapped into 0 .. frame count - 1.
    int WrapFrame(int frame) const { return frame >= 0 && frame < m_numb ? frame : WrapOutside(frame); }

    // Drawing. Indices wrap; frames of an empty sprite, or negative ones of a sprite driven by a
    // sequence, draw nothing.
    void Draw(float index, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawSimple(float index, float x, float y);
    // The instance forms: its position, image scales, angle, blend and alpha, and its image index
    // truncated (defined with the instances, which stand above sprites).
    void Draw(CInstance* inst);
    void DrawSimple(CInstance* inst);
    // Draw or DrawSimple by the instance's untransformed flag; true when it drew a quad that
    // `quad` now holds for drawing again (DrawQuadAgain) at another instance's position.
    bool DrawRemembering(CInstance* inst, SpriteFrameQuad& quad);
    // Culls and draws a remembered quad at (x, y).
    static void DrawQuadAgain(const SpriteFrameQuad& quad, float x, float y);
    // A wrapped frame culled at (x, y) and drawn with the origin, scale, angle (degrees), colour and
    // alpha, or (simple) unscaled and white; failures print with entryCode or idCode.
    void DrawFrameCulled(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                         float alpha, int entryCode, int idCode);
    void DrawFrameSimpleCulled(int frame, float x, float y, int entryCode, int idCode);
    // DrawFrameCulled, keeping in `quad` the unturned page-entry quad it drew; true when there is
    // one to draw again.
    bool DrawFrameRemembering(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                              float alpha, int entryCode, int idCode, SpriteFrameQuad& quad);
    void DrawGeneral(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawPart(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha);
    void DrawStretched(int frame, float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                   float top, float width, float height, uint32_t colour, float alpha);
    void DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha);
    void DrawShapeString(int frame, const char* text, float a, float b, float c, float d, float e, uint32_t c1,
                         uint32_t c2, float alpha) {}

    // Vector data (vector_*.cpp). Reads a vector data block of length bytes; false, with the
    // reason in SWF_LastError and nothing kept, when the block is null or does not hold together.
    bool BuildSWFData(const uint8_t* block, size_t length, int originX, int originY);
    // A ".vxs" file from the save area, else the bundle, as this sprite's vector data.
    bool LoadFromVXSFile(const char* path, int originX, int originY);
    void ClearSWFData();
    bool HasSWFData() const { return m_ppSWFDictionary != nullptr && m_pSWFTimeline != nullptr; }
    void DrawSWF(int frame, float originX, float originY, float x, float y, float xscale, float yscale, float angle,
                 uint32_t colour, float alpha);
    void DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                      float top, float width, float height, uint32_t colour, float alpha);
    // One shape by id under the mask objects kept between calls; ids -1 and -2 begin and end.
    void DrawShape(int shapeId, int depth, int clipDepth, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, uint32_t addColour, float alpha);
    void SetupBitmapTexture(SWF_Bitmap* bitmap, int format, int width, int height, int length1, int length2,
                            int length3, const uint8_t* block1, const uint8_t* block2, const uint8_t* block3,
                            const uint8_t* jpegTables, int jpegTableLength);
    static void SetupGradientTexture(SWF_GradientFillStyleData* gradient);
    static uint32_t SampleGradient(const SWF_GradientFillStyleData* gradient, int position);
    void SetupSWFCollisionMasks(const uint8_t* const* streams, const uint32_t* lengths, int count);
    // Triangles sent.
    int DrawDictionaryItem(const SWF_DictionaryItem* item, const vxMatrix& objectMatrix, float fringeWidth, bool aa,
                           bool texturedSolids, const vxMatrix& gradientSpace, const int32_t inner[4],
                           const int32_t fringe[4], const int32_t mul[4], const int32_t add[4],
                           const int32_t fringeAdd[4], Texture* texture, float u, float v);

    // Drawing skips view culling while this is set.
    static bool ms_ignoreCull;

    int32_t m_numBitmaps = 0;
    CBitmap32** m_ppBitmaps = nullptr;      // frame images made or read back at run time; owned
    int32_t m_numMasks = 0;                 // runtime masks
    CMask* m_pMasks = nullptr;
    int32_t m_numTextures = 0;
    int32_t* m_pTextures = nullptr;         // texture ids, -1 = none; owned
    VXTPageEntry** m_ppTPE = nullptr;       // one entry per frame; shared unless m_localTPE
    CSkeletonSprite* m_pSkeletonSprite = nullptr;
    int32_t m_numSWFDictItems = 0;
    SWF_DictionaryItem** m_ppSWFDictionary = nullptr;
    SWF_Timeline* m_pSWFTimeline = nullptr;
    int32_t m_numSWFTPE = 0;                // page entries of a vector sprite in m_ppTPE
    uint8_t* m_pMaskBase = nullptr;         // first mask byte inside the data file; not owned
    const char* m_pName = nullptr;          // the sprite table's text; not owned
    CSequence* m_sequence = nullptr;        // embedded sequence that drives the frames, or null
    CNineSliceData* m_pNineSlice = nullptr;
    Sprite_GCProxy* m_pProxy = nullptr;
    int32_t m_bboxmode = 0;                 // 0 automatic, 1 full image, 2 manual
    float m_bbox[4] = {0, 0, 0, 0};         // left, top, right, bottom in sprite pixels, inclusive
    int32_t m_numb = 0;                     // frame count
    int32_t m_width = 0, m_height = 0;
    int32_t m_xorigin = 0, m_yorigin = 0;
    int32_t m_cullRadius = 0;               // origin to the farthest corner, rounded up
    int32_t m_numLocalTPE = 0;
    int32_t m_index = -1;
    int32_t m_maskCount = 0;                // masks stored in the data file
    float m_playbackspeed = 30.0f;
    int32_t m_playbackspeedtype = SPRITE_SPEED_PER_SECOND;
    int32_t m_kind = SPRITE_KIND_BITMAP;
    bool m_fromDataFile = false;
    int32_t m_colcheck = SPRITE_COLLISION_BOX;
    bool m_runtimeMasksBuilt = false;
    bool m_transparent = false;
    bool m_smooth = false;
    bool m_preload = false;
    bool m_sepMasks = true;                 // every frame has its own mask
    bool m_localTPE = false;                // the entries and their array belong to this sprite
    bool m_ownsTPEArray = false;            // the array (not the entries) was made by the loader

    // The cull radius from the size and origin.
    void ComputeCullRadius();

    // Bounding boxes and collision masks (sprite_mask.cpp). Boxes are left, top, right, bottom.
    // Copies the rectangle into the box in manual mode only.
    void SetBoundingBox(const float rect[4]);
    // Stores a new mode (0 automatic, 1 full image, 2 manual) and recomputes the box.
    void SetBoundingBoxMode(int mode);
    void ComputeBoundingBox();
    // The box for an instance's scale, relative to the instance position.
    void GetScaledBoundingBox(float xscale, float yscale, float out[4]) const;
    // The area the frame's image covers inside the sprite; a memory-manager block the caller frees.
    float* GetBoundingBoxImg(int frame) const;
    // Frees owned runtime masks.
    void FreeMask();
    // The frame's mask bytes (runtime masks before the data file's), or null.
    uint8_t* GetMaskData(int frame) const;
    // Whether pixel (x, y) is solid; null mask bytes count as solid, pixels outside the image as clear.
    bool ColMaskSet(int x, int y, const uint8_t* mask) const;
    static void SetColMaskBit(int x, int y, int rowBytes, uint8_t* mask, int maskSize);
    // Precise runtime masks from the frame bitmaps, for a precise, transparent bitmap sprite with a
    // bitmap for every frame and no shared data-file entries; otherwise the masks are only freed.
    void CreateMask();
    // Sets the box by mode (2 takes rect, clamped to the image; 0 covers the pixels whose alpha,
    // shifted into the top byte, is above threshold) and rebuilds the runtime masks of the kind
    // (0 precise, 1 rectangle: none, 2 ellipse, 3 diamond). Without separate masks every frame's
    // mask includes frame 0's.
    void ComputeMask(bool separate, int mode, const float rect[4], int kind, uint32_t threshold);
    // Fills target (sized already) from the bitmap or the box by kind, then ors in combine if given.
    void TMaskCreate(const CMask* combine, CMask* target, const CBitmap32* bitmap, int kind) const;
    // Reads every frame back from the texture pages; true when every frame got a bitmap.
    bool GenerateBitmapData();
    // The whole frame read back from its page entry, untrimmed; the caller owns it. Null when it
    // cannot be read.
    CBitmap32* GenerateBitmapDataForFrame(int frame) const;
    void FreeBitmapData();

    // ---- Sprites made at run time (sprite_runtime.cpp) ----
    // The skeleton of "<folder><name>.json" and its ".atlas"; false (the sprite untouched) without one.
    bool LoadSkeleton(const char* path, int xorig, int yorig);
    // Reads the file (save area, then bundle) and decodes it by its first bytes, not its name. A
    // path ending in ".json" is tried as a skeleton first. False when nothing decoded.
    bool LoadFromFile(const char* path, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
                      int xorig, int yorig, bool keepAlpha);
    // Starts a background load of the file for this sprite (event 60 follows); always true.
    bool LoadFromFileAsync(const char* path, int frames, int xorig, int yorig, bool prefetch, bool fromBundle);
    // Main thread: the frames (or the skeleton) of a finished request; false for a skeleton without data.
    bool SetupFromRequest(SSpriteAsyncRequest* request);
    bool LoadFromPNGData(const uint8_t* data, int length, int frames, bool precise, bool removeBackground,
                         bool smooth, int xorig, int yorig, bool keepAlpha);
    bool LoadFromGIFData(const uint8_t* data, int length, int frames, bool precise, bool removeBackground,
                         bool smooth, int xorig, int yorig, bool keepAlpha);
    bool LoadFromJPEGData(const uint8_t* data, int length, int frames, bool precise, bool removeBackground,
                          bool smooth, int xorig, int yorig, bool keepAlpha);
    // Width x height 32-bit pixels cut into a strip of frames. False, with a console line, when
    // there are more frames than columns.
    bool LoadFromData(const uint8_t* pixels, int width, int height, int frames, bool precise, bool removeBackground,
                      bool smooth, int xorig, int yorig, bool keepAlpha);
    void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int frames, bool keepAlpha);
    void LoadFromAnimation(IBitmapLoader* loader, bool removeBackground, bool smooth);
    // A one-frame sprite of the bitmap; the name stays.
    bool CreateFromBitmap(IBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload, int xorig,
                          int yorig, bool keepAlpha);
    // Appends the bitmap as a frame stretched to the sprite's size.
    void AddFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // Appends the source's frames (a script error for a destination drawn from data-file pages).
    void AddFromSprite(CSprite* source);
    // Every frame's alpha from the source's frame (wrapping over the source's frames).
    void SetAlphaFromSprite(CSprite* source);
    // A copy of a bitmap sprite with textures of its own (or the source's data-file entries).
    void Assign(const CSprite* source);
    // One texture per frame bitmap; nothing for a sprite drawn from data-file entries.
    void InitTexture();
    // One local entry per frame bitmap over its texture; nothing for data-file entries.
    void InitLocalTPE();
    // The frame's own bitmap, or one read back from its texture (owned set: the caller deletes it).
    CBitmap32* FrameBitmapOrReadBack(int frame, bool* owned) const;
    // Textures, local entries, box and masks made again from the frame bitmaps.
    void RebuildFromBitmaps();
    // Whether the frames are data-file page entries rather than entries of the sprite's own.
    bool SharesEntries() const { return m_ppTPE != nullptr && !m_localTPE; }

    // Precise collision: whether solid pixels of the sprite, placed as an instance is (frame, room
    // box, position, scales, angle in degrees), meet another sprite or a shape.
    bool PreciseCollision(int frameA, const float boxA[4], float xA, float yA, float xscaleA, float yscaleA,
                          float angleA, CSprite* b, int frameB, const float boxB[4], float xB, float yB,
                          float xscaleB, float yscaleB, float angleB);
    // The older test used in collision-compatibility mode.
    bool OrigPreciseCollision(int frameA, const float boxA[4], float xA, float yA, float xscaleA, float yscaleA,
                              float angleA, CSprite* b, int frameB, const float boxB[4], float xB, float yB,
                              float xscaleB, float yscaleB, float angleB);
    bool PreciseCollisionPoint(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle,
                               int px, int py);
    bool PreciseCollisionRectangle(int frame, const float box[4], int x, int y, float xscale, float yscale,
                                   float angle, const float rect[4]);
    bool PreciseCollisionEllipse(int frame, const float box[4], int x, int y, float xscale, float yscale,
                                 float angle, const float rect[4]);
    bool PreciseCollisionLine(int frame, const float box[4], int x, int y, float xscale, float yscale, float angle,
                              int x1, int y1, int x2, int y2);

private:
    // WrapFrame for a frame outside 0 .. frame count - 1.
    int WrapOutside(int frame) const;
    // Frees the local entries and their array.
    void FreeLocalTPE();
    // Whether a sphere about the drawn sprite can be seen (always, while culling is off).
    bool Visible(float x, float y, float xscale, float yscale) const;
    // The quad routines' failure report.
    void DrawFailed(int code) const;
    void DrawSWFObject(const SWF_TimelineObject& object, const vxMatrix& spriteMatrix, const vxMatrix& gradientSpace,
                       const int32_t inner[4], const int32_t fringe[4], bool aa);
};

// fmod into [0, divisor) when the divisor is positive and the value lies outside; else the value.
float fwrap(float value, float divisor);
