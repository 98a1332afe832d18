/*
 * Implements the sprite script built-ins, each of which finds its sprite from the id in argument
 * 0. Plain queries read one sprite field, and setters change the origin, bounding box, mask or
 * playback speed and then flag the room's instances that use the sprite. Single and array forms of
 * texture prefetch and flush both run through one per-sprite routine, which also picks the answer
 * and the console message. The info query builds a nested struct of frames, skeleton data and
 * sequence keyframes from small struct and array helpers.
 */
#include "builtin/sprite_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "gfx/vertex_batch.h"
#include "instance/collision_tree.h"
#include "instance/instance.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/room.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sequence/sequence.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"

// The second instance is left unnamed because no function in this file reads it.
#define VX_ARGS RValue& result, CInstance* self, CInstance*, int argc, RValue* args

namespace {

// Callers treat a null result as a missing sprite.
CSprite* SpriteArg(const RValue* args) { return Sprite_Data(VXGetInt32(args, 0)); }

// The numeric queries answer -1 for a missing sprite.
template <typename F> void Query(RValue& result, const RValue* args, F&& field)
{
    const CSprite* sprite = SpriteArg(args);
    // The field is converted to double, so integer and float members share one path; for example,
    // sprite_get_width of an unknown id answers -1.
    SetResultReal(result, sprite != nullptr ? static_cast<double>(field(*sprite)) : -1.0);
}


// A negative frame is the caller's image index, rounded down.
int FrameArg(const RValue* args, int i, const CInstance* self)
{
    const int frame = VXGetInt32(args, i);
    // With no calling instance, a negative frame is passed through unchanged; otherwise an image
    // index of 2.7 gives frame 2.
    if (frame >= 0 || self == nullptr) return frame;
    return static_cast<int>(std::floor(self->GetImageIndex()));
}

// The texture id a bitmap frame is drawn from: its page entry's page, else its own texture.
int FrameTextureId(const CSprite& sprite, int frame)
{
    // -1 stands for no texture; the texture array is consulted only when there are no page
    // entries, and only below m_numTextures.
    if (sprite.m_ppTPE != nullptr) return sprite.m_ppTPE[frame] != nullptr ? sprite.m_ppTPE[frame]->tp : -1;
    return sprite.m_pTextures != nullptr && frame < sprite.m_numTextures ? sprite.m_pTextures[frame] : -1;
}

// ---- Prefetch and flush ----

enum class TextureOp { Prefetch, Flush };

// Missing is not a failure: the single form still answers 0 and the array form moves on, while
// Refused leaves -1 and stops an array at that element.
enum class SpriteOutcome { Missing, Done, Refused };

void PrefetchFrames(const CSprite& sprite)
{
    // Only the group of the last frame actually prefetched is refreshed, once after the loop; -1
    // means no frame was prefetched.
    int group = -1;
    for (int f = 0; f < sprite.m_numb; ++f) {
        // The loading lookup without a loan: a page not yet read is read now.
        TextureTableEntry* entry = GR_Texture_Get(FrameTextureId(sprite, f), true, true, true, false);
        // Entries marked lent, or holding no texture object, are skipped and leave group
        // unchanged.
        if (entry == nullptr || entry->lent || entry->texture == nullptr) continue;
        Graphics::PrefetchTexture(entry->texture);
        group = entry->groupIndex;
    }
    if (group >= 0) TextureGroupInfo_RefreshTextureState(group);
}

void FlushFrames(const CSprite& sprite)
{
    for (int f = 0; f < sprite.m_numb; ++f) {
        // The lookup without loading is used, so flushing does not read in pages that are not
        // already resident.
        TextureTableEntry* entry = GR_Texture_Get_NoLoad(FrameTextureId(sprite, f));
        if (entry == nullptr || entry->lent || entry->texture == nullptr) continue;
        Graphics::FlushTexture(entry->texture);
    }
}

// One sprite of a prefetch or flush; the console messages carry the built-in's name.
SpriteOutcome PrefetchOrFlush(int id, TextureOp op, const char* name)
{
    const CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) {
        dbg_csol->Output("%s: Sprite id %d not found\n", name, id);
        return SpriteOutcome::Missing;
    }
    // Skeleton sprites are refused whether or not they have a skeleton; only one that lacks its
    // skeleton prints a message.
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        // Atlas pages come with skeleton data, which the skeleton runtime attaches.
        if (sprite->m_pSkeletonSprite == nullptr)
            dbg_csol->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", name, id);
        return SpriteOutcome::Refused;
    }
    if (sprite->m_kind == SPRITE_KIND_VECTOR) {
        dbg_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", name, id);
        return SpriteOutcome::Refused;
    }
    if (op == TextureOp::Prefetch)
        PrefetchFrames(*sprite);
    else
        FlushFrames(*sprite);
    return SpriteOutcome::Done;
}

void PrefetchOrFlushOne(RValue& result, const RValue* args, TextureOp op, const char* name)
{
    // The answer starts at -1 and becomes 0 for a missing or completed sprite.
    SetResultReal(result, -1.0);
    const int id = VXGetInt32(args, 0);
    // Graphics::Flush runs before any texture of an existing sprite is flushed; a missing id skips
    // it.
    if (op == TextureOp::Flush && Sprite_Exists(id)) Graphics::Flush();
    const SpriteOutcome outcome = PrefetchOrFlush(id, op, name);
    if (outcome != SpriteOutcome::Refused) SetResultReal(result, 0.0);
}

void PrefetchOrFlushMany(RValue& result, const RValue* args, TextureOp op, const char* name)
{
    SetResultReal(result, -1.0);
    // A non-array argument answers -1 without touching any sprite.
    if (KIND_RValue(&args[0]) != VALUE_ARRAY) {
        dbg_csol->Output("%s: parameter should be array of sprite indices\n", name);
        return;
    }
    const RefDynamicArrayOfRValue* list = args[0].pArray;
    if (list == nullptr || list->m_Array == nullptr) {
        dbg_csol->Output("%s: array parameter invalid\n", name);
        return;
    }
    // For the array form, Graphics::Flush runs once before the whole list rather than once per
    // sprite.
    if (op == TextureOp::Flush) Graphics::Flush();
    for (int i = 0; i < list->length; ++i) {
        const RValue* element = &list->m_Array[i];
        // Each element is read as a sprite id; the first refused sprite returns at once with -1,
        // after the earlier elements have already been processed.
        if (PrefetchOrFlush(VXGetInt32(element, 0), op, name) == SpriteOutcome::Refused) return;
    }
    // An empty array reaches here and answers 0.
    SetResultReal(result, 0.0);
}

// ---- Information ----

void NewStruct(RValue& v)
{
    // The old value is released and cleared before a fresh struct is built in it, so the previous
    // contents are not leaked or reused.
    FREE_RValue(&v);
    SetUndefined(&v);
    VXSetInstance(&v);
}

void NewArray(RValue& v)
{
    FREE_RValue(&v);
    SetUndefined(&v);
    // Same release-then-clear order as NewStruct, ending with an empty array.
    CreateArray(&v, 0);
}

void AddFrame(RValue& frames, const CSprite& sprite, int f)
{
    // A frame without a page entry reports the fields of a value-initialized entry, while texture
    // still comes from FrameTextureId.
    const VXTPageEntry* e = sprite.m_ppTPE != nullptr ? sprite.m_ppTPE[f] : nullptr;
    const VXTPageEntry none{};
    if (e == nullptr) e = &none;
    HeldRValue frame;
    NewStruct(frame.value);
    VXObjectBase* s = frame.value.pObj;
    s->Add("x", static_cast<double>(e->x));
    s->Add("y", static_cast<double>(e->y));
    s->Add("w", static_cast<double>(e->w));
    s->Add("h", static_cast<double>(e->h));
    s->Add("x_offset", static_cast<double>(e->XOffset));
    s->Add("y_offset", static_cast<double>(e->YOffset));
    s->Add("crop_width", static_cast<double>(e->CropWidth));
    s->Add("crop_height", static_cast<double>(e->CropHeight));
    s->Add("original_width", static_cast<double>(e->ow));
    s->Add("original_height", static_cast<double>(e->oh));
    s->Add("texture", static_cast<double>(FrameTextureId(sprite, f)));
    AddRValueToArray(&frames, &frame.value);
}

// Stores an array of the given strings under key; an empty list stores an empty array.
void AddStrings(VXObjectBase* to, const char* key, const std::vector<std::string>& names)
{
    HeldRValue list;
    NewArray(list.value);
    for (const std::string& n : names) {
        HeldRValue text;
        VXCreateString(&text.value, n.c_str());
        AddRValueToArray(&list.value, &text.value);
    }
    to->Add(key, list.value);
}

void AddSkeletonInfo(VXObjectBase* info, const CSkeletonSprite& skeleton)
{
    // The atlas count and texture ids are written even when the skeleton data is missing.
    const int pages = skeleton.GetNumAtlasTextures();
    info->Add("num_atlas", static_cast<double>(pages));
    HeldRValue textures;
    NewArray(textures.value);
    for (int p = 0; p < pages; ++p) {
        RValue id = RealRValue(skeleton.GetAtlasTextureID(p));
        AddRValueToArray(&textures.value, &id);
    }
    info->Add("atlas_textures", textures.value);
    info->Add("premultiplied", skeleton.GetPremultiplied());
    const spSkeletonData* data = skeleton.m_pSkeletonData;
    // Without skeleton data, the animation, skin, bone and slot keys are absent from the struct
    // rather than empty.
    if (data == nullptr) return;
    std::vector<std::string> names;
    for (const auto& a : data->animations) names.push_back(a->name);
    AddStrings(info, "animation_names", names);
    names.clear();
    for (const auto& k : data->skins) names.push_back(k->name);
    AddStrings(info, "skin_names", names);
    // undefined is never assigned, so it is used as the parent of a bone that has none.
    HeldRValue bones, slots, undefined;
    NewArray(bones.value);
    for (const auto& b : data->bones) {
        HeldRValue item;
        NewStruct(item.value);
        VXObjectBase* o = item.value.pObj;
        if (b->parent != nullptr) o->Add("parent", b->parent->name.c_str());
        else o->Add("parent", undefined.value);
        o->Add("name", b->name.c_str());
        o->Add("index", static_cast<double>(b->index));
        o->Add("length", static_cast<double>(b->length));
        o->Add("x", static_cast<double>(b->x));
        o->Add("y", static_cast<double>(b->y));
        o->Add("rotation", static_cast<double>(b->rotation));
        o->Add("scale_x", static_cast<double>(b->scaleX));
        o->Add("scale_y", static_cast<double>(b->scaleY));
        // This runtime has no shear and one transform mode.
        o->Add("shear_x", 0.0);
        o->Add("shear_y", 0.0);
        o->Add("transform_mode", 0.0);
        AddRValueToArray(&bones.value, &item.value);
    }
    info->Add("bones", bones.value);
    NewArray(slots.value);
    for (const auto& sd : data->slots) {
        HeldRValue item;
        NewStruct(item.value);
        VXObjectBase* o = item.value.pObj;
        o->Add("name", sd->name.c_str());
        o->Add("index", static_cast<double>(sd->index));
        // A slot with no bone data reports the bone name "(none)".
        o->Add("bone", sd->boneData != nullptr ? sd->boneData->name.c_str() : "(none)");
        o->Add("attachment", sd->attachmentName.c_str());
        o->Add("red", static_cast<double>(sd->color.r));
        o->Add("green", static_cast<double>(sd->color.g));
        o->Add("blue", static_cast<double>(sd->color.b));
        o->Add("alpha", static_cast<double>(sd->color.a));
        o->Add("blend_mode", static_cast<double>(sd->blendMode));
        // The dark colour keys exist only for slots that have a dark colour.
        if (sd->hasDarkColor) {
            o->Add("dark_red", static_cast<double>(sd->darkColor.r));
            o->Add("dark_green", static_cast<double>(sd->darkColor.g));
            o->Add("dark_blue", static_cast<double>(sd->darkColor.b));
            o->Add("dark_alpha", static_cast<double>(sd->darkColor.a));
        }
        AddStrings(o, "attachments", skeleton.GetAttachmentsForSlot(sd->name.c_str()));
        AddRValueToArray(&slots.value, &item.value);
    }
    info->Add("slots", slots.value);
}

void AddFrameInfo(VXObjectBase* info, const CSequence* sequence)
{
    // Without a sprite-frames track, list is never made an array, so frame_info is stored in its
    // unset state.
    HeldRValue list;
    CSequenceSpriteFramesTrack* track = sequence != nullptr ? sequence->GetSpriteFramesTrack() : nullptr;
    if (track != nullptr) {
        NewArray(list.value);
        auto* store = track->Keyframes();
        for (int k = 0; k < store->getKeyframeCount(); ++k) {
            const auto* keyframe = store->GetKeyframe(k);
            // A keyframe with no channel reports image index 0.
            const CSpriteFramesTrackKey* data = keyframe->m_pChannels->First();
            HeldRValue item;
            NewStruct(item.value);
            item.value.pObj->Add("frame", static_cast<double>(keyframe->m_key));
            item.value.pObj->Add("duration", static_cast<double>(keyframe->m_length));
            item.value.pObj->Add("image_index", static_cast<double>(data != nullptr ? data->m_imageIndex : 0));
            AddRValueToArray(&list.value, &item.value);
        }
    }
    info->Add("frame_info", list.value);
}

}  // namespace

// Walks both the active and the deactivated instances of the current room and flags each one whose
// sprite index equals sprite; when there is no room, nothing happens.
void MarkInstancesAsDirty(int sprite)
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    for (LinkedList<CInstance>* list : {&room->m_Active, &room->m_Deactive}) {
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) {
            if (i->i_spriteindex != sprite) continue;
            i->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
            CollisionMarkDirty(i);
        }
    }
}

// Takes count pairs from the variable arguments, each a double followed by a const char*; a
// non-null text adds a string, otherwise the number is added. Example: count 2 with 0.0, "a", 5.0,
// nullptr gives ["a", 5]. Each number must be passed as a double, because va_arg reads a double.
void CreateArrayValOrString(RValue* value, int count, ...)
{
    CreateArray(value, 0);
    va_list pairs;
    va_start(pairs, count);
    for (int i = 0; i < count; ++i) {
        const double number = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        HeldRValue element;
        if (text != nullptr) {
            VXCreateString(&element.value, text);
        } else {
            element.value.val = number;
            element.value.kind = VALUE_REAL;
        }
        AddRValueToArray(value, &element.value);
    }
    va_end(pairs);
}

void F_SpriteExists(VX_ARGS) { SetResultReal(result, Sprite_Exists(VXGetInt32(args, 0)) ? 1.0 : 0.0); }

void F_SpriteGetName(VX_ARGS)
{
    FREE_RValue(&result);
    VXCreateString(&result, Sprite_Name(VXGetInt32(args, 0)));
}

// The lambdas select one field each; Query turns them into real results and answers -1 when the
// sprite is missing.
void F_SpriteGetNumber(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_numb; }); }
void F_SpriteGetWidth(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_width; }); }
void F_SpriteGetHeight(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_height; }); }
void F_SpriteGetXOffset(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_xorigin; }); }
void F_SpriteGetYOffset(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_yorigin; }); }
void F_SpriteGetBBoxMode(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_bboxmode; }); }
// m_bbox holds left, top, right and bottom at indices 0 to 3.
void F_SpriteGetBBoxLeft(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_bbox[0]; }); }
void F_SpriteGetBBoxTop(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_bbox[1]; }); }
void F_SpriteGetBBoxRight(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_bbox[2]; }); }
void F_SpriteGetBBoxBottom(VX_ARGS) { Query(result, args, [](const CSprite& s) { return s.m_bbox[3]; }); }

// These entries ignore their arguments and always answer 0.
void F_SpriteSetCacheSize(VX_ARGS) { SetResultReal(result, 0.0); }
void F_SpriteSetCacheSizeExt(VX_ARGS) { SetResultReal(result, 0.0); }
void F_SpriteGetTPE(VX_ARGS) { SetResultReal(result, 0.0); }
// Accepts both values and does nothing with them.
void VXQSL_sprite_set_cache_size(int, int) {}

void F_SpriteSetOffset(VX_ARGS)
{
    const int id = VXGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) return;
    sprite->m_xorigin = VXGetInt32(args, 1);
    sprite->m_yorigin = VXGetInt32(args, 2);
    // ComputeCullRadius runs only after both origins are stored, so it sees the new pair.
    sprite->ComputeCullRadius();
    // Instances showing this sprite get their bounding boxes flagged, since their bounds derive
    // from the changed origin.
    MarkInstancesAsDirty(id);
}

void F_SpriteSetBboxMode(VX_ARGS)
{
    const int id = VXGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) return;
    sprite->SetBoundingBoxMode(VXGetInt32(args, 1));
    MarkInstancesAsDirty(id);
}

void F_SpriteSetBbox(VX_ARGS)
{
    const int id = VXGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) return;
    const float box[4] = {VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4)};
    sprite->SetBoundingBox(box);
    MarkInstancesAsDirty(id);
}

void F_SpriteCollisionMask(VX_ARGS)
{
    CSprite* sprite = Sprite_Data(VXGetInt32(args, 0));
    // A missing sprite or one with no frames returns silently, before the vector check.
    if (sprite == nullptr || sprite->m_numb <= 0) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        VXErrorC("sprite_collision_mask: not supported for vector sprites");
        return;
    }
    const bool separate = VXGetReal(args, 1) > 0.0;
    const int mode = VXGetInt32(args, 2);
    const float box[4] = {VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6)};
    const int kind = VXGetInt32(args, 7);
    // An alpha tolerance lies in 0..255; shifted unclamped, 256 would wrap to the lowest threshold.
    const auto tolerance = static_cast<uint32_t>(std::clamp(VXGetInt32(args, 8), 0, 255));
    // Kind 1 selects box checking; every other kind selects precise checking.
    sprite->m_colcheck = kind != 1 ? SPRITE_COLLISION_PRECISE : SPRITE_COLLISION_BOX;
    // The tolerance goes into the top byte: 128 becomes 0x80000000.
    sprite->ComputeMask(separate, mode, box, kind, tolerance << 24);
}

// Each name passed is printed in the console messages for that built-in.
void F_SpritePrefetch(VX_ARGS) { PrefetchOrFlushOne(result, args, TextureOp::Prefetch, "sprite_prefetch"); }
void F_SpriteFlush(VX_ARGS) { PrefetchOrFlushOne(result, args, TextureOp::Flush, "sprite_flush"); }
void F_SpritePrefetchMulti(VX_ARGS) { PrefetchOrFlushMany(result, args, TextureOp::Prefetch, "sprite_prefetch_multi"); }
void F_SpriteFlushMulti(VX_ARGS) { PrefetchOrFlushMany(result, args, TextureOp::Flush, "sprite_flush_multi"); }

// ---- Playback speed: the sprite's own sequence, when it has one, is what plays ----

namespace {
// The sprite, or null after the console line the speed built-ins print for a missing one.
CSprite* SpeedSprite(int id)
{
    CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) dbg_csol->Output("Sprite id %d not found\n", id);
    return sprite;
}
}  // namespace

void F_SpriteSetSpeed(VX_ARGS)
{
    const int id = VXGetInt32(args, 0);
    const float speed = VXGetFloat(args, 1);
    const int type = VXGetInt32(args, 2);
    CSprite* sprite = SpeedSprite(id);
    if (sprite == nullptr) return;
    // The speed is stored on the sprite and copied into its sequence, because both getters read
    // the sequence first when there is one.
    sprite->m_playbackspeed = speed;
    sprite->m_playbackspeedtype = type;
    if (sprite->m_sequence != nullptr) {
        sprite->m_sequence->m_playbackSpeed = speed;
        sprite->m_sequence->m_playbackSpeedType = type;
    }
}

void F_SpriteGetSpeedType(VX_ARGS)
{
    const int id = VXGetInt32(args, 0);
    const CSprite* sprite = SpeedSprite(id);
    if (sprite == nullptr) {
        // A missing sprite answers -1, after SpeedSprite has printed its message.
        SetResultReal(result, -1.0);
        return;
    }
    SetResultReal(result, sprite->m_sequence != nullptr ? sprite->m_sequence->m_playbackSpeedType
                                                        : sprite->m_playbackspeedtype);
}

void F_SpriteGetSpeed(VX_ARGS)
{
    const int id = VXGetInt32(args, 0);
    const CSprite* sprite = SpeedSprite(id);
    if (sprite == nullptr) {
        SetResultReal(result, -1.0);
        return;
    }
    SetResultReal(result, sprite->m_sequence != nullptr ? sprite->m_sequence->m_playbackSpeed : sprite->m_playbackspeed);
}

// ---- Information and texture queries ----

void F_SpriteGetUVs(VX_ARGS)
{
    // The frame is read before the sprite is checked; a missing or non-bitmap sprite raises an
    // error and leaves result unset.
    const int frame = FrameArg(args, 1, self);
    const CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) {
        VXErrorC("Trying to get texture from non-existing sprite.");
        return;
    }
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        VXErrorC("sprite_get_uvs: not supported for vector sprites");
        return;
    }
    // Layout: left, top, right and bottom as texture fractions, then the x and y trim offsets in
    // pixels, then the width and height ratios of the trimmed frame to the untrimmed one.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // A sprite without frames has nothing to wrap into: it answers the whole-texture default.
    const VXTPageEntry* e =
        sprite->m_numb > 0 && sprite->m_ppTPE != nullptr ? sprite->m_ppTPE[sprite->WrapFrame(frame)] : nullptr;
    const TextureTableEntry* page = e != nullptr ? GR_Texture_Get_NoLoad(e->tp) : nullptr;
    // A page whose size is not known yet (not read) cannot scale texels.
    if (page != nullptr && page->textureWidth > 0 && page->textureHeight > 0) {
        const double tw = page->textureWidth, th = page->textureHeight;
        // Example: x 64 with crop width 32 on a page 256 wide gives a left of 0.25 and a right of
        // 0.375.
        uvs[0] = e->x / tw;
        uvs[1] = e->y / th;
        uvs[2] = (e->x + e->CropWidth) / tw;
        uvs[3] = (e->y + e->CropHeight) / th;
        uvs[4] = e->XOffset;
        uvs[5] = e->YOffset;
        // A damaged entry with no untrimmed size keeps the untrimmed ratio 1.
        uvs[6] = e->ow != 0 ? static_cast<double>(e->w) / e->ow : 1.0;
        uvs[7] = e->oh != 0 ? static_cast<double>(e->h) / e->oh : 1.0;
    }
    FREE_RValue(&result);
    SetUndefined(&result);
    // The defaults from uvs are returned whenever the page entry or the page size is missing.
    CreateArray(&result, 8, uvs[0], uvs[1], uvs[2], uvs[3], uvs[4], uvs[5], uvs[6], uvs[7]);
}

void F_SpriteGetTexture(VX_ARGS)
{
    const int frame = FrameArg(args, 1, self);
    const CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) {
        VXErrorC("Trying to get texture from non-existing sprite.");
        return;
    }
    if (sprite->m_kind == SPRITE_KIND_SKELETON || sprite->m_kind == SPRITE_KIND_VECTOR) {
        // Skeleton and vector sprites answer -1 as well as raising an error, unlike a missing
        // sprite, which leaves result unset.
        SetResultReal(result, -1.0);
        VXErrorC(sprite->m_kind == SPRITE_KIND_SKELETON ? "sprite_get_texture: not supported for skeleton based sprites"
                                                        : "sprite_get_texture: not supported for vector sprites");
        return;
    }
    // Scripts never hold an entry's address: an entry goes out as its issued handle.
    int64_t value = -1;
    // The frame is wrapped only on the page-entry path; otherwise it goes to GetTexture as given.
    if (sprite->m_numb > 0 && sprite->m_ppTPE != nullptr)
        value = TPageEntry_Handle(sprite->m_ppTPE[sprite->WrapFrame(frame)]);
    else
        value = sprite->GetTexture(frame);
    // The number is returned as a pointer-kind value, so scripts get the handle or texture id in
    // pointer form.
    SetResult(result, VALUE_PTR, 0);
    result.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

void F_SpriteGetInfo(VX_ARGS)
{
    const CSprite* sprite = SpriteArg(args);
    // A missing sprite leaves result unchanged.
    if (sprite == nullptr) return;
    NewStruct(result);
    VXObjectBase* info = result.pObj;
    info->Add("width", static_cast<double>(sprite->m_width));
    info->Add("height", static_cast<double>(sprite->m_height));
    info->Add("xoffset", static_cast<double>(sprite->m_xorigin));
    info->Add("yoffset", static_cast<double>(sprite->m_yorigin));
    info->Add("transparent", sprite->m_transparent);
    info->Add("smooth", sprite->m_smooth);
    info->Add("preload", sprite->m_preload);
    info->Add("type", static_cast<double>(sprite->m_kind));
    info->Add("bbox_left", static_cast<double>(sprite->m_bbox[0]));
    info->Add("bbox_top", static_cast<double>(sprite->m_bbox[1]));
    info->Add("bbox_right", static_cast<double>(sprite->m_bbox[2]));
    info->Add("bbox_bottom", static_cast<double>(sprite->m_bbox[3]));
    info->Add("name", sprite->m_pName != nullptr ? sprite->m_pName : "");
    info->Add("num_subimages", static_cast<double>(sprite->m_numb));
    const CSequence* sequence = sprite->m_sequence;
    // Without a sequence, the speed defaults to 1 and the type to -1.
    info->Add("frame_speed", sequence != nullptr ? static_cast<double>(sequence->m_playbackSpeed) : 1.0);
    info->Add("frame_type", sequence != nullptr ? static_cast<double>(sequence->m_playbackSpeedType) : -1.0);
    info->Add("use_mask", sprite->m_colcheck == SPRITE_COLLISION_PRECISE);
    info->Add("rotated_bounds", sprite->m_colcheck == SPRITE_COLLISION_ROTATED_RECT);
    // m_numMasks is reported when positive; otherwise m_maskCount is used.
    info->Add("num_masks", static_cast<double>(sprite->m_numMasks > 0 ? sprite->m_numMasks : sprite->m_maskCount));

    // Only bitmap sprites get a frames array; other kinds have no frames key.
    if (sprite->m_kind == SPRITE_KIND_BITMAP) {
        HeldRValue frames;
        NewArray(frames.value);
        for (int f = 0; f < sprite->m_numb; ++f) AddFrame(frames.value, *sprite, f);
        info->Add("frames", frames.value);
    }
    // A skeleton sprite without its skeleton gets no skeleton keys.
    if (sprite->m_kind == SPRITE_KIND_SKELETON && sprite->m_pSkeletonSprite != nullptr)
        AddSkeletonInfo(info, *sprite->m_pSkeletonSprite);

    HeldRValue undefined;
    // Nine-slice objects and sequence message tracks are not attached to sprites by this runner yet.
    info->Add("nineslice", undefined.value);
    info->Add("messages", undefined.value);
    // frame_info is always added last, and it comes from the sprite's sequence even when that
    // sequence is null.
    AddFrameInfo(info, sequence);
}
