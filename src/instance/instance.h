// A running instance of an object definition: position, sprite, motion, alarms and its instance
// variables, as a garbage-collected script object.
#pragma once

#include <cstddef>
#include <cstdint>
#include "value/object_base.h"

class CCode;
class CObjectQS;
class CPhysicsObject;
class CSkeletonInstance;
class IBuffer;
class SaveReader;
struct tagIConsole;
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
    INSTANCE_FLAG_CREATED = 0x4,
    INSTANCE_FLAG_BBOX_DIRTY = 0x8,
    INSTANCE_FLAG_VISIBLE = 0x10,
    INSTANCE_FLAG_SOLID = 0x20,
    INSTANCE_FLAG_PERSISTENT = 0x40,
    INSTANCE_FLAG_DESTROYING = 0x80,
    INSTANCE_FLAG_CARRIED_IN = 0x100,
    INSTANCE_FLAG_SHAPE_TEST = 0x200,
    INSTANCE_FLAG_ON_LAYER = 0x400,
    INSTANCE_FLAG_TIMELINE_RUNNING = 0x800,
    INSTANCE_FLAG_TIMELINE_LOOPS = 0x1000,
    INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000,
    INSTANCE_FLAG_UNTRANSFORMED = 0x4000,
    INSTANCE_FLAG_IN_COLLISION_TREE = 0x8000,
    INSTANCE_FLAG_FROM_SEQUENCE = 0x10000,
    INSTANCE_FLAG_IN_SEQUENCE = 0x20000,
    INSTANCE_FLAG_OBJECT_CHANGED = 0x40000,
    INSTANCE_FLAG_IN_DEACTIVE_LIST = 0x80000,
    INSTANCE_FLAG_DESTROY_DEFERRED = 0x100000,
    INSTANCE_FLAG_MANAGED = 0x200000,
    INSTANCE_FLAG_DEFERRED_RUNS_DESTROY = 0x400000,
    INSTANCE_FLAG_SEQUENCE_DRIVEN = 0x800000,
    INSTANCE_FLAG_DRAWN_BY_SEQUENCE = 0x1000000,
    // Instance walks skip instances with any of these: marked, deactivated, deferred destroy.
    INSTANCE_FLAGS_NOT_WALKED = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DESTROY_DEFERRED,
};

// Path and time-line state of an instance, made the first time one of its fields is written.
struct CInstancePathState {
    int32_t i_pathindex = -1;
    float i_pathposition = 0.0f;
    float i_pathpositionprevious = 0.0f;
    float i_pathspeed = 0.0f;
    float i_pathscale = 0.0f;
    float i_pathorientation = 0.0f;
    int32_t i_pathend = 0;
    float i_pathxstart = 0.0f;
    float i_pathystart = 0.0f;
    int32_t i_timelineindex = -1;
    float i_timelineprevposition = 0.0f;
    float i_timelineposition = 0.0f;
    float i_timelinespeed = 1.0f;
};

// Aligned so that the hot fields below take two whole cache lines rather than straddling three.
class alignas(64) CInstance : public VXObjectBase {
public:
    // Builds an instance of objectIndex at (x, y) with instance id id (100000 and above for
    // instances of a room), bound to its object. It is not entered in any room list or in the id
    // map; it takes a slot with the collector.
    CInstance(float x, float y, int id, int objectIndex, bool addToObjectLists);
    ~CInstance() override;
    // Allocates and constructs one.
    static CInstance* Alloc(float x, float y, int id, int objectIndex, bool addToObjectLists);
    // From the instance pool (instance/instance_pool.h).
    static void* operator new(size_t bytes);
    static void operator delete(void* p);

    // Binds the instance to an object: lists, mask, depth, solid, visible, persistent, managed and
    // sprite from the object.
    void SetObjectIndex(int objectIndex, bool addToObjectLists);
    // Changes the object without events; the lists follow at the step's relink.
    void ChangeObjectIndex(int objectIndex);
    // Files the instance under its new object after a change.
    void RelinkObjectTypes();
    // Copies another instance's state (id included) into this one.
    void Assign(CInstance* source, bool addToObjectLists);
    // Changes the id; with updateHash the id map follows.
    void SetID(int id, bool updateHash);
    // Queue the instance for the step's activation update.
    void Activate();
    void Deactivate();
    // Sets or clears the deactivated flag without queueing.
    void SetDeactivated(bool deactivated);
    // Takes the instance out of the pending arrays and its object's lists.
    void DisconnectFromLists();
    void SetSpriteIndex(int index);
    // Recomputes i_bbox from the collision sprite (the mask, else the sprite); an instance with
    // neither has the point box at its position.
    void Compute_BoundingBox(bool updateTree);
    // Recomputes only when the box is out of date.
    void Maybe_Compute_BoundingBox(bool updateTree);
    // Whether the sprite or the mask names a sprite that exists.
    bool HasCollisionShape() const;
    // Debug print of the record, one field a line, then every set variable.
    void Dump(tagIConsole* console);
    // The path state, made with its defaults on first use.
    CInstancePathState* PathState();
    // The instance's game-state save record (instance_save.cpp); reading fails on a record that
    // names a missing object or whose counts pass the data.
    void Serialise(IBuffer* buffer);
    bool DeSerialise(IBuffer* buffer, bool addToObjectLists);
    bool DeSerialise(SaveReader& reader, bool addToObjectLists);
    // The bytes of the smallest record the writer writes: no path state and no variables.
    static int SaveRecordMinBytes();

    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
    void PreFree() override;
    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    using VXObjectBase::PreFree;

    float GetImageIndex() const { return i_imageindex; }
    void SetImageIndex(float index) { i_imageindex = index; }
    // The sprite's frame count; 0 without a sprite.
    int GetImageNumber() const;
    // Whether a shape touches the instance (collision.cpp): the box first, then by the collision
    // sprite's kind the rotated rectangle, then (when precise) the mask. Marked and deferred
    // instances touch nothing. The ellipse is the one inscribed in the rectangle.
    bool Collision_Point(float px, float py, bool precise);
    // Whether this instance and other overlap (other's and then this box recomputed first when
    // refresh asks); an instance never meets itself.
    bool Collision_Instance(CInstance* other, bool refresh);
    // Whether the rectangle (corners in any order) touches the instance's shape.
    bool Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Line(float x1, float y1, float x2, float y2, bool precise);
    // For an instance with a skeleton animation and no mask.
    bool Collision_Skeleton(CInstance* other, bool precise);

    // ---- Motion ----
    // Direction and speed, and hspeed and vspeed, are one velocity: each setter keeps the other
    // pair in step, snapping results within 0.0001 of a whole number to it. Every change marks
    // the box out of date.
    void Compute_Speed1();  // direction and speed from hspeed and vspeed
    void Compute_Speed2();  // hspeed and vspeed from direction and speed
    void SetDirection(float d);
    void SetSpeed(float s);
    void SetHspeed(float h);
    void SetVspeed(float v);
    // motion_add: adds amount in direction dir to the velocity.
    void AddTo_Speed(float dir, float amount);
    // Friction, then gravity; once per step.
    void Adapt_Speed();
    void SetPosition(float x, float y);
    // Starts following a path (a negative path stops); relative paths start at the instance.
    void Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction);
    // One step along the path; true when its end was reached this step with a non-zero speed.
    bool Adapt_Path();
    void SetPathPosition(float p);
    void SetPathPositionPrevious(float p);
    // Image setters: an unchanged value does nothing; a change redoes the untransformed flag
    // (scales and angle) and marks the box out of date.
    void Set_MaskIndex(int mask);
    void SetImageScaleX(float v);
    void SetImageScaleY(float v);
    void SetImageAngle(float v);

    // Alarm n for 0 <= n <= 11, else -1.
    int GetTimer(int n) const { return n >= 0 && n < 12 ? i_timer[n] : -1; }
    void SetTimer(int n, int steps)
    {
        if (n >= 0 && n < 12) i_timer[n] = steps;
    }

    // Copied into each new instance's create stamp; the event stages advance it.
    static uint64_t ms_CurrentCreateCounter;
    // Instances marked for removal, and those whose destroy a rollback session deferred.
    static int ms_markedCount;
    static int ms_provisionallyDeadCount;

    // Where the walks of every step read: the base and then fields read by fewer walks fill the
    // lines up to the two that follow. The first holds what the motion walk needs (links,
    // position, motion, image), so a resting instance costs it one line; the second what the stage
    // walks, the dispatch and the drawing walk read (stamp, object, flags, sprite, the image's
    // transform), so drawing an instance reads these two lines alone. Ten thousand instances do
    // not fit the cache, so each further line a walk touches is a miss.
    CInstance* m_pPrev = nullptr;
    CPhysicsObject* m_pPhysicsObject = nullptr;
    VXObjectBase* m_pSequenceInstance = nullptr;
    int32_t i_id;
    float i_sequencePos = 0.0f;
    float i_lastSequencePos = 0.0f;
    float i_sequenceDir = 1.0f;
    float i_xstart, i_ystart;
    float i_direction = 0.0f;
    float i_gravitydir = 270.0f;
    alignas(64) CInstance* m_pNext = nullptr;
    CInstancePathState* m_pPath = nullptr;
    CSkeletonInstance* m_pSkeletonAnimation = nullptr;
    float i_x, i_y;
    float i_xprevious, i_yprevious;
    float i_hspeed = 0.0f;
    float i_vspeed = 0.0f;
    float i_friction = 0.0f;
    float i_gravity = 0.0f;
    float i_imageindex = 0.0f;
    float i_imagespeed = 1.0f;
    alignas(64) uint64_t m_CreateCounter;
    CObjectQS* m_pObject = nullptr;
    uint32_t m_Instflags = INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
    int32_t i_objectindex;
    int32_t i_spriteindex = -1;
    float i_speed = 0.0f;
    float i_imagescalex = 1.0f;
    float i_imagescaley = 1.0f;
    float i_imageangle = 0.0f;
    float i_imagealpha = 1.0f;
    uint32_t i_imageblend = 0xFFFFFF;
    // Read only by instances that use them.
    float i_bbox[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom
    int32_t i_timer[12];
    int64_t m_rollbackDestroyFrame = -1;
    CCode* m_pCreationCode = nullptr;
    CCode* m_pPreCreateCode = nullptr;
    CObjectQS* m_pOldObject = nullptr;
    int32_t m_nLayerID = -1;
    int32_t i_maskindex = -1;
    int16_t m_nMouseOver = 2;
    CInstanceLink m_collisionTestLink;
    CInstanceLink m_collisionDirtyLink;
    CInstanceLink m_handledLink;
    float i_depth = 0.0f;
    float i_lastImageNumber = -1.0f;
    int32_t m_collisionPass = -1;
    // Set once PreFree has taken the instance out of the step's pending lists.
    bool m_listsLeft = false;

private:
    // The box from the collision sprite, without touching the collision tree.
    void ComputeBox();
    // Mask, solid, visible, persistent and sprite from the object (binding and change alike).
    void TakeObjectState(const CObjectQS* object);
};

// Whole-pixel bounding boxes with inclusive right and bottom edges in every collision test (the
// game's options set it).
extern bool g_Collision_Compatibility_Mode;

// Whether a pointer that compiled code hands over as an instance really is one (self may be any
// script object); the kind is read through the base.
inline bool IsInstanceObject(const CInstance* p)
{
    return p != nullptr && reinterpret_cast<const VXObjectBase*>(p)->m_kind == OBJECT_KIND_INSTANCE;
}

// At shutdown: frees every node of the id map (the instances themselves are not freed here).
void FINALIZE_Instance_Class();
