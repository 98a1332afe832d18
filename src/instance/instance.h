// A running instance of an object definition: position, sprite, motion, alarms and its instance
// variables, as a garbage-collected script object.
#pragma once

#include <cstdint>
#include "value/object_base.h"

class CCode;
class CObjectQS;
class CPhysicsObject;
class CSkeletonInstance;
struct CInstancePathState;

// Membership of an instance in an intrusive list: self-linked with no owner when in none.
struct CInstanceLink {
    CInstanceLink* m_pNext;
    CInstanceLink* m_pPrev;
    void* m_pList;
};

enum InstanceFlags : uint32_t {
    INSTANCE_FLAG_MARKED = 0x1,
    INSTANCE_FLAG_DEACTIVATED = 0x2,
    INSTANCE_FLAG_BBOX_DIRTY = 0x8,
    INSTANCE_FLAG_DRAWN_BY_SEQUENCE = 0x1000000,
};

class CInstance : public VXObjectBase {
public:
    // Builds an instance of objectIndex at (x, y) with instance id id (100000 and above for
    // instances of a room). It is not entered in any room list or in the id map.
    CInstance(float x, float y, int id, int objectIndex, bool addToObjectLists);
    ~CInstance() override;

    // Alarm n for 0 <= n <= 11, else -1.
    int GetTimer(int n) const { return n >= 0 && n < 12 ? i_timer[n] : -1; }
    void SetTimer(int n, int steps)
    {
        if (n >= 0 && n < 12) i_timer[n] = steps;
    }

    // Copied into each new instance's create stamp; the event stages advance it.
    static uint64_t ms_CurrentCreateCounter;

    uint64_t m_CreateCounter;
    CObjectQS* m_pObject = nullptr;
    CPhysicsObject* m_pPhysicsObject = nullptr;
    CSkeletonInstance* m_pSkeletonAnimation = nullptr;
    VXObjectBase* m_pSequenceInstance = nullptr;
    uint32_t m_Instflags = INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
    int32_t i_id;
    int32_t i_objectindex;
    int32_t i_spriteindex = -1;
    float i_sequencePos = 0.0f;
    float i_lastSequencePos = 0.0f;
    float i_sequenceDir = 1.0f;
    float i_imageindex = 0.0f;
    float i_imagespeed = 1.0f;
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0.0f;
    float i_imagealpha = 1.0f;
    uint32_t i_imageblend = 0xFFFFFF;
    float i_x, i_y;
    float i_xstart, i_ystart;
    float i_xprevious, i_yprevious;
    float i_direction = 0.0f;
    float i_speed = 0.0f;
    float i_friction = 0.0f;
    float i_gravitydir = 270.0f;
    float i_gravity = 0.0f;
    float i_hspeed = 0.0f;
    float i_vspeed = 0.0f;
    float i_bbox[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom
    int32_t i_timer[12];
    int64_t m_rollbackDestroyFrame = -1;
    CInstancePathState* m_pPath = nullptr;
    CCode* m_pCreationCode = nullptr;
    CCode* m_pPreCreateCode = nullptr;
    CObjectQS* m_pOldObject = nullptr;
    int32_t m_nLayerID = -1;
    int32_t i_maskindex = -1;
    int16_t m_nMouseOver = 2;
    CInstance* m_pNext = nullptr;
    CInstance* m_pPrev = nullptr;
    CInstanceLink m_collisionTestLink;
    CInstanceLink m_collisionDirtyLink;
    CInstanceLink m_handledLink;
    float i_depth = 0.0f;
    float i_lastImageNumber = -1.0f;
    int32_t m_collisionPass = -1;
};
