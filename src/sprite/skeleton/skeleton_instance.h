#pragma once
// One instance's posed skeleton: its animation state, the image-index-to-time mapping, events,
// and the bounding-box polygons that serve as its box and collision shape.

#include <string>
#include <vector>
#include "sprite/skeleton/runtime.h"

class CInstance;
class CSprite;
class CSkeletonSprite;
class CSkeletonInstance;
class CSkeletonSkin;

// Calls that go up to the instances and rooms, installed at start-up; each is optional.
struct SkeletonInstanceHooks {
    // Raises the instance's other event `number` with self and other both the instance.
    void (*raiseOther)(CInstance* instance, int number) = nullptr;
    // The instance's sprite, or null.
    CSprite* (*instanceSprite)(CInstance* instance) = nullptr;
    // The running room's speed; 0 without a room.
    float (*roomSpeed)() = nullptr;
    // The instance's skeleton, or null.
    CSkeletonInstance* (*instanceSkeleton)(CInstance* instance) = nullptr;
    // The instance's image speed.
    float (*imageSpeed)(CInstance* instance) = nullptr;
};
extern SkeletonInstanceHooks g_SkeletonInstanceHooks;

// Other events raised on the instance: after each pose, and per animation event key.
constexpr int kSkeletonPoseEvent = 58;
constexpr int kSkeletonAnimationEvent = 59;

// The listener of every skeleton instance's animation state.
void _spAnimationCallback(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event);

class CSkeletonInstance {
public:
    CSkeletonInstance() = default;
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    explicit CSkeletonInstance(const CSkeletonInstance* source);
    ~CSkeletonInstance();
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    void SetupSkeletonData(spSkeletonData* data);

    bool SetAnimationTransform(float frame, float x, float y, float xscale, float yscale, float angle,
                               CInstance* instance, CSprite* sprite);
    bool SetAnimationTransformTime(float seconds, float x, float y, float xscale, float yscale, float angle);

    bool SelectAnimation(const char* name, bool loop, CInstance* instance);
    bool SelectAnimationExt(const char* name, int track, bool loop, CInstance* instance);
    void ClearAnimation(int track);
    void SetAnimationMix(const char* from, const char* to, float duration);
    void SelectSkin(const char* name);
    void SelectSkin(CSkeletonSkin* skin);
    const char* GetSkin() const;
    // A new skin object holding every attachment of the named skins of the data, in order.
    CSkeletonSkin* CreateSkinFromSkins(const char* name, const char* const* names, int count);

    // Skins and run-time attachments (skeleton_attachments.cpp). A null attachment name shows nothing.
    void SetAttachment(const char* slot, const char* attachment, bool runtimeOnly);
    const char* GetAttachment(const char* slot) const;
    const char* FindAttachment(const char* slot, const char* attachment, bool runtimeOnly) const;
    // A region attachment over (u0, v0)-(u1, v1) of the texture; an existing name is a script error
    // unless replace, which takes its place. False when nothing was made.
    bool CreateAttachment(const char* name, const char* pageName, int texture, int width, int height, float u0, float v0,
                          float u1, float v1, float x, float y, float xs, float ys, float rotation, spColor colour,
                          bool replace);
    bool CreateAttachment(const char* name, const char* pageName, int texture, int width, int height, float u0, float v0,
                          float u1, float v1, float x, float y, float xs, float ys, float rotation, uint32_t colour,
                          float alpha, bool replace);
    bool CreateAttachment(const char* name, const CSprite* sprite, int frame, float xorigin, float yorigin, float xs,
                          float ys, float rotation, uint32_t colour, float alpha, bool replace);
    void StoreAttachment(spAttachment* attachment, spAtlas* atlas);
    void CloneAttachment(const spAttachment* attachment, const spAtlas* atlas);
    void ReplaceSlotAttachments(const spAttachment* old, spAttachment* now);
    bool DestroyAttachment(const char* name);

    // Bones through data-structure maps: false for a missing bone or map.
    bool GetBoneData(const char* bone, int map);
    bool SetBoneData(const char* bone, int map);
    bool GetBoneState(const char* bone, int map);
    bool SetBoneState(const char* bone, int map);

    const char* GetAnimation(int track) const;
    float FrameCount(const CSprite* sprite, int track) const;
    float FrameDuration(const CSprite* sprite) const;
    float ImageIndex(int track) const;
    float SetImageIndex(int track, float frame);
    bool Looping(int track) const;
    bool Finished(int track) const;
    float GetDuration(const char* name) const;
    int GetFrames(const char* name) const;
    // Null (with a warning) when the animation has no such event keys.
    bool GetAnimationEventFrames(const char* animation, const char* event, std::vector<float>* frames) const;

    void EventCallback(int track, spEventType type, spEvent* event);
    void GetScreenOrigin(float* x, float* y) const;

    // Bounds (rotated by the last pose's angle about the skeleton's position) and collision.
    void UpdateWorldTransformAndBounds();
    static void RotateSkeletonBounds(spSkeletonBounds* bounds, float angle, float cx, float cy);
    bool ComputeBoundingBox(float box[4], float frame, float x, float y, float xs, float ys, float angle);
    bool GetBoundingBox(float* left, float* top, float* right, float* bottom);
    int GetNumBoundingBoxAttachments();
    bool PointCollision(float frame, float x, float y, float xs, float ys, float angle, float px, float py);
    bool LineCollision(float frame, float x, float y, float xs, float ys, float angle, float x1, float y1, float x2,
                       float y2);
    bool RectangleCollision(float frame, float x, float y, float xs, float ys, float angle, float x1, float y1,
                            float x2, float y2);
    bool SkeletonCollision(float frame, float x, float y, float xs, float ys, float angle, CSkeletonInstance* other,
                           float oframe, float ox, float oy, float oxs, float oys, float oangle);
    // rect is left, top, right, bottom.
    bool EllipseCollision(float frame, float x, float y, float xs, float ys, float angle, const float rect[4]);
    bool SpriteCollision(float frame, float x, float y, float xs, float ys, float angle, const CSprite* sprite,
                         const float rect[4], int spriteFrame, float sx, float sy, float sxs, float sys, float sangle);

    float m_lastFrame = 0;
    int m_lastDirection = 0;
    bool m_drawCollision = false;
    bool m_forceUpdate = false;
    float m_lastAngle = 0;
    spSkeleton* m_pSpineSkeleton = nullptr;
    spSkeletonBounds* m_pBounds = nullptr;
    spAnimation* m_pAnimation = nullptr;
    spAnimationState* m_pAnimationState = nullptr;
    spAnimationStateData* m_pAnimationStateData = nullptr;
    spSkeletonData* m_pSkeletonData = nullptr;
    CSkeletonSkin* m_pSkin = nullptr;  // the worn skin object, or null
    // Attachments made at run time, each with its one-page atlas, in creation order.
    std::vector<spAttachment*> m_pAttachments;
    std::vector<spAtlas*> m_pAttachmentAtlases;

private:
    void ReleaseSkinObject();
    void DisposeAttachments();
    float TrackRate() const;
    float ScriptRate() const;
};

// Frames per second of posing: the sprite's speed when it counts in frames per second, else the
// game's frame rate.
float Skeleton_PoseRate(const CSprite* sprite);
