/*
 * Script built-ins for skeletal animation. Most of them act on the calling instance's skeleton
 * state through Self and answer a default (0, -1, false or an empty string) when there is none.
 * The list and draw built-ins instead resolve a sprite index to its skeleton sprite through
 * SpriteArg. Slot built-ins look a slot up by name on the instance's spine skeleton. The List and
 * Bone templates bind member functions, so that each built-in body is one call. Results are reals,
 * bools, strings or arrays built with CreateArrayValOrString and AddRValueToArray, and some
 * answers are written into ds lists and maps instead.
 */
#include "builtin/skeleton_builtins.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "builtin/sprite_builtins.h"
#include "ds/ds_list.h"
#include "ds/ds_services.h"
#include "value/array.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/ref_string.h"

namespace {

// A null self, or an instance without skeleton animation, gives null; every caller tests for this.
CSkeletonInstance* Self(CInstance* self) { return self != nullptr ? self->m_pSkeletonAnimation : nullptr; }

// Null when the index names no sprite or the sprite has no skeleton data.
CSkeletonSprite* SpriteArg(RValue* args, int i)
{
    CSprite* s = Sprite_Data(VXGetInt32(args, i));
    return s != nullptr ? s->m_pSkeletonSprite : nullptr;
}

// Selects on a track; without blending on track 0 the instance starts the animation over.
void Select(CInstance* self, CSkeletonInstance* s, const char* name, int track, bool loop)
{
    // When selection reports false on track 0, the instance's image index and track 0's frame are
    // both reset to 0, so they stay in step.
    if (!s->SelectAnimationExt(name, track, loop, self) && track == 0) {
        self->i_imageindex = 0;
        s->SetImageIndex(0, 0);
    }
}

// Frame counts are truncated to whole frames; 12.6 becomes 12.
int WholeFrames(CSkeletonInstance* s, int track) { return static_cast<int>(s->FrameCount(nullptr, track)); }

spSlot* SlotArg(CSkeletonInstance* s, RValue* args, int i)
{
    // Null when the instance has no spine skeleton or no slot has the name given in argument i.
    return s->m_pSpineSkeleton != nullptr ? spSkeleton_findSlot(s->m_pSpineSkeleton, VXGetString(args, i)) : nullptr;
}

template <void (CSkeletonSprite::*fill)(CDS_List*) const>
void List(RValue& result, RValue* args)
{
    // The result is 1 only when both the sprite and the ds list exist and fill has written into
    // the list.
    SetResultReal(result, 0);
    CSkeletonSprite* sprite = SpriteArg(args, 0);
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 1));
    if (sprite == nullptr || list == nullptr) return;
    (sprite->*fill)(list);
    SetResultReal(result, 1);
}

}  // namespace

void F_SkeletonAnimationSet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    // The loop flag defaults to true when only the name is passed.
    Select(self, s, VXGetString(args, 0), 0, argc > 1 ? VXGetBool(args, 1) : true);
    SetResultReal(result, 1);
}

void F_SkeletonAnimationSetExt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // Unlike skeleton_animation_set, failure here answers -1.
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    Select(self, s, VXGetString(args, 0), VXGetInt32(args, 1), argc > 2 ? VXGetBool(args, 2) : true);
    SetResultReal(result, 1);
}

void F_SkeletonAnimationGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    CSkeletonInstance* s = Self(self);
    // A track is read only when exactly one argument is passed; otherwise track 0 is used.
    VXCreateString(&result, s != nullptr ? s->GetAnimation(argc == 1 ? VXGetInt32(args, 0) : 0) : "");
}

void F_SkeletonAnimationMix(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    if (CSkeletonInstance* s = Self(self)) {
        s->SetAnimationMix(VXGetString(args, 0), VXGetString(args, 1), VXGetFloat(args, 2));
        SetResultReal(result, 1);
    }
}

void F_SkeletonAnimationClear(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    // The result is 0 whether or not the track was cleared.
    if (CSkeletonInstance* s = Self(self)) s->ClearAnimation(VXGetInt32(args, 0));
}

void F_SkeletonAnimationGetDuration(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    if (CSkeletonInstance* s = Self(self)) SetResultReal(result, s->GetDuration(VXGetString(args, 0)));
}

void F_SkeletonAnimationGetFrames(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    if (CSkeletonInstance* s = Self(self)) SetResultReal(result, s->GetFrames(VXGetString(args, 0)));
}

void F_SkeletonAnimationGetFrame(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // -1 means there is no skeleton instance; otherwise the answer is the track's current image
    // index.
    SetResultReal(result, -1);
    if (CSkeletonInstance* s = Self(self)) SetResultReal(result, s->ImageIndex(VXGetInt32(args, 0)));
}

void F_SkeletonAnimationSetFrame(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    if (CSkeletonInstance* s = Self(self)) s->SetImageIndex(VXGetInt32(args, 0), VXGetFloat(args, 1));
}

void F_SkeletonAnimationGetPosition(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    const int track = VXGetInt32(args, 0);
    const int n = WholeFrames(s, track);
    if (n == 0) return;
    // The position is whole frames played divided by the frame count, clamped to 0..1. Example:
    // index 7.8 on a 12-frame track gives 7/12, about 0.583. A track with no frames keeps -1.
    const float whole = std::trunc(s->ImageIndex(track));
    SetResultReal(result, std::clamp(whole / static_cast<float>(n), 0.0f, 1.0f));
}

void F_SkeletonAnimationSetPosition(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    const int track = VXGetInt32(args, 0);
    const int n = WholeFrames(s, track);
    if (n == 0) return;
    const float position = VXGetFloat(args, 1);
    // Only the fractional part of the position counts, wrapped into 0..1: 1.25 becomes 0.25 and
    // -0.25 becomes 0.75. On 12 frames these pick frames 3 and 9. The clamp keeps the frame within
    // 0..n-1.
    float f = position - std::trunc(position);
    if (f < 0) f += 1;
    const int frame = std::clamp(static_cast<int>(static_cast<float>(n) * f), 0, n - 1);
    s->SetImageIndex(track, static_cast<float>(frame));
}

void F_SkeletonAnimationIsLooping(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* s = Self(self);
    // False when self has no skeleton instance.
    SetResultBool(result, s != nullptr && s->Looping(VXGetInt32(args, 0)));
}

void F_SkeletonAnimationIsFinished(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* s = Self(self);
    SetResultBool(result, s != nullptr && s->Finished(VXGetInt32(args, 0)));
}

void F_SkeletonSkinGet(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    CSkeletonInstance* s = Self(self);
    // The current skin's name, or an empty string when there is no skeleton or no skin.
    const spSkin* skin = s != nullptr && s->m_pSpineSkeleton != nullptr ? s->m_pSpineSkeleton->skin : nullptr;
    VXCreateString(&result, skin != nullptr ? skin->name.c_str() : "");
}

void F_SkeletonSlotColourSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    if (spSlot* slot = SlotArg(s, args, 0)) {
        // The colour is unpacked with red in the low byte, each byte scaled to 0..1. For example
        // 0x0000FF gives r=1, g=0, b=0. Alpha comes from the third argument. A missing slot still
        // answers 1.
        const uint32_t c = static_cast<uint32_t>(VXGetInt32(args, 1));
        slot->color.r = static_cast<float>(c & 0xFF) / 255.0f;
        slot->color.g = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
        slot->color.b = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
        slot->color.a = VXGetFloat(args, 2);
    }
    SetResultReal(result, 1);
}

void F_SkeletonSlotColourGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    const spSlot* slot = SlotArg(s, args, 0);
    if (slot == nullptr) {
        // A missing slot answers 4294967295, distinct from the -1 of a missing instance.
        SetResultReal(result, 4294967295.0);
        return;
    }
    spColor c = slot->color;
    // A clamped copy is packed one byte per channel, with the alpha byte fixed at 0xFF whatever
    // the slot's alpha. Example: r=1, g=0.5, b=0 gives 255 | 127<<8 | 0xFF000000, because 127.5
    // truncates to 127.
    spColor_clamp(&c);
    auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f); };
    SetResultReal(result, static_cast<double>(byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | 0xFF000000u));
}

void F_SkeletonSlotAlphaGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    const spSlot* slot = SlotArg(s, args, 0);
    // A missing slot answers full alpha 1.0.
    SetResultReal(result, slot != nullptr ? slot->color.a : 1.0);
}

void F_SkeletonCollisionDrawSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    if (CSkeletonInstance* s = Self(self)) s->m_drawCollision = VXGetBool(args, 0);
}

void F_SkeletonGetNumBounds(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
    // 0 without a skeleton instance.
    if (CSkeletonInstance* s = Self(self)) SetResultReal(result, s->GetNumBoundingBoxAttachments());
}

void F_SkeletonAnimationList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    List<&CSkeletonSprite::GetAnimationList>(result, args);
}
void F_SkeletonSkinList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    List<&CSkeletonSprite::GetSkinList>(result, args);
}
void F_SkeletonBoneList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    List<&CSkeletonSprite::GetBoneList>(result, args);
}
void F_SkeletonSlotList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    List<&CSkeletonSprite::GetSlotList>(result, args);
}
void F_SkeletonSlotData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    List<&CSkeletonSprite::GetSlotData>(result, args);
}

void F_SkeletonAttachmentGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* s = Self(self);
    const spSlot* slot = s != nullptr ? SlotArg(s, args, 0) : nullptr;
    // Empty when there is no instance, no such slot, or no attachment in the slot.
    VXCreateString(&result, slot != nullptr && slot->attachment != nullptr ? slot->attachment->name.c_str() : "");
}

void F_SkeletonGetMinmax(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    float box[4] = {0, 0, 0, 0};
    if (CSkeletonInstance* s = Self(self)) {
        // A failed bounding-box query, like a missing instance, leaves all four values 0. The
        // array holds the values in the order GetBoundingBox writes them.
        if (!s->GetBoundingBox(&box[0], &box[1], &box[2], &box[3])) box[0] = box[1] = box[2] = box[3] = 0;
    }
    CreateArrayValOrString(&result, 4, static_cast<double>(box[0]), nullptr, static_cast<double>(box[1]), nullptr,
                           static_cast<double>(box[2]), nullptr, static_cast<double>(box[3]), nullptr);
}

void F_SkeletonGetBounds(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    CSkeletonInstance* s = Self(self);
    const int n = VXGetInt32(args, 0);
    // An invalid index answers the two-element array [0, ""].
    if (s == nullptr || n < 0 || n >= s->GetNumBoundingBoxAttachments()) {
        CreateArrayValOrString(&result, 2, 0.0, nullptr, 0.0, "");
        return;
    }
    // Polygons and bounding boxes are indexed by the same n, which was just checked against the
    // attachment count.
    const spPolygon& polygon = s->m_pBounds->polygons[static_cast<size_t>(n)];
    const std::string& name = s->m_pBounds->boundingBoxes[static_cast<size_t>(n)]->name;
    // The first element is the number of points, and the polygon's coordinates are then appended
    // in order. Example: 8 floats give [4, name, x0, y0, ..., x3, y3].
    CreateArrayValOrString(&result, 2, static_cast<double>(polygon.count / 2), nullptr, 0.0, name.c_str());
    for (int i = 0; i < polygon.count; ++i) {
        RValue v = RealRValue(polygon.vertices[static_cast<size_t>(i)]);
        AddRValueToArray(&result, &v);
    }
}

void F_SkeletonAnimationGetEventFrames(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    std::vector<float> frames;
    CSkeletonInstance* s = Self(self);
    // Failure answers [-1]; success answers an array of the event's frames, which may be empty.
    if (s == nullptr || !s->GetAnimationEventFrames(VXGetString(args, 0), VXGetString(args, 1), &frames)) {
        CreateArrayValOrString(&result, 1, -1.0, nullptr);
        return;
    }
    CreateArray(&result, 0);
    for (float f : frames) {
        RValue v = RealRValue(f);
        AddRValueToArray(&result, &v);
    }
}

void F_SkeletonSlotDataInstance(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr || s->m_pSpineSkeleton == nullptr) return;
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 0));
    if (list == nullptr) return;
    // Each slot gets a new ds map holding its name, bone and attachment ("(none)" when empty), and
    // that map's index is appended to the list.
    for (const auto& slot : s->m_pSpineSkeleton->slots) {
        const int map = dsMapCreate();
        dsMapAddString(map, "name", slot->data->name.c_str());
        dsMapAddString(map, "bone", slot->data->boneData->name.c_str());
        dsMapAddString(map, "attachment", slot->attachment != nullptr ? slot->attachment->name.c_str() : "(none)");
        const RValue index = RealRValue(map);
        list->Add(&index);
    }
    SetResultReal(result, 1);
}

// The list carries the answer; the result is an empty array.
void F_SkeletonFindSlot(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // The result is always an empty array; the found slots go into the ds list.
    CreateArray(&result, 0);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 2));
    CSprite* sprite = Sprite_Data(self->i_spriteindex);
    if (list == nullptr || sprite == nullptr || sprite->m_pSkeletonSprite == nullptr) return;
    float frame = self->i_imageindex;
    const float count = s->FrameCount(sprite, 0);
    // An out-of-range frame is wrapped into 0..count. Example: with count 10, -1 becomes
    // fmod(-1+10, 10) = 9, and 23 becomes 3.
    if (count > 0 && (frame < 0 || frame >= count)) frame = std::fmod(std::fmod(frame, count) + count, count);
    sprite->m_pSkeletonSprite->GetSlotsAtWorldPos(s, self, nullptr, nullptr, list, frame, self->i_x, self->i_y,
                                                  self->i_imagescalex, self->i_imagescaley, self->i_imageangle,
                                                  VXGetFloat(args, 0), VXGetFloat(args, 1));
}

// sprite, animation, skin, frame, x, y, x scale, y scale, angle, colour, alpha
void F_DrawSkeleton(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    // Nothing is drawn when argument 0 is not a skeleton sprite; the result is 0 either way.
    if (CSkeletonSprite* sprite = SpriteArg(args, 0))
        sprite->Draw(VXGetString(args, 1), VXGetString(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                     VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7), VXGetFloat(args, 8),
                     static_cast<uint32_t>(VXGetInt32(args, 9)), VXGetFloat(args, 10), nullptr);
}

void F_DrawSkeletonTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    // The same arguments as skeleton drawing, passed to DrawTime.
    if (CSkeletonSprite* sprite = SpriteArg(args, 0))
        sprite->DrawTime(VXGetString(args, 1), VXGetString(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                         VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7), VXGetFloat(args, 8),
                         static_cast<uint32_t>(VXGetInt32(args, 9)), VXGetFloat(args, 10));
}

// sprite, animation, frame, x, y, x scale, y scale, angle, colour
void F_DrawSkeletonCollision(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0);
    CSprite* s = Sprite_Data(VXGetInt32(args, 0));
    if (s == nullptr || s->m_pSkeletonSprite == nullptr) return;
    // The colour, argument 8, is passed ahead of the sprite and the transform arguments 2..7.
    s->m_pSkeletonSprite->DrawCollision(VXGetString(args, 1), static_cast<uint32_t>(VXGetInt32(args, 8)), s,
                                        VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4),
                                        VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7));
}

// ---- skins and attachments ----

// A skin object is worn and the result stays -1; a name answers 1.
void F_SkeletonSkinSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    // A skin object is tried first, and any other value is read as a skin name.
    if (CSkeletonSkin* skin = SkeletonSkin_FromValue(&args[0])) {
        s->SelectSkin(skin);
        return;
    }
    s->SelectSkin(VXGetString(args, 0));
    SetResultReal(result, 1);
}

// name, array of skin names
void F_SkeletonSkinCreate(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    // Argument 2 must be an array of strings. The first non-string element aborts with an error
    // and leaves the result undefined.
    if (KIND_RValue(&args[1]) != VALUE_ARRAY || args[1].pArray == nullptr) {
        VXError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", KindName(&args[1]));
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].pArray;
    std::vector<const char*> names;
    for (int i = 0; i < array->length; ++i) {
        const RValue* e = &array->m_Array[i];
        if (KIND_RValue(e) != VALUE_STRING) {
            VXError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
                    KindName(e));
            return;
        }
        // The pointers borrow the array's strings for the duration of the call.
        names.push_back(StringText(e));
    }
    // The result stays undefined when no skin is created.
    if (CSkeletonSkin* skin = s->CreateSkinFromSkins(VXGetString(args, 0), names.data(), static_cast<int>(names.size())))
        result = ObjectRValue(skin);
}

// slot, attachment name or sprite index
void F_SkeletonAttachmentSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    const char* slot = VXGetString(args, 0);
    const char* name = nullptr;
    if (KIND_RValue(&args[1]) == VALUE_STRING) {
        name = VXGetString(args, 1);
    } else if (const CSprite* sprite = Sprite_Data(VXGetInt32(args, 1))) {
        name = sprite->m_pName != nullptr ? sprite->m_pName : "";
        if (s->FindAttachment(slot, name, false) == nullptr)
            s->CreateAttachment(name, sprite, 0, static_cast<float>(sprite->m_xorigin),
                                static_cast<float>(sprite->m_yorigin), 1, 1, 0, 0xFFFFFF, 1, false);
    }
    s->SetAttachment(slot, name, false);
    SetResultReal(result, 1);
}

namespace {

// name, sprite, frame, x origin, y origin, x scale, y scale, rotation[, colour, alpha]
void MakeAttachment(RValue& result, CInstance* self, RValue* args, bool coloured, bool replace)
{
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    const CSprite* sprite = Sprite_Data(VXGetInt32(args, 1));
    const int frame = VXGetInt32(args, 2);
    // A missing sprite or a negative frame answers -1 without a message; a non-bitmap sprite also
    // logs an error.
    if (sprite == nullptr || frame < 0) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                         sprite->m_pName != nullptr ? sprite->m_pName : "");
        return;
    }
    // Without colour arguments the attachment takes colour 0xFFFFFF and alpha 1.
    const uint32_t colour = coloured ? static_cast<uint32_t>(VXGetInt32(args, 8)) : 0xFFFFFF;
    const float alpha = coloured ? VXGetFloat(args, 9) : 1;
    s->CreateAttachment(VXGetString(args, 0), sprite, frame, VXGetFloat(args, 3), VXGetFloat(args, 4),
                        VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7), colour, alpha, replace);
    SetResultReal(result, 1);
}

}  // namespace

void F_SkeletonAttachmentCreate(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // The four attachment built-ins differ only in the coloured and replace flags.
    MakeAttachment(result, self, args, false, false);
}
void F_SkeletonAttachmentCreateColour(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    MakeAttachment(result, self, args, true, false);
}
void F_SkeletonAttachmentReplace(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    MakeAttachment(result, self, args, false, true);
}
void F_SkeletonAttachmentReplaceColour(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    MakeAttachment(result, self, args, true, true);
}

void F_SkeletonAttachmentDestroy(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    const char* name = VXGetString(args, 0);
    // A missing attachment only logs; the result is undefined either way.
    if (!s->DestroyAttachment(name))
        dbg_csol->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", name);
}

void F_SkeletonAttachmentExists(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    // The lookup passes no slot, only the name.
    SetResultBool(result, s->FindAttachment(nullptr, VXGetString(args, 0), true) != nullptr);
}

// ---- bones ----

namespace {

template <bool (CSkeletonInstance::*use)(const char*, int)>
void Bone(RValue& result, CInstance* self, RValue* args)
{
    // -1 without a skeleton instance; otherwise 1 or 0 from the member called with the name and
    // argument 1.
    SetResultReal(result, -1);
    CSkeletonInstance* s = Self(self);
    if (s == nullptr) return;
    SetResultReal(result, (s->*use)(VXGetString(args, 0), VXGetInt32(args, 1)) ? 1 : 0);
}

}  // namespace

void F_SkeletonBoneDataGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    Bone<&CSkeletonInstance::GetBoneData>(result, self, args);
}
void F_SkeletonBoneDataSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    Bone<&CSkeletonInstance::SetBoneData>(result, self, args);
}
void F_SkeletonBoneStateGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    Bone<&CSkeletonInstance::GetBoneState>(result, self, args);
}
void F_SkeletonBoneStateSet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    Bone<&CSkeletonInstance::SetBoneState>(result, self, args);
}

// instance id, animation, skin, frame, x, y, x scale, y scale, angle, colour, alpha
void F_DrawSkeletonInstance(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    const int id = VXGetInt32(args, 0);
    // The instance is found by id, and it is drawn with its own sprite's skeleton and its own
    // animation state. The result stays -1 even after a draw.
    CInstance* instance = g_ID2Instance.Find(id);
    if (instance == nullptr) {
        dbg_csol->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    if (instance->m_pSkeletonAnimation == nullptr) {
        dbg_csol->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    if (sprite == nullptr || sprite->m_pSkeletonSprite == nullptr) return;
    sprite->m_pSkeletonSprite->DrawFrame(instance->m_pSkeletonAnimation, VXGetString(args, 1), VXGetString(args, 2),
                                         VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5),
                                         VXGetFloat(args, 6), VXGetFloat(args, 7), VXGetFloat(args, 8),
                                         static_cast<uint32_t>(VXGetInt32(args, 9)), VXGetFloat(args, 10));
}
