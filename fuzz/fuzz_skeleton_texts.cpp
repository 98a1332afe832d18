// Skeleton atlas and JSON texts: the atlas before the first NUL byte, the skeleton after it. Any
// bytes are read or refused with an error text, without a crash, leak or over-read; what reads
// poses, animates, bounds and clips.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sprite/skeleton/runtime.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

// Builds a skeleton instance and an animation state over the loaded data and drives them through
// four time steps. It then disposes each object in the reverse order of creation.
void Exercise(spSkeletonData* data)
{
    spSkeleton* sk = spSkeleton_create(data);
    CHECK(sk != nullptr);
    spAnimationStateData* sd = spAnimationStateData_create(data);
    spAnimationState* state = spAnimationState_create(sd);
    // Each skin is set in turn, so the last one stays active.
    for (const auto& skin : data->skins) spSkeleton_setSkin(sk, skin.get());
    // Track 0 loops the first animation. When there is more than one, track 1 plays the last
    // animation once, so two tracks mix.
    if (!data->animations.empty()) spAnimationState_setAnimation(state, 0, data->animations.front().get(), 1);
    if (data->animations.size() > 1) spAnimationState_setAnimation(state, 1, data->animations.back().get(), 0);
    spSkeletonBounds* bounds = spSkeletonBounds_create();
    spSkeletonClipping* clipping = spSkeletonClipping_create();
    // Zero, small, large and negative steps, each followed by apply, world transform, bounds and
    // per-slot vertex work.
    for (float dt : {0.0f, 0.3f, 1.7f, -0.5f}) {
        spAnimationState_update(state, dt);
        spAnimationState_apply(state, sk);
        spSkeleton_updateWorldTransform(sk);
        spSkeletonBounds_update(bounds, sk, 1);
        spSkeletonBounds_containsPoint(bounds, 1, 2);
        spSkeletonBounds_intersectsSegment(bounds, -5, -5, 5, 5);
        // The attachment kind picks the path. A region gives a 4-vertex quad, clipped as two
        // triangles only while clipping is active. A clipping attachment starts clipping. Any
        // other vertex attachment computes world vertices into a buffer of one float per stored
        // vertex value.
        for (spSlot* slot : sk->drawOrder) {
            float quad[8];
            if (auto* r = dynamic_cast<spRegionAttachment*>(slot->attachment)) {
                spRegionAttachment_computeWorldVertices(r, slot, quad, 0, 2);
                const unsigned short tris[6] = {0, 1, 2, 2, 3, 0};
                if (spSkeletonClipping_isClipping(clipping))
                    spSkeletonClipping_clipTriangles(clipping, quad, 8, tris, 6, r->uvs, 2);
            } else if (auto* c = dynamic_cast<spClippingAttachment*>(slot->attachment)) {
                spSkeletonClipping_clipStart(clipping, slot, c);
            } else if (auto* v = dynamic_cast<spVertexAttachment*>(slot->attachment)) {
                std::string world(v->vertices.size() * sizeof(float), '\0');
                spVertexAttachment_computeWorldVertices(v, slot, 0, static_cast<int>(v->vertices.size()),
                                                        reinterpret_cast<float*>(world.data()), 0, 2);
            }
            // Called for every slot, so clipping ends at its end slot. `clipEnd2` then closes
            // anything still open at the end of the step.
            spSkeletonClipping_clipEnd(clipping, slot);
        }
        spSkeletonClipping_clipEnd2(clipping);
    }
    spSkeletonClipping_dispose(clipping);
    spSkeletonBounds_dispose(bounds);
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(sd);
    spSkeleton_dispose(sk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The atlas is everything before the first NUL. With no NUL, the whole input is atlas and the
    // skeleton text is empty.
    const size_t split = bytes.find('\0');
    const std::string atlasText = bytes.substr(0, split);
    // Going through `c_str()` also cuts the skeleton text at the next NUL. For example, "a\0b\0c"
    // gives atlas "a" and skeleton "b".
    const std::string skeletonText = split == std::string::npos ? "" : bytes.substr(split + 1).c_str();
    spAtlas* atlas = spAtlas_create(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    spSkeletonData* skeleton = spSkeletonJson_readSkeletonData(json, skeletonText.c_str());
    // A skeleton that is refused must leave an error text in the reader.
    CHECK(skeleton != nullptr || !json->error.empty());
    if (skeleton != nullptr) Exercise(skeleton);
    spSkeletonData_dispose(skeleton);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
    return 0;
}
