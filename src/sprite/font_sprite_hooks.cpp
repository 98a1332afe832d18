#include "sprite/font_sprite_hooks.h"

#include "draw/font.h"
#include "gfx/tpage_entry.h"
#include "platform/memory_manager.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

// A skeleton sprite's page entries are its atlas pages and its frames are poses: no frame is an
// image a font can take.
const CSprite* FramedSprite(int index)
{
    const CSprite* s = Sprite_Data(index);
    return s != nullptr && s->m_numb > 0 && s->m_kind != SPRITE_KIND_SKELETON ? s : nullptr;
}

bool Info(int index, int* frames, int* width, int* height, int* xorigin, int* yorigin)
{
    const CSprite* s = FramedSprite(index);
    if (s == nullptr) return false;
    *frames = s->m_numb;
    *width = s->m_width;
    *height = s->m_height;
    *xorigin = s->m_xorigin;
    *yorigin = s->m_yorigin;
    return true;
}

// The image's horizontal span inside its frame: the page entry's trimmed image, else the frame
// image's own box.
bool FrameExtent(int index, int frame, float* left, float* right)
{
    const CSprite* s = FramedSprite(index);
    if (s == nullptr) return false;
    const int f = s->WrapFrame(frame);
    // Only a bitmap sprite has one entry per frame.
    if (s->m_kind == SPRITE_KIND_BITMAP && s->m_ppTPE != nullptr && s->m_ppTPE[f] != nullptr) {
        const VXTPageEntry* e = s->m_ppTPE[f];
        *left = static_cast<float>(e->XOffset);
        *right = static_cast<float>(e->XOffset + e->CropWidth);
        return true;
    }
    float* box = s->GetBoundingBoxImg(f);
    *left = box[0];
    *right = box[2];
    MemoryManager::Free(box);
    return true;
}

void Draw(int index, float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
          float alpha)
{
    if (CSprite* s = Sprite_Data(index)) s->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
}

void DrawGeneral(int index, int frame, float left, float top, float width, float height, float x, float y,
                 float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                 float alpha)
{
    if (CSprite* s = Sprite_Data(index))
        s->DrawGeneral(frame, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
}

}  // namespace

void Sprite_InstallFontHooks()
{
    g_FontSpriteHooks.exists = &Sprite_Exists;
    g_FontSpriteHooks.name = &Sprite_Name;
    g_FontSpriteHooks.info = &Info;
    g_FontSpriteHooks.frameExtent = &FrameExtent;
    g_FontSpriteHooks.draw = &Draw;
    g_FontSpriteHooks.drawGeneral = &DrawGeneral;
}
