#include "instance/instance.h"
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
    const CSprite* sprite = Sprite_Data(i_maskindex >= 0 ? i_maskindex : i_spriteindex);
    if (sprite == nullptr || sprite->m_numb <= 0) return false;
    // Sprites carry no collision masks yet and rotated-rectangle sprites no corner test: the box
    // is the whole answer for every collision kind.
    (void)precise;
    return true;
}
