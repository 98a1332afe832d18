// The geometric tests behind every collision query and collision event: whether a point, a
// rectangle, an ellipse, a segment or another instance touches an instance. The tests themselves
// are members of CInstance (instance.h); this header adds what they share.
#pragma once

#include "instance/instance.h"

class CSprite;

// Whether (x, y) lies in the ellipse inscribed in rect (left, top, right, bottom).
bool InEll(const float rect[4], float x, float y);
// The instance's collision sprite: the mask when set, else the sprite; null when missing.
CSprite* CollisionSprite(const CInstance* instance);

// The exact tests of skeleton animations, which their subsystem installs; without them a
// skeleton shape meets nothing. Arguments: the instance's image index, x, y, scales and angle,
// then the shape.
struct SkeletonCollisionHooks {
    bool (*point)(CSkeletonInstance*, float image, float x, float y, float xs, float ys, float angle, float px,
                  float py) = nullptr;
    bool (*rectangle)(CSkeletonInstance*, float image, float x, float y, float xs, float ys, float angle,
                      float x1, float y1, float x2, float y2) = nullptr;
    bool (*ellipse)(CSkeletonInstance*, float image, float x, float y, float xs, float ys, float angle,
                    float x1, float y1, float x2, float y2) = nullptr;
    bool (*line)(CSkeletonInstance*, float image, float x, float y, float xs, float ys, float angle, float x1,
                 float y1, float x2, float y2) = nullptr;
    // Against a sprite placed as an instance (sprite, box, frame, x, y, scales, angle).
    bool (*sprite)(CSkeletonInstance*, float image, float x, float y, float xs, float ys, float angle,
                   CSprite* other, const float box[4], int frame, float ox, float oy, float oxs, float oys,
                   float oangle) = nullptr;
    bool (*skeleton)(CSkeletonInstance*, float image, float x, float y, float xs, float ys, float angle,
                     CSkeletonInstance* other, float oimage, float ox, float oy, float oxs, float oys,
                     float oangle) = nullptr;
    // Whether the skeleton holds collision data the exact tests can use.
    bool (*usable)(CSkeletonInstance*) = nullptr;
};
extern SkeletonCollisionHooks g_SkeletonCollision;
