#include "instance/instance.h"

#include <algorithm>
#include <cmath>
#include "instance/collision_tree.h"
#include "script/profiler.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

bool CInstance::HasCollisionShape() const
{
    return Sprite_Exists(i_spriteindex) || Sprite_Exists(i_maskindex);
}

namespace {

// Compatibility boxes are whole pixels: ties go to the even neighbour.
float Whole(float v)
{
    return std::nearbyint(v);
}

}  // namespace

void CInstance::Compute_BoundingBox(bool updateTree)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_Compute_BoundingBox);
    const float old[4] = {i_bbox[0], i_bbox[1], i_bbox[2], i_bbox[3]};
    ComputeBox();
    if (updateTree) CollisionUpdate(this, old);
}

void CInstance::ComputeBox()
{
    const CSprite* s = Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
    if (s == nullptr) {
        i_bbox[0] = i_x;
        i_bbox[1] = i_y;
        i_bbox[2] = i_x;
        i_bbox[3] = i_y;
        m_Instflags &= ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_SHAPE_TEST);
        return;
    }
    const bool compat = g_Collision_Compatibility_Mode;
    const float L = s->m_bbox[0], T = s->m_bbox[1], R = s->m_bbox[2], B = s->m_bbox[3];
    const float ox = static_cast<float>(s->m_xorigin), oy = static_cast<float>(s->m_yorigin);
    const float sx = i_imagescalex, sy = i_imagescaley;
    if (i_imageangle == 0.0f) {
        float left = (L - ox) * sx + i_x;
        float right = (R - L + 1.0f) * sx + left;
        float top = (T - oy) * sy + i_y;
        float bottom = (B - T + 1.0f) * sy + top;
        if (compat) {
            left = Whole(left), right = Whole(right), top = Whole(top), bottom = Whole(bottom);
        }
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        if (compat) right -= 1.0f, bottom -= 1.0f;
        i_bbox[0] = left, i_bbox[1] = top, i_bbox[2] = right, i_bbox[3] = bottom;
    } else {
        const float x1 = (std::min(L, R) - ox) * sx, x2 = (std::max(L, R) - ox + 1.0f) * sx;
        const float y1 = B > T ? (T - oy) * sy : (B - oy) * sy;
        const float y2 = B > T ? (B - oy + 1.0f) * sy : (T - oy + 1.0f) * sy;
        const float a = i_imageangle * 3.1415927f / 180.0f;
        const float c = std::cos(a), n = std::sin(a);
        float left = (std::min(x1 * c, x2 * c) + i_x) + std::min(y1 * n, y2 * n);
        float right = (std::max(x1 * c, x2 * c) + i_x) + std::max(y1 * n, y2 * n);
        float top = (std::min(y1 * c, y2 * c) + i_y) - std::max(x1 * n, x2 * n);
        float bottom = (std::max(y1 * c, y2 * c) + i_y) - std::min(x1 * n, x2 * n);
        if (compat) {
            left = Whole(left), top = Whole(top);
            right = Whole(right) - 1.0f, bottom = Whole(bottom) - 1.0f;
        }
        i_bbox[0] = left, i_bbox[1] = top, i_bbox[2] = right, i_bbox[3] = bottom;
    }
    m_Instflags &= ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_SHAPE_TEST);
    if (s->m_colcheck == SPRITE_COLLISION_PRECISE) m_Instflags |= INSTANCE_FLAG_SHAPE_TEST;
}

void CInstance::Maybe_Compute_BoundingBox(bool updateTree)
{
    if ((m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(updateTree);
}
