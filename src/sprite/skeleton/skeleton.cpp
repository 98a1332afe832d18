/*
 * Runs the posing core for skeleton sprites: name lookups in loaded skeleton data, skins that map
 * a slot index and name to an attachment, attachment geometry and texture coordinates, and each
 * bone's world transform. spSkeleton_create builds bones and slots in the data's order, each bone
 * pointing at its already-built parent. spSkeleton_updateWorldTransform walks updateOrder so a
 * parent's matrix is ready before its children read it. A slot's attachment is looked up first in
 * the worn skin and then in the data's default skin. World vertices of a region are read from
 * corners that spRegionAttachment_updateOffset caches, so it must run after the region's size or
 * placement changes.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include "sprite/skeleton/runtime.h"

namespace {

// Set by spBone_setYDown and read by every root-bone update in this file; nonzero negates the
// skeleton's y scale so y grows downward, for every skeleton at once.
int g_yDown = 0;
constexpr float kDegRad = 3.14159265358979f / 180.0f;

// Linear search by exact name; a null name finds nothing, and with duplicate names the first in
// vector order wins.
template <class T>
T* FindNamed(const std::vector<std::unique_ptr<T>>& items, const char* name)
{
    if (name == nullptr) return nullptr;
    for (const auto& item : items)
        if (item->name == name) return item.get();
    return nullptr;
}

}  // namespace

// ---- attachments ----

void spAttachment_dispose(spAttachment* attachment) { delete attachment; }

// Caches the quad's four local corners in offset, in the corner order setUVs writes: scaled,
// rotated about the attachment origin, then moved by x, y. Without a region the packed and
// original sizes are the attachment's own width and height. Example: width 100, scaleX 1, region
// 80 wide trimmed from 100 at offsetX 10: sx is 1, x0 is -50 + 10 = -40, x1 is -40 + 80 = 40.
void spRegionAttachment_updateOffset(spRegionAttachment* self)
{
    const spAtlasRegion* r = self->region;
    const float rw = r != nullptr ? static_cast<float>(r->width) : self->width;
    const float rh = r != nullptr ? static_cast<float>(r->height) : self->height;
    // An original size of zero or less falls back to the packed size, so an untrimmed region
    // covers the whole width.
    const float ow = r != nullptr && r->originalWidth > 0 ? static_cast<float>(r->originalWidth) : rw;
    const float oh = r != nullptr && r->originalHeight > 0 ? static_cast<float>(r->originalHeight) : rh;
    const float ox = r != nullptr ? r->offsetX : 0, oy = r != nullptr ? r->offsetY : 0;
    // The packed region may be a trimmed part of the original image: place it where it lay.
    const float sx = ow != 0 ? self->width / ow * self->scaleX : 0, sy = oh != 0 ? self->height / oh * self->scaleY : 0;
    // A zero original size gives a zero scale, so that side of the quad collapses onto x0 or y0.
    const float x0 = -self->width / 2 * self->scaleX + ox * sx, y0 = -self->height / 2 * self->scaleY + oy * sy;
    const float x1 = x0 + rw * sx, y1 = y0 + rh * sy;
    // rotation is in degrees.
    const float c = std::cos(self->rotation * kDegRad), s = std::sin(self->rotation * kDegRad);
    const float corners[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    for (int i = 0; i < 4; ++i) {
        const float lx = corners[2 * i], ly = corners[2 * i + 1];
        // Rotation by (c, s), then translation to the attachment's place in its bone's space.
        self->offset[2 * i] = lx * c - ly * s + self->x;
        self->offset[2 * i + 1] = lx * s + ly * c + self->y;
    }
}

// Writes eight u, v values; a null region leaves the previous values in place.
void spRegionAttachment_setUVs(spRegionAttachment* self, const spAtlasRegion* r)
{
    if (r == nullptr) return;
    // Corners: lower left, upper left, upper right, lower right of the image; v grows down the page.
    const float plain[8] = {r->u, r->v2, r->u, r->v, r->u2, r->v, r->u2, r->v2};
    // Turned a quarter clockwise, the image's upper left lies at the page rectangle's upper right.
    const float turned[8] = {r->u, r->v, r->u2, r->v, r->u2, r->v2, r->u, r->v2};
    std::memcpy(self->uvs, r->rotate ? turned : plain, sizeof(self->uvs));
}

// Maps each vertex's coordinates, given as 0..1 over the region, onto the atlas page; without a
// region they are copied unchanged. For a rotated region u comes from 1 - v: regionUV (0.25, 0)
// with u 0.5 and u2 0.75 gives u = 0.5 + 1 * 0.25 = 0.75.
void spMeshAttachment_updateUVs(spMeshAttachment* self)
{
    const spAtlasRegion* r = self->region;
    self->uvs.resize(self->regionUVs.size());
    if (r == nullptr) {
        self->uvs = self->regionUVs;
        return;
    }
    const float w = r->u2 - r->u, h = r->v2 - r->v;
    // An odd trailing value has no partner and keeps whatever it held after the resize.
    for (size_t i = 0; i + 1 < self->regionUVs.size(); i += 2) {
        const float ru = self->regionUVs[i], rv = self->regionUVs[i + 1];
        if (r->rotate) {
            self->uvs[i] = r->u + (1 - rv) * w;
            self->uvs[i + 1] = r->v + ru * h;
        } else {
            self->uvs[i] = r->u + ru * w;
            self->uvs[i + 1] = r->v + rv * h;
        }
    }
}

// Transforms the four cached corners by the bone's world matrix, writing x, y pairs from offset
// and stride floats apart, so out needs offset + 3 * stride + 2 floats.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spSlot* slot, float* out, int offset,
                                             int stride)
{
    const spBone* b = slot->bone;
    for (int i = 0; i < 4; ++i) {
        const float ox = self->offset[2 * i], oy = self->offset[2 * i + 1];
        out[offset] = ox * b->a + oy * b->b + b->worldX;
        out[offset + 1] = ox * b->c + oy * b->d + b->worldY;
        offset += stride;
    }
}

// start and count are counted in floats, not points, and are clipped to the vertex array, which is
// read as plain bone-local points: start 2, count 6 over 6 floats gives end 6 and writes two
// points.
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* self, const spSlot* slot, int start, int count,
                                             float* out, int offset, int stride)
{
    const spBone* b = slot->bone;
    const int end = std::min<int>(start + count, static_cast<int>(self->vertices.size()));
    for (int v = start; v + 1 < end; v += 2) {
        const float vx = self->vertices[v], vy = self->vertices[v + 1];
        out[offset] = vx * b->a + vy * b->b + b->worldX;
        out[offset + 1] = vx * b->c + vy * b->d + b->worldY;
        offset += stride;
    }
}

// Each region or mesh attachment the loader makes looks its region up in atlas; error keeps the
// text of the last failure.
spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas)
{
    auto* loader = new spAttachmentLoader;
    loader->atlas = atlas;
    return loader;
}

void spAttachmentLoader_dispose(spAttachmentLoader* loader) { delete loader; }

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spAttachmentType type, const char* name,
                                                  const char* path)
{
    spAttachment* made = nullptr;
    // A non-empty path names the atlas region, otherwise the attachment name does, and that chosen
    // name is also stored as the attachment's path.
    const char* regionName = path != nullptr && *path != 0 ? path : name;
    if (type == SP_ATTACHMENT_REGION || type == SP_ATTACHMENT_MESH) {
        spAtlasRegion* region = spAtlas_findRegion(loader->atlas, regionName);
        // A missing region fails the call with error set and nothing allocated.
        if (region == nullptr) {
            loader->error = std::string("Region not found: ") + (regionName != nullptr ? regionName : "");
            return nullptr;
        }
        if (type == SP_ATTACHMENT_REGION) {
            auto* a = new spRegionAttachment;
            a->region = region;
            a->path = regionName;
            spRegionAttachment_setUVs(a, region);
            made = a;
        } else {
            // No UVs are computed for a mesh here; spMeshAttachment_updateUVs does that once
            // regionUVs are filled.
            auto* a = new spMeshAttachment;
            a->region = region;
            a->path = regionName;
            made = a;
        }
    } else if (type == SP_ATTACHMENT_BOUNDING_BOX) {
        // Bounding boxes and clipping need no atlas region.
        made = new spBoundingBoxAttachment;
    } else if (type == SP_ATTACHMENT_CLIPPING) {
        made = new spClippingAttachment;
    } else {
        loader->error = "Unknown attachment type";
        return nullptr;
    }
    // type and name are set here for each kind made, so callers can branch on type.
    made->type = type;
    made->name = name != nullptr ? name : "";
    return made;
}

// ---- skeleton data ----

spAnimation* spSkeletonData_findAnimation(const spSkeletonData* d, const char* n) { return FindNamed(d->animations, n); }
// Each lookup returns a pointer the data keeps, or null for a null or unknown name.
spSkin* spSkeletonData_findSkin(const spSkeletonData* d, const char* n) { return FindNamed(d->skins, n); }
spSlotData* spSkeletonData_findSlot(const spSkeletonData* d, const char* n) { return FindNamed(d->slots, n); }
spBoneData* spSkeletonData_findBone(const spSkeletonData* d, const char* n) { return FindNamed(d->bones, n); }
spEventData* spSkeletonData_findEvent(const spSkeletonData* d, const char* n) { return FindNamed(d->events, n); }
void spSkeletonData_dispose(spSkeletonData* data) { delete data; }

// ---- skins ----

spSkin* spSkin_create(const char* name)
{
    auto* skin = new spSkin;
    skin->name = name != nullptr ? name : "";
    return skin;
}

void spSkin_dispose(spSkin* skin) { delete skin; }

// Keyed by slot index and name: setting the same pair again replaces the earlier pointer, and a
// null name is stored under the empty name.
void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, spAttachment* attachment)
{
    skin->attachments[{slotIndex, name != nullptr ? name : ""}] = attachment;
}

// A null skin gives null, which lets getAttachmentForSlotIndex pass a skeleton that wears no skin.
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name)
{
    if (skin == nullptr || name == nullptr) return nullptr;
    const auto it = skin->attachments.find({slotIndex, name});
    return it != skin->attachments.end() ? it->second : nullptr;
}

// Returns a flat copy of the entries in the map's iteration order.
std::vector<spSkinEntry> spSkin_getAttachments(const spSkin* skin)
{
    std::vector<spSkinEntry> out;
    if (skin == nullptr) return out;
    for (const auto& [key, attachment] : skin->attachments) out.push_back({key.first, key.second, attachment});
    return out;
}

// Adds other's entries to self; for a pair both hold, other's attachment replaces self's, so among
// several copied skins the last wins. Pointers are shared, not cloned.
void spSkin_copySkin(spSkin* self, const spSkin* other)
{
    if (other == nullptr) return;
    for (const auto& [key, attachment] : other->attachments) self->attachments[key] = attachment;
}

// ---- bones ----

void spBone_setYDown(int yDown) { g_yDown = yDown; }
int spBone_isYDown() { return g_yDown; }

// The world matrix columns give the axes: atan2(c, a) is the x axis angle and atan2(d, b) the y
// axis angle in degrees, and each column's length is that axis's world scale.
float spBone_getWorldRotationX(const spBone* b) { return std::atan2(b->c, b->a) / kDegRad; }
float spBone_getWorldRotationY(const spBone* b) { return std::atan2(b->d, b->b) / kDegRad; }
float spBone_getWorldScaleX(const spBone* b) { return std::sqrt(b->a * b->a + b->c * b->c); }
float spBone_getWorldScaleY(const spBone* b) { return std::sqrt(b->b * b->b + b->d * b->d); }

// Inverts the world matrix to map a world point into this bone's local space; a determinant of 0
// makes inv 0, so the result is (0, 0). Example: identity matrix at world (10, 5) maps (12, 5) to
// (2, 0).
void spBone_worldToLocal(const spBone* b, float worldX, float worldY, float* localX, float* localY)
{
    const float det = b->a * b->d - b->b * b->c;
    const float inv = det != 0 ? 1 / det : 0;
    const float x = worldX - b->worldX, y = worldY - b->worldY;
    *localX = (x * b->d - y * b->b) * inv;
    *localY = (y * b->a - x * b->c) * inv;
}

// Copies only position, rotation and scale; the world matrix stays as it was until the next world
// update.
void spBone_setToSetupPose(spBone* b)
{
    const spBoneData* d = b->data;
    b->x = d->x;
    b->y = d->y;
    b->rotation = d->rotation;
    b->scaleX = d->scaleX;
    b->scaleY = d->scaleY;
}

namespace {

// Builds world = parent matrix times local rotation and scale. A root instead takes the skeleton's
// scale, y negated when g_yDown is set, and the skeleton's position. The parent must already be
// current. Example: root at rotation 90, scale 1, skeleton scale 1, y down: la about 0, lb -1, lc
// 1, so a about 0, b -1, c -1, d about 0.
void UpdateBone(spBone* bone)
{
    const spSkeleton* sk = bone->skeleton;
    bone->appliedRotation = bone->rotation;
    const float r = bone->rotation * kDegRad, c = std::cos(r), s = std::sin(r);
    const float la = c * bone->scaleX, lb = -s * bone->scaleY, lc = s * bone->scaleX, ld = c * bone->scaleY;
    const spBone* p = bone->parent;
    if (p == nullptr) {
        const float sx = sk->scaleX, sy = sk->scaleY * (g_yDown != 0 ? -1.0f : 1.0f);
        bone->a = la * sx;
        bone->b = lb * sx;
        bone->c = lc * sy;
        bone->d = ld * sy;
        bone->worldX = bone->x * sx + sk->x;
        bone->worldY = bone->y * sy + sk->y;
        return;
    }
    // The bone's x, y are in parent space, so its origin goes through the parent's matrix.
    bone->worldX = p->a * bone->x + p->b * bone->y + p->worldX;
    bone->worldY = p->c * bone->x + p->d * bone->y + p->worldY;
    // Matrix product of the parent's columns with the local ones.
    bone->a = p->a * la + p->b * lc;
    bone->b = p->a * lb + p->b * ld;
    bone->c = p->c * la + p->d * lc;
    bone->d = p->c * lb + p->d * ld;
}

}  // namespace

// ---- skeleton ----

spSkeleton* spSkeleton_create(spSkeletonData* data)
{
    // Null data makes nothing. Bones and slots follow the data's order, so a bone data index must
    // equal its position in data->bones for the parent and slot lookups below.
    if (data == nullptr) return nullptr;
    auto* sk = new spSkeleton;
    sk->data = data;
    for (const auto& bd : data->bones) {
        auto bone = std::make_unique<spBone>();
        bone->data = bd.get();
        bone->skeleton = sk;
        // The reader keeps parents before children, so a bone's parent is already made.
        if (bd->parent != nullptr) bone->parent = sk->bones[static_cast<size_t>(bd->parent->index)].get();
        spBone_setToSetupPose(bone.get());
        sk->updateOrder.push_back(bone.get());
        sk->bones.push_back(std::move(bone));
    }
    for (const auto& sd : data->slots) {
        auto slot = std::make_unique<spSlot>();
        slot->data = sd.get();
        slot->bone = sk->bones[static_cast<size_t>(sd->boneData->index)].get();
        // darkColor points at the slot's own store only when the slot data has a dark colour.
        if (sd->hasDarkColor) slot->darkColor = &slot->darkColorStore;
        sk->drawOrder.push_back(slot.get());
        sk->slots.push_back(std::move(slot));
    }
    // Gives each slot its setup colour and attachment and rebuilds drawOrder from the slots.
    spSkeleton_setSlotsToSetupPose(sk);
    return sk;
}

void spSkeleton_dispose(spSkeleton* skeleton) { delete skeleton; }

// updateOrder lists bones parent first, so each UpdateBone reads a parent already updated this
// pass.
void spSkeleton_updateWorldTransform(spSkeleton* skeleton)
{
    for (spBone* bone : skeleton->updateOrder) UpdateBone(bone);
}

// Resets local values only; world values change at the next updateWorldTransform.
void spSkeleton_setBonesToSetupPose(spSkeleton* skeleton)
{
    for (auto& bone : skeleton->bones) spBone_setToSetupPose(bone.get());
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton)
{
    // drawOrder is rebuilt in slot order, dropping any reordering.
    skeleton->drawOrder.clear();
    for (auto& slot : skeleton->slots) {
        skeleton->drawOrder.push_back(slot.get());
        slot->color = slot->data->color;
        slot->darkColorStore = slot->data->darkColor;
        // An empty setup name clears the slot; a name found in neither the worn nor the default
        // skin leaves it null too.
        slot->attachment = slot->data->attachmentName.empty()
                               ? nullptr
                               : spSkeleton_getAttachmentForSlotIndex(skeleton, slot->data->index,
                                                                      slot->data->attachmentName.c_str());
    }
}

void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin)
{
    // Setting the worn skin again does nothing. A null skin only clears the pointer; slots keep
    // the attachments they show.
    if (skin == skeleton->skin) return;
    if (skin != nullptr) {
        if (skeleton->skin != nullptr) {
            // Slots showing an attachment of the old skin show the new skin's of the same name.
            for (auto& slot : skeleton->slots) {
                if (slot->attachment == nullptr) continue;
                // Matched by the shown attachment's name in the new skin; a name the new skin
                // lacks keeps the old attachment.
                spAttachment* a = spSkin_getAttachment(skin, slot->data->index, slot->attachment->name.c_str());
                if (a != nullptr) slot->attachment = a;
            }
        } else {
            // With no skin before, each slot with a setup name takes that name's attachment from
            // the new skin when it has one.
            for (auto& slot : skeleton->slots) {
                if (slot->data->attachmentName.empty()) continue;
                spAttachment* a = spSkin_getAttachment(skin, slot->data->index, slot->data->attachmentName.c_str());
                if (a != nullptr) slot->attachment = a;
            }
        }
    }
    skeleton->skin = skin;
}

// Returns 1 on success, including a null name, which removes the skin, and 0 for an unknown name,
// leaving the worn skin unchanged.
int spSkeleton_setSkinByName(spSkeleton* skeleton, const char* name)
{
    if (name == nullptr) {
        spSkeleton_setSkin(skeleton, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(skeleton->data, name);
    if (skin == nullptr) return 0;
    spSkeleton_setSkin(skeleton, skin);
    return 1;
}

// First live bone whose data name matches, in data order.
spBone* spSkeleton_findBone(const spSkeleton* skeleton, const char* name)
{
    if (name == nullptr) return nullptr;
    for (const auto& b : skeleton->bones)
        if (b->data->name == name) return b.get();
    return nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* skeleton, const char* name)
{
    if (name == nullptr) return nullptr;
    for (const auto& s : skeleton->slots)
        if (s->data->name == name) return s.get();
    return nullptr;
}

// The worn skin wins over the default skin; either may be null, and when both miss the result is
// null.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* skeleton, int slotIndex, const char* name)
{
    if (name == nullptr) return nullptr;
    if (spAttachment* a = spSkin_getAttachment(skeleton->skin, slotIndex, name)) return a;
    return spSkin_getAttachment(skeleton->data->defaultSkin, slotIndex, name);
}

void spSlot_setAttachment(spSlot* slot, spAttachment* attachment) { slot->attachment = attachment; }
