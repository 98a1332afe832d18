/*
 * Implements the getters and setters of an instance's built-in variables and registers them by
 * name in InitInstanceVariables. Each accessor resolves its instance with InstanceOf and returns
 * false when that yields none, then reads or writes a field or a flag bit. Setters with side
 * effects keep dependent state in step: position and solidity mark the box and the collision tree,
 * depth queues the instance on the depth-change array, and alpha and blend recompute the
 * untransformed flag. Path and timeline fields live in a separate record that a getter never
 * creates but a setter does.
 */
#include "instance/instance_variables.h"

#include <algorithm>
#include "instance/collision_tree.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/object.h"
#include "instance/skeleton_image.h"
#include "script/builtin_variable_rows.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace {

using namespace BuiltinRow;

// Alarm indices outside 0..11 fall back to alarm 0 in AlarmIndex.
constexpr int kAlarmCount = 12;

void SetInstanceFlag(CInstance* inst, uint32_t flag, bool on)
{
    if (on) inst->m_Instflags |= flag;
    else inst->m_Instflags &= ~flag;
}

// The untransformed flag holds only for scale 1 on both axes, angle 0, blend 0xFFFFFF and alpha 1;
// any other value, such as alpha 0.5, clears it.
void RecomputeUntransformed(CInstance* inst)
{
    const bool plain = inst->i_imagescalex == 1.0f && inst->i_imagescaley == 1.0f && inst->i_imageangle == 0.0f &&
                       inst->i_imageblend == 0xFFFFFFu && inst->i_imagealpha == 1.0f;
    SetInstanceFlag(inst, INSTANCE_FLAG_UNTRANSFORMED, plain);
}

// Every getter made from this returns false when InstanceOf finds no instance for the variable,
// and otherwise stores the expression as a real.
#define VX_INSTANCE_GETTER(fn, name, expr)                   \
    bool fn(CInstance* self, int /*index*/, RValue* out)     \
    {                                                        \
        CInstance* inst = InstanceOf(self, name);            \
        if (inst == nullptr) return false;                   \
        SetReal(out, static_cast<double>(expr));             \
        return true;                                         \
    }

// Flag getters turn one bit of m_Instflags into a boolean result.
#define VX_INSTANCE_FLAG_GETTER(fn, name, flag)              \
    bool fn(CInstance* self, int /*index*/, RValue* out)     \
    {                                                        \
        CInstance* inst = InstanceOf(self, name);            \
        if (inst == nullptr) return false;                   \
        SetFlag(out, (inst->m_Instflags & (flag)) != 0);     \
        return true;                                         \
    }

// A float field that takes the new number and nothing else.
#define VX_INSTANCE_FLOAT_SETTER(fn, name, field)            \
    bool fn(CInstance* self, int /*index*/, RValue* value)   \
    {                                                        \
        CInstance* inst = InstanceOf(self, name);            \
        if (inst == nullptr) return false;                   \
        inst->field = static_cast<float>(NumberOf(value));   \
        return true;                                         \
    }

// ---- Position and motion ----
VX_INSTANCE_GETTER(GV_X, "x", inst->i_x)
// A move marks the box for recomputing and the instance for the collision tree's next refresh.
bool SetCoordinate(CInstance* self, const char* name, float CInstance::*field, RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    const auto v = static_cast<float>(NumberOf(value));
    // Writing the value already held returns at once, so an unchanged coordinate neither dirties
    // the box nor marks the collision tree.
    if (inst->*field == v) return true;
    inst->*field = v;
    inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    CollisionMarkDirty(inst);
    return true;
}

bool SV_X(CInstance* self, int /*index*/, RValue* value)
{
    return SetCoordinate(self, "x", &CInstance::i_x, value);
}

VX_INSTANCE_GETTER(GV_Y, "y", inst->i_y)
bool SV_Y(CInstance* self, int /*index*/, RValue* value)
{
    return SetCoordinate(self, "y", &CInstance::i_y, value);
}

// The previous and start positions are plain stores: unlike x and y, writing them marks neither
// the box nor the collision tree.
VX_INSTANCE_GETTER(GV_XPrevious, "xprevious", inst->i_xprevious)
VX_INSTANCE_FLOAT_SETTER(SV_XPrevious, "xprevious", i_xprevious)
VX_INSTANCE_GETTER(GV_YPrevious, "yprevious", inst->i_yprevious)
VX_INSTANCE_FLOAT_SETTER(SV_YPrevious, "yprevious", i_yprevious)
VX_INSTANCE_GETTER(GV_XStart, "xstart", inst->i_xstart)
VX_INSTANCE_FLOAT_SETTER(SV_XStart, "xstart", i_xstart)
VX_INSTANCE_GETTER(GV_YStart, "ystart", inst->i_ystart)
VX_INSTANCE_FLOAT_SETTER(SV_YStart, "ystart", i_ystart)
// The motion setters keep both forms of the velocity in step.
#define VX_MOTION_SETTER(fn, name, setter)                   \
    bool fn(CInstance* self, int /*index*/, RValue* value)   \
    {                                                        \
        CInstance* inst = InstanceOf(self, name);            \
        if (inst == nullptr) return false;                   \
        inst->setter(static_cast<float>(NumberOf(value)));   \
        return true;                                         \
    }
VX_INSTANCE_GETTER(GV_Hspeed, "hspeed", inst->i_hspeed)
VX_MOTION_SETTER(SV_HSpeed, "hspeed", SetHspeed)
VX_INSTANCE_GETTER(GV_Vspeed, "vspeed", inst->i_vspeed)
VX_MOTION_SETTER(SV_VSpeed, "vspeed", SetVspeed)
VX_INSTANCE_GETTER(GV_Direction, "direction", inst->i_direction)
VX_MOTION_SETTER(SV_Direction, "direction", SetDirection)
VX_INSTANCE_GETTER(GV_Speed, "speed", inst->i_speed)
VX_MOTION_SETTER(SV_Speed, "speed", SetSpeed)
#undef VX_MOTION_SETTER
VX_INSTANCE_GETTER(GV_Friction, "friction", inst->i_friction)
VX_INSTANCE_FLOAT_SETTER(SV_Friction, "friction", i_friction)
VX_INSTANCE_GETTER(GV_Gravity, "gravity", inst->i_gravity)
VX_INSTANCE_FLOAT_SETTER(SV_Gravity, "gravity", i_gravity)
VX_INSTANCE_GETTER(GV_GravityDir, "gravity_direction", inst->i_gravitydir)
VX_INSTANCE_FLOAT_SETTER(SV_GravityDir, "gravity_direction", i_gravitydir)

// ---- Identity, flags and depth ----
VX_INSTANCE_FLAG_GETTER(GV_InCollisionTree, "in_collision_tree", INSTANCE_FLAG_IN_COLLISION_TREE)
VX_INSTANCE_GETTER(GV_ObjectIndex, "object_index", inst->i_objectindex)

bool GV_Id(CInstance* self, int /*index*/, RValue* out)
{
    // self is read as an object base before any instance field is touched, so a null self or one
    // whose kind is not an instance reads -1.
    const auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) {
        SetReal(out, -1.0);
        return true;
    }
    // The id fills the low 32 bits beneath the fixed high word 0x7FF80000 and the result is given
    // the reference kind; id 5 gives 0x7FF8000000000005, and id -1 wraps to 0x7FF80000FFFFFFFF.
    const uint64_t payload = (uint64_t(0x7FF80000u) << 32) | static_cast<uint32_t>(self->i_id);
    SetKind(out, VALUE_REF, static_cast<int64_t>(payload));
    return true;
}

int AlarmIndex(int index)
{
    // alarm[12] or alarm[-1] therefore reads and writes alarm 0 rather than failing.
    return index >= 0 && index < kAlarmCount ? index : 0;
}

bool GV_Alarm(CInstance* self, int index, RValue* out)
{
    CInstance* inst = InstanceOf(self, "alarm");
    if (inst == nullptr) return false;
    SetReal(out, inst->GetTimer(AlarmIndex(index)));
    return true;
}

bool SV_Alarm(CInstance* self, int index, RValue* value)
{
    CInstance* inst = InstanceOf(self, "alarm");
    if (inst == nullptr) return false;
    // The number passes through Truncated before it reaches the timer, which takes the same
    // clamped index as the getter.
    inst->SetTimer(AlarmIndex(index), Truncated(NumberOf(value)));
    return true;
}

VX_INSTANCE_FLAG_GETTER(GV_Solid, "solid", INSTANCE_FLAG_SOLID)
// A solid instance is kept in the collision tree; one no longer solid leaves it unless its object
// keeps its instances there anyway.
bool SV_Solid(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "solid");
    if (inst == nullptr) return false;
    // Any number rounding to non-zero, negatives included, makes the instance solid and marks both
    // its box and its collision-tree entry dirty.
    if (RoundedF(NumberOf(value)) != 0.0f) {
        inst->m_Instflags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(inst);
        return true;
    }
    inst->m_Instflags &= ~INSTANCE_FLAG_SOLID;
    const CObjectQS* object = inst->m_pObject;
    // The instance stays in the tree when its object has collision events or is indexed, or when
    // the global setting adds every object; only otherwise is it removed.
    const bool kept = object != nullptr && (object->m_Flags & (OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED)) != 0;
    if (!g_fast_collision_add_all_objects && !kept) CollisionRemove(inst);
    return true;
}
VX_INSTANCE_FLAG_GETTER(GV_Visible, "visible", INSTANCE_FLAG_VISIBLE)

// Set by any number that rounds (in single precision) to non-zero, so -1 sets it too.
bool SetNonZeroFlag(CInstance* self, const char* name, uint32_t flag, RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    // 0.4 rounds to 0 and clears the flag, while 0.6 or -1 sets it.
    SetInstanceFlag(inst, flag, RoundedF(NumberOf(value)) != 0.0f);
    return true;
}

bool SV_Visible(CInstance* self, int /*index*/, RValue* value)
{
    return SetNonZeroFlag(self, "visible", INSTANCE_FLAG_VISIBLE, value);
}

VX_INSTANCE_FLAG_GETTER(GV_Managed, "managed", INSTANCE_FLAG_MANAGED)
VX_INSTANCE_FLAG_GETTER(GV_Persistent, "persistent", INSTANCE_FLAG_PERSISTENT)

bool SV_Persistent(CInstance* self, int /*index*/, RValue* value)
{
    return SetNonZeroFlag(self, "persistent", INSTANCE_FLAG_PERSISTENT, value);
}

VX_INSTANCE_GETTER(GV_Depth, "depth", inst->i_depth)

bool SV_Depth(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "depth");
    if (inst == nullptr) return false;
    const auto depth = static_cast<float>(NumberOf(value));
    // An unchanged depth returns early and queues nothing, so repeated writes of the same depth
    // cost no layer move.
    if (depth == inst->i_depth) return true;
    inst->i_depth = depth;
    // The frame moves each listed instance to a layer at its new depth.
    g_InstanceChangeDepth.AddOnce(inst);
    return true;
}

// ---- Bounding box, sprite and image ----
// A box out of date is recomputed before a side is read.
#define VX_BBOX_GETTER(fn, name, side)                   \
    bool fn(CInstance* self, int /*index*/, RValue* out) \
    {                                                    \
        CInstance* inst = InstanceOf(self, name);        \
        if (inst == nullptr) return false;               \
        inst->Maybe_Compute_BoundingBox(true);           \
        SetReal(out, inst->i_bbox[side]);                \
        return true;                                     \
    }
// Side indices used by these getters: 0 left, 1 top, 2 right, 3 bottom.
VX_BBOX_GETTER(GV_Bbl, "bbox_left", 0)
VX_BBOX_GETTER(GV_Bbr, "bbox_right", 2)
VX_BBOX_GETTER(GV_Bbt, "bbox_top", 1)
VX_BBOX_GETTER(GV_Bbb, "bbox_bottom", 3)
#undef VX_BBOX_GETTER
VX_INSTANCE_GETTER(GV_SpriteIndex, "sprite_index", inst->i_spriteindex)

bool SV_SpriteIndex(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "sprite_index");
    if (inst == nullptr) return false;
    inst->SetSpriteIndex(INT32_RValue(value));
    return true;
}

// image_index is read through Instance_SkeletonImageIndex, while its setter writes the raw field.
VX_INSTANCE_GETTER(GV_ImageIndex, "image_index", Instance_SkeletonImageIndex(inst))
VX_INSTANCE_FLOAT_SETTER(SV_ImageIndex, "image_index", i_imageindex)

bool GV_ImageSingle(CInstance* self, int /*index*/, RValue* out)
{
    CInstance* inst = InstanceOf(self, "image_single");
    if (inst == nullptr) return false;
    // image_single reads the current frame only while animation is stopped (speed 0), and -1 while
    // it runs.
    SetReal(out, inst->i_imagespeed == 0.0f ? static_cast<double>(inst->i_imageindex) : -1.0);
    return true;
}

bool SV_ImageSingle(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "image_single");
    if (inst == nullptr) return false;
    const double d = NumberOf(value);
    // A negative value restarts animation at speed 1 and leaves the frame alone; any other value
    // fixes the frame and stops animation, so 3 sets image_index 3 and image_speed 0.
    if (d < 0.0) {
        inst->i_imagespeed = 1.0f;
    } else {
        inst->i_imageindex = static_cast<float>(d);
        inst->i_imagespeed = 0.0f;
    }
    return true;
}

VX_INSTANCE_GETTER(GV_ImageNumber, "image_number", inst->GetImageNumber())

// A sprite measure scaled by the instance's image scale; 0 without a sprite.
double SpriteMeasure(const CInstance* inst, int32_t CSprite::*measure, float scale)
{
    // Sprite_Exists guards Sprite_Data, and the scale keeps its sign: a sprite 32 wide with
    // image_xscale -2 reads -64.
    const CSprite* sprite = Sprite_Exists(inst->i_spriteindex) ? Sprite_Data(inst->i_spriteindex) : nullptr;
    return sprite != nullptr ? static_cast<double>(sprite->*measure) * scale : 0.0;
}

VX_INSTANCE_GETTER(GV_SpriteWidth, "sprite_width", SpriteMeasure(inst, &CSprite::m_width, inst->i_imagescalex))
VX_INSTANCE_GETTER(GV_SpriteHeight, "sprite_height", SpriteMeasure(inst, &CSprite::m_height, inst->i_imagescaley))
VX_INSTANCE_GETTER(GV_SpriteXOffset, "sprite_xoffset", SpriteMeasure(inst, &CSprite::m_xorigin, inst->i_imagescalex))
VX_INSTANCE_GETTER(GV_SpriteYOffset, "sprite_yoffset", SpriteMeasure(inst, &CSprite::m_yorigin, inst->i_imagescaley))

// Scale and angle change the drawn shape: the untransformed flag follows and the box is redone.
bool SetImageTransform(CInstance* self, const char* name, void (CInstance::*setter)(float), RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    (inst->*setter)(static_cast<float>(NumberOf(value)));
    return true;
}

VX_INSTANCE_GETTER(GV_ImageXScale, "image_xscale", inst->i_imagescalex)
VX_INSTANCE_GETTER(GV_ImageYScale, "image_yscale", inst->i_imagescaley)
VX_INSTANCE_GETTER(GV_ImageAngle, "image_angle", inst->i_imageangle)

bool SV_ImageXScale(CInstance* self, int /*index*/, RValue* value)
{
    return SetImageTransform(self, "image_xscale", &CInstance::SetImageScaleX, value);
}

bool SV_ImageYScale(CInstance* self, int /*index*/, RValue* value)
{
    return SetImageTransform(self, "image_yscale", &CInstance::SetImageScaleY, value);
}

bool SV_ImageAngle(CInstance* self, int /*index*/, RValue* value)
{
    return SetImageTransform(self, "image_angle", &CInstance::SetImageAngle, value);
}
VX_INSTANCE_GETTER(GV_ImageAlpha, "image_alpha", inst->i_imagealpha)

bool SV_ImageAlpha(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "image_alpha");
    if (inst == nullptr) return false;
    inst->i_imagealpha = static_cast<float>(NumberOf(value));
    // Alpha is a plain field, so the untransformed flag is recomputed here; alpha 0.5 clears it
    // and alpha 1 can set it again.
    RecomputeUntransformed(inst);
    return true;
}

VX_INSTANCE_GETTER(GV_ImageBlend, "image_blend", inst->i_imageblend)

bool SV_ImageBlend(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "image_blend");
    if (inst == nullptr) return false;
    inst->i_imageblend = VXGetUint32(value, 0);
    // Blend is recomputed the same way: any blend other than 0xFFFFFF clears the untransformed
    // flag.
    RecomputeUntransformed(inst);
    return true;
}

VX_INSTANCE_GETTER(GV_ImageSpeed, "image_speed", inst->i_imagespeed)
VX_INSTANCE_FLOAT_SETTER(SV_ImageSpeed, "image_speed", i_imagespeed)
VX_INSTANCE_GETTER(GV_MaskIndex, "mask_index", inst->i_maskindex)

bool SV_MaskIndex(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "mask_index");
    if (inst == nullptr) return false;
    // The number is rounded to an int before Set_MaskIndex sees it.
    inst->Set_MaskIndex(RoundedIntF(NumberOf(value)));
    return true;
}

// ---- Path and timeline ----
// Before the record exists a getter reads the field's own default, which is not always the value a
// new record starts with; a write makes the record first.
#define VX_PATH_GETTER(fn, name, field, absent)                                                        \
    bool fn(CInstance* self, int /*index*/, RValue* out)                                               \
    {                                                                                                  \
        CInstance* inst = InstanceOf(self, name);                                                      \
        if (inst == nullptr) return false;                                                             \
        SetReal(out, inst->m_pPath != nullptr ? static_cast<double>(inst->m_pPath->field) : (absent)); \
        return true;                                                                                   \
    }
// A setter goes through PathState, so the first write of any path or timeline field makes the
// record, then stores the converted number.
#define VX_PATH_SETTER(fn, name, field, convert)           \
    bool fn(CInstance* self, int /*index*/, RValue* value) \
    {                                                      \
        CInstance* inst = InstanceOf(self, name);          \
        if (inst == nullptr) return false;                 \
        const auto v = convert(NumberOf(value));           \
        inst->PathState()->field = v;                      \
        return true;                                       \
    }
#define VX_PATH_FIELD(getter, setter, name, field, absent, convert) \
    VX_PATH_GETTER(getter, name, field, absent)                     \
    VX_PATH_SETTER(setter, name, field, convert)

// Path positions are clamped to 0..1: -0.2 stores 0 and 1.7 stores 1.
float PathFraction(double d)
{
    return std::clamp(static_cast<float>(d), 0.0f, 1.0f);
}

// path_index gets only a getter, reading -1 when there is no record; it is registered without a
// setter.
VX_PATH_GETTER(GV_PathIndex, "path_index", i_pathindex, -1.0)
VX_PATH_FIELD(GV_PathPosition, SV_PathPosition, "path_position", i_pathposition, 0.0, PathFraction)
VX_PATH_FIELD(GV_PathPositionPrevious, SV_PathPositionPrevious, "path_positionprevious", i_pathpositionprevious,
              0.0, PathFraction)
VX_PATH_FIELD(GV_PathSpeed, SV_PathSpeed, "path_speed", i_pathspeed, 0.0, AsFloat)
VX_PATH_FIELD(GV_PathScale, SV_PathScale, "path_scale", i_pathscale, 1.0, AsFloat)
VX_PATH_FIELD(GV_PathOrientation, SV_PathOrientation, "path_orientation", i_pathorientation, 0.0, AsFloat)
VX_PATH_FIELD(GV_PathEndAction, SV_PathEndAction, "path_endaction", i_pathend, 0.0, RoundedIntF)
VX_PATH_FIELD(GV_TimelineIndex, SV_TimelineIndex, "timeline_index", i_timelineindex, -1.0, RoundedIntF)
VX_PATH_FIELD(GV_TimelinePosition, SV_TimelinePosition, "timeline_position", i_timelineposition, -1.0, AsFloat)
VX_PATH_FIELD(GV_TimelineSpeed, SV_TimelineSpeed, "timeline_speed", i_timelinespeed, -1.0, AsFloat)
#undef VX_PATH_GETTER
#undef VX_PATH_SETTER
#undef VX_PATH_FIELD
VX_INSTANCE_FLAG_GETTER(GV_TimelineRunning, "timeline_running", INSTANCE_FLAG_TIMELINE_RUNNING)
VX_INSTANCE_FLAG_GETTER(GV_TimelineLoop, "timeline_loop", INSTANCE_FLAG_TIMELINE_LOOPS)

// Set when the rounded number is above 0, so -1 clears it.
bool SetPositiveFlag(CInstance* self, const char* name, uint32_t flag, RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    // Rounded compares as a double here, unlike SetNonZeroFlag: 0.6 sets the flag, while 0 and -1
    // clear it.
    SetInstanceFlag(inst, flag, Rounded(NumberOf(value)) > 0.0);
    return true;
}

bool SV_TimelineRunning(CInstance* self, int /*index*/, RValue* value)
{
    return SetPositiveFlag(self, "timeline_running", INSTANCE_FLAG_TIMELINE_RUNNING, value);
}

bool SV_TimelineLoop(CInstance* self, int /*index*/, RValue* value)
{
    return SetPositiveFlag(self, "timeline_loop", INSTANCE_FLAG_TIMELINE_LOOPS, value);
}

// ---- Sequences ----
VX_INSTANCE_FLAG_GETTER(GV_InSequence, "in_sequence", INSTANCE_FLAG_IN_SEQUENCE)

bool GV_SequenceInstance(CInstance* self, int /*index*/, RValue* out)
{
    CInstance* inst = InstanceOf(self, "sequence_instance");
    if (inst == nullptr) return false;
    // An instance with no sequence instance reads as undefined.
    if (inst->m_pSequenceInstance == nullptr) {
        SetKind(out, VALUE_UNDEFINED, 0);
        return true;
    }
    // The output's previous contents are freed before it is overwritten with the object pointer
    // and the object kind.
    FREE_RValue(out);
    out->pObj = inst->m_pSequenceInstance;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

VX_INSTANCE_FLAG_GETTER(GV_DrawnBySequence, "drawn_by_sequence", INSTANCE_FLAG_DRAWN_BY_SEQUENCE)

bool SV_DrawnBySequence(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "drawn_by_sequence");
    if (inst == nullptr) return false;
    // VXGetBool decides the flag, so this setter does not go through the rounding used by visible
    // or timeline_running.
    SetInstanceFlag(inst, INSTANCE_FLAG_DRAWN_BY_SEQUENCE, VXGetBool(value, 0));
    return true;
}


// ---- The running event ----

bool GV_EventType(CInstance*, int, RValue* out)
{
    // The four event getters ignore self and report the globals of the event being run, so they
    // never fail.
    SetReal(out, Current_Event_Type);
    return true;
}

bool GV_EventNumber(CInstance*, int, RValue* out)
{
    SetReal(out, Current_Event_Number);
    return true;
}

bool GV_EventObject(CInstance*, int, RValue* out)
{
    SetReal(out, Current_Object);
    return true;
}

bool GV_EventAction(CInstance*, int, RValue* out)
{
    SetReal(out, Current_Action_Index);
    return true;
}

}  // namespace

// Registers every built-in name with its getter and setter; in this list the last argument is true
// exactly when a setter is given, and each read-only entry passes a null setter.
void InitInstanceVariables()
{
    Variable_BuiltIn_Add("x", GV_X, SV_X, true);
    Variable_BuiltIn_Add("y", GV_Y, SV_Y, true);
    Variable_BuiltIn_Add("xprevious", GV_XPrevious, SV_XPrevious, true);
    Variable_BuiltIn_Add("yprevious", GV_YPrevious, SV_YPrevious, true);
    Variable_BuiltIn_Add("xstart", GV_XStart, SV_XStart, true);
    Variable_BuiltIn_Add("ystart", GV_YStart, SV_YStart, true);
    Variable_BuiltIn_Add("hspeed", GV_Hspeed, SV_HSpeed, true);
    Variable_BuiltIn_Add("vspeed", GV_Vspeed, SV_VSpeed, true);
    Variable_BuiltIn_Add("direction", GV_Direction, SV_Direction, true);
    Variable_BuiltIn_Add("speed", GV_Speed, SV_Speed, true);
    Variable_BuiltIn_Add("friction", GV_Friction, SV_Friction, true);
    Variable_BuiltIn_Add("gravity", GV_Gravity, SV_Gravity, true);
    Variable_BuiltIn_Add("gravity_direction", GV_GravityDir, SV_GravityDir, true);
    // in_collision_tree, object_index, id and managed can be read but not assigned.
    Variable_BuiltIn_Add("in_collision_tree", GV_InCollisionTree, nullptr, false);
    Variable_BuiltIn_Add("object_index", GV_ObjectIndex, nullptr, false);
    Variable_BuiltIn_Add("id", GV_Id, nullptr, false);
    Variable_BuiltIn_Add("alarm", GV_Alarm, SV_Alarm, true);
    Variable_BuiltIn_Add("solid", GV_Solid, SV_Solid, true);
    Variable_BuiltIn_Add("visible", GV_Visible, SV_Visible, true);
    Variable_BuiltIn_Add("managed", GV_Managed, nullptr, false);
    Variable_BuiltIn_Add("persistent", GV_Persistent, SV_Persistent, true);
    Variable_BuiltIn_Add("depth", GV_Depth, SV_Depth, true);
    // The four box sides are read-only; they change only through position, sprite, mask and image
    // transforms.
    Variable_BuiltIn_Add("bbox_left", GV_Bbl, nullptr, false);
    Variable_BuiltIn_Add("bbox_right", GV_Bbr, nullptr, false);
    Variable_BuiltIn_Add("bbox_top", GV_Bbt, nullptr, false);
    Variable_BuiltIn_Add("bbox_bottom", GV_Bbb, nullptr, false);
    Variable_BuiltIn_Add("sprite_index", GV_SpriteIndex, SV_SpriteIndex, true);
    Variable_BuiltIn_Add("image_index", GV_ImageIndex, SV_ImageIndex, true);
    Variable_BuiltIn_Add("image_single", GV_ImageSingle, SV_ImageSingle, true);
    Variable_BuiltIn_Add("image_number", GV_ImageNumber, nullptr, false);
    Variable_BuiltIn_Add("sprite_width", GV_SpriteWidth, nullptr, false);
    Variable_BuiltIn_Add("sprite_height", GV_SpriteHeight, nullptr, false);
    Variable_BuiltIn_Add("sprite_xoffset", GV_SpriteXOffset, nullptr, false);
    Variable_BuiltIn_Add("sprite_yoffset", GV_SpriteYOffset, nullptr, false);
    Variable_BuiltIn_Add("image_xscale", GV_ImageXScale, SV_ImageXScale, true);
    Variable_BuiltIn_Add("image_yscale", GV_ImageYScale, SV_ImageYScale, true);
    Variable_BuiltIn_Add("image_angle", GV_ImageAngle, SV_ImageAngle, true);
    Variable_BuiltIn_Add("image_alpha", GV_ImageAlpha, SV_ImageAlpha, true);
    Variable_BuiltIn_Add("image_blend", GV_ImageBlend, SV_ImageBlend, true);
    Variable_BuiltIn_Add("image_speed", GV_ImageSpeed, SV_ImageSpeed, true);
    Variable_BuiltIn_Add("mask_index", GV_MaskIndex, SV_MaskIndex, true);
    Variable_BuiltIn_Add("path_index", GV_PathIndex, nullptr, false);
    Variable_BuiltIn_Add("path_position", GV_PathPosition, SV_PathPosition, true);
    Variable_BuiltIn_Add("path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious, true);
    Variable_BuiltIn_Add("path_speed", GV_PathSpeed, SV_PathSpeed, true);
    Variable_BuiltIn_Add("path_scale", GV_PathScale, SV_PathScale, true);
    Variable_BuiltIn_Add("path_orientation", GV_PathOrientation, SV_PathOrientation, true);
    Variable_BuiltIn_Add("path_endaction", GV_PathEndAction, SV_PathEndAction, true);
    Variable_BuiltIn_Add("timeline_index", GV_TimelineIndex, SV_TimelineIndex, true);
    Variable_BuiltIn_Add("timeline_position", GV_TimelinePosition, SV_TimelinePosition, true);
    Variable_BuiltIn_Add("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed, true);
    Variable_BuiltIn_Add("timeline_running", GV_TimelineRunning, SV_TimelineRunning, true);
    Variable_BuiltIn_Add("timeline_loop", GV_TimelineLoop, SV_TimelineLoop, true);
    Variable_BuiltIn_Add("in_sequence", GV_InSequence, nullptr, false);
    Variable_BuiltIn_Add("sequence_instance", GV_SequenceInstance, nullptr, false);
    Variable_BuiltIn_Add("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence, true);
    // The running-event variables are read-only and do not depend on the instance.
    Variable_BuiltIn_Add("event_type", GV_EventType, nullptr, false);
    Variable_BuiltIn_Add("event_number", GV_EventNumber, nullptr, false);
    Variable_BuiltIn_Add("event_object", GV_EventObject, nullptr, false);
    Variable_BuiltIn_Add("event_action", GV_EventAction, nullptr, false);
}
