#include "instance/instance.h"

#include <cmath>
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

bool g_Collision_Compatibility_Mode = false;

bool CInstance::Collision_Point(float px, float py, bool precise)
{
    Maybe_Compute_BoundingBox(true);
    // Compatibility boxes are whole pixels with inclusive right and bottom edges.
    const float ePoint = g_Collision_Compatibility_Mode ? 1.0f : -0.00001f;
    if (px >= i_bbox[2] + ePoint || i_bbox[0] > px || py >= i_bbox[3] + ePoint || i_bbox[1] > py) return false;
    if ((m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED)) != 0) return false;
    CSprite* sprite = Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
    if (sprite == nullptr || sprite->m_numb <= 0) return false;
    // Rotated-rectangle sprites have no corner test yet: their box answers.
    if (!precise || sprite->m_colcheck != SPRITE_COLLISION_PRECISE) return true;
    // Rounded to even; a point or position beyond any pixel (or not a number) stays beyond.
    auto whole = [](float v) {
        const float r = std::nearbyint(v);
        return r > -1e9f ? (r < 1e9f ? static_cast<int>(r) : 1000000000) : -1000000000;
    };
    return sprite->PreciseCollisionPoint(static_cast<int>(i_imageindex), i_bbox, whole(i_x), whole(i_y),
                                         i_imagescalex, i_imagescaley, i_imageangle, whole(px), whole(py));
}
