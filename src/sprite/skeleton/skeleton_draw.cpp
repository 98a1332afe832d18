// Posed skeletons into the vertex batch: slot by slot, with per-slot blend modes, clipping and
// the tint-black colour of the game shader in force.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "draw/draw_color.h"
#include "draw/primitives.h"
#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "platform/timing.h"
#include "sprite/render_switches.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"

namespace {

// Scratch buffer shared by every slot and every call for world-space vertex positions; its
// contents last only until the next GetSpineTransVerts call, and g_numSpineTransVerts holds its
// capacity.
float* g_spineTransVerts = nullptr;
int g_numSpineTransVerts = 0;
// User shader seen by the previous DrawSkeleton call; the tint-black uniform handle is looked up
// again only when the active shader differs from it.
Shader* g_SpineCurrUserShader = nullptr;
int g_SpineTintBlackUniform = -1;
// Last tint-black value uploaded. It is compared byte for byte, so the batch is flushed and the
// uniform set only when the value changes.
float g_SpineTintBlackCol[4] = {0, 0, 0, 0};

constexpr int kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;
// Index order for a region attachment's four corners as two triangles sharing the 0–2 diagonal.
const unsigned short kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// Resolves an atlas region to a texture id through its page's renderer object, preferring the
// texture-page entry's id. It returns -1 when any link is missing, and DrawSkeleton then skips the
// slot.
int PageTexture(const spAtlasRegion* region)
{
    if (region == nullptr || region->page == nullptr) return -1;
    const auto* t = static_cast<const SSpinePageTexture*>(region->page->rendererObject);
    if (t == nullptr) return -1;
    return t->entry != nullptr ? t->entry->tp : t->textureId;
}

// Scales a 0–1 channel to a byte by truncation and keeps the low eight bits, so 1.0 gives 255 and
// 0.5 gives 127.
uint32_t Channel(float v) { return static_cast<uint32_t>(static_cast<int>(v * 255.0f)) & 0xFF; }

}  // namespace

// When count exceeds the capacity, the scratch buffer grows to the next power of two of at least
// 16 units, so a count of 20 gives 32; it never shrinks. Each unit takes 8 bytes, so every
// allocation size is a multiple of the 128-byte alignment passed to aligned_alloc.
float* GetSpineTransVerts(int count)
{
    if (count > g_numSpineTransVerts) {
        int size = 16;  // 128 bytes, the alignment
        while (size < count) size <<= 1;
        void* grown = std::aligned_alloc(128, static_cast<size_t>(size) * 8);
        // On allocation failure the previous buffer and capacity are kept unchanged.
        if (grown == nullptr) return g_spineTransVerts;
        std::free(g_spineTransVerts);
        g_spineTransVerts = static_cast<float*>(grown);
        g_numSpineTransVerts = size;
    }
    return g_spineTransVerts;
}

// Maps a slot's blend mode number to source and destination factors. The premultiplied flag only
// alters the source factor of modes 0 and 1, and unknown modes fall back to source-alpha over
// inverse-source-alpha.
void ConvertSpineBlend(int mode, bool premultiplied, int* source, int* destination)
{
    switch (mode) {
    case 0: *source = premultiplied ? kOne : kSrcAlpha, *destination = kInvSrcAlpha; break;
    case 1: *source = premultiplied ? kOne : kSrcAlpha, *destination = kOne; break;
    case 2: *source = kDestColour, *destination = kInvSrcAlpha; break;
    case 3: *source = kOne, *destination = kInvSrcColour; break;
    default: *source = kSrcAlpha, *destination = kInvSrcAlpha; break;
    }
}

// Draws one posed skeleton into the batch. The colour is unpacked with red in the low byte, and
// vertices are rotated by angle degrees about (x0, y0) on top of the skeleton's own world
// transform.
void CSkeletonSprite::DrawSkeleton(spSkeleton* skeleton, uint32_t colour, float alpha, float angle, float x0, float y0)
{
    if (skeleton == nullptr) return;
    // The four blend states are saved here and restored at the end only when per-slot blend modes
    // are on, because only then does the loop change them.
    unsigned saved[4] = {};
    const eRenderState states[4] = {eRS_SrcBlend, eRS_DestBlend, eRS_SrcBlendAlpha, eRS_DestBlendAlpha};
    if (g_SpinePerSlotBlendmodes)
        for (int i = 0; i < 4; ++i) saved[i] = g_States.GetRenderState(states[i]);
    bool shaderChanged = false;
    if (g_ActiveUserShader != g_SpineCurrUserShader) {
        g_SpineCurrUserShader = g_ActiveUserShader;
        // shaderChanged forces one tint-black upload after a shader switch, even when the colour
        // matches the cached value, since the new shader's uniform has not been set yet.
        shaderChanged = true;
        g_SpineTintBlackUniform =
            g_SpineCurrUserShader != nullptr ? Shader_Get_Uniform_Handle(g_SpineCurrUserShader, "qs_SpineTintBlackColour") : -1;
    }
    // The angle is negated for the y-down screen. At 90 degrees s is -1 and c is 0, so an offset
    // of (1, 0) from the origin ends at (0, -1), above it.
    const float rad = angle * 3.1415927f / -180.0f, s = std::sin(rad), c = std::cos(rad);
    const float dr = static_cast<float>(colour & 0xFF) / 255.0f, dg = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                db = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    for (spSlot* slot : skeleton->drawOrder) {
        spAttachment* attachment = slot->attachment;
        // A slot without an attachment still ends any clip that this slot closes.
        if (attachment == nullptr) {
            if (m_pClipping != nullptr) spSkeletonClipping_clipEnd(m_pClipping, slot);
            continue;
        }
        if (g_SpinePerSlotBlendmodes) {
            int src, dst;
            ConvertSpineBlend(slot->data->blendMode, m_premultiplied, &src, &dst);
            g_States.SetRenderState(eRS_SrcBlend, static_cast<unsigned>(src));
            g_States.SetRenderState(eRS_SrcBlendAlpha, static_cast<unsigned>(src));
            g_States.SetRenderState(eRS_DestBlend, static_cast<unsigned>(dst));
            g_States.SetRenderState(eRS_DestBlendAlpha, static_cast<unsigned>(dst));
        }
        spColor tint{1, 1, 1, 1};
        // Only region and mesh attachments carry a tint; others keep white.
        if (auto* r = dynamic_cast<spRegionAttachment*>(attachment)) tint = r->color;
        else if (auto* m = dynamic_cast<spMeshAttachment*>(attachment)) tint = m->color;
        const spColor& sc = skeleton->color;
        const float cr = sc.r * slot->color.r, cg = sc.g * slot->color.g, cb = sc.b * slot->color.b,
                    ca = sc.a * slot->color.a;
        // The dark colour is scaled by the draw colour, but its alpha passes through unchanged. A
        // slot with no dark colour uploads zeros.
        if (g_SpineCurrUserShader != nullptr && g_SpineTintBlackUniform != -1) {
            const spColor dark = slot->darkColor != nullptr ? *slot->darkColor : spColor{0, 0, 0, 0};
            const float want[4] = {dark.r * dr, dark.g * dg, dark.b * db, dark.a};
            if (shaderChanged || std::memcmp(want, g_SpineTintBlackCol, sizeof(want)) != 0) {
                // Vertices already queued must be drawn with the old uniform value, so the batch
                // is flushed before the uniform changes.
                Graphics::Flush();
                std::memcpy(g_SpineTintBlackCol, want, sizeof(want));
                Shader_Set_Uniform_F(g_SpineTintBlackUniform, 4, want[0], want[1], want[2], want[3]);
                shaderChanged = false;
            }
        }
        // A clipping attachment draws nothing; it starts clipping for the following slots. The
        // clipper is created only when it is first needed.
        if (auto* clip = dynamic_cast<spClippingAttachment*>(attachment)) {
            if (m_pClipping == nullptr) m_pClipping = spSkeletonClipping_create();
            spSkeletonClipping_clipStart(m_pClipping, slot, clip);
            continue;
        }
        const float* vertices = nullptr;
        const float* uvs = nullptr;
        const unsigned short* triangles = nullptr;
        int vertexFloats = 0, indexCount = 0, texture = -1;
        // Mesh world vertices are written with stride 2, so worldVerticesLength counts floats, two
        // per vertex.
        if (auto* mesh = dynamic_cast<spMeshAttachment*>(attachment)) {
            float* world = GetSpineTransVerts(mesh->worldVerticesLength);
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, world, 0, 2);
            vertices = world;
            vertexFloats = mesh->worldVerticesLength;
            uvs = mesh->uvs.data();
            triangles = mesh->triangles.data();
            indexCount = static_cast<int>(mesh->triangles.size());
            texture = PageTexture(mesh->region);
        } else if (auto* region = dynamic_cast<spRegionAttachment*>(attachment)) {
            float* world = GetSpineTransVerts(4);
            spRegionAttachment_computeWorldVertices(region, slot, world, 0, 2);
            vertices = world;
            vertexFloats = 8;
            uvs = region->uvs;
            triangles = kQuadTriangles;
            indexCount = 6;
            texture = PageTexture(region->region);
        }
        // While a clip is active, the clipper's output replaces the positions, UVs and indices for
        // this slot.
        if (vertices != nullptr && m_pClipping != nullptr && spSkeletonClipping_isClipping(m_pClipping)) {
            spSkeletonClipping_clipTriangles(m_pClipping, vertices, vertexFloats, triangles, indexCount, uvs, 2);
            vertices = m_pClipping->clippedVertices.data();
            vertexFloats = static_cast<int>(m_pClipping->clippedVertices.size());
            uvs = m_pClipping->clippedUVs.data();
            triangles = m_pClipping->clippedTriangles.data();
            indexCount = static_cast<int>(m_pClipping->clippedTriangles.size());
        }
        // Slots with no geometry, with everything clipped away, or with no texture are skipped.
        if (vertices != nullptr && vertexFloats > 0 && indexCount > 0 && texture != -1) {
            TextureTableEntry* entry = GR_Texture_Get(texture);
            Texture* tex = entry != nullptr ? entry->texture : nullptr;
            const uint32_t packed = Channel(tint.r * cr * dr) | Channel(tint.g * cg * dg) << 8 |
                                    Channel(tint.b * cb * db) << 16 | Channel(tint.a * ca * alpha) << 24;
            // Triangles are emitted unindexed: each index becomes its own vertex, so a region
            // takes six vertices.
            auto* out = static_cast<Vertex_PosColourUV*>(
                Graphics::AllocVerts(ePrim_TriangleList, tex, kVertexFormat_PosColourUV, indexCount));
            for (int i = 0; i < indexCount; ++i) {
                const int k = triangles[i];
                const float vx = vertices[2 * k] - x0, vy = vertices[2 * k + 1] - y0;
                out[i] = {vx * c - vy * s + x0, vy * c + vx * s + y0, GR_Depth, packed, uvs[2 * k], uvs[2 * k + 1]};
            }
        }
        // The clip is ended per slot so the clipper can close the region at the slot it was told
        // ends it; clipEnd2 after the loop closes any clip still open.
        if (m_pClipping != nullptr) spSkeletonClipping_clipEnd(m_pClipping, slot);
    }
    if (m_pClipping != nullptr) spSkeletonClipping_clipEnd2(m_pClipping);
    if (g_SpinePerSlotBlendmodes)
        for (int i = 0; i < 4; ++i) g_States.SetRenderState(states[i], saved[i]);
}

// Draws for the instance currently being drawn. If that instance has a skeleton, it is posed and
// drawn about its own skeleton position. Otherwise the call falls through to the named overload,
// which poses a temporary instance with the first animation and the default skin.
void CSkeletonSprite::Draw(float frame, float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha)
{
    spBone_setYDown(1);
    CInstance* drawn = ms_drawInstance;
    CSkeletonInstance* si = drawn != nullptr && g_SkeletonInstanceHooks.instanceSkeleton != nullptr
                                ? g_SkeletonInstanceHooks.instanceSkeleton(drawn)
                                : nullptr;
    if (si == nullptr) {
        Draw(nullptr, nullptr, frame, x, y, xs, ys, angle, colour, alpha, nullptr);
        return;
    }
    if (si->m_pSpineSkeleton == nullptr) return;
    si->SetAnimationTransform(frame, x, y, xs, ys, angle, drawn, nullptr);
    DrawSkeleton(si->m_pSpineSkeleton, colour, alpha, angle, si->m_pSpineSkeleton->x, si->m_pSpineSkeleton->y);
    // Collision outlines are drawn after the skeleton, and only when the instance's
    // m_drawCollision is set.
    if (si->m_drawCollision) DrawCollisionBounds(si->m_pBounds);
}

// Uses the given instance's skeleton when one exists, else a temporary one deleted at the end. A
// null animation selects the first animation and a null skin the default skin. Named ones are
// selected only when they differ from the current ones, so repeated calls keep their playback
// state.
void CSkeletonSprite::Draw(const char* animation, const char* skin, float frame, float x, float y, float xs, float ys,
                           float angle, uint32_t colour, float alpha, CInstance* instance)
{
    spBone_setYDown(1);
    CSkeletonInstance* si = instance != nullptr && g_SkeletonInstanceHooks.instanceSkeleton != nullptr
                                ? g_SkeletonInstanceHooks.instanceSkeleton(instance)
                                : nullptr;
    CSkeletonInstance* temporary = si == nullptr ? new CSkeletonInstance(this) : nullptr;
    if (si == nullptr) si = temporary;
    const spAnimation* before = si->m_pAnimation;
    if (animation != nullptr) {
        if (std::strcmp(animation, si->GetAnimation(0)) != 0) si->SelectAnimation(animation, true, nullptr);
    } else {
        si->SelectAnimation(nullptr, true, nullptr);
    }
    if (skin != nullptr) {
        const spSkin* worn = si->m_pSpineSkeleton != nullptr ? si->m_pSpineSkeleton->skin : nullptr;
        // A skeleton with no skin compares as the empty string.
        if (std::strcmp(skin, worn != nullptr ? worn->name.c_str() : "") != 0) si->SelectSkin(skin);
    } else {
        si->SelectSkin(static_cast<const char*>(nullptr));
    }
    // A change of animation forces the next pose, even at an unchanged frame.
    if (si->m_pAnimation != before) si->m_forceUpdate = true;
    si->SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    if (si->m_pSpineSkeleton != nullptr) DrawSkeleton(si->m_pSpineSkeleton, colour, alpha, angle, x, y);
    delete temporary;
}

// Draws a throwaway instance posed at a time in seconds rather than at a frame number.
void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float seconds, float x, float y, float xs,
                               float ys, float angle, uint32_t colour, float alpha)
{
    spBone_setYDown(1);
    CSkeletonInstance si(this);
    si.SelectAnimation(animation, true, nullptr);
    si.SelectSkin(skin);
    si.SetAnimationTransformTime(seconds, x, y, xs, ys, angle);
    if (si.m_pSpineSkeleton != nullptr) DrawSkeleton(si.m_pSpineSkeleton, colour, alpha, angle, x, y);
}

// Draws a copy of source posed at another animation and frame. After posing, every attachment that
// source currently shows is set on the copy again, because selecting a skin may reset the slots to
// the setup pose.
void CSkeletonSprite::DrawFrame(const CSkeletonInstance* source, const char* animation, const char* skin, float frame,
                                float x, float y, float xs, float ys, float angle, uint32_t colour, float alpha)
{
    if (source == nullptr || source->m_pSpineSkeleton == nullptr) return;
    spBone_setYDown(1);
    CSkeletonInstance copy(source);
    copy.SelectAnimation(animation, true, nullptr);
    copy.SelectSkin(skin);
    copy.SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, nullptr);
    if (copy.m_pSpineSkeleton == nullptr) return;
    for (const auto& slot : source->m_pSpineSkeleton->slots)
        if (slot->attachment != nullptr)
            copy.SetAttachment(slot->data->name.c_str(), slot->attachment->name.c_str(), true);
    DrawSkeleton(copy.m_pSpineSkeleton, colour, alpha, angle, x, y);
}

// Without an active user shader this uses the plain line primitive. Otherwise it emits a
// two-vertex line list on the solid white texture into the batch.
void CSkeletonSprite::DrawCollisionLine(float x1, float y1, float x2, float y2)
{
    if (g_ActiveUserShader == nullptr) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    if (g_SolidWhiteTexturePtr == nullptr) return;
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_LineList, g_SolidWhiteTexturePtr, kVertexFormat_PosColourUV, 2));
    // The draw colour's alpha byte is forced to opaque.
    const uint32_t colour = Draw_Color | 0xFF000000u;
    v[0] = {x1, y1, GR_Depth, colour, 0, 0};
    v[1] = {x2, y2, GR_Depth, colour, 0, 0};
}

// Draws the axis-aligned box of the bounds, then every polygon as a closed outline.
void CSkeletonSprite::DrawCollisionBounds(const spSkeletonBounds* b)
{
    if (b == nullptr) return;
    DrawCollisionLine(b->minX, b->minY, b->minX, b->maxY);
    DrawCollisionLine(b->minX, b->maxY, b->maxX, b->maxY);
    DrawCollisionLine(b->maxX, b->maxY, b->maxX, b->minY);
    DrawCollisionLine(b->maxX, b->minY, b->minX, b->minY);
    for (int p = 0; p < b->count; ++p) {
        const spPolygon& poly = b->polygons[static_cast<size_t>(p)];
        // Polygon counts are in floats, so n is the vertex count. The last edge wraps back to
        // vertex 0, and an empty polygon draws nothing.
        const int n = poly.count / 2;
        for (int i = 0; i < n; ++i) {
            const int j = (i + 1) % n;
            DrawCollisionLine(poly.vertices[static_cast<size_t>(2 * i)], poly.vertices[static_cast<size_t>(2 * i + 1)],
                              poly.vertices[static_cast<size_t>(2 * j)], poly.vertices[static_cast<size_t>(2 * j + 1)]);
        }
    }
}

void CSkeletonSprite::DrawCollision(const char* animation, uint32_t, CSprite* sprite, float frame, float x, float y,
                                    float xs, float ys, float angle)
{
    // The lines take the current draw colour, whatever colour is asked for.
    CSkeletonInstance si(this);
    si.SelectAnimation(animation, true, nullptr);
    // The sprite is passed so the pose uses its playback rate.
    si.SetAnimationTransform(frame, x, y, xs, ys, angle, nullptr, sprite);
    DrawCollisionBounds(si.m_pBounds);
}
