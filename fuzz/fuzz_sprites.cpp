// The page entries (TPAG), sprites (SPRT) and backgrounds (BGND) of an otherwise valid data file,
// from any bytes: they load or the file is refused with an error, without a crash, leak or
// over-read. Every loaded sprite answers its frames' textures and entries, its masks, bounding
// boxes and precise collisions against points, rectangles, ellipses, lines and the other sprites;
// every background its entry and tile ids.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chunk_frame.h"
#include "fuzz_support.h"
#include "gfx/tpage_entry.h"
#include "platform/memory_manager.h"
#include "runner/data_load.h"
#include "seed_frames.h"
#include "sprite/background.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

constexpr int kExercised = 16;


// Reads every field, so an entry that lies partly outside the file is seen.
int EntrySum(const VXTPageEntry* e)
{
    if (e == nullptr) return 0;
    VXTPageEntry copy;
    std::memcpy(&copy, e, sizeof copy);
    return copy.x + copy.y + copy.w + copy.h + copy.XOffset + copy.YOffset + copy.CropWidth + copy.CropHeight +
           copy.ow + copy.oh + copy.tp;
}

// The frames a test looks at: both ends, past them and a few between.
std::vector<int> FramesOf(const CSprite& s)
{
    std::vector<int> frames = {-2, -1, 0, 1, 2, 7};
    if (s.m_numb > 0) frames.insert(frames.end(), {s.m_numb - 1, s.m_numb, s.m_numb / 2});
    return frames;
}

void Masks(CSprite& s)
{
    for (int f : FramesOf(s)) {
        const uint8_t* mask = s.GetMaskData(f);
        if (mask == nullptr) continue;
        // Rows and columns near both edges and just outside.
        const int w = s.m_width, h = s.m_height;
        for (int y : {-1, 0, 1, h / 2, h - 2, h - 1, h})
            for (int x : {-1, 0, 1, 7, 8, w / 2, w - 2, w - 1, w}) (void)s.ColMaskSet(x, y, mask);
    }
}

void Collisions(CSprite& s, CSprite* other)
{
    static const float kScales[][2] = {{1.0f, 1.0f}, {-2.0f, 0.5f}};
    static const float kAngles[] = {0.0f, 33.0f};
    for (const auto& scale : kScales)
        for (float angle : kAngles)
            for (int f : {0, 1, -1}) {
                float box[4];
                s.GetScaledBoundingBox(scale[0], scale[1], box);
                const int x = 20, y = 30;
                box[0] += x, box[2] += x, box[1] += y, box[3] += y;
                for (int p : {0, 5, 20, 35})
                    (void)s.PreciseCollisionPoint(f, box, x, y, scale[0], scale[1], angle, p, p + 5);
                const float rect[4] = {10.0f, 20.0f, 40.0f, 45.0f};
                (void)s.PreciseCollisionRectangle(f, box, x, y, scale[0], scale[1], angle, rect);
                (void)s.PreciseCollisionEllipse(f, box, x, y, scale[0], scale[1], angle, rect);
                (void)s.PreciseCollisionLine(f, box, x, y, scale[0], scale[1], angle, 0, 0, 40, 50);
                (void)s.PreciseCollisionLine(f, box, x, y, scale[0], scale[1], angle, 25, 0, 25, 60);
                if (other == nullptr) continue;
                float otherBox[4];
                other->GetScaledBoundingBox(1.0f, 1.0f, otherBox);
                otherBox[0] += 24, otherBox[2] += 24, otherBox[1] += 28, otherBox[3] += 28;
                (void)s.PreciseCollision(f, box, x, y, scale[0], scale[1], angle, other, 0, otherBox, 24, 28, 1.0f,
                                         1.0f, 0.0f);
                (void)s.OrigPreciseCollision(f, box, x, y, scale[0], scale[1], angle, other, 0, otherBox, 24, 28,
                                             1.0f, 1.0f, 0.0f);
            }
}

void ExerciseSprite(int index)
{
    CSprite* s = Sprite_Data(index);
    if (s == nullptr) return;
    const char* name = Sprite_Name(index);
    const int found = Sprite_Find(name);
    CHECK(found >= 0 && std::strcmp(Sprite_Name(found), name) == 0);
    int sum = 0;
    for (int f : FramesOf(*s)) {
        if (s->m_numb > 0) {
            const int wrapped = s->WrapFrame(f);
            CHECK(wrapped >= 0 && wrapped < s->m_numb);
        }
        const intptr_t texture = s->GetTexture(f);
        if (s->m_ppTPE != nullptr && texture != -1) sum += EntrySum(reinterpret_cast<const VXTPageEntry*>(texture));
        float* box = s->GetBoundingBoxImg(f);
        MemoryManager::Free(box);
    }
    (void)sum;
    Masks(*s);
    // A precise test costs up to a mask's pixels: a few sprites test every shape.
    if (index < 4) Collisions(*s, Sprite_Data((index + 1) % Sprite_Number()));
    for (int mode : {1, 2, 0}) {
        s->SetBoundingBoxMode(mode);
        float out[4];
        s->GetScaledBoundingBox(1.0f, 1.0f, out);
    }
}

void ExerciseBackground(int index)
{
    CBackground* b = Background_Data(index);
    if (b == nullptr) return;
    CHECK(Background_Find(Background_Name(index)) >= 0);
    (void)b->GetTexture();
    (void)EntrySum(b->m_pTPE);
    uint32_t sum = 0;
    const int64_t ids = static_cast<int64_t>(b->m_TileCount) * b->m_FramesPerTile;
    if (b->m_pTileIds != nullptr)
        for (int64_t i = 0; i < ids; i += std::max<int64_t>(1, ids / 64)) sum += b->m_pTileIds[i];
    if (ids > 0 && b->m_pTileIds != nullptr) sum += b->m_pTileIds[ids - 1];
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::LoadSetup setup;
    static const fuzzframe::Layout frame =
        fuzzframe::BuildEmpty(fuzzframe::kSpriteAreas, fuzzframe::WriteSpriteFrame);
    std::vector<fuzzframe::Part> parts;
    std::vector<uint8_t> image;
    if (!fuzzframe::SplitParts(data, size, fuzzframe::kSpriteAreas.size(), parts) ||
        !fuzzframe::Splice(frame, fuzzframe::kSpriteAreas, parts, image))
        return 0;
    const auto length = static_cast<uint32_t>(image.size());
    if (GetResolution(image.data(), length) && LoadGameData(image.data(), length)) {
        // Thousands of slots may name one record: the first few tell as much, at a bearable cost.
        for (int i = 0, n = std::min(Sprite_Number(), kExercised); i < n; ++i) ExerciseSprite(i);
        for (int i = 0, n = std::min(Background_Number(), kExercised); i < n; ++i) ExerciseBackground(i);
    }
    testsupport::EndPlayedGame();
    return 0;
}
