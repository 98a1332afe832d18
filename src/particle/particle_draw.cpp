/*
 * Draws particle systems. ParticleSystem_Draw walks a system's enabled emitters and hands each
 * particle list to DrawParticles in the system's draw order. Each particle is drawn as a sprite
 * frame when its type has a sprite, otherwise as the game data's embedded shape image, otherwise
 * as a textured quad from the built-in shape textures. Additive types switch the blend state for
 * as long as they run, and BlendSaver puts it back. The depth helpers let a caller visit the
 * automatically drawn systems from the largest depth down. The shape textures and the flat white
 * texture are made at start-up and freed at shut-down.
 */
#include "particle/particle_draw.h"

#include <cmath>
#include <vector>
#include "draw/draw_color.h"
#include "draw/tpage_quads.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/vertex_batch.h"
#include "room/room_draw.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

// Indexed by particle shape; set by Part_SetupEmbeddedImages.
VXTPageEntry* g_ParticleImages[g_ParticleImages_Count] = {};

void Part_SetupEmbeddedImages()
{
    static const char* const kNames[g_ParticleImages_Count] = {
        "pt_shape_pixel", "pt_shape_disk",   "pt_shape_square", "pt_shape_line",      "pt_shape_star",
        "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
        "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};
    // Slot k takes the image named kNames[k], so shape 10 is "pt_shape_explosion"; a name the game
    // data lacks leaves its slot null.
    for (int k = 0; k < g_ParticleImages_Count; ++k) {
        const EmbeddedImage* image = EmbeddedImage_Find(kNames[k], true);
        g_ParticleImages[k] = image != nullptr ? image->tpe : nullptr;
    }
}
Texture* g_ParticleTextures[16] = {};
Texture* g_pFlatTexture = nullptr;
Texture* (*g_pfnImageStoreTexture)(int n) = nullptr;

namespace {

// Sentinel returned by the depth searches when no system qualifies; it lies below any depth in
// real use.
constexpr float kNoDepth = -1e9f;

// Triangle wave over 0..4: Tri(0) = -1, Tri(1) = 0, Tri(2) = 1, Tri(3) = 0. The callers feed (n %
// 16) * 0.25 into it, which gives a value in -1..1 cycling every 16 steps.
inline float Tri(float v)
{
    return (v > 2.0f ? 4.0f - v : v) - 1.0f;
}

// The four blend factors a list of particles found, put back after additive ones.
class BlendSaver {
public:
    BlendSaver()
    {
        // The blend factors are captured once when the pass starts, so Normal restores the state
        // found then and not a default.
        for (int k = 0; k < 4; ++k) m_saved[k] = g_States.GetRenderState(kStates[k]);
    }
    ~BlendSaver() { Normal(); }
    void Additive()
    {
        // The flag skips the four state writes when consecutive particles share a blend mode.
        if (m_additive) return;
        static constexpr unsigned kAdd[4] = {eBlend_SrcAlpha, eBlend_One, eBlend_SrcAlpha, eBlend_One};
        for (int k = 0; k < 4; ++k) g_States.SetRenderState(kStates[k], kAdd[k]);
        m_additive = true;
    }
    void Normal()
    {
        if (!m_additive) return;
        for (int k = 0; k < 4; ++k) g_States.SetRenderState(kStates[k], m_saved[k]);
        m_additive = false;
    }

private:
    static constexpr eRenderState kStates[4] = {eRS_SrcBlend, eRS_DestBlend, eRS_SrcBlendAlpha, eRS_DestBlendAlpha};
    unsigned m_saved[4];
    bool m_additive = false;
};

// Appends two triangles forming a quad of half-size hx by hy centred on (x, y), rotated by
// radians, with u and v spanning the whole texture.
void ShapeQuad(Texture* texture, float x, float y, float hx, float hy, float radians, uint32_t colour, float alpha)
{
    // The centre is truncated toward zero, so the quad sits on whole coordinates.
    const float x0 = std::trunc(x), y0 = std::trunc(y);
    const float dx[4] = {-hx, hx, hx, -hx}, dy[4] = {-hy, -hy, hy, hy};
    float cx[4], cy[4];
    // Angles under 0.0001 radians are treated as none, which skips the sine and cosine and keeps
    // the corners exactly axis-aligned.
    const bool turned = std::fabs(radians) >= 0.0001f;
    const float s = turned ? std::sin(radians) : 0.0f, c = turned ? std::cos(radians) : 1.0f;
    for (int k = 0; k < 4; ++k) {
        cx[k] = turned ? x0 + c * dx[k] + s * dy[k] : x0 + dx[k];
        cy[k] = turned ? y0 - s * dx[k] + c * dy[k] : y0 + dy[k];
    }
    const uint32_t* colours = Graphics::GetColourArray(colour, alpha);
    // Corners 0-1-2 and 2-3-0 make the two triangles; corner k uses colours[k], the per-corner
    // colours GetColourArray returns.
    static constexpr int kCorner[6] = {0, 1, 2, 2, 3, 0};
    static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    auto* v = static_cast<Vertex_PosColourUV*>(Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourUV, 6));
    for (int i = 0; i < 6; ++i) {
        const int k = kCorner[i];
        v[i] = {cx[k], cy[k], GR_Depth, colours[k], kU[k], kV[k]};
    }
}

// Multiplies the three low colour bytes pairwise and scales back to 0..255, truncating: bytes 200
// and 128 give 200*128/255 = 100.39, stored as 100. The top byte is dropped.
uint32_t Tint(uint32_t particle, uint32_t draw)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float p = static_cast<float>((particle >> shift) & 0xFF), d = static_cast<float>((draw >> shift) & 0xFF);
        out |= static_cast<uint32_t>(static_cast<int>(p * d / 255.0f)) << shift;
    }
    return out;
}

}  // namespace

int Particle_SpriteFrame(const RParticle& p, const RParticleType& t, int frames)
{
    if (!t.animate) return p.image;
    if (!t.stretch || p.life < 1) return p.image + p.age;
    // Stretched animation spreads the frames over the whole life: age 15, 4 frames, life 30 gives
    // image + 15*4/30 = image + 2. The product is taken in 64 bits so a large age times frames
    // cannot overflow, and the life < 1 check keeps the division away from zero.
    return p.image + static_cast<int>(static_cast<int64_t>(p.age) * frames / p.life);
}

void DrawParticles(RParticleSystem* system, DynamicArrayOfRParticle& particles, int start, int end, int step,
                   uint32_t colour, float alpha)
{
    // Created for each list, so the blend state is restored when DrawParticles returns, even
    // through an early return.
    BlendSaver blend;
    for (int i = start; i != end; i += step) {
        const RParticle& p = particles.slots[static_cast<size_t>(i)];
        // A particle with life below 1 ends the pass, so the slots after it in this list are not
        // visited.
        if (p.life < 1) return;
        const RParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        int frame = 0;
        if (sprite != nullptr) {
            // A sprite with no frames, or a shape outside the image table when there is no sprite,
            // also ends the whole pass rather than skipping the one particle.
            if (sprite->m_numb <= 0) return;
            frame = Particle_SpriteFrame(p, *t, sprite->m_numb);
        } else if (t->shape < 0 || t->shape >= g_ParticleImages_Count) {
            return;
        }
        float angle = p.angle;
        if (t->ang_relative) angle += p.direction;
        // The wiggles are driven by age plus seed, with different seed multiples for angle and
        // size, so the two oscillate out of step and differ between particles. At (age + 2*seed) %
        // 16 = 8, Tri gives 1 and the full ang_wiggle is added.
        angle += Tri(static_cast<float>((p.age + 2 * p.seed) % 16) * 0.25f) * t->ang_wiggle;
        const float size = p.size + Tri(static_cast<float>((p.age + p.seed) % 16) * 0.25f) * t->size_wiggle;
        if (t->additive) {
            blend.Additive();
        } else {
            blend.Normal();
        }
        // The draw colour tints the particle colour byte by byte, and the draw alpha multiplies
        // the particle's alpha.
        const uint32_t c = Tint(p.color, colour);
        const float a = p.alpha * alpha;
        const float x = p.x + system->xdraw, y = p.y + system->ydraw;
        const float xs = t->xscale * size, ys = t->yscale * size;
        if (sprite != nullptr) {
            sprite->Draw(static_cast<float>(frame), x, y, xs, ys, angle, c, a);
        } else if (VXTPageEntry* image = g_ParticleImages[t->shape]) {
            // Angles are kept in degrees and converted to radians here; the embedded image and the
            // quad are both treated as 32 units per half-side before scaling.
            GR_Texture_Draw(image, 32, 32, x, y, xs, ys, angle * 0.017453292f, c, a);
        } else if (Texture* texture = g_ParticleTextures[t->shape]) {
            ShapeQuad(texture, x, y, 32 * xs, 32 * ys, angle * 0.017453292f, c, a);
        }
    }
}

void ParticleSystem_Draw(int ps, uint32_t colour, float alpha)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    for (int e = 0; e < s->EmitterCount(); ++e) {
        RParticleEmitter* em = s->emitters[static_cast<size_t>(e)];
        if (!em->enabled) continue;
        DynamicArrayOfRParticle& a = em->particles;
        // Draw order chooses the direction: oldtonew walks the slots upward from 0, otherwise
        // downward from count-1 to 0.
        if (s->oldtonew) {
            DrawParticles(s, a, 0, a.count, 1, colour, alpha);
        } else {
            DrawParticles(s, a, a.count - 1, -1, -1, colour, alpha);
        }
    }
}

// Only systems with automaticdraw count; with none, the result is kNoDepth.
float ParticleSystem_LargestDepth()
{
    float best = kNoDepth;
    for (const RParticleSystem* s : partsystems)
        if (s != nullptr && s->automaticdraw && s->depth > best) best = s->depth;
    return best;
}

// Returns the largest depth strictly below depth, so repeated calls step downward. With systems at
// 50 and -15000: LargestDepth gives 50, NextDepth(50) gives -15000, and NextDepth(-15000) gives
// kNoDepth.
float ParticleSystem_NextDepth(float depth)
{
    float best = kNoDepth;
    for (const RParticleSystem* s : partsystems)
        if (s != nullptr && s->automaticdraw && s->depth < depth && s->depth > best) best = s->depth;
    return best;
}

// Depths within 0.01 of the one asked for are drawn together, in index order, so nearly equal
// depths from the search above are not missed.
void ParticleSystem_DrawDepth(float depth)
{
    for (size_t ps = 0; ps < partsystems.size(); ++ps) {
        const RParticleSystem* s = partsystems[ps];
        if (s != nullptr && s->automaticdraw && std::fabs(s->depth - depth) <= 0.01f)
            ParticleSystem_Draw(static_cast<int>(ps), 0xFFFFFF, 1.0f);
    }
}

void ParticleSystem_AutoDraw(int ps)
{
    const RParticleSystem* s = ParticleSystem_Get(ps);
    if (s != nullptr && s->automaticdraw) ParticleSystem_Draw(ps, 0xFFFFFF, 1.0f);
}

void Part_CreateTextures()
{
    for (Texture*& t : g_ParticleTextures) t = nullptr;
    if (g_pfnImageStoreTexture != nullptr) {
        // Slots 0-13 take image store entries 1-14 and the cursor takes entry 16; without an
        // installed store these stay null and only the flat texture is made.
        for (int k = 0; k < 14; ++k) g_ParticleTextures[k] = g_pfnImageStoreTexture(k + 1);
        g_MouseCursor = g_pfnImageStoreTexture(16);
    }
    // A 64x64 block of 0xFF bytes, 4 per pixel, which is the flat white texture in slot 14.
    static const std::vector<uint8_t> white(64 * 64 * 4, 0xFF);
    g_ParticleTextures[14] = Graphics::CreateTextureFromData(white.data(), static_cast<int>(white.size()), 64, 64, nullptr, 0);
    g_pFlatTexture = g_ParticleTextures[14];
}

// Only slots 0-14 are freed, because Part_CreateTextures fills no others.
void Part_FreeTextures()
{
    for (int k = 0; k < 15; ++k) {
        if (g_ParticleTextures[k] != nullptr) Graphics::FreeTexture(g_ParticleTextures[k]);
        g_ParticleTextures[k] = nullptr;
    }
    g_pFlatTexture = nullptr;
}
