/*
 * Implements the script built-ins that query textures, set their scale, priority and load state,
 * and drive texture groups. Each built-in turns its first argument into either a texture id or a
 * group record found by name. It then calls into the texture table, the graphics layer or the
 * shared load manager `g_pTexLoadMan`. Group built-ins act on each texture id of the group, and
 * the prefetch and flush built-ins then refresh the group's texture state. Numeric results use -1
 * for failure or for no value, 0 or 1 for yes/no answers, and list results are script arrays.
 */
#include "sprite/texture_builtins.h"

#include "draw/graphics_perf.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/image_readers.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sprite/sprite_table.h"
#include "value/array.h"

// Level 0 prints nothing, level 1 prints only textures that belong to a group, and levels above 1
// also print textures that belong to none.
int g_TextureDebugMessages = 0;

namespace {

bool IsString(const RValue* args, int i)
{
    return KIND_RValue(&args[i]) == VALUE_STRING;
}

// The group a string argument names (its index stored), or null.
TextureGroupInfo* GroupArg(const RValue* args, int i, int* index)
{
    return TextureGroupInfo_Find(VXGetString(args, i), index);
}

// True only for an entry that exists, is not lent, has a texture object and has that texture's
// `eTF_Ready` bit set; a missing entry counts as not ready rather than as an error.
bool OwnsReady(const TextureTableEntry* entry)
{
    return entry != nullptr && !entry->lent && entry->texture != nullptr && (entry->texture->flags & eTF_Ready) != 0;
}

// Builds a new array of `count` elements, so a count of 0 gives an empty array. Values are taken
// from `ids` when it is non-null, otherwise from `TextureGroupInfo_ListItem` over `words`.
void ListResult(RValue& result, int count, const int32_t* ids, const uint8_t* words)
{
    CreateArray(&result, 0);
    Array_SetLength(result.pArray, count);
    for (int i = 0; i < count; ++i)
        result.pArray->m_Array[i].val = ids != nullptr ? ids[i] : TextureGroupInfo_ListItem(words, i);
}

enum class List { Textures, Sprites, Fonts, Tilesets };

// A wrong argument count raises a script error and leaves `result` unset. A non-string argument or
// an unknown group name is not an error and yields an empty array.
void GroupList(RValue& result, int argc, RValue* args, List which, const char* message)
{
    if (argc != 1) {
        VXError("%s", message);
        return;
    }
    const TextureGroupInfo* g = IsString(args, 0) ? GroupArg(args, 0, nullptr) : nullptr;
    if (g == nullptr) {
        ListResult(result, 0, nullptr, nullptr);
        return;
    }
    switch (which) {
    case List::Textures: ListResult(result, g->numTextures, g->textureIDs, nullptr); break;
    case List::Sprites: ListResult(result, g->numSprites, nullptr, g->sprites); break;
    case List::Fonts: ListResult(result, g->numFonts, nullptr, g->fonts); break;
    case List::Tilesets: ListResult(result, g->numTilesets, nullptr, g->tilesets); break;
    }
}

// Loads a page in the background with its GPU copy, or makes the copy of one already there.
void PrefetchPage(int id)
{
    const TextureTableEntry* entry = GR_Texture_Get(id, true, true, false, false);
    // Lent entries are left alone, so neither branch below touches a page this table does not own.
    if (entry == nullptr || entry->lent) return;
    if (entry->texture != nullptr) {
        Graphics::PrefetchTexture(entry->texture);
        GR_Refresh_Texture_Status(id);
    } else {
        // No texture object exists yet, so a load is queued through the load manager, using its
        // current asynchronous setting.
        g_pTexLoadMan->LoadTexture(id, true, g_pTexLoadMan->m_asynchronous);
    }
}

void FlushPage(int id)
{
    // Uses the no-load lookup, so flushing a page that was never loaded does not cause it to load
    // first; only owned pages with a texture object are flushed.
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    if (entry != nullptr && !entry->lent && entry->texture != nullptr) Graphics::FlushTexture(entry->texture);
}

void DebugLine(Texture* texture, const char* what)
{
    // Textures without a table id (negative) are never reported.
    if (texture == nullptr || texture->tableId < 0) return;
    const TextureGroupInfo* group = TextureGroupInfo_FindTex(texture->tableId);
    if (group != nullptr) {
        rel_csol->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                         group->name != nullptr ? group->name : "", texture->tableId, texture->width, texture->height);
    } else if (g_TextureDebugMessages > 1) {
        rel_csol->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, texture->tableId,
                         texture->width, texture->height);
    }
}

}  // namespace

void TextureDebugReady(Texture* texture)
{
    if (g_TextureDebugMessages != 0) DebugLine(texture, "unpacked");
}

void TextureDebugFlushed(Texture* texture)
{
    if (g_TextureDebugMessages != 0) DebugLine(texture, "flushed");
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, GR_Texture_Get_Width(VXGetInt64(args, 0)));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, GR_Texture_Get_Height(VXGetInt64(args, 0)));
}

void F_TexturePreload(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    GR_Texture_Preload(GR_Texture_IdOfValue(VXGetInt64(args, 0)));
}

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    GR_Texture_Set_Priority(GR_Texture_IdOfValue(VXGetInt64(args, 0)), VXGetFloat(args, 1));
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Accepts only whole powers of two from 1 to 65536. For example, 4 passes because 4 & 3 is 0,
    // while 3 fails because 3 & 2 is 2. 2.5 also fails, because it truncates to 2, which does not
    // equal 2.5. On refusal the current scale is kept.
    const double scale = VXGetReal(args, 0);
    const auto whole = static_cast<int64_t>(scale);
    if (scale != static_cast<double>(whole) || whole < 1 || whole > (1 << 16) || (whole & (whole - 1)) != 0) {
        VXError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    g_TextureScale = static_cast<int>(whole);
}

void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The defaults are returned whenever the page entry or its texture can't be found or the
    // texture has a zero size.
    float uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const VXTPageEntry* page = TPageEntry_FromHandle(VXGetInt64(args, 0));
    const TextureTableEntry* entry = page != nullptr ? GR_Texture_Get(page->tp, false, false, false, true) : nullptr;
    if (entry != nullptr && entry->textureWidth > 0 && entry->textureHeight > 0) {
        // Pixel positions are turned into 0..1 coordinates of the whole texture. For example, a
        // page at x 64 with crop width 32 on a 256-wide texture gives left 0.25 and right 0.375.
        const float rw = 1.0f / static_cast<float>(entry->textureWidth);
        const float rh = 1.0f / static_cast<float>(entry->textureHeight);
        uvs[0] = static_cast<float>(page->x) * rw;
        uvs[1] = static_cast<float>(page->y) * rh;
        uvs[2] = static_cast<float>(page->x + page->CropWidth) * rw;
        uvs[3] = static_cast<float>(page->y + page->CropHeight) * rh;
        uvs[4] = page->XOffset;
        uvs[5] = page->YOffset;
        // The last two slots hold the ratio of the page's size to its original size. They fall
        // back to 1 when the original size is 0, which avoids a division by zero.
        uvs[6] = page->ow != 0 ? static_cast<float>(page->w) / static_cast<float>(page->ow) : 1.0f;
        uvs[7] = page->oh != 0 ? static_cast<float>(page->h) / static_cast<float>(page->oh) : 1.0f;
    }
    CreateArray(&result, 0);
    Array_SetLength(result.pArray, 8);
    for (int i = 0; i < 8; ++i) result.pArray->m_Array[i].val = uvs[i];
}

void F_TextureIsReady(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IsString(args, 0)) {
        const TextureGroupInfo* g = GroupArg(args, 0, nullptr);
        if (g == nullptr) {
            dbg_csol->Output("texture_is_ready(): Texture group %s not found\n", VXGetString(args, 0));
            SetResultReal(result, 0);
            return;
        }
        // A group is ready only when every one of its textures is ready. The loop stops at the
        // first one that is not, and a group with no textures counts as ready.
        bool ready = true;
        for (int i = 0; i < g->numTextures && ready; ++i) ready = OwnsReady(GR_Texture_Get_NoLoad(g->textureIDs[i]));
        SetResultReal(result, ready ? 1 : 0);
        return;
    }
    SetResultReal(result, OwnsReady(GR_Texture_Get_NoLoad(VXGetInt32(args, 0))) ? 1 : 0);
}

void F_TexturePrefetch(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Always returns -1, whether the prefetch was requested, skipped or the group was unknown.
    SetResultReal(result, -1);
    if (!IsString(args, 0)) {
        PrefetchPage(GR_Texture_IdOfValue(VXGetInt64(args, 0)));
        return;
    }
    int index = -1;
    const TextureGroupInfo* g = GroupArg(args, 0, &index);
    if (g == nullptr) {
        dbg_csol->Output("texture_prefetch(): Texture group %s not found\n", VXGetString(args, 0));
        return;
    }
    for (int i = 0; i < g->numTextures; ++i) PrefetchPage(g->textureIDs[i]);
    // Runs after every page has been handled, so the group's state reflects the whole batch.
    TextureGroupInfo_RefreshTextureState(index);
}

void F_TextureFlush(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    if (!IsString(args, 0)) {
        const int id = GR_Texture_IdOfValue(VXGetInt64(args, 0));
        // Outstanding load requests for the page are cancelled before its GPU copy is flushed.
        g_pTexLoadMan->AbortTextureLoadRequests(id, true);
        FlushPage(id);
        return;
    }
    int index = -1;
    const TextureGroupInfo* g = GroupArg(args, 0, &index);
    if (g == nullptr) {
        dbg_csol->Output("texture_flush(): Texture group %s not found\n", VXGetString(args, 0));
        return;
    }
    // All pending loads for the group are cancelled before any of its pages is flushed, and the
    // group state is refreshed once at the end.
    g_pTexLoadMan->AbortTextureGroupLoadRequests(index, true);
    for (int i = 0; i < g->numTextures; ++i) FlushPage(g->textureIDs[i]);
    TextureGroupInfo_RefreshTextureState(index);
}

void F_TextureGroupGetTextures(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList(result, argc, args, List::Textures, "texturegroup_get_textures() - needs the name of the texture group");
}

void F_TextureGroupGetSprites(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList(result, argc, args, List::Sprites, "texturegroup_get_sprites() - needs the name of the texture group");
}

void F_TextureGroupGetFonts(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList(result, argc, args, List::Fonts, "texturegroup_get_fonts() - needs the name of the texture group");
}

void F_TextureGroupGetTilesets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GroupList(result, argc, args, List::Tilesets, "texturegroup_get_tilesets() - needs the name of the texture group");
}

void F_TextureGroupLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (argc < 1 || !IsString(args, 0)) return;
    int index = -1;
    if (GroupArg(args, 0, &index) == nullptr) {
        dbg_csol->Output("texturegroup_load(): Texture group %s not found\n", VXGetString(args, 0));
        return;
    }
    // Prefetching defaults to on when the second argument is omitted. The result becomes 0 only
    // when the load manager accepts the request; otherwise it stays -1.
    const bool prefetch = argc < 2 || VXGetBool(args, 1);
    if (g_pTexLoadMan->LoadGroup(index, prefetch, g_pTexLoadMan->m_asynchronous)) SetResultReal(result, 0);
}

void F_TextureGroupUnload(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    if (!IsString(args, 0)) return;
    int index = -1;
    if (GroupArg(args, 0, &index) == nullptr) {
        dbg_csol->Output("texturegroup_unload(): Texture group %s not found\n", VXGetString(args, 0));
        return;
    }
    if (g_pTexLoadMan->UnloadGroup(index)) SetResultReal(result, 0);
}

void F_TextureGroupGetStatus(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1);
    if (!IsString(args, 0)) return;
    int index = -1;
    if (GroupArg(args, 0, &index) == nullptr) {
        dbg_csol->Output("texturegroup_get_status(): Texture group %s not found\n", VXGetString(args, 0));
        return;
    }
    // An unknown status is reported on the console and leaves the result at -1, so -1 means either
    // an unknown group or an undetermined status.
    const int status = TextureGroupInfo_GetStatus(index);
    if (status == eTextureGroup_Unknown) {
        dbg_csol->Output("texturegroup_get_status(): Status of texture group %s cannot be determined\n",
                         VXGetString(args, 0));
        return;
    }
    SetResultReal(result, status);
}

void F_TextureGroupSetMode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1);
    if (argc < 1) return;
    // A true first argument turns implicit loading off, so the flag stored is the inverse of the
    // argument.
    g_pTexLoadMan->m_implicitLoading = !VXGetBool(args, 0);
    if (argc >= 2) {
        g_pTexLoadMan->m_debug = VXGetBool(args, 1);
        // Turning debug on sets both display bits. Turning it off clears only 0x80u, and the
        // 0x40000000u bit stays set.
        if (g_pTexLoadMan->m_debug) GraphicsPerf::ms_DisplayFlags |= 0x80u | 0x40000000u;
        else GraphicsPerf::ms_DisplayFlags &= ~0x80u;
    }
    if (argc >= 3) {
        const int sprite = VXGetInt32(args, 2);
        // A sprite that does not exist resets the placeholder to -1 instead of keeping the
        // previous one.
        if (Sprite_Exists(sprite)) {
            g_pTexLoadMan->m_placeholderSprite = sprite;
        } else {
            dbg_csol->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n", sprite);
            g_pTexLoadMan->m_placeholderSprite = -1;
        }
    }
}

void F_TextureDebugMessages(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The level is stored as given, with no range check. Values above 1 behave as described for
    // `g_TextureDebugMessages`.
    g_TextureDebugMessages = VXGetInt32(args, 0);
    SetResultReal(result, -1);
}
