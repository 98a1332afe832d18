// Which slots lie under a point: regions and meshes by their triangles' insides (edges excluded),
// bounding boxes by their polygon.
#include <memory>
#include <vector>
#include "ds/ds_list.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "value/ref_string.h"

namespace {

// Sign of the cross product of edge a→b with a→point; for edge (0,0)→(1,0) the point (0,1) gives
// -1, and a point on the edge's line gives 0.
float Side(const float* a, const float* b, float x, float y) { return (b[1] - a[1]) * (x - a[0]) - (b[0] - a[0]) * (y - a[1]); }

// Every edge of the polygon, the closing one included, has the point on the wanted side.
bool AllSides(const float* v, int count, float x, float y, bool negative)
{
    // Fewer than two points make no edge, so nothing is inside.
    if (count < 2) return false;
    for (int i = 0; i < count; ++i) {
        const float s = Side(v + 2 * i, v + 2 * ((i + 1) % count), x, y);
        // Strict comparisons make a point on an edge (s == 0) or a NaN side fail, so only points
        // strictly inside with the given winding pass.
        if (negative ? !(s < 0) : !(s > 0)) return false;
    }
    return true;
}

}  // namespace

bool CSkeletonSprite::PointInRegion(const spSlot* slot, float x, float y)
{
    const auto* region = dynamic_cast<const spRegionAttachment*>(slot->attachment);
    if (region == nullptr) return false;
    float corners[8];
    // The region's four world corners fill eight floats at stride 2; the point must lie on the
    // negative side of all four edges.
    spRegionAttachment_computeWorldVertices(region, slot, corners, 0, 2);
    return AllSides(corners, 4, x, y, true);
}

bool CSkeletonSprite::PointInMesh(const spSlot* slot, float x, float y)
{
    const auto* mesh = dynamic_cast<const spMeshAttachment*>(slot->attachment);
    if (mesh == nullptr) return false;
    std::vector<float> world(static_cast<size_t>(mesh->worldVerticesLength));
    spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, world.data(), 0, 2);
    // t + 2 < size stops before a trailing partial triangle.
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
        float tri[6];
        for (int k = 0; k < 3; ++k) {
            // The triangle entries are vertex indices, so index k sits at world[2k] for x and
            // world[2k + 1] for y.
            tri[2 * k] = world[2 * mesh->triangles[t + static_cast<size_t>(k)]];
            tri[2 * k + 1] = world[2 * mesh->triangles[t + static_cast<size_t>(k)] + 1];
        }
        // Any one triangle containing the point is enough.
        if (AllSides(tri, 3, x, y, true)) return true;
    }
    return false;
}

bool CSkeletonSprite::PointInBoundingBox(const spSlot* slot, float x, float y)
{
    const auto* box = dynamic_cast<const spBoundingBoxAttachment*>(slot->attachment);
    if (box == nullptr) return false;
    std::vector<float> world(box->vertices.size());
    spVertexAttachment_computeWorldVertices(box, slot, 0, static_cast<int>(world.size()), world.data(), 0, 2);
    // Boxes test the positive side, the opposite winding from regions and meshes.
    return AllSides(world.data(), static_cast<int>(world.size() / 2), x, y, false);
}

// Clears the list, poses the given skeleton (or a temporary one), and lists the names of the slots
// whose attachment covers (px, py), topmost first.
void CSkeletonSprite::GetSlotsAtWorldPos(CSkeletonInstance* skeleton, CInstance* instance, const char* animation,
                                         const char* skin, CDS_List* list, float frame, float x, float y, float xs,
                                         float ys, float angle, float px, float py)
{
    if (list == nullptr) return;
    list->Clear();
    spBone_setYDown(1);
    std::unique_ptr<CSkeletonInstance> temporary;
    // With no skeleton, a temporary instance of this sprite is made and freed on return; it
    // selects the animation and skin even when they are null, while an existing skeleton changes
    // only the non-null ones.
    if (skeleton == nullptr) {
        temporary = std::make_unique<CSkeletonInstance>(this);
        skeleton = temporary.get();
        skeleton->SelectAnimation(animation, true, nullptr);
        skeleton->SelectSkin(skin);
    } else {
        if (animation != nullptr) skeleton->SelectAnimation(animation, true, nullptr);
        if (skin != nullptr) skeleton->SelectSkin(skin);
    }
    skeleton->SetAnimationTransform(frame, x, y, xs, ys, angle, instance, nullptr);
    // With no posed skeleton the list is left empty.
    if (skeleton->m_pSpineSkeleton == nullptr) return;
    std::vector<const spSlot*> hits;
    for (const spSlot* slot : skeleton->m_pSpineSkeleton->drawOrder)
        if (slot->attachment != nullptr &&
            (PointInRegion(slot, px, py) || PointInMesh(slot, px, py) || PointInBoundingBox(slot, px, py)))
            hits.push_back(slot);
    // Walking the hits backwards puts the last-drawn, topmost slot first.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        RValue name;
        VXCreateString(&name, (*it)->data->name.c_str());
        list->Add(&name);
        // The local string is released once the list has been given it.
        FREE_RValue(&name);
    }
}
