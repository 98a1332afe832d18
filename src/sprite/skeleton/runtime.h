#pragma once
// The skeletal-animation runtime: atlases, skeleton data read from JSON, posed skeletons, skins and
// attachments, animation state with mixing, bounding-box polygons, triangle clipping and colours.
// The text formats are described in README.md beside this header.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// ---- colours ----
struct spColor {
    float r = 1, g = 1, b = 1, a = 1;
};
void spColor_setFromFloats(spColor* c, float r, float g, float b, float a);
void spColor_setFromColor(spColor* c, const spColor* other);
void spColor_clamp(spColor* c);

// ---- error reports ----
constexpr size_t kSpineErrorCapacity = 1024;
extern char g_lastSpineError[kSpineErrorCapacity];
extern int g_totalSpineErrors;
// Prints "Spine Error:%s\n" and keeps the message, cut to fit the last-error text.
void ReportSpineError(const char* message);

// ---- atlas ----
struct spAtlas;
struct spAtlasPage {
    spAtlas* atlas = nullptr;
    std::string name;
    int width = 0, height = 0;
    void* rendererObject = nullptr;
    spAtlasPage* next = nullptr;
};
struct spAtlasRegion {
    std::string name;
    spAtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    float offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    bool rotate = false;
    spAtlasRegion* next = nullptr;
};
struct spAtlas {
    spAtlasPage* pages = nullptr;
    spAtlasRegion* regions = nullptr;
    void* rendererObject = nullptr;
    std::string error;
};

// Page hooks: the texture of each page is made as the atlas is read and released as it is disposed.
using spCreateTextureHook = void (*)(spAtlasPage* page, const char* path);
using spDisposeTextureHook = void (*)(spAtlasPage* page);
void spSetPageHooks(spCreateTextureHook create, spDisposeTextureHook dispose);
spCreateTextureHook spGetCreateTextureHook();

// Null when the text is not an atlas (the reason goes to ReportSpineError).
spAtlas* spAtlas_create(const char* text, int length, const char* folder, void* rendererObject);
void spAtlas_dispose(spAtlas* atlas);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
int spAtlas_pageCount(const spAtlas* atlas);
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
spAtlasRegion* spAtlasRegion_create();
void spAtlasRegion_dispose(spAtlasRegion* region);

// ---- attachments ----
enum spAttachmentType { SP_ATTACHMENT_REGION = 0, SP_ATTACHMENT_BOUNDING_BOX = 1, SP_ATTACHMENT_MESH = 2, SP_ATTACHMENT_CLIPPING = 6 };
struct spSlot;
struct spSlotData;

struct spAttachment {
    std::string name;
    spAttachmentType type = SP_ATTACHMENT_REGION;
    virtual ~spAttachment() = default;
};
struct spRegionAttachment : spAttachment {
    std::string path;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    spColor color;
    spAtlasRegion* region = nullptr;
    float offset[8] = {};  // corners 0-3 in the bone's space: lower left, upper left, upper right, lower right
    float uvs[8] = {};
};
struct spVertexAttachment : spAttachment {
    std::vector<float> vertices;  // x, y pairs in the slot bone's space
    int worldVerticesLength = 0;  // in floats
};
struct spMeshAttachment : spVertexAttachment {
    std::string path;
    spColor color;
    spAtlasRegion* region = nullptr;
    std::vector<float> regionUVs;  // 0-1 within the region
    std::vector<float> uvs;        // on the page
    std::vector<unsigned short> triangles;
};
struct spBoundingBoxAttachment : spVertexAttachment {};
struct spClippingAttachment : spVertexAttachment {
    spSlotData* endSlot = nullptr;
};

void spAttachment_dispose(spAttachment* attachment);
void spRegionAttachment_updateOffset(spRegionAttachment* self);
void spRegionAttachment_setUVs(spRegionAttachment* self, const spAtlasRegion* region);
void spMeshAttachment_updateUVs(spMeshAttachment* self);
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* self, const spSlot* slot, float* out, int offset,
                                             int stride);
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* self, const spSlot* slot, int start, int count,
                                             float* out, int offset, int stride);

// Makes attachments whose regions come from an atlas.
struct spAttachmentLoader {
    spAtlas* atlas = nullptr;
    std::string error;
};
spAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);
// Null with the loader's error set when a region or mesh names a region the atlas lacks.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spAttachmentType type, const char* name,
                                                  const char* path);
void spAttachmentLoader_dispose(spAttachmentLoader* loader);

// ---- skeleton data ----
struct spBoneData {
    int index = 0;
    std::string name;
    spBoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};
struct spSlotData {
    int index = 0;
    std::string name;
    spBoneData* boneData = nullptr;
    spColor color;
    bool hasDarkColor = false;
    spColor darkColor{0, 0, 0, 1};
    std::string attachmentName;  // empty for none
    int blendMode = 0;
};
struct spSkin {
    std::string name;
    // (slot index, attachment name) -> attachment; the skin does not own its attachments.
    std::map<std::pair<int, std::string>, spAttachment*> attachments;
};
struct spEventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};
struct spEvent {
    const spEventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
};

enum spCurveType { SP_CURVE_LINEAR = 0, SP_CURVE_STEPPED = 1 };
enum spTimelineType {
    SP_TIMELINE_ROTATE,
    SP_TIMELINE_TRANSLATE,
    SP_TIMELINE_SCALE,
    SP_TIMELINE_ATTACHMENT,
    SP_TIMELINE_COLOR,
    SP_TIMELINE_EVENT
};
struct spTimeline {
    spTimelineType type = SP_TIMELINE_ROTATE;
    int index = 0;  // bone or slot
    std::vector<float> times;
    std::vector<float> values;  // per key: 1 (rotate), 2 (translate, scale) or 4 (colour) floats
    std::vector<uint8_t> curves;
    std::vector<std::string> names;  // attachment keys; empty for none
    std::vector<spEvent> events;     // event keys
};
struct spAnimation {
    std::string name;
    float duration = 0;
    std::vector<spTimeline> timelines;
};

struct spSkeletonData {
    std::vector<std::unique_ptr<spBoneData>> bones;
    std::vector<std::unique_ptr<spSlotData>> slots;
    std::vector<std::unique_ptr<spSkin>> skins;
    spSkin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<spEventData>> events;
    std::vector<std::unique_ptr<spAnimation>> animations;
    std::vector<std::unique_ptr<spAttachment>> attachments;  // owns every attachment of the skins
};
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* data, const char* name);
spBoneData* spSkeletonData_findBone(const spSkeletonData* data, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* data, const char* name);
void spSkeletonData_dispose(spSkeletonData* data);

struct spSkeletonJson {
    spAtlas* atlas = nullptr;
    std::string error;
};
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
// Null on failure, with the reader's error text set.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text);
void spSkeletonJson_dispose(spSkeletonJson* json);

// ---- skins ----
spSkin* spSkin_create(const char* name);
void spSkin_dispose(spSkin* skin);
void spSkin_setAttachment(spSkin* skin, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* skin, int slotIndex, const char* name);
// Every (slot index, name, attachment) of the skin, in slot then name order.
struct spSkinEntry {
    int slotIndex;
    std::string name;
    spAttachment* attachment;
};
std::vector<spSkinEntry> spSkin_getAttachments(const spSkin* skin);
void spSkin_copySkin(spSkin* self, const spSkin* other);

// ---- posed skeleton ----
struct spSkeleton;
struct spBone {
    spBoneData* data = nullptr;
    spSkeleton* skeleton = nullptr;
    spBone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    float appliedRotation = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};
struct spSlot {
    spSlotData* data = nullptr;
    spBone* bone = nullptr;
    spColor color;
    spColor* darkColor = nullptr;
    spColor darkColorStore;
    spAttachment* attachment = nullptr;
};
struct spSkeleton {
    spSkeletonData* data = nullptr;
    std::vector<std::unique_ptr<spBone>> bones;
    std::vector<std::unique_ptr<spSlot>> slots;
    std::vector<spSlot*> drawOrder;
    std::vector<spBone*> updateOrder;  // parents before children
    spSkin* skin = nullptr;
    spColor color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
};

// The y-down switch: true flips the world's y axis so that positive y points down the screen.
void spBone_setYDown(int yDown);
int spBone_isYDown();
float spBone_getWorldRotationX(const spBone* bone);
float spBone_getWorldRotationY(const spBone* bone);
float spBone_getWorldScaleX(const spBone* bone);
float spBone_getWorldScaleY(const spBone* bone);
void spBone_worldToLocal(const spBone* bone, float worldX, float worldY, float* localX, float* localY);
void spBone_setToSetupPose(spBone* bone);

spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* skeleton);
void spSkeleton_updateWorldTransform(spSkeleton* skeleton);
void spSkeleton_setBonesToSetupPose(spSkeleton* skeleton);
void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton);
// Wearing a skin with none worn before shows the skin's attachments named by the slots' setup.
void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin);
int spSkeleton_setSkinByName(spSkeleton* skeleton, const char* name);
spBone* spSkeleton_findBone(const spSkeleton* skeleton, const char* name);
spSlot* spSkeleton_findSlot(const spSkeleton* skeleton, const char* name);
// The worn skin first, then the data's default skin.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* skeleton, int slotIndex, const char* name);
void spSlot_setAttachment(spSlot* slot, spAttachment* attachment);

// ---- animation ----
void spAnimation_apply(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, int loop,
                       std::vector<const spEvent*>* events, float alpha, bool fromSetup);

struct spAnimationStateData {
    spSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    std::map<std::pair<const spAnimation*, const spAnimation*>, float> mixes;
};
spAnimationStateData* spAnimationStateData_create(spSkeletonData* data);
void spAnimationStateData_dispose(spAnimationStateData* data);
void spAnimationStateData_setMix(spAnimationStateData* data, const spAnimation* from, const spAnimation* to, float duration);
int spAnimationStateData_setMixByName(spAnimationStateData* data, const char* from, const char* to, float duration);
float spAnimationStateData_getMix(const spAnimationStateData* data, const spAnimation* from, const spAnimation* to);

enum spEventType {
    SP_ANIMATION_START = 0,
    SP_ANIMATION_INTERRUPT = 1,
    SP_ANIMATION_END = 2,
    SP_ANIMATION_COMPLETE = 3,
    SP_ANIMATION_DISPOSE = 4,
    SP_ANIMATION_EVENT = 5
};
struct spAnimationState;
struct spTrackEntry {
    spAnimation* animation = nullptr;
    int trackIndex = 0;
    int loop = 0;
    float delay = 0;
    float trackTime = 0, trackLast = -1;
    float timeScale = 1;
    float mixTime = 0, mixDuration = 0;
    spTrackEntry* next = nullptr;
    spTrackEntry* mixingFrom = nullptr;
};
using spAnimationStateListener = void (*)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                          spEvent* event);
struct spAnimationState {
    spAnimationStateData* data = nullptr;
    std::vector<spTrackEntry*> tracks;
    int tracksCount = 0;
    float timeScale = 1;
    void* rendererObject = nullptr;
    spAnimationStateListener listener = nullptr;
};
spAnimationState* spAnimationState_create(spAnimationStateData* data);
void spAnimationState_dispose(spAnimationState* state);
void spAnimationState_update(spAnimationState* state, float delta);
int spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int trackIndex, spAnimation* animation, int loop);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* state, int trackIndex, const char* name, int loop);
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* state, int trackIndex, float mixDuration);
spTrackEntry* spAnimationState_getCurrent(const spAnimationState* state, int trackIndex);
void spAnimationState_clearTrack(spAnimationState* state, int trackIndex);
void spAnimationState_clearTracks(spAnimationState* state);
spAnimation* spAnimation_empty();

// ---- bounding-box polygons ----
struct spPolygon {
    std::vector<float> vertices;  // x, y pairs
    int count = 0;                // floats in use
};
struct spSkeletonBounds {
    std::vector<spPolygon> polygons;
    std::vector<spBoundingBoxAttachment*> boundingBoxes;
    int count = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
spSkeletonBounds* spSkeletonBounds_create();
void spSkeletonBounds_dispose(spSkeletonBounds* bounds);
void spSkeletonBounds_update(spSkeletonBounds* bounds, const spSkeleton* skeleton, int updateAabb);
// The first polygon holding the point (even-odd rule), else null.
spBoundingBoxAttachment* spSkeletonBounds_containsPoint(const spSkeletonBounds* bounds, float x, float y);
// The first polygon one of whose edges the segment crosses, else null.
spBoundingBoxAttachment* spSkeletonBounds_intersectsSegment(const spSkeletonBounds* bounds, float x1, float y1, float x2,
                                                            float y2);
bool spPolygon_containsPoint(const spPolygon* polygon, float x, float y);
bool spPolygon_intersectsSegment(const spPolygon* polygon, float x1, float y1, float x2, float y2);

// ---- triangle clipping ----
struct spSkeletonClipping {
    spClippingAttachment* clipAttachment = nullptr;
    std::vector<float> clippingPolygon;  // convex, counter-clockwise
    std::vector<float> clippedVertices;
    std::vector<float> clippedUVs;
    std::vector<unsigned short> clippedTriangles;
};
spSkeletonClipping* spSkeletonClipping_create();
void spSkeletonClipping_dispose(spSkeletonClipping* clipping);
int spSkeletonClipping_clipStart(spSkeletonClipping* clipping, const spSlot* slot, spClippingAttachment* clip);
void spSkeletonClipping_clipEnd(spSkeletonClipping* clipping, const spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* clipping);
int spSkeletonClipping_isClipping(const spSkeletonClipping* clipping);
// Clips triangles (vertex floats, stride 2) into the clipper's vertices, UVs and triangles.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* clipping, const float* vertices, int verticesLength,
                                      const unsigned short* triangles, int trianglesLength, const float* uvs,
                                      int stride);
