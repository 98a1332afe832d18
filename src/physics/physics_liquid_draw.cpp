// Drawing liquid particles as sprite frames, one quad a particle.
#include <cmath>
#include "draw/tpage_quads.h"
#include "gfx/tpage_entry.h"
#include "physics/physics_world.h"
#include "sprite/sprite.h"

namespace {

// The frame's entry for a subimage (wrapped, made non-negative), or null.
VXTPageEntry* FrameEntry(const CSprite* sprite, int subimage)
{
    // A missing sprite, a missing frame table or a frame count of zero or less gives null, and
    // both draw methods then return without drawing anything.
    if (sprite == nullptr || sprite->m_ppTPE == nullptr || sprite->m_numb <= 0) return nullptr;
    // In C++ the % operator keeps the sign of the left operand. With 4 frames, subimage 9 gives 1,
    // while subimage -1 gives -1 here and becomes 3 on the next line, which is the last frame.
    int frame = subimage % sprite->m_numb;
    if (frame < 0) frame += sprite->m_numb;
    return sprite->m_ppTPE[frame];
}

}  // namespace

bool CPhysicsWorld::ParticleMatches(int i, unsigned typeMask, int category) const
{
    const uint32_t flags = m_pLiquid->Flags()[i];
    // A particle whose flags are 0 passes any mask. A particle with flags set passes only if it
    // shares at least one bit with typeMask.
    if (flags != 0 && (flags & typeMask) == 0) return false;
    // Category 0 matches every particle. Any other category must equal the low 32 bits of the
    // particle's user data, which CreateParticle fills with the category.
    return category == 0 || static_cast<int32_t>(m_pLiquid->UserData()[i]) == category;
}

void CPhysicsWorld::DrawParticles(unsigned typeMask, int category, const CSprite* sprite, int subimage)
{
    VXTPageEntry* e = FrameEntry(sprite, subimage);
    if (e == nullptr) return;
    // Engine positions are room pixels times m_scale, so multiplying by the inverse turns them
    // back into pixels.
    const float inv = 1.0f / m_scale;
    // A crop size of zero is drawn as 1 pixel, so the quad never collapses.
    const float cw = e->CropWidth != 0 ? e->CropWidth : 1, ch = e->CropHeight != 0 ? e->CropHeight : 1;
    for (int i = 0; i < m_pLiquid->Count(); ++i) {
        if (!ParticleMatches(i, typeMask, category)) continue;
        const b2Vec2 p = inv * m_pLiquid->Positions()[i];
        // The quad is unscaled and unrotated: the particle's position, moved by the frame's offset
        // and back by the sprite's origin, gives its top-left corner.
        const float left = p.x + e->XOffset - sprite->m_xorigin, top = p.y + e->YOffset - sprite->m_yorigin;
        // The stored colour keeps alpha in its top byte and the colour in its low 24 bits. For
        // example, 0x80FF0000 passes colour 0xFF0000 and alpha 128/255, about 0.502.
        const uint32_t c = m_pLiquid->Colours()[i];
        // When the draw call reports failure, the loop stops and the remaining particles are not
        // drawn.
        if (!GR_Texture_Draw_Pos(e, left, top, left + cw, top, left + cw, top + ch, left, top + ch, c & 0xFFFFFF,
                                 static_cast<float>(c >> 24) / 255.0f))
            return;
    }
}

void CPhysicsWorld::DrawParticlesExt(unsigned typeMask, int category, const CSprite* sprite, int subimage,
                                     float xscale, float yscale, float angle, unsigned colour, float alpha)
{
    VXTPageEntry* e = FrameEntry(sprite, subimage);
    if (e == nullptr) return;
    const float inv = 1.0f / m_scale;
    const float cw = e->CropWidth != 0 ? e->CropWidth : 1, ch = e->CropHeight != 0 ? e->CropHeight : 1;
    // The two edge offsets on each axis are measured from the particle and scaled before any
    // rotation. Index 0 is the left or top edge, and index 1 is the right or bottom edge.
    const float dx[2] = {(e->XOffset - sprite->m_xorigin) * xscale, (e->XOffset - sprite->m_xorigin + cw) * xscale};
    const float dy[2] = {(e->YOffset - sprite->m_yorigin) * yscale, (e->YOffset - sprite->m_yorigin + ch) * yscale};
    // Angles below 0.001 in magnitude skip the rotation and use plain offsets.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float s = std::sin(angle), c = std::cos(angle);
    // Alpha is clamped to the range 0 to 1, and a NaN or infinite alpha becomes 0.
    const float a = std::isfinite(alpha) ? std::fmin(std::fmax(alpha, 0.0f), 1.0f) : 0.0f;
    for (int i = 0; i < m_pLiquid->Count(); ++i) {
        if (!ParticleMatches(i, typeMask, category)) continue;
        const b2Vec2 p = inv * m_pLiquid->Positions()[i];
        b2Vec2 corner[4];
        // The corners run top-left, top-right, bottom-right, bottom-left, the same order
        // DrawParticles passes.
        const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const float x = dx[order[k][0]], y = dy[order[k][1]];
            // Each offset is turned by the angle in radians as x' = c*x + s*y and y' = -s*x + c*y.
            // With an angle of π/2, the offset (1, 0) becomes (0, -1).
            corner[k] = turned ? b2Vec2(p.x + c * x + s * y, p.y - s * x + c * y) : b2Vec2(p.x + x, p.y + y);
        }
        // Every particle gets the caller's colour and alpha here, where DrawParticles uses each
        // particle's own colour.
        if (!GR_Texture_Draw_Pos(e, corner[0].x, corner[0].y, corner[1].x, corner[1].y, corner[2].x, corner[2].y,
                                 corner[3].x, corner[3].y, colour & 0xFFFFFF, a))
            return;
    }
}
