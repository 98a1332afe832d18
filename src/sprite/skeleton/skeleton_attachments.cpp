// What one posed skeleton shows: skin objects, attachments from the skins or made at run time
// from textures and sprite frames, and bones read and written through data-structure maps.
#include <cassert>
#include <cmath>
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "ds/ds_services.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_skin.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "value/ref_string.h"

namespace {

// The page records of a run-time attachment's atlas borrow their texture: only the records go.
void DisposeAttachmentAtlas(spAtlas* atlas)
{
    if (atlas == nullptr) return;
    // Each page's SSpinePageTexture record is deleted and its pointer cleared before
    // spAtlas_dispose runs; the texture id in the record is not released here.
    for (spAtlasPage* p = atlas->pages; p != nullptr; p = p->next) {
        delete static_cast<SSpinePageTexture*>(p->rendererObject);
        p->rendererObject = nullptr;
    }
    spAtlas_dispose(atlas);
}

// -1 for a null page or a page without a record; a record with an entry gives the entry's tp,
// otherwise its own textureId.
int PageTextureId(const spAtlasPage* page)
{
    const auto* t = page != nullptr ? static_cast<const SSpinePageTexture*>(page->rendererObject) : nullptr;
    if (t == nullptr) return -1;
    return t->entry != nullptr ? t->entry->tp : t->textureId;
}

// Unpacks a colour with red in the low byte: 0x0000FF gives red 1, green 0, blue 0, each channel
// divided by 255.
spColor ColourOf(uint32_t bgr, float alpha)
{
    return {static_cast<float>(bgr & 0xFF) / 255.0f, static_cast<float>((bgr >> 8) & 0xFF) / 255.0f,
            static_cast<float>((bgr >> 16) & 0xFF) / 255.0f, alpha};
}

const char* Text(const char* s) { return s != nullptr ? s : ""; }

// A missing key returns false and leaves out unchanged, so the setters below keep current values
// for absent keys. The temporary key string is freed once the lookup is done.
bool MapNumber(CDS_Map* map, const char* key, float* out)
{
    RValue k;
    VXCreateString(&k, key);
    const MapStore* entry = map->Find(&k);
    FREE_RValue(&k);
    if (entry == nullptr) return false;
    *out = static_cast<float>(REAL_RValue(&entry->m_value));
    return true;
}

void MapPut(CDS_Map* map, const char* key, double number) { map->Add(key, number, nullptr); }

}  // namespace

// ---- skins ----

void CSkeletonInstance::ReleaseSkinObject()
{
    // The skeleton stops wearing the skin and m_pSkin is cleared before the reference is dropped,
    // so nothing here still points at it afterward.
    if (m_pSkin == nullptr) return;
    if (m_pSpineSkeleton != nullptr) spSkeleton_setSkin(m_pSpineSkeleton, nullptr);
    CSkeletonSkin* skin = m_pSkin;
    m_pSkin = nullptr;
    skin->RemoveGlobalRef();
}

void CSkeletonInstance::SelectSkin(CSkeletonSkin* skin)
{
    // Needs a skeleton and a skin object that holds a skin.
    if (m_pSpineSkeleton == nullptr || skin == nullptr || skin->m_pSkin == nullptr) return;
    // Its attachments belong to another skeleton's data.
    if (skin->m_pSkeletonData != m_pSkeletonData) return;
    // Wearing the same skin again is skipped, so no extra reference is taken.
    if (m_pSpineSkeleton->skin == skin->m_pSkin) return;
    // Held first, so that dropping the old reference can never free the skin being worn.
    skin->AddGlobalRef();
    ReleaseSkinObject();
    m_pSkin = skin;
    // setSkin swaps matching attachments, then the setup pose resets each slot's attachment from
    // the new and default skins and rebuilds drawOrder.
    spSkeleton_setSkin(m_pSpineSkeleton, skin->m_pSkin);
    spSkeleton_setSlotsToSetupPose(m_pSpineSkeleton);
    m_forceUpdate = true;
}

const char* CSkeletonInstance::GetSkin() const
{
    // Empty string when there is no skeleton or no skin worn.
    const spSkin* skin = m_pSpineSkeleton != nullptr ? m_pSpineSkeleton->skin : nullptr;
    return skin != nullptr ? skin->name.c_str() : "";
}

// Merges the named skins in order into a new skin; for the same slot and name a later skin's
// attachment wins, and unknown names are reported and skipped, so the result may be empty. It
// shares the source attachments.
CSkeletonSkin* CSkeletonInstance::CreateSkinFromSkins(const char* name, const char* const* names, int count)
{
    if (m_pSkeletonData == nullptr) return nullptr;
    spSkin* skin = spSkin_create(name);
    for (int i = 0; i < count; ++i) {
        const spSkin* from = spSkeletonData_findSkin(m_pSkeletonData, names[i]);
        if (from == nullptr) {
            dbg_csol->Output("Skin %s not found in skeleton\n", Text(names[i]));
            continue;
        }
        spSkin_copySkin(skin, from);
    }
    return new CSkeletonSkin(skin, true, m_pSkeletonData);
}

// ---- attachments ----

void CSkeletonInstance::SetAttachment(const char* slotName, const char* name, bool runtimeOnly)
{
    if (m_pSpineSkeleton == nullptr) {
        dbg_csol->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n", Text(name),
                         Text(slotName));
        return;
    }
    // A worn skin is required even when only run-time attachments would be searched.
    const spSkin* worn = m_pSpineSkeleton->skin;
    if (worn == nullptr) {
        dbg_csol->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                         Text(name), Text(slotName));
        return;
    }
    spSlot* slot = slotName != nullptr ? spSkeleton_findSlot(m_pSpineSkeleton, slotName) : nullptr;
    // An unknown slot is ignored without a message, unlike a missing skeleton or skin.
    if (slot == nullptr) return;
    if (name == nullptr) {
        spSlot_setAttachment(slot, nullptr);
        return;
    }
    spAttachment* found = nullptr;
    // Search order: the worn skin, then the data's other skins in order, then run-time attachments
    // by name; the first hit wins and runtimeOnly skips the skins. A name found nowhere leaves the
    // slot as it was.
    if (!runtimeOnly) {
        const int index = slot->data->index;
        found = spSkin_getAttachment(worn, index, name);
        for (size_t i = 0; found == nullptr && i < m_pSkeletonData->skins.size(); ++i)
            if (m_pSkeletonData->skins[i].get() != worn)
                found = spSkin_getAttachment(m_pSkeletonData->skins[i].get(), index, name);
    }
    for (size_t i = 0; found == nullptr && i < m_pAttachments.size(); ++i)
        if (m_pAttachments[i]->name == name) found = m_pAttachments[i];
    if (found != nullptr) spSlot_setAttachment(slot, found);
}

const char* CSkeletonInstance::GetAttachment(const char* slotName) const
{
    // Empty string when the slot is unknown or shows nothing.
    const spSlot* slot = m_pSpineSkeleton != nullptr && slotName != nullptr
                             ? spSkeleton_findSlot(m_pSpineSkeleton, slotName)
                             : nullptr;
    return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name.c_str() : "";
}

// Returns the name stored in the found attachment, or null. Unlike SetAttachment it searches every
// skin of the data in data order, worn or not, and an unknown slot searches under index -1.
const char* CSkeletonInstance::FindAttachment(const char* slotName, const char* name, bool runtimeOnly) const
{
    if (name == nullptr) return nullptr;
    if (!runtimeOnly && m_pSkeletonData != nullptr) {
        assert(slotName != nullptr && "_slotName != NULL");
        const spSlotData* slot = slotName != nullptr ? spSkeletonData_findSlot(m_pSkeletonData, slotName) : nullptr;
        const int index = slot != nullptr ? slot->index : -1;
        for (const auto& skin : m_pSkeletonData->skins)
            if (const spAttachment* a = spSkin_getAttachment(skin.get(), index, name)) return a->name.c_str();
    }
    for (const spAttachment* a : m_pAttachments)
        if (a->name == name) return a->name.c_str();
    return nullptr;
}

// Wraps an existing texture in a one-page, one-region atlas and makes a region attachment through
// the atlas loader, so its UVs come from setUVs. Fails for missing data or name, an unknown
// texture, or a taken name without replace.
bool CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int texture, int width, int height,
                                         float u0, float v0, float u1, float v1, float x, float y, float xs, float ys,
                                         float rotation, spColor colour, bool replace)
{
    if (m_pSkeletonData == nullptr || name == nullptr) return false;
    const TextureTableEntry* record = GR_Texture_Get_NoLoad(texture);
    // The texture's size becomes the page's size.
    if (record == nullptr) return false;
    size_t at = m_pAttachments.size();
    for (size_t i = 0; i < m_pAttachments.size(); ++i)
        if (m_pAttachments[i]->name == name) {
            at = i;
            break;
        }
    // With replace, the new attachment takes the existing one's index instead.
    if (at < m_pAttachments.size() && !replace) {
        VXError("Custom attachment with name '%s' already exists", name);
        return false;
    }
    auto* atlas = new spAtlas;
    spAtlasPage* page = spAtlasPage_create(atlas, pageName);
    page->width = record->width;
    page->height = record->height;
    page->rendererObject = new SSpinePageTexture{nullptr, texture, true};
    atlas->pages = page;
    spAtlasRegion* region = spAtlasRegion_create();
    region->name = name;
    region->page = page;
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    region->u = u0;
    region->v = v0;
    region->u2 = u1;
    region->v2 = v1;
    atlas->regions = region;
    spAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
    // The name doubles as the path, so the loader finds the one region made just above.
    auto* made = static_cast<spRegionAttachment*>(spAttachmentLoader_createAttachment(loader, SP_ATTACHMENT_REGION, name, name));
    spAttachmentLoader_dispose(loader);
    if (made == nullptr) {
        // On failure the atlas and its page record are freed here.
        DisposeAttachmentAtlas(atlas);
        return false;
    }
    // Packed and original sizes are equal, so updateOffset sees no trim and sx is simply xs.
    made->width = static_cast<float>(region->width);
    made->height = static_cast<float>(region->height);
    made->x = x;
    made->y = y;
    made->scaleX = xs;
    made->scaleY = ys;
    made->rotation = rotation;
    made->color = colour;
    // Offsets are cached now; later changes to placement need another updateOffset.
    spRegionAttachment_updateOffset(made);
    // Slots showing the old attachment move to the new one before the old is freed, so no slot
    // keeps its pointer; the two vectors stay parallel by index.
    if (at < m_pAttachments.size()) {
        ReplaceSlotAttachments(m_pAttachments[at], made);
        DisposeAttachmentAtlas(m_pAttachmentAtlases[at]);
        spAttachment_dispose(m_pAttachments[at]);
        m_pAttachments[at] = made;
        m_pAttachmentAtlases[at] = atlas;
    } else {
        StoreAttachment(made, atlas);
    }
    return true;
}

bool CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int texture, int width, int height,
                                         float u0, float v0, float u1, float v1, float x, float y, float xs, float ys,
                                         float rotation, uint32_t colour, float alpha, bool replace)
{
    return CreateAttachment(name, pageName, texture, width, height, u0, v0, u1, v1, x, y, xs, ys, rotation,
                            ColourOf(colour, alpha), replace);
}

bool CSkeletonInstance::CreateAttachment(const char* name, const CSprite* sprite, int frame, float xorigin,
                                         float yorigin, float xs, float ys, float rotation, uint32_t colour,
                                         float alpha, bool replace)
{
    if (sprite == nullptr) return false;
    const char* spriteName = Text(sprite->m_pName);
    if (sprite->m_ppTPE == nullptr || sprite->m_numb <= 0) {
        rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", spriteName);
        return false;
    }
    // Wraps the frame into range, negatives too: with 4 frames, frame -1 gives ((-1 % 4) + 4) % 4
    // = 3.
    const VXTPageEntry* entry = sprite->m_ppTPE[((frame % sprite->m_numb) + sprite->m_numb) % sprite->m_numb];
    const TextureTableEntry* record = entry != nullptr ? GR_Texture_Get_NoLoad(entry->tp) : nullptr;
    // A zero texture size would divide by zero in the UV sums below, so it fails first.
    if (record == nullptr || record->width <= 0 || record->height <= 0) return false;
    if (entry->w != entry->ow || entry->h != entry->oh)
        rel_csol->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);
    const float tw = record->width, th = record->height;
    // UVs are the entry's pixel rectangle over the texture size: x 32, w 64 on a 256-wide texture
    // give u 0.125 to 0.375. The origin is shifted by the entry's offsets.
    return CreateAttachment(name, spriteName, entry->tp, entry->w, entry->h, entry->x / tw, entry->y / th,
                            (entry->x + entry->w) / tw, (entry->y + entry->h) / th, xorigin - entry->XOffset,
                            yorigin - entry->YOffset, xs, ys, rotation, colour, alpha, replace);
}

// Index i of m_pAttachmentAtlases belongs to attachment i of m_pAttachments.
void CSkeletonInstance::StoreAttachment(spAttachment* attachment, spAtlas* atlas)
{
    m_pAttachments.push_back(attachment);
    m_pAttachmentAtlases.push_back(atlas);
}

// Remakes a region attachment on this instance from an attachment and its atlas, with a new atlas
// around the same texture; other kinds and atlases lacking a page or region are skipped, and an
// existing name is kept since replace is false.
void CSkeletonInstance::CloneAttachment(const spAttachment* attachment, const spAtlas* atlas)
{
    const auto* a = dynamic_cast<const spRegionAttachment*>(attachment);
    if (a == nullptr || atlas == nullptr || atlas->regions == nullptr || atlas->pages == nullptr) return;
    const spAtlasRegion* r = atlas->regions;
    CreateAttachment(a->name.c_str(), atlas->pages->name.c_str(), PageTextureId(atlas->pages), r->width, r->height, r->u,
                     r->v, r->u2, r->v2, a->x, a->y, a->scaleX, a->scaleY, a->rotation, a->color, false);
}

// Compares pointers, so only slots showing exactly old change.
void CSkeletonInstance::ReplaceSlotAttachments(const spAttachment* old, spAttachment* now)
{
    if (m_pSpineSkeleton == nullptr) return;
    for (auto& slot : m_pSpineSkeleton->slots)
        if (slot->attachment == old) spSlot_setAttachment(slot.get(), now);
}

// Removes the first run-time attachment with this name: its slots are cleared, its atlas and it
// are freed, and both vectors lose index i. Skin attachments are never touched; false when nothing
// matches.
bool CSkeletonInstance::DestroyAttachment(const char* name)
{
    for (size_t i = 0; name != nullptr && i < m_pAttachments.size(); ++i) {
        if (m_pAttachments[i]->name != name) continue;
        ReplaceSlotAttachments(m_pAttachments[i], nullptr);
        DisposeAttachmentAtlas(m_pAttachmentAtlases[i]);
        spAttachment_dispose(m_pAttachments[i]);
        m_pAttachments.erase(m_pAttachments.begin() + static_cast<std::ptrdiff_t>(i));
        m_pAttachmentAtlases.erase(m_pAttachmentAtlases.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

void CSkeletonInstance::DisposeAttachments()
{
    // Slots are not updated here, so callers need no slot still showing one of these afterward.
    for (spAtlas* atlas : m_pAttachmentAtlases) DisposeAttachmentAtlas(atlas);
    for (spAttachment* a : m_pAttachments) spAttachment_dispose(a);
    m_pAttachments.clear();
    m_pAttachmentAtlases.clear();
}

// ---- bones ----

namespace {

// Runs fill on the bone and the map under the data-structure lock; false when either is missing.
template <typename Fill>
bool WithBoneMap(spSkeleton* skeleton, const char* name, int map, Fill fill)
{
    // The bone is found before the lock is taken; the map is fetched and filled while DS_AutoMutex
    // is held.
    spBone* bone = skeleton != nullptr && name != nullptr ? spSkeleton_findBone(skeleton, name) : nullptr;
    if (bone == nullptr) return false;
    DS_AutoMutex lock;
    CDS_Map* m = GetDsMap(map);
    // An unknown map id gives false even though the bone was found.
    if (m == nullptr) return false;
    fill(bone, m);
    return true;
}

}  // namespace

// Clears the map and writes the bone's setup values from its data, angle in degrees; parent is
// written as a string, empty for a root.
bool CSkeletonInstance::GetBoneData(const char* name, int map)
{
    return WithBoneMap(m_pSpineSkeleton, name, map, [](spBone* bone, CDS_Map* m) {
        const spBoneData* d = bone->data;
        m->Clear();
        MapPut(m, "length", d->length);
        MapPut(m, "x", d->x);
        MapPut(m, "y", d->y);
        MapPut(m, "angle", d->rotation);
        MapPut(m, "xscale", d->scaleX);
        MapPut(m, "yscale", d->scaleY);
        m->Add("parent", 0, d->parent != nullptr ? d->parent->name.c_str() : "");
    });
}

// Writes into the bone data itself, which every skeleton built from that data points to; absent
// keys keep their values, and live bones change only at the next setup-pose reset.
bool CSkeletonInstance::SetBoneData(const char* name, int map)
{
    return WithBoneMap(m_pSpineSkeleton, name, map, [](spBone* bone, CDS_Map* m) {
        spBoneData* d = bone->data;
        MapNumber(m, "length", &d->length);
        MapNumber(m, "x", &d->x);
        MapNumber(m, "y", &d->y);
        MapNumber(m, "angle", &d->rotation);
        MapNumber(m, "xscale", &d->scaleX);
        MapNumber(m, "yscale", &d->scaleY);
    });
}

// World values are from the last world update. Unlike GetBoneData, a root gets no parent key.
bool CSkeletonInstance::GetBoneState(const char* name, int map)
{
    return WithBoneMap(m_pSpineSkeleton, name, map, [](spBone* bone, CDS_Map* m) {
        m->Clear();
        MapPut(m, "x", bone->x);
        MapPut(m, "y", bone->y);
        MapPut(m, "angle", bone->rotation);
        MapPut(m, "xscale", bone->scaleX);
        MapPut(m, "yscale", bone->scaleY);
        MapPut(m, "worldX", bone->worldX);
        MapPut(m, "worldY", bone->worldY);
        MapPut(m, "worldAngleX", spBone_getWorldRotationX(bone));
        MapPut(m, "worldAngleY", spBone_getWorldRotationY(bone));
        MapPut(m, "worldScaleX", spBone_getWorldScaleX(bone));
        MapPut(m, "worldScaleY", spBone_getWorldScaleY(bone));
        MapPut(m, "appliedAngle", bone->appliedRotation);
        if (bone->parent != nullptr) m->Add("parent", 0, bone->parent->data->name.c_str());
    });
}

// A world position moved by 0.01 or more on either axis wins: it goes through spBone_worldToLocal
// on the parent (the bone itself for a root) and the map's x and y are ignored. Example: parent
// identity at world (100, 0), worldX set to 110 gives x = 10.
bool CSkeletonInstance::SetBoneState(const char* name, int map)
{
    return WithBoneMap(m_pSpineSkeleton, name, map, [](spBone* bone, CDS_Map* m) {
        MapNumber(m, "angle", &bone->rotation);
        MapNumber(m, "xscale", &bone->scaleX);
        MapNumber(m, "yscale", &bone->scaleY);
        // Starting from current world values makes absent keys count as unchanged.
        float wx = bone->worldX, wy = bone->worldY;
        MapNumber(m, "worldX", &wx);
        MapNumber(m, "worldY", &wy);
        if (std::fabs(wx - bone->worldX) >= 0.01f || std::fabs(wy - bone->worldY) >= 0.01f) {
            spBone_worldToLocal(bone->parent != nullptr ? bone->parent : bone, wx, wy, &bone->x, &bone->y);
        } else {
            MapNumber(m, "x", &bone->x);
            MapNumber(m, "y", &bone->y);
        }
    });
}
