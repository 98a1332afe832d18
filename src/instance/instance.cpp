/*
 * Builds and maintains game instances. Each instance takes its mask, sprite, depth and flags from
 * its object, is listed under that object, and is marked collision-dirty whenever its bounding box
 * may change. Changing the object happens in two phases: ChangeObjectIndex takes the new state and
 * queues the instance, and RelinkObjectTypes later moves its list membership. Freeing starts with
 * PreFree on the main thread, then Free or ThreadFree releases the variables and returns the
 * memory to the instance pool.
 */
#include "instance/instance.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include "datafile/header.h"
#include "instance/collision_tree.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/instance_pool.h"
#include "instance/object.h"
#include "instance/sprite_frames_hook.h"
#include "platform/console.h"
#include "script/variable_access.h"
#include "sprite/sprite.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite_table.h"
#include "value/variable_names.h"
#include "value/gc.h"

// Copied into m_CreateCounter by the constructor of every instance.
uint64_t CInstance::ms_CurrentCreateCounter = 0;
int CInstance::ms_markedCount = 0;
int CInstance::ms_provisionallyDeadCount = 0;
SpriteFramesPositionHook g_pfnSpriteFramesPosition = nullptr;

namespace {

// True only with a sequence-backed sprite, an installed hook, a finite index and a successful hook
// call; the hook may rewrite *index and writes *position.
bool SpriteFramesPosition(const CSprite* sprite, float* index, float* position)
{
    return sprite != nullptr && sprite->m_sequence != nullptr && g_pfnSpriteFramesPosition != nullptr &&
           std::isfinite(*index) && g_pfnSpriteFramesPosition(sprite, index, position);
}

// A link that points at itself and has no list is the empty state, set before any list code sees
// the instance.
void SelfLink(CInstanceLink& link)
{
    link.m_pNext = &link;
    link.m_pPrev = &link;
    link.m_pList = nullptr;
}

// The prototype every instance shares.
VXObjectBase* InstancePrototype()
{
    // Built on the first call and reused after that, so every instance shares one prototype
    // object.
    static VXObjectBase* prototype = [] {
        auto* p = new VXObjectBase(0, VALUE_UNSET);
        p->m_class = "[[Instance]]";
        return p;
    }();
    return prototype;
}

void SetFlag(uint32_t& flags, uint32_t bit, bool on)
{
    flags = on ? (flags | bit) : (flags & ~bit);
}

}  // namespace

// A negative instance-variable count gives the base zero slots.
CInstance::CInstance(float x, float y, int id, int objectIndex, bool addToObjectLists)
    : VXObjectBase(g_nInstanceVariables > 0 ? g_nInstanceVariables : 0, VALUE_UNSET),
      i_id(id),
      i_xstart(x), i_ystart(y),
      i_x(x), i_y(y), i_xprevious(x), i_yprevious(y),
      m_CreateCounter(ms_CurrentCreateCounter),
      i_objectindex(objectIndex)
{
    for (int32_t& t : i_timer) t = -1;
    // The links are made empty before SetObjectIndex, which can call CollisionMarkDirty and
    // CollisionRemove on this instance.
    SelfLink(m_collisionTestLink);
    SelfLink(m_collisionDirtyLink);
    SelfLink(m_handledLink);
    SetObjectIndex(objectIndex, addToObjectLists);
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_INSTANCE;
    m_prototype = InstancePrototype();
}

CInstance* CInstance::Alloc(float x, float y, int id, int objectIndex, bool addToObjectLists)
{
    return new CInstance(x, y, id, objectIndex, addToObjectLists);
}

// Instance memory comes from the instance pool, and the matching operator delete returns it there,
// including for delete this in Free.
void* CInstance::operator new(size_t bytes)
{
    return InstancePool_Alloc(bytes);
}

void CInstance::operator delete(void* p)
{
    InstancePool_Free(p);
}

CInstance::~CInstance()
{
    // After PreFree the collector thread may run this: the step's lists belong to the main thread
    // and were left already.
    if (!m_listsLeft) {
        RemoveFromActiveLists(this);
        CollisionRemove(this);
    }
    delete m_pPath;
    m_pPath = nullptr;
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
    // PreFree and DisconnectFromLists clear m_pObject, so an instance already taken off its
    // object's list is not removed twice.
    if (m_pObject != nullptr) m_pObject->RemoveInstance(this);
    m_pObject = nullptr;
    m_pSequenceInstance = nullptr;
    // The base destructor gives the collector slot back.
}

// Leaves the previous object's list before taking the new object's state; an index with no object
// clears the sprite and mask.
void CInstance::SetObjectIndex(int objectIndex, bool addToObjectLists)
{
    i_objectindex = objectIndex;
    if (m_pObject != nullptr) m_pObject->RemoveInstance(this);
    m_pObject = nullptr;
    if (i_objectindex == -1) i_objectindex = 0;
    CObjectQS* object = Object_Data(objectIndex);
    if (object == nullptr) {
        // Nothing of an object to take: no sprite and no mask rather than whatever was there.
        i_spriteindex = -1;
        i_maskindex = -1;
        return;
    }
    m_pObject = object;
    // With addToObjectLists false, the instance takes the object's state without being listed
    // under it.
    if (addToObjectLists) object->AddInstance(this);
    i_depth = static_cast<float>(object->m_Depth);
    TakeObjectState(object);
    SetFlag(m_Instflags, INSTANCE_FLAG_MANAGED, (object->m_Flags & OBJECT_DEF_MANAGED) != 0);
    m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionMarkDirty(this);
}

// Shared by SetObjectIndex and ChangeObjectIndex; it sets the solid, visible and persistent flags
// from the object's definition, then switches the sprite.
void CInstance::TakeObjectState(const CObjectQS* object)
{
    i_maskindex = object->m_MaskIndex;
    if ((object->m_Flags & OBJECT_DEF_SOLID) != 0) {
        m_Instflags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(this);
    } else {
        m_Instflags &= ~INSTANCE_FLAG_SOLID;
        // No longer kept in the tree for being solid.
        if (!g_fast_collision_add_all_objects &&
            (object->m_Flags & (OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED)) == 0)
            CollisionRemove(this);
    }
    SetFlag(m_Instflags, INSTANCE_FLAG_VISIBLE, (object->m_Flags & OBJECT_DEF_VISIBLE) != 0);
    SetFlag(m_Instflags, INSTANCE_FLAG_PERSISTENT, (object->m_Flags & OBJECT_DEF_PERSISTENT) != 0);
    // SetSpriteIndex does nothing for the sprite already set, so an unchanged sprite keeps its
    // image index.
    SetSpriteIndex(object->m_SpriteIndex);
}

// Takes the new object's state at once but defers list membership: the instance is queued once and
// stays in its old object's list until RelinkObjectTypes.
void CInstance::ChangeObjectIndex(int objectIndex)
{
    g_InstanceChangeArray.AddOnce(this);
    i_objectindex = objectIndex;
    m_Instflags |= INSTANCE_FLAG_OBJECT_CHANGED;
    // Only the first change since the last relink records the old object: A to B to C in one step
    // keeps A, so the relink leaves A's list and joins C's.
    if (m_pOldObject == nullptr) m_pOldObject = m_pObject;
    CObjectQS* object = Object_Data(objectIndex);
    if (object == nullptr) {
        // An index with no object clears the pointer but keeps the sprite, mask, depth and the
        // solid, visible and persistent flags as they were.
        m_pObject = nullptr;
        return;
    }
    m_pObject = object;
    // With g_isOstrel set, depth stays as it was and the instance is not queued for a depth
    // change.
    if (!g_isOstrel) i_depth = static_cast<float>(object->m_Depth);
    TakeObjectState(object);
    if (!g_isOstrel) g_InstanceChangeDepth.AddOnce(this);
    m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionMarkDirty(this);
}

// Ends a change begun by ChangeObjectIndex, moving the instance from the recorded old object's
// list to its current object's list.
void CInstance::RelinkObjectTypes()
{
    if (m_pOldObject != nullptr) m_pOldObject->RemoveInstance(this);
    m_pOldObject = nullptr;
    if (m_pObject != nullptr) m_pObject->AddInstance(this);
}

// Copies source's position, motion, image, bounding box, timers, variables, flags, path state and
// code pointers, after leaving its own object's list; the skeleton instance is made anew from the
// source's.
void CInstance::Assign(CInstance* source, bool addToObjectLists)
{
    if (m_pObject != nullptr) m_pObject->RemoveInstance(this);
    i_lastImageNumber = -1.0f;
    i_id = source->i_id;
    i_spriteindex = source->i_spriteindex;
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation =
        source->m_pSkeletonAnimation != nullptr ? new CSkeletonInstance(source->m_pSkeletonAnimation) : nullptr;
    i_sequencePos = source->i_sequencePos;
    i_lastSequencePos = source->i_lastSequencePos;
    i_sequenceDir = source->i_sequenceDir;
    i_imageindex = source->i_imageindex;
    i_imagespeed = source->i_imagespeed;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;
    // This bit is copied first because the collision mark below reads it, and all flags are
    // overwritten only further down.
    SetFlag(m_Instflags, INSTANCE_FLAG_BBOX_DIRTY, (source->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0);
    std::copy(std::begin(source->i_bbox), std::end(source->i_bbox), i_bbox);
    i_objectindex = source->i_objectindex;
    m_pObject = source->m_pObject;
    if ((m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0) CollisionMarkDirty(this);
    if (addToObjectLists && m_pObject != nullptr) m_pObject->AddInstance(this);
    std::copy(std::begin(source->i_timer), std::end(source->i_timer), i_timer);
    // Variables are copied only when source keeps them in a map.
    if (source->m_yyvarsMap != nullptr) AssignVars(source);
    m_Instflags = source->m_Instflags;
    // Only a source with path state writes path state; otherwise this instance keeps its own. The
    // position is clamped, so 1.3 becomes 1.
    if (source->m_pPath != nullptr) {
        const CInstancePathState& from = *source->m_pPath;
        CInstancePathState& to = *PathState();
        to.i_pathindex = from.i_pathindex;
        to.i_pathposition = std::clamp(from.i_pathposition, 0.0f, 1.0f);
        to.i_pathpositionprevious = from.i_pathpositionprevious;
        to.i_pathspeed = from.i_pathspeed;
        to.i_pathscale = from.i_pathscale;
        to.i_pathorientation = from.i_pathorientation;
        to.i_pathend = from.i_pathend;
        to.i_timelineindex = from.i_timelineindex;
        to.i_timelineprevposition = from.i_timelineprevposition;
        to.i_timelineposition = from.i_timelineposition;
        to.i_timelinespeed = from.i_timelinespeed;
    }
    m_pCreationCode = source->m_pCreationCode;
    m_pPreCreateCode = source->m_pPreCreateCode;
    m_nLayerID = source->m_nLayerID;
}

// Without updateHash only the field changes, and g_ID2Instance still maps the old id to this
// instance.
void CInstance::SetID(int id, bool updateHash)
{
    if (!updateHash) {
        i_id = id;
        return;
    }
    g_ID2Instance.Delete(i_id);
    i_id = id;
    g_ID2Instance.Insert(id, this);
}

void CInstance::Deactivate()
{
    // Queued when not yet in the deactive list. The lists are marked dirty only when the flag
    // actually changes, so a second Deactivate marks nothing.
    if ((m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST) == 0) g_InstanceActivateDeactive.AddOnce(this);
    const uint32_t before = m_Instflags;
    m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    if (m_Instflags != before) MarkInstanceListsDirty();
}

void CInstance::Activate()
{
    // Queued only when in the deactive list; an instance returning from deactivation is marked
    // collision-dirty.
    if ((m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST) != 0) g_InstanceActivateDeactive.AddOnce(this);
    const uint32_t before = m_Instflags;
    if ((before & INSTANCE_FLAG_DEACTIVATED) != 0) CollisionMarkDirty(this);
    m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
    if (m_Instflags != before) MarkInstanceListsDirty();
}

// Sets the flag directly without queueing, with the same collision and list marking as Activate
// and Deactivate.
void CInstance::SetDeactivated(bool deactivated)
{
    const uint32_t before = m_Instflags;
    if (!deactivated && (before & INSTANCE_FLAG_DEACTIVATED) != 0) CollisionMarkDirty(this);
    SetFlag(m_Instflags, INSTANCE_FLAG_DEACTIVATED, deactivated);
    if (m_Instflags != before) MarkInstanceListsDirty();
}

void CInstance::DisconnectFromLists()
{
    RemoveFromActiveLists(this);
    CollisionRemove(this);
    // Changed in this step and not yet refiled: it is still in its former object's lists.
    if (m_pOldObject != nullptr) m_pOldObject->RemoveInstance(this);
    m_pOldObject = nullptr;
    if (m_pObject != nullptr) m_pObject->RemoveInstance(this);
    m_pObject = nullptr;
}

// The same index returns at once. Otherwise the skeleton is rebuilt for the new sprite, or
// dropped, and the bounding box becomes dirty.
void CInstance::SetSpriteIndex(int index)
{
    if (index == i_spriteindex) return;
    i_lastImageNumber = -1.0f;
    i_spriteindex = index;
    const CSprite* sprite = Sprite_Data(index);
    // A skeleton belongs to one sprite: a new sprite brings its own.
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
    if (sprite != nullptr && sprite->m_pSkeletonSprite != nullptr && sprite->m_pSkeletonSprite->HasData())
        m_pSkeletonAnimation = new CSkeletonInstance(sprite->m_pSkeletonSprite);
    const int frames = sprite != nullptr ? sprite->m_numb : 0;
    // An image index past the new sprite's frames starts it over; a longer sprite keeps it.
    if (static_cast<float>(frames) <= std::trunc(i_imageindex)) {
        float first = 0.0f, position = 0.0f;
        // For a sequence sprite, the hook gives frame 0's sequence position.
        if (SpriteFramesPosition(sprite, &first, &position)) i_sequencePos = position;
        i_imageindex = 0.0f;
    }
    m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionMarkDirty(this);
}

void Instance_SetImageIndexExt(CInstance* inst, float index)
{
    // The hook gets a copy, so i_imageindex keeps the index exactly as given.
    float wrapped = index, position = 0.0f;
    if (SpriteFramesPosition(Sprite_Data(inst->i_spriteindex), &wrapped, &position)) inst->i_sequencePos = position;
    inst->i_imageindex = index;
}

// Skeleton sprites count frames through their skeleton instance, other sprites use their frame
// count, and no sprite gives 0.
int CInstance::GetImageNumber() const
{
    const CSprite* sprite = Sprite_Data(i_spriteindex);
    if (sprite == nullptr) return 0;
    if (sprite->m_kind == SPRITE_KIND_SKELETON && m_pSkeletonAnimation != nullptr)
        return static_cast<int>(m_pSkeletonAnimation->FrameCount(sprite, 0));
    return sprite->m_numb;
}

// Made on first use; the instance owns it until the destructor deletes it.
CInstancePathState* CInstance::PathState()
{
    if (m_pPath == nullptr) m_pPath = new CInstancePathState();
    return m_pPath;
}

bool CInstance::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // The sequence instance is added for marking only when the base call reports this object
    // marked.
    const bool marked = VXObjectBase::Mark4GC(bitmap, bitCount);
    if (marked && m_pSequenceInstance != nullptr) AddGCRefObj(m_pSequenceInstance, false, this);
    return marked;
}

// FreeVars runs before delete this, so the instance must not be used after either call returns.
void CInstance::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CInstance::ThreadFree(bool keepMap, GCContext* ctx)
{
    // As Free, with the collector's context passed to FreeVars.
    FreeVars(this, keepMap, ctx);
    delete this;
}

void CInstance::PreFree()
{
    RemoveFromActiveLists(this);
    CollisionRemove(this);
    // Read by the destructor, which then skips these two removals.
    m_listsLeft = true;
    if (m_pObject != nullptr) m_pObject->RemoveInstance(this);
    m_pObject = nullptr;
    // On the main thread: the skeleton lets go of the skin object it wears, a global object.
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
    VXObjectBase::PreFree();
}

namespace {

void DumpVariable(tagIConsole* console, int id, RValue* value)
{
    // Unset variables are skipped; the rest print as "name = value".
    if ((value->kind & KIND_MASK) == VALUE_UNSET) return;
    console->Output("%s = ", Code_Variable_Find_Name(0, id));
    OutputValue(console, value);
    console->Output("\n");
}

}  // namespace

void CInstance::Dump(tagIConsole* console)
{
    if (console == nullptr) return;
    console->Output("i_id                   = %d\n", i_id);
    console->Output("i_spriteindex          = %d(%s)\n", i_spriteindex, Sprite_Name(i_spriteindex));
    const struct {
        const char* format;
        float value;
    } image[] = {
        {"i_imageindex           = %f\n", i_imageindex}, {"i_imagespeed           = %f\n", i_imagespeed},
        {"i_imagescalex          = %f\n", i_imagescalex}, {"i_imagescaley          = %f\n", i_imagescaley},
        {"i_imageangle           = %f\n", i_imageangle}, {"i_imagealpha           = %f\n", i_imagealpha},
    };
    for (const auto& line : image) console->Output(line.format, static_cast<double>(line.value));
    console->Output("i_imageblend           = %d\n", static_cast<int>(i_imageblend));
    console->Output("i_maskindex            = %d\n", i_maskindex);
    const struct {
        const char* format;
        float value;
    } place[] = {
        {"i_depth                = %f\n", i_depth},       {"i_x                    = %f\n", i_x},
        {"i_y                    = %f\n", i_y},           {"i_xstart               = %f\n", i_xstart},
        {"i_ystart               = %f\n", i_ystart},      {"i_xprevious            = %f\n", i_xprevious},
        {"i_yprevious            = %f\n", i_yprevious},   {"i_direction            = %f\n", i_direction},
        {"i_speed                = %f\n", i_speed},       {"i_friction             = %f\n", i_friction},
        {"i_gravitydir           = %f\n", i_gravitydir},  {"i_gravity              = %f\n", i_gravity},
        {"i_hspeed               = %f\n", i_hspeed},      {"i_vspeed               = %f\n", i_vspeed},
    };
    for (const auto& line : place) console->Output(line.format, static_cast<double>(line.value));
    // Left, right, top, bottom: the print order differs from the storage order.
    console->Output("i_bbox.left            = %d\n", static_cast<int>(i_bbox[0]));
    console->Output("i_bbox.right           = %d\n", static_cast<int>(i_bbox[2]));
    console->Output("i_bbox.top             = %d\n", static_cast<int>(i_bbox[1]));
    console->Output("i_bbox.bottom          = %d\n", static_cast<int>(i_bbox[3]));
    console->Output("i_objindex             = %d\n", i_objectindex);
    for (int n = 0; n < 12; ++n) console->Output("i_timer[%d]           = %d\n", n, i_timer[n]);
    if (m_yyvars != nullptr) {
        for (uint32_t id = 0; id < m_nvars; ++id) DumpVariable(console, static_cast<int>(id), &m_yyvars[id]);
    }
    if (m_yyvarsMap != nullptr) {
        // Slots with a zero hash or no value are empty and are skipped.
        for (int i = 0; i < m_yyvarsMap->m_curSize; ++i) {
            const auto& e = m_yyvarsMap->m_elements[i];
            if (e.hash != 0 && e.v != nullptr) DumpVariable(console, e.k, e.v);
        }
    }
}

void FINALIZE_Instance_Class()
{
    // Empties the id-to-instance map; the instances themselves are not freed here.
    g_ID2Instance.Clear();
}
