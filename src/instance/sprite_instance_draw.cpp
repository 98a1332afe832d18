// The sprite draw functions for an instance drawing itself; they read the instance's fields, so
// they live on the instances' floor.
#include "instance/instance.h"
#include "instance/skeleton_image.h"
#include "script/profiler.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"

void CSprite::Draw(CInstance* inst)
{
    if (m_numb <= 0 || inst == nullptr) return;
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_SpriteDraw);
    // Skeleton sprites draw through their own renderer, posing the instance's skeleton.
    if (m_kind == SPRITE_KIND_SKELETON) {
        if (m_pSkeletonSprite == nullptr) return;
        CSkeletonSprite::ms_drawInstance = inst;
        m_pSkeletonSprite->Draw(Instance_SkeletonImageIndex(inst), inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley,
                                inst->i_imageangle, inst->i_imageblend, inst->i_imagealpha);
        CSkeletonSprite::ms_drawInstance = nullptr;
        return;
    }
    const int frame = WrapFrame(static_cast<int>(inst->GetImageIndex()));
    DrawFrameCulled(frame, inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
                    inst->i_imageblend, inst->i_imagealpha, 3, 4);
}

// An untransformed instance draws what the full form draws with its own (unit) transform, white
// and opaque: not with the draw alpha, which draw_self never applies.
void CSprite::DrawSimple(CInstance* inst)
{
    if (m_numb <= 0 || inst == nullptr) return;
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_SpriteDrawSimple);
    if (m_kind == SPRITE_KIND_SKELETON) return;
    DrawFrameCulled(WrapFrame(static_cast<int>(inst->GetImageIndex())), inst->i_x, inst->i_y, 1.0f, 1.0f, 0.0f,
                    0xFFFFFF, 1.0f, 9, 8);
}

bool CSprite::DrawRemembering(CInstance* inst, SpriteFrameQuad& quad)
{
    if (inst == nullptr) return false;
    if (m_numb <= 0 || m_kind == SPRITE_KIND_SKELETON || g_bProfile) {
        if ((inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED) != 0) DrawSimple(inst);
        else Draw(inst);
        return false;
    }
    const int frame = WrapFrame(static_cast<int>(inst->GetImageIndex()));
    if ((inst->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED) != 0)
        return DrawFrameRemembering(frame, inst->i_x, inst->i_y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f, 9, 8, quad);
    return DrawFrameRemembering(frame, inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley,
                                inst->i_imageangle, inst->i_imageblend, inst->i_imagealpha, 3, 4, quad);
}
