#include "instance/instance.h"
#include "sprite/sprite_table.h"

bool CInstance::HasCollisionShape() const
{
    return Sprite_Exists(i_spriteindex) || Sprite_Exists(i_maskindex);
}

void CInstance::Compute_BoundingBox(bool /*updateTree*/)
{
    const int collisionSprite = i_maskindex >= 0 ? i_maskindex : i_spriteindex;
    if (!Sprite_Exists(collisionSprite)) {
        i_bbox[0] = i_x;
        i_bbox[1] = i_y;
        i_bbox[2] = i_x;
        i_bbox[3] = i_y;
        m_Instflags &= ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_SHAPE_TEST);
        return;
    }
    // A sprite's box comes from its record's box, origin and collision kind, read with the sprite
    // records; until those are loaded no index names a sprite and the box stays out of date.
}

void CInstance::Maybe_Compute_BoundingBox(bool updateTree)
{
    if ((m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) Compute_BoundingBox(updateTree);
}
