/*
 * Implements the script built-ins that add, replace, delete, duplicate, combine, build from
 * surfaces and save sprites, and those that manage their nine-slice objects. Each one reads its
 * arguments with the VXGet helpers and looks its sprites up by index. It then either refuses the
 * call or hands the work to the sprite table functions or to CSprite methods. Results are reals: a
 * new sprite's index, 1 or 0 for success, or -1 when the sprite does not exist. Some refusals
 * raise an error, while others only write a console line or do nothing. Sprite assignment and
 * adding a frame from a surface mark the sprite's instances dirty after the change.
 */
#include "builtin/sprite_edit_builtins.h"

#include <cstring>
#include <vector>
#include "draw/surface.h"
#include "image/bitmap.h"
#include "image/bitmap32.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "builtin/sprite_builtins.h"
#include "sprite/nine_slice.h"
#include "sprite/sprite.h"
#include "sprite/sprite_async.h"
#include "sprite/sprite_runtime.h"
#include "sprite/sprite_table.h"

// Names the result, self, argc and args; other is never read.
#define VX_ARGS RValue& result, CInstance* self, CInstance*, int argc, RValue* args

namespace {

// Only values above zero are true: 0.5 is true, while 0 and negative values are false.
bool Flag(const RValue* args, int i) { return VXGetReal(args, i) > 0.0; }

// The refusal for a pair of sprites in the order: either missing, destination vector, source
// vector, destination skeleton, source skeleton. True when both are bitmap sprites.
bool BothBitmaps(const CSprite* destination, const CSprite* source, const char* missing, const char* name)
{
    // A missing sprite raises the caller's own message before any kind is checked.
    if (destination == nullptr || source == nullptr) {
        VXErrorC(missing);
        return false;
    }
    // The table's order decides which message wins: a vector destination with a skeleton source
    // reports the destination's vector refusal.
    struct Refusal {
        const CSprite* sprite;
        int kind;
        const char* text;
    } const refusals[] = {
        {destination, SPRITE_KIND_VECTOR, "%s: not supported for vector sprites - destination sprite is a vector sprite"},
        {source, SPRITE_KIND_VECTOR, "%s: not supported for vector sprites - source sprite is a vector sprite"},
        {destination, SPRITE_KIND_SKELETON,
         "%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {source, SPRITE_KIND_SKELETON, "%s: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const Refusal& r : refusals)
        if (r.sprite->m_kind == r.kind) {
            // The built-in's name fills the %s of the first refusal that matches.
            VXError(r.text, name);
            return false;
        }
    return true;
}

// The first argument's sprite; a console line when there is none.
CSprite* FoundSprite(const RValue* args)
{
    const int index = VXGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    // A console line, not a raised error, so callers that set -1 beforehand keep it.
    if (sprite == nullptr) dbg_csol->Output("Sprite id %d not found\n", index);
    return sprite;
}

}  // namespace

void F_SpriteAdd(VX_ARGS)
{
    SetResultReal(result, Sprite_Add(VXGetString(args, 0), VXGetInt32(args, 1), false, Flag(args, 2), Flag(args, 3),
                                     false, VXGetInt32(args, 4), VXGetInt32(args, 5), false));
}

void F_SpriteAddExt(VX_ARGS)
{
    SetResultReal(result, Sprite_Add_Async(VXGetString(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2),
                                           VXGetInt32(args, 3), Flag(args, 4)));
}

void F_SpriteReplace(VX_ARGS)
{
    const int index = VXGetInt32(args, 0);
    // A missing index answers -1, which keeps it apart from a failed load, which answers 0.
    if (!Sprite_Exists(index)) {
        SetResultReal(result, -1.0);
        return;
    }
    const bool loaded = Sprite_Replace(index, VXGetString(args, 1), VXGetInt32(args, 2), true, Flag(args, 3),
                                       Flag(args, 4), true, VXGetInt32(args, 5), VXGetInt32(args, 6));
    SetResultReal(result, loaded ? 1.0 : 0.0);
}

void F_SpriteDelete(VX_ARGS)
{
    const int index = VXGetInt32(args, 0);
    // -1 for a missing index, 1 when Sprite_Delete succeeds and 0 when it fails.
    SetResultReal(result, !Sprite_Exists(index) ? -1.0 : Sprite_Delete(index) ? 1.0 : 0.0);
}

void F_SpriteDuplicate(VX_ARGS)
{
    const int index = VXGetInt32(args, 0);
    const CSprite* sprite = Sprite_Data(index);
    // Set first so that each early return below leaves -1; a missing sprite returns with no error.
    SetResultReal(result, -1.0);
    if (sprite == nullptr) return;
    // VXErrorC returns void, so raising the error and leaving happen in one statement.
    if (sprite->m_kind == SPRITE_KIND_SKELETON) return VXErrorC("sprite_duplicate: not supported for skeleton based sprites");
    if (sprite->m_kind == SPRITE_KIND_VECTOR) return VXErrorC("sprite_duplicate: not supported for vector sprites");
    SetResultReal(result, Sprite_Duplicate(index));
}

void F_SpriteAssign(VX_ARGS)
{
    const int destination = VXGetInt32(args, 0), source = VXGetInt32(args, 1);
    if (!BothBitmaps(Sprite_Data(destination), Sprite_Data(source), "Cannot assign to or from non-existing sprite",
                     "sprite_assign"))
        return;
    // The sprite's instances are marked dirty only after the assignment has succeeded.
    if (!Sprite_Assign(destination, source)) return VXErrorC("Error assigning a sprite.");
    MarkInstancesAsDirty(destination);
}

void F_SpriteMerge(VX_ARGS)
{
    CSprite* destination = Sprite_Data(VXGetInt32(args, 0));
    CSprite* source = Sprite_Data(VXGetInt32(args, 1));
    if (!BothBitmaps(destination, source, "Cannot merge to or from non-existing sprite", "sprite_merge")) return;
    destination->AddFromSprite(source);
}

void F_SpriteSetAlphaFromSprite(VX_ARGS)
{
    CSprite* sprite = Sprite_Data(VXGetInt32(args, 0));
    CSprite* alpha = Sprite_Data(VXGetInt32(args, 1));
    // If either sprite is missing, nothing happens and no error is raised.
    if (sprite == nullptr || alpha == nullptr) return;
    // Any kind other than bitmap is refused, for the sprite to change as well as for the alpha
    // source.
    if (sprite->m_kind != SPRITE_KIND_BITMAP)
        return VXErrorC("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    if (alpha->m_kind != SPRITE_KIND_BITMAP)
        return VXErrorC("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                        "transparency from is a vector sprite");
    sprite->SetAlphaFromSprite(alpha);
}

void F_SpriteCreateFromSurface(VX_ARGS)
{
    // The empty sprite is created and its index set as the result before the capture, so a failed
    // capture still returns that index.
    const int index = Sprite_AddEmpty();
    SetResultReal(result, index);
    IBitmap* bitmap = GR_Surface_Screenshot_Part(VXGetInt32(args, 0), VXGetInt32(args, 1), VXGetInt32(args, 2),
                                                 VXGetInt32(args, 3), VXGetInt32(args, 4));
    if (bitmap == nullptr) return;
    const bool remove = Flag(args, 5);
    // The remove flag is passed both as it stands and negated, in two places in the call.
    Sprite_Data(index)->CreateFromBitmap(bitmap, true, remove, Flag(args, 6), false, VXGetInt32(args, 7),
                                         VXGetInt32(args, 8), !remove);
    // The capture is freed here once the sprite has been built from it.
    delete bitmap;
}

void F_SpriteAddFromSurface(VX_ARGS)
{
    const int index = VXGetInt32(args, 0);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) return VXErrorC("sprite_add_from_surface: not supported with vector sprites");
    // The sprite must own frame bitmaps, at least as many as its frame count m_numb.
    if (sprite->m_ppBitmaps == nullptr || sprite->m_numBitmaps < sprite->m_numb)
        return VXErrorC("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    IBitmap* bitmap = GR_Surface_Screenshot_Part(VXGetInt32(args, 1), VXGetInt32(args, 2), VXGetInt32(args, 3),
                                                 VXGetInt32(args, 4), VXGetInt32(args, 5));
    if (bitmap == nullptr) return;
    // Argument 6 is read twice, as the flag (above 0) and as the test below 1: 0.5 sets both,
    // while 1 sets only the first.
    sprite->AddFromBitmap(bitmap, Flag(args, 6), Flag(args, 7), VXGetReal(args, 6) < 1.0);
    delete bitmap;
    MarkInstancesAsDirty(index);
}

void F_SpriteSave(VX_ARGS)
{
    const CSprite* sprite = Sprite_Data(VXGetInt32(args, 0));
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) return VXErrorC("sprite_save: not supported for vector sprites");
    // WrapFrame maps the index into the sprite's frames; with no frames the frame is -1, so no
    // pixels are read and the failure line is written.
    const int frame = sprite->m_numb > 0 ? sprite->WrapFrame(VXGetInt32(args, 1)) : -1;
    const char* name = VXGetString(args, 2);
    bool owned = false;
    // owned comes back true when the pixels were read into a new bitmap that this function must
    // free.
    CBitmap32* pixels = frame >= 0 ? sprite->FrameBitmapOrReadBack(frame, &owned) : nullptr;
    int length = 0;
    const uint32_t* data = pixels != nullptr ? pixels->GetData(&length) : nullptr;
    if (data == nullptr) {
        dbg_csol->Output("sprite_save() failed - no bitmap data available\n");
    } else {
        // The file name is mapped into the save area by the writer.
        WritePNG32(name, reinterpret_cast<const uint8_t*>(data), pixels->GetWidth(), pixels->GetHeight());
    }
    // Runs after both the failure line and the write, so a bitmap read back here is freed on
    // either path.
    if (owned) delete pixels;
}

void F_SpriteSaveStrip(VX_ARGS)
{
    const CSprite* sprite = Sprite_Data(VXGetInt32(args, 0));
    const char* name = VXGetString(args, 1);
    // A missing sprite, missing name or frameless sprite returns silently, before the kind check.
    if (sprite == nullptr || name == nullptr || sprite->m_numb <= 0) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) return VXErrorC("sprite_save_strip: not supported for vector sprites");
    const int w = sprite->m_width, h = sprite->m_height, frames = sprite->m_numb;
    // The strip is w × frames pixels wide and h high; every pixel starts as 0xFF000000, so any
    // area not covered by a frame keeps that value.
    std::vector<uint32_t> strip(static_cast<size_t>(w) * frames * h, 0xFF000000u);
    for (int f = 0; f < frames; ++f) {
        // Frame f needs its own bitmap; one missing bitmap stops the whole save, and no file is
        // written.
        const CBitmap32* b = sprite->m_ppBitmaps != nullptr && f < sprite->m_numBitmaps ? sprite->m_ppBitmaps[f] : nullptr;
        const uint32_t* data = b != nullptr ? b->GetData(nullptr) : nullptr;
        if (data == nullptr) {
            dbg_csol->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // A frame bitmap of another size copies only what fits its slot.
        const int cw = std::min(b->GetWidth(), w), ch = std::min(b->GetHeight(), h);
        // Row y of frame f starts at y·w·frames + f·w: with w 10 and 3 frames, row 2 of frame 1
        // starts at pixel 70. cw·4 bytes are copied.
        for (int y = 0; y < ch; ++y)
            std::memcpy(&strip[static_cast<size_t>(y) * w * frames + static_cast<size_t>(f) * w],
                        data + static_cast<size_t>(y) * b->GetWidth(), static_cast<size_t>(cw) * 4);
    }
    WritePNG32(name, reinterpret_cast<const uint8_t*>(strip.data()), w * frames, h);
}

void F_SpriteNineSliceCreate(VX_ARGS)
{
    // The old result is released before the new nine-slice object is stored in it.
    FREE_RValue(&result);
    result = ObjectRValue(new CNineSliceData());
}

void F_SpriteGetNineSlice(VX_ARGS)
{
    // -1 is set first and stays the result in every case except a successful get.
    SetResultReal(result, -1.0);
    if (argc != 1) return VXErrorC("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    CSprite* sprite = FoundSprite(args);
    if (sprite == nullptr) return;
    // The first query creates the data and attaches it, so later queries return that same object.
    if (sprite->m_pNineSlice == nullptr) Sprite_SetNineSliceData(sprite, new CNineSliceData());
    FREE_RValue(&result);
    result = ObjectRValue(sprite->m_pNineSlice);
}

void F_SpriteSetNineSlice(VX_ARGS)
{
    SetResultReal(result, -1.0);
    if (argc != 2) return VXErrorC("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    CSprite* sprite = FoundSprite(args);
    if (sprite == nullptr) return;
    const RValue& value = args[1];
    // Only an object of the nine-slice kind is attached; any other object falls through to the
    // console line.
    if (KIND_RValue(&value) == VALUE_OBJECT && value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_NINESLICE) {
        Sprite_SetNineSliceData(sprite, static_cast<CNineSliceData*>(value.pObj));
        return;
    }
    // A non-object -1 detaches the data, and any other value only writes the console line; the
    // result stays -1 after a successful set as well.
    if (KIND_RValue(&value) != VALUE_OBJECT && VXGetReal(args, 1) == -1.0) {
        Sprite_SetNineSliceData(sprite, nullptr);
        return;
    }
    dbg_csol->Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
}
