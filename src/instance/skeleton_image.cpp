/*
 * Rescales an instance's image index when its skeleton animation's frame count changes, so the
 * instance keeps its relative place; any other sprite goes straight to GetImageIndex.
 */
#include "instance/skeleton_image.h"

#include "instance/instance.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

float Instance_SkeletonImageIndex(CInstance* inst)
{
    CSkeletonInstance* skeleton = inst->m_pSkeletonAnimation;
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (skeleton == nullptr || sprite == nullptr || sprite->m_kind != SPRITE_KIND_SKELETON) return inst->GetImageIndex();
    const float frames = skeleton->FrameCount(sprite, 0);
    if (frames > 0) {
        // No count recorded yet: the current one is adopted, so nothing rescales.
        if (inst->i_lastImageNumber <= 0) inst->i_lastImageNumber = frames;
        if (inst->i_lastImageNumber != frames) {
            // Example: 10 frames last call, now 20: the ratio is 2, so index 4 becomes 8 and the
            // skeleton's last frame doubles too.
            const float ratio = frames / inst->i_lastImageNumber;
            inst->i_imageindex *= ratio;
            skeleton->m_lastFrame *= ratio;
            inst->i_lastImageNumber = frames;
        }
    }
    return inst->GetImageIndex();
}
