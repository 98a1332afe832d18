/*
 * Derives an instance's axis-aligned bounding box in room coordinates from its mask sprite (or its
 * sprite when it has no mask), or from its skeleton's polygons. Compute_BoundingBox chooses the
 * path, and the helper it runs clears the dirty and shape-test flags. When asked, it then moves
 * the instance in the collision tree, passing the box from before the call.
 * Maybe_Compute_BoundingBox recomputes only when the box is marked dirty or the skeleton's
 * transform call answers true.
 */
#include "instance/instance.h"

#include <algorithm>
#include <cmath>
#include "instance/collision_tree.h"
#include "script/profiler.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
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
    // nearbyint follows the current rounding mode, which by default rounds to nearest even: 2.5
    // gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

// The sprite of an instance whose box and shape come from its skeleton's polygons, or null.
const CSprite* SkeletalSprite(const CInstance* inst)
{
    // A mask index of 0 or more takes precedence over the skeleton's polygons.
    if (inst->i_maskindex >= 0 || inst->m_pSkeletonAnimation == nullptr) return nullptr;
    const CSprite* s = Sprite_Data(inst->i_spriteindex);
    return s != nullptr && s->m_kind == SPRITE_KIND_SKELETON && s->m_colcheck == SPRITE_COLLISION_SKELETON ? s : nullptr;
}

// The box of the skeleton's polygons in its pose, the shape test to follow; without polygons the
// box shrinks to the position and false is answered.
bool SkeletonBox(CInstance* inst)
{
    CInstance* drawing = CSkeletonSprite::ms_drawInstance;
    // The draw instance is set to this instance during the computation and the previous one is
    // restored afterwards.
    CSkeletonSprite::ms_drawInstance = inst;
    float box[4];
    const bool made = inst->m_pSkeletonAnimation->ComputeBoundingBox(box, inst->i_imageindex, inst->i_x, inst->i_y,
                                                                     inst->i_imagescalex, inst->i_imagescaley,
                                                                     inst->i_imageangle);
    CSkeletonSprite::ms_drawInstance = drawing;
    inst->m_Instflags &= ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_SHAPE_TEST);
    if (!made) {
        inst->i_bbox[0] = inst->i_bbox[2] = inst->i_x;
        inst->i_bbox[1] = inst->i_bbox[3] = inst->i_y;
        return false;
    }
    std::copy(box, box + 4, inst->i_bbox);
    inst->m_Instflags |= INSTANCE_FLAG_SHAPE_TEST;
    return true;
}

}  // namespace

void CInstance::Compute_BoundingBox(bool updateTree)
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_Compute_BoundingBox);
    const float old[4] = {i_bbox[0], i_bbox[1], i_bbox[2], i_bbox[3]};
    const CSprite* s = Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
    // Only bbox mode 0 uses the skeleton's pose; other modes take the sprite's stored box.
    if (s != nullptr && s->m_bboxmode == 0 && SkeletalSprite(this) != nullptr) {
        // When the skeleton yields no box, the collision tree is not updated.
        if (!SkeletonBox(this)) return;
    } else {
        ComputeBox();
    }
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
        // Example: a sprite box of 0..15, origin 8, scale 1 and x 100 give left 92 and right 108.
        // In compatibility mode right becomes 107, so both edges are inclusive pixels.
        float left = (L - ox) * sx + i_x;
        float right = (R - L + 1.0f) * sx + left;
        float top = (T - oy) * sy + i_y;
        float bottom = (B - T + 1.0f) * sy + top;
        if (compat) {
            left = Whole(left), right = Whole(right), top = Whole(top), bottom = Whole(bottom);
        }
        // A negative scale mirrors the box, so the edges are swapped back into order.
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        if (compat) right -= 1.0f, bottom -= 1.0f;
        i_bbox[0] = left, i_bbox[1] = top, i_bbox[2] = right, i_bbox[3] = bottom;
    } else {
        // These are the scaled corner offsets from the origin. Each rotated edge takes the min or
        // max of every term, and with y pointing down the sine terms are subtracted from y.
        const float x1 = (std::min(L, R) - ox) * sx, x2 = (std::max(L, R) - ox + 1.0f) * sx;
        const float y1 = B > T ? (T - oy) * sy : (B - oy) * sy;
        const float y2 = B > T ? (B - oy + 1.0f) * sy : (T - oy + 1.0f) * sy;
        // Degrees to radians.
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
    // Only precise collision asks for a shape test after the box test.
    if (s->m_colcheck == SPRITE_COLLISION_PRECISE) m_Instflags |= INSTANCE_FLAG_SHAPE_TEST;
}

void CInstance::Maybe_Compute_BoundingBox(bool updateTree)
{
    if ((m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) {
        Compute_BoundingBox(updateTree);
        return;
    }
    // A skeleton's box moves with its pose, which the image index drives.
    const CSprite* s = SkeletalSprite(this);
    // Every call for a skeletal instance that is not dirty reaches this check, and a true answer
    // triggers a full recomputation.
    if (s != nullptr && m_pSkeletonAnimation->SetAnimationTransform(i_imageindex, i_x, i_y, i_imagescalex, i_imagescaley,
                                                                    i_imageangle, nullptr, const_cast<CSprite*>(s)))
        Compute_BoundingBox(updateTree);
}
