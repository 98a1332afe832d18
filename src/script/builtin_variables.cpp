#include "script/builtin_variables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
#include "value/utf8.h"
#include "camera/window_views.h"
#include "input/io_main.h"
#include "instance/event_context.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"
#include "builtin/wallpaper.h"
#include "rollback/rollback_variables.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runner/game_globals.h"
#include "datafile/header.h"
#include "runner/main_loop.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "runner/step.h"
#include "platform/timing.h"
#include "script/arg_getters.h"
#include "script/code.h"
#include "script/error.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"

BuiltinVariableEntry builtin_variables[BUILTIN_VARIABLES_MAX];
int builtin_numb = 0;
int g_nStartGlobalVariables = 0;
CHashMap<const char*, int, 7>* g_builtinVarLookup = nullptr;

RValue* Argument = nullptr;
int g_ArgumentCount = 0;

bool Variable_BuiltIn_NotAvailable(const char* name)
{
    VXError("built-in variable %s is not available yet", name);
    return false;
}

namespace {

// ---- Instance flags the variables read and write ----
constexpr uint32_t kFlagVisible = 0x10;
constexpr uint32_t kFlagSolid = 0x20;
constexpr uint32_t kFlagPersistent = 0x40;
constexpr uint32_t kFlagTimelineRunning = 0x800;
constexpr uint32_t kFlagTimelineLoop = 0x1000;
constexpr uint32_t kFlagUntransformed = 0x4000;
constexpr uint32_t kFlagInCollisionTree = 0x8000;
constexpr uint32_t kFlagInSequence = 0x20000;
constexpr uint32_t kFlagManaged = 0x200000;
constexpr uint32_t kFlagDrawnBySequence = 0x1000000;

constexpr int kAlarmCount = 12;
constexpr int kArgumentSlots = 16;
constexpr int kNoone = -4;

// ---- Results ----

void SetReal(RValue* out, double d)
{
    FREE_RValue(out);
    out->v64 = 0;
    out->val = d;
    out->flags = 0;
    out->kind = VALUE_REAL;
}

void SetFlag(RValue* out, bool on)
{
    SetReal(out, on ? 1.0 : 0.0);
}

void SetKind(RValue* out, uint32_t kind, int64_t payload)
{
    FREE_RValue(out);
    out->v64 = payload;
    out->flags = 0;
    out->kind = kind;
}

// ---- New values ----

// A real as it is, any other kind through the number conversion (which reports a kind without one).
double NumberOf(const RValue* value)
{
    return REAL_RValue(value);
}

// Toward zero; out of range (and NaN) gives the lowest 32-bit integer, as the hardware does.
int32_t Truncated(double d)
{
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
}

// Nearest, halves to even (the default rounding mode, which the runner never changes).
double Rounded(double d)
{
    return std::nearbyint(d);
}

int32_t RoundedInt(double d)
{
    return Truncated(Rounded(d));
}

// Set when the rounded number is above 0.
bool AsFlag(double d)
{
    return Rounded(d) > 0.0;
}

float AsFloat(double d)
{
    return static_cast<float>(d);
}

// A colour is rounded and kept as its 32 bits.
uint32_t AsColour(double d)
{
    const double r = Rounded(d);
    return r > -2147483649.0 && r < 4294967296.0 ? static_cast<uint32_t>(static_cast<int64_t>(r)) : 0x80000000u;
}

// Rounded in single precision.
float RoundedF(double d)
{
    return std::nearbyintf(static_cast<float>(d));
}

int32_t RoundedIntF(double d)
{
    return Truncated(RoundedF(d));
}

// ---- Instances ----

// The instance the instance variables act on; anything else (a struct, no self) is refused: the
// fields live only in instances.
CInstance* InstanceOf(CInstance* self, const char* name)
{
    const auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE) return self;
    VXError("built-in variable %s can only be used on an instance", name);
    return nullptr;
}

void SetInstanceFlag(CInstance* inst, uint32_t flag, bool on)
{
    if (on) inst->m_Instflags |= flag;
    else inst->m_Instflags &= ~flag;
}

void RecomputeUntransformed(CInstance* inst)
{
    const bool plain = inst->i_imagescalex == 1.0f && inst->i_imagescaley == 1.0f && inst->i_imageangle == 0.0f &&
                       inst->i_imageblend == 0xFFFFFFu && inst->i_imagealpha == 1.0f;
    SetInstanceFlag(inst, kFlagUntransformed, plain);
}

#define VX_INSTANCE_GETTER(fn, name, expr)                   \
    bool fn(CInstance* self, int /*index*/, RValue* out)     \
    {                                                        \
        CInstance* inst = InstanceOf(self, name);            \
        if (inst == nullptr) return false;                   \
        SetReal(out, static_cast<double>(expr));             \
        return true;                                         \
    }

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

// A global read as a number.
#define VX_GLOBAL_GETTER(fn, expr)               \
    bool fn(CInstance*, int, RValue* out)        \
    {                                            \
        SetReal(out, static_cast<double>(expr)); \
        return true;                             \
    }

// A global read as a number and written through a conversion.
#define VX_GLOBAL_NUMBER(getter, setter, global, convert) \
    VX_GLOBAL_GETTER(getter, global)                      \
    bool setter(CInstance*, int, RValue* value)           \
    {                                                     \
        global = convert(NumberOf(value));                \
        return true;                                      \
    }

// A field of the current room, reached as `ref` through `room` and through `n`, the background or
// view the index selects (0..7, anything else 0). Without a room it reads -1 and a write does
// nothing.
#define VX_ROOM_FIELD(getter, setter, ref, convert)                      \
    bool getter(CInstance*, int index, RValue* out)                      \
    {                                                                    \
        CRoom* room = Run_Room;                                          \
        [[maybe_unused]] const int n = RoomElement(index);               \
        SetReal(out, room != nullptr ? static_cast<double>(ref) : -1.0); \
        return true;                                                     \
    }                                                                    \
    bool setter(CInstance*, int index, RValue* value)                    \
    {                                                                    \
        CRoom* room = Run_Room;                                          \
        [[maybe_unused]] const int n = RoomElement(index);               \
        if (room == nullptr) return true;                                \
        ref = convert(NumberOf(value));                                  \
        return true;                                                     \
    }

int RoomElement(int index)
{
    return index >= 0 && index < 8 ? index : 0;
}

// Getters and setters whose subsystem is not built yet.
#define VX_NOT_AVAILABLE(fn, name) \
    bool fn(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable(name); }

// =============================================================================================
// Instance variables

// ---- Position and motion ----
VX_INSTANCE_GETTER(GV_X, "x", inst->i_x)
// A move marks the box for recomputing; the collision tree follows the box once it exists.
bool SetCoordinate(CInstance* self, const char* name, float CInstance::*field, RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    const auto v = static_cast<float>(NumberOf(value));
    if (inst->*field == v) return true;
    inst->*field = v;
    inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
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

VX_INSTANCE_GETTER(GV_XPrevious, "xprevious", inst->i_xprevious)
VX_INSTANCE_FLOAT_SETTER(SV_XPrevious, "xprevious", i_xprevious)
VX_INSTANCE_GETTER(GV_YPrevious, "yprevious", inst->i_yprevious)
VX_INSTANCE_FLOAT_SETTER(SV_YPrevious, "yprevious", i_yprevious)
VX_INSTANCE_GETTER(GV_XStart, "xstart", inst->i_xstart)
VX_INSTANCE_FLOAT_SETTER(SV_XStart, "xstart", i_xstart)
VX_INSTANCE_GETTER(GV_YStart, "ystart", inst->i_ystart)
VX_INSTANCE_FLOAT_SETTER(SV_YStart, "ystart", i_ystart)
VX_INSTANCE_GETTER(GV_Hspeed, "hspeed", inst->i_hspeed)
VX_NOT_AVAILABLE(SV_HSpeed, "hspeed")
VX_INSTANCE_GETTER(GV_Vspeed, "vspeed", inst->i_vspeed)
VX_NOT_AVAILABLE(SV_VSpeed, "vspeed")
VX_INSTANCE_GETTER(GV_Direction, "direction", inst->i_direction)
VX_NOT_AVAILABLE(SV_Direction, "direction")
VX_INSTANCE_GETTER(GV_Speed, "speed", inst->i_speed)
VX_NOT_AVAILABLE(SV_Speed, "speed")
VX_INSTANCE_GETTER(GV_Friction, "friction", inst->i_friction)
VX_INSTANCE_FLOAT_SETTER(SV_Friction, "friction", i_friction)
VX_INSTANCE_GETTER(GV_Gravity, "gravity", inst->i_gravity)
VX_INSTANCE_FLOAT_SETTER(SV_Gravity, "gravity", i_gravity)
VX_INSTANCE_GETTER(GV_GravityDir, "gravity_direction", inst->i_gravitydir)
VX_INSTANCE_FLOAT_SETTER(SV_GravityDir, "gravity_direction", i_gravitydir)

// ---- Identity, flags and depth ----
VX_INSTANCE_FLAG_GETTER(GV_InCollisionTree, "in_collision_tree", kFlagInCollisionTree)
VX_INSTANCE_GETTER(GV_ObjectIndex, "object_index", inst->i_objectindex)

bool GV_Id(CInstance* self, int /*index*/, RValue* out)
{
    const auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) {
        SetReal(out, -1.0);
        return true;
    }
    const uint64_t payload = (uint64_t(0x7FF80000u) << 32) | static_cast<uint32_t>(self->i_id);
    SetKind(out, VALUE_REF, static_cast<int64_t>(payload));
    return true;
}

int AlarmIndex(int index)
{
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
    inst->SetTimer(AlarmIndex(index), Truncated(NumberOf(value)));
    return true;
}

VX_INSTANCE_FLAG_GETTER(GV_Solid, "solid", kFlagSolid)
// Nothing else follows a solid instance until the collision tree exists: it takes in boxes marked
// dirty and lets go of instances no longer solid there.
bool SV_Solid(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "solid");
    if (inst == nullptr) return false;
    if (RoundedF(NumberOf(value)) != 0.0f) inst->m_Instflags |= kFlagSolid | INSTANCE_FLAG_BBOX_DIRTY;
    else inst->m_Instflags &= ~kFlagSolid;
    return true;
}
VX_INSTANCE_FLAG_GETTER(GV_Visible, "visible", kFlagVisible)

// Set by any number that rounds (in single precision) to non-zero, so -1 sets it too.
bool SetNonZeroFlag(CInstance* self, const char* name, uint32_t flag, RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    SetInstanceFlag(inst, flag, RoundedF(NumberOf(value)) != 0.0f);
    return true;
}

bool SV_Visible(CInstance* self, int /*index*/, RValue* value)
{
    return SetNonZeroFlag(self, "visible", kFlagVisible, value);
}

VX_INSTANCE_FLAG_GETTER(GV_Managed, "managed", kFlagManaged)
VX_INSTANCE_FLAG_GETTER(GV_Persistent, "persistent", kFlagPersistent)

bool SV_Persistent(CInstance* self, int /*index*/, RValue* value)
{
    return SetNonZeroFlag(self, "persistent", kFlagPersistent, value);
}

VX_INSTANCE_GETTER(GV_Depth, "depth", inst->i_depth)

bool SV_Depth(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "depth");
    if (inst == nullptr) return false;
    const auto depth = static_cast<float>(NumberOf(value));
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

VX_INSTANCE_GETTER(GV_ImageIndex, "image_index", inst->GetImageIndex())
VX_INSTANCE_FLOAT_SETTER(SV_ImageIndex, "image_index", i_imageindex)

bool GV_ImageSingle(CInstance* self, int /*index*/, RValue* out)
{
    CInstance* inst = InstanceOf(self, "image_single");
    if (inst == nullptr) return false;
    SetReal(out, inst->i_imagespeed == 0.0f ? static_cast<double>(inst->i_imageindex) : -1.0);
    return true;
}

bool SV_ImageSingle(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "image_single");
    if (inst == nullptr) return false;
    const double d = NumberOf(value);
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
    const CSprite* sprite = Sprite_Exists(inst->i_spriteindex) ? Sprite_Data(inst->i_spriteindex) : nullptr;
    return sprite != nullptr ? static_cast<double>(sprite->*measure) * scale : 0.0;
}

VX_INSTANCE_GETTER(GV_SpriteWidth, "sprite_width", SpriteMeasure(inst, &CSprite::m_width, inst->i_imagescalex))
VX_INSTANCE_GETTER(GV_SpriteHeight, "sprite_height", SpriteMeasure(inst, &CSprite::m_height, inst->i_imagescaley))
VX_INSTANCE_GETTER(GV_SpriteXOffset, "sprite_xoffset", SpriteMeasure(inst, &CSprite::m_xorigin, inst->i_imagescalex))
VX_INSTANCE_GETTER(GV_SpriteYOffset, "sprite_yoffset", SpriteMeasure(inst, &CSprite::m_yorigin, inst->i_imagescaley))

// Scale and angle change the drawn shape: the untransformed flag follows and the box is redone.
bool SetImageTransform(CInstance* self, const char* name, float CInstance::*field, RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    inst->*field = static_cast<float>(NumberOf(value));
    RecomputeUntransformed(inst);
    inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    return true;
}

VX_INSTANCE_GETTER(GV_ImageXScale, "image_xscale", inst->i_imagescalex)
VX_INSTANCE_GETTER(GV_ImageYScale, "image_yscale", inst->i_imagescaley)
VX_INSTANCE_GETTER(GV_ImageAngle, "image_angle", inst->i_imageangle)

bool SV_ImageXScale(CInstance* self, int /*index*/, RValue* value)
{
    return SetImageTransform(self, "image_xscale", &CInstance::i_imagescalex, value);
}

bool SV_ImageYScale(CInstance* self, int /*index*/, RValue* value)
{
    return SetImageTransform(self, "image_yscale", &CInstance::i_imagescaley, value);
}

bool SV_ImageAngle(CInstance* self, int /*index*/, RValue* value)
{
    return SetImageTransform(self, "image_angle", &CInstance::i_imageangle, value);
}
VX_INSTANCE_GETTER(GV_ImageAlpha, "image_alpha", inst->i_imagealpha)

bool SV_ImageAlpha(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "image_alpha");
    if (inst == nullptr) return false;
    inst->i_imagealpha = static_cast<float>(NumberOf(value));
    RecomputeUntransformed(inst);
    return true;
}

VX_INSTANCE_GETTER(GV_ImageBlend, "image_blend", inst->i_imageblend)

bool SV_ImageBlend(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "image_blend");
    if (inst == nullptr) return false;
    inst->i_imageblend = VXGetUint32(value, 0);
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
    const int32_t mask = RoundedIntF(NumberOf(value));
    if (mask == inst->i_maskindex) return true;
    inst->i_maskindex = mask;
    inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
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

float PathFraction(double d)
{
    return std::clamp(static_cast<float>(d), 0.0f, 1.0f);
}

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
VX_INSTANCE_FLAG_GETTER(GV_TimelineRunning, "timeline_running", kFlagTimelineRunning)
VX_INSTANCE_FLAG_GETTER(GV_TimelineLoop, "timeline_loop", kFlagTimelineLoop)

// Set when the rounded number is above 0, so -1 clears it.
bool SetPositiveFlag(CInstance* self, const char* name, uint32_t flag, RValue* value)
{
    CInstance* inst = InstanceOf(self, name);
    if (inst == nullptr) return false;
    SetInstanceFlag(inst, flag, Rounded(NumberOf(value)) > 0.0);
    return true;
}

bool SV_TimelineRunning(CInstance* self, int /*index*/, RValue* value)
{
    return SetPositiveFlag(self, "timeline_running", kFlagTimelineRunning, value);
}

bool SV_TimelineLoop(CInstance* self, int /*index*/, RValue* value)
{
    return SetPositiveFlag(self, "timeline_loop", kFlagTimelineLoop, value);
}

// ---- Asynchronous-event maps and display values ----
bool GV_AsyncLoad(CInstance*, int, RValue* out)
{
    SetReal(out, g_HTTP_AsyncLoad);
    return true;
}
VX_NOT_AVAILABLE(GV_EventData, "event_data")
VX_NOT_AVAILABLE(GV_GetDisplayAA, "display_aa")

bool GV_GetDeltaTime(CInstance*, int, RValue* out)
{
    SetReal(out, static_cast<double>(g_QSL_DeltaTime));
    return true;
}

bool GV_GetWebGLEnabled(CInstance*, int, RValue* out)
{
    SetReal(out, 1.0);
    return true;
}

// ---- Physics ----
VX_NOT_AVAILABLE(GV_PhysicsAngle, "phy_rotation")
VX_NOT_AVAILABLE(SV_PhysicsAngle, "phy_rotation")
VX_NOT_AVAILABLE(GV_PhysicsPositionX, "phy_position_x")
VX_NOT_AVAILABLE(SV_PhysicsPositionX, "phy_position_x")
VX_NOT_AVAILABLE(GV_PhysicsPositionY, "phy_position_y")
VX_NOT_AVAILABLE(SV_PhysicsPositionY, "phy_position_y")
VX_NOT_AVAILABLE(GV_PhysicsAngularVelocity, "phy_angular_velocity")
VX_NOT_AVAILABLE(SV_PhysicsAngularVelocity, "phy_angular_velocity")
VX_NOT_AVAILABLE(GV_PhysicsLinearVelocityX, "phy_linear_velocity_x")
VX_NOT_AVAILABLE(SV_PhysicsLinearVelocityX, "phy_linear_velocity_x")
VX_NOT_AVAILABLE(GV_PhysicsLinearVelocityY, "phy_linear_velocity_y")
VX_NOT_AVAILABLE(SV_PhysicsLinearVelocityY, "phy_linear_velocity_y")
VX_NOT_AVAILABLE(GV_PhysicsSpeedX, "phy_speed_x")
VX_NOT_AVAILABLE(SV_PhysicsSpeedX, "phy_speed_x")
VX_NOT_AVAILABLE(GV_PhysicsSpeedY, "phy_speed_y")
VX_NOT_AVAILABLE(SV_PhysicsSpeedY, "phy_speed_y")
VX_NOT_AVAILABLE(GV_PhysicsAngularDamping, "phy_angular_damping")
VX_NOT_AVAILABLE(SV_PhysicsAngularDamping, "phy_angular_damping")
VX_NOT_AVAILABLE(GV_PhysicsLinearDamping, "phy_linear_damping")
VX_NOT_AVAILABLE(SV_PhysicsLinearDamping, "phy_linear_damping")
VX_NOT_AVAILABLE(GV_PhysicsBullet, "phy_bullet")
VX_NOT_AVAILABLE(SV_PhysicsBullet, "phy_bullet")
VX_NOT_AVAILABLE(GV_PhysicsFixedRotation, "phy_fixed_rotation")
VX_NOT_AVAILABLE(SV_PhysicsFixedRotation, "phy_fixed_rotation")
VX_NOT_AVAILABLE(GV_PhysicsActive, "phy_active")
VX_NOT_AVAILABLE(SV_PhysicsActive, "phy_active")
VX_NOT_AVAILABLE(GV_PhysicsMass, "phy_mass")
VX_NOT_AVAILABLE(GV_PhysicsInertia, "phy_inertia")
VX_NOT_AVAILABLE(GV_PhysicsCOM_X, "phy_com_x")
VX_NOT_AVAILABLE(GV_PhysicsCOM_Y, "phy_com_y")
VX_NOT_AVAILABLE(GV_PhysicsSpeed, "phy_speed")
VX_NOT_AVAILABLE(GV_PhysicsBodyDynamic, "phy_dynamic")
VX_NOT_AVAILABLE(GV_PhysicsBodyKinematic, "phy_kinematic")
VX_NOT_AVAILABLE(GV_PhysicsBodySleeping, "phy_sleeping")
VX_NOT_AVAILABLE(GV_PhysicsPositionXPrevious, "phy_position_xprevious")
VX_NOT_AVAILABLE(GV_PhysicsPositionYPrevious, "phy_position_yprevious")
VX_NOT_AVAILABLE(GV_PhysicsCollisionPointCount, "phy_collision_points")
VX_NOT_AVAILABLE(GV_PhysicsCollisionPositionX, "phy_collision_x")
VX_NOT_AVAILABLE(GV_PhysicsCollisionPositionY, "phy_collision_y")
VX_NOT_AVAILABLE(GV_PhysicsCollisionNormalX, "phy_col_normal_x")
VX_NOT_AVAILABLE(GV_PhysicsCollisionNormalY, "phy_col_normal_y")

// ---- Layer and sequence ----

// Only a layer of the room's own reads back: a dynamic one made for a depth reads -1.
bool GV_Layer(CInstance* self, int /*index*/, RValue* out)
{
    CInstance* inst = InstanceOf(self, "layer");
    if (inst == nullptr) return false;
    CLayer* layer = nullptr;
    if ((inst->m_Instflags & INSTANCE_FLAG_ON_LAYER) != 0 && Run_Room != nullptr)
        layer = CLayerManager::GetLayerFromID(Run_Room, inst->m_nLayerID);
    SetReal(out, layer != nullptr && !layer->m_dynamic ? layer->m_id : -1);
    return true;
}

bool SV_Layer(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "layer");
    if (inst == nullptr) return false;
    const int32_t id = Truncated(NumberOf(value));
    CRoom* room = Run_Room;
    if (room != nullptr) CLayerManager::RemoveInstance(room, inst);
    inst->m_nLayerID = id;
    CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromID(room, id) : nullptr;
    if (layer != nullptr) CLayerManager::AddInstanceToLayer(room, layer, inst);
    return true;
}
VX_INSTANCE_FLAG_GETTER(GV_InSequence, "in_sequence", kFlagInSequence)

bool GV_SequenceInstance(CInstance* self, int /*index*/, RValue* out)
{
    CInstance* inst = InstanceOf(self, "sequence_instance");
    if (inst == nullptr) return false;
    if (inst->m_pSequenceInstance == nullptr) {
        SetKind(out, VALUE_UNDEFINED, 0);
        return true;
    }
    FREE_RValue(out);
    out->pObj = inst->m_pSequenceInstance;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
    return true;
}

VX_INSTANCE_FLAG_GETTER(GV_DrawnBySequence, "drawn_by_sequence", kFlagDrawnBySequence)

bool SV_DrawnBySequence(CInstance* self, int /*index*/, RValue* value)
{
    CInstance* inst = InstanceOf(self, "drawn_by_sequence");
    if (inst == nullptr) return false;
    SetInstanceFlag(inst, kFlagDrawnBySequence, VXGetBool(value, 0));
    return true;
}

// =============================================================================================
// Global variables

// ---- Arguments ----

constexpr const char* kArgumentNotProvided = "illegal access of argument, argument is not provided to script";

bool GV_ArgumentRelative(CInstance*, int, RValue* out)
{
    SetReal(out, Argument_Relative);
    return true;
}

bool GV_Argument(CInstance*, int index, RValue* out)
{
    if (index < 0 || index >= g_ArgumentCount || Argument == nullptr) {
        VXErrorC(kArgumentNotProvided);
        return false;
    }
    COPY_RValue(out, &Argument[index]);
    return true;
}

// The argument list holds only the values the call was given: a write beyond them is refused
// rather than stored past its end.
bool SV_Argument(CInstance* self, int index, RValue* value)
{
    const int slot = index >= 0 && index < kArgumentSlots ? index : 0;
    if (slot >= g_ArgumentCount || Argument == nullptr) {
        VXErrorC(kArgumentNotProvided);
        return false;
    }
    SET_RValue(&Argument[slot], value, reinterpret_cast<VXObjectBase*>(self), ARRAY_INDEX_NO_INDEX);
    return true;
}

template <int N>
bool GV_ArgumentN(CInstance* self, int index, RValue* out)
{
    FREE_RValue(out);
    SetUndefined(out);
    if (N >= g_ArgumentCount || Argument == nullptr) return true;
    return GET_RValue(out, &Argument[N], reinterpret_cast<VXObjectBase*>(self), index);
}

template <int N>
bool SV_ArgumentN(CInstance* self, int index, RValue* value)
{
    if (N >= g_ArgumentCount || Argument == nullptr) {
        VXErrorC(kArgumentNotProvided);
        return false;
    }
    SET_RValue(&Argument[N], value, reinterpret_cast<VXObjectBase*>(self), index);
    return true;
}

bool GV_ArgumentCount(CInstance*, int, RValue* out)
{
    SetReal(out, g_ArgumentCount);
    return true;
}

// ---- Constants ----
// Bit 0 of the header's first byte marks a game built without debugging; no header reads 0.
bool GV_DebugMode(CInstance*, int, RValue* out)
{
    SetFlag(out, g_pVXHeader != nullptr && (g_pVXHeader[0] & 1) == 0);
    return true;
}

bool GV_PointerInvalid(CInstance*, int, RValue* out)
{
    SetKind(out, VALUE_PTR, -1);
    return true;
}

bool GV_PointerNull(CInstance*, int, RValue* out)
{
    SetKind(out, VALUE_PTR, 0);
    return true;
}

bool GV_Undefined(CInstance*, int, RValue* out)
{
    SetKind(out, VALUE_UNDEFINED, 0);
    return true;
}

bool GV_NaN(CInstance*, int, RValue* out)
{
    SetKind(out, VALUE_REAL, static_cast<int64_t>(0x7FF8000000000000ull));
    return true;
}

bool GV_Infinity(CInstance*, int, RValue* out)
{
    SetReal(out, std::numeric_limits<double>::infinity());
    return true;
}

// ---- Game and rooms ----

bool GV_Room(CInstance*, int, RValue* out)
{
    SetReal(out, Current_Room);
    return true;
}

// The change happens at the end of the step.
bool SV_Room(CInstance*, int, RValue* value)
{
    Command_GotoRoom(RoundedInt(NumberOf(value)));
    return true;
}

VX_GLOBAL_GETTER(GV_RoomFirst, Room_First())
VX_GLOBAL_GETTER(GV_RoomLast, Room_Last())
VX_GLOBAL_GETTER(GV_TransitionKind, Transition_Kind)

// Transitions are not drawn: the kind stays 0 whatever is asked.
bool SV_TransitionKind(CInstance*, int, RValue*)
{
    dbg_csol->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn "
                     "SV_TransitionKind() .\n");
    Transition_Kind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int, RValue* out)
{
    SetReal(out, 0.0);
    return true;
}

bool SV_TransitionSteps(CInstance*, int, RValue*)
{
    return true;
}

VX_GLOBAL_NUMBER(GV_Score, SV_Score, Score, RoundedInt)

VX_GLOBAL_GETTER(GV_Lives, Lives)

// The other events of running out: no more lives (6) and no more health (9).
constexpr int kEventOther = 7;
constexpr int kEventNoMoreLives = 6;
constexpr int kEventNoMoreHealth = 9;

bool SV_Lives(CInstance*, int, RValue* value)
{
    const int32_t old = Lives;
    Lives = RoundedInt(NumberOf(value));
    if (old > 0 && Lives <= 0) Perform_Event_All(kEventOther, kEventNoMoreLives);
    return true;
}

VX_GLOBAL_GETTER(GV_Health, Health)

bool SV_Health(CInstance*, int, RValue* value)
{
    const double old = Health;
    Health = NumberOf(value);
    if (old > 0.0 && Health <= 0.0) Perform_Event_All(kEventOther, kEventNoMoreHealth);
    return true;
}

VX_GLOBAL_GETTER(GV_GameId, Game_Id)

bool GV_GameDisplayName(CInstance*, int, RValue* out)
{
    VXCreateString(out, g_pGameDisplayName != nullptr ? g_pGameDisplayName : "");
    return true;
}

bool GV_GameProjectName(CInstance*, int, RValue* out)
{
    VXCreateString(out, g_pGameProjectName != nullptr ? g_pGameProjectName : "");
    return true;
}

bool GV_SaveDirectory(CInstance*, int, RValue* out)
{
    CreateDirectoryWithTrailingSlash(out, sysGetSavePrePend());
    return true;
}

// The data file's folder, as the file layer resolves relative names against it.
bool GV_WorkingDirectory(CInstance*, int, RValue* out)
{
    CreateDirectoryWithTrailingSlash(out, sysGetFilePrePend());
    return true;
}
VX_NOT_AVAILABLE(GV_TempDirectory, "temp_directory")
VX_NOT_AVAILABLE(GV_ProgramDirectory, "program_directory")

bool GV_InstanceCount(CInstance*, int, RValue* out)
{
    SetReal(out, Run_Room != nullptr ? Run_Room->m_Active.m_Count : -1);
    return true;
}

bool GV_InstanceId(CInstance*, int index, RValue* out)
{
    SetReal(out, kNoone);
    if (Run_Room == nullptr || index < 0 || index >= Run_Room->m_Active.m_Count) return true;
    CInstance* inst = Run_Room->m_Active.m_pFirst;
    for (int i = 0; i < index && inst != nullptr; ++i) inst = inst->m_pNext;
    if (inst != nullptr) SetReal(out, inst->i_id);
    return true;
}

VX_ROOM_FIELD(GV_RoomWidth, SV_RoomWidth, room->m_width, RoundedInt)
VX_ROOM_FIELD(GV_RoomHeight, SV_RoomHeight, room->m_height, RoundedInt)

bool GV_RoomCaption(CInstance*, int, RValue* out)
{
    const char* caption = Run_Room != nullptr ? Run_Room->m_pCaption : nullptr;
    VXCreateString(out, caption != nullptr ? caption : "");
    return true;
}

// A string's text becomes the caption; any other value removes it.
bool SV_RoomCaption(CInstance*, int, RValue* value)
{
    if (Run_Room == nullptr) return true;
    const char* text = KIND_RValue(value) == VALUE_STRING ? StringText(value) : nullptr;
    char* caption = text != nullptr ? VXStrDup(text) : nullptr;
    MemoryManager::Free(Run_Room->m_pCaption);
    Run_Room->m_pCaption = caption;
    return true;
}

// The speed read is the game timer's rate, which the room's speed only sets at its start.
VX_GLOBAL_GETTER(GV_RoomSpeed, g_GameTimer.GetFPS())

bool SV_RoomSpeed(CInstance*, int, RValue* value)
{
    const double speed = NumberOf(value);
    // NaN is refused with the numbers below 1: no frame rate can be made of it.
    if (!(Rounded(speed) >= 1.0)) {
        VXErrorC("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (g_isOstrel) g_GameTimer.SetFrameRate(speed);
    else if (Run_Room != nullptr) Run_Room->m_speed = Truncated(speed);
    return true;
}

VX_ROOM_FIELD(GV_RoomPersistent, SV_RoomPersistent, room->m_persistent, AsFlag)

// ---- Legacy room backgrounds (background_colour and background_showcolour share these) ----
VX_ROOM_FIELD(GV_BackgroundColor, SV_BackgroundColor, room->m_colour, AsColour)
VX_ROOM_FIELD(GV_BackgroundShowColor, SV_BackgroundShowColor, room->m_showColour, AsFlag)
VX_ROOM_FIELD(GV_BackgroundVisible, SV_BackgroundVisible, room->m_pBackgrounds[n]->visible, AsFlag)
VX_ROOM_FIELD(GV_BackgroundForeground, SV_BackgroundForeground, room->m_pBackgrounds[n]->foreground, AsFlag)
VX_ROOM_FIELD(GV_BackgroundIndex, SV_BackgroundIndex, room->m_pBackgrounds[n]->index, RoundedInt)
VX_ROOM_FIELD(GV_BackgroundX, SV_BackgroundX, room->m_pBackgrounds[n]->x, AsFloat)
VX_ROOM_FIELD(GV_BackgroundY, SV_BackgroundY, room->m_pBackgrounds[n]->y, AsFloat)
VX_NOT_AVAILABLE(GV_BackgroundWidth, "background_width")
VX_NOT_AVAILABLE(GV_BackgroundHeight, "background_height")
VX_ROOM_FIELD(GV_BackgroundHTiled, SV_BackgroundHTiled, room->m_pBackgrounds[n]->htiled, AsFlag)
VX_ROOM_FIELD(GV_BackgroundVTiled, SV_BackgroundVTiled, room->m_pBackgrounds[n]->vtiled, AsFlag)
VX_ROOM_FIELD(GV_BackgroundXScale, SV_BackgroundXScale, room->m_pBackgrounds[n]->xscale, AsFloat)
VX_ROOM_FIELD(GV_BackgroundYScale, SV_BackgroundYScale, room->m_pBackgrounds[n]->yscale, AsFloat)
VX_ROOM_FIELD(GV_BackgroundHSpeed, SV_BackgroundHSpeed, room->m_pBackgrounds[n]->hspeed, AsFloat)
VX_ROOM_FIELD(GV_BackgroundVSpeed, SV_BackgroundVSpeed, room->m_pBackgrounds[n]->vspeed, AsFloat)
VX_ROOM_FIELD(GV_BackgroundBlend, SV_BackgroundBlend, room->m_pBackgrounds[n]->blend, RoundedInt)
VX_ROOM_FIELD(GV_BackgroundAlpha, SV_BackgroundAlpha, room->m_pBackgrounds[n]->alpha, AsFloat)

// ---- Legacy room views ----
// Area, port and angle writes reach the drawing through the views' own fields; the transformed
// room extents are marked dirty here once they exist.
VX_ROOM_FIELD(GV_ViewEnabled, SV_ViewEnabled, room->m_enableViews, AsFlag)
VX_GLOBAL_GETTER(GV_ViewCurrent, Run_Room != nullptr ? Current_View : -1)
VX_ROOM_FIELD(GV_ViewVisible, SV_ViewVisible, room->m_pViews[n]->visible, AsFlag)
VX_ROOM_FIELD(GV_ViewXview, SV_ViewXview, room->m_pViews[n]->xview, AsFloat)
VX_ROOM_FIELD(GV_ViewYview, SV_ViewYview, room->m_pViews[n]->yview, AsFloat)
VX_ROOM_FIELD(GV_ViewWview, SV_ViewWview, room->m_pViews[n]->wview, AsFloat)
VX_ROOM_FIELD(GV_ViewHview, SV_ViewHview, room->m_pViews[n]->hview, AsFloat)
VX_ROOM_FIELD(GV_ViewXport, SV_ViewXport, room->m_pViews[n]->xport, RoundedInt)
VX_ROOM_FIELD(GV_ViewYport, SV_ViewYport, room->m_pViews[n]->yport, RoundedInt)
VX_ROOM_FIELD(GV_ViewWport, SV_ViewWport, room->m_pViews[n]->wport, RoundedInt)
VX_ROOM_FIELD(GV_ViewHport, SV_ViewHport, room->m_pViews[n]->hport, RoundedInt)
VX_ROOM_FIELD(GV_ViewAngle, SV_ViewAngle, room->m_pViews[n]->angle, AsFloat)
VX_ROOM_FIELD(GV_ViewHBorder, SV_ViewHBorder, room->m_pViews[n]->hborder, RoundedInt)
VX_ROOM_FIELD(GV_ViewVBorder, SV_ViewVBorder, room->m_pViews[n]->vborder, RoundedInt)
VX_ROOM_FIELD(GV_ViewHSpeed, SV_ViewHSpeed, room->m_pViews[n]->hspeed, RoundedInt)
VX_ROOM_FIELD(GV_ViewVspeed, SV_ViewVSpeed, room->m_pViews[n]->vspeed, RoundedInt)
VX_ROOM_FIELD(GV_ViewObject, SV_ViewObject, room->m_pViews[n]->object, RoundedInt)
VX_ROOM_FIELD(GV_ViewSurfaceID, SV_ViewSurfaceID, room->m_pViews[n]->surfaceId, RoundedInt)
VX_NOT_AVAILABLE(GV_ViewCamera, "view_camera")
VX_NOT_AVAILABLE(SV_ViewCamera, "view_camera")

// ---- Input ----
VX_GLOBAL_GETTER(GV_MouseX, GR_Window_Views_Mouse_Get_X(0))
VX_GLOBAL_GETTER(GV_MouseY, GR_Window_Views_Mouse_Get_Y(0))

// The input variables read and write mouse device 0; the accessors refuse values out of range.
#define VX_INPUT_NUMBER(getter, setter, get, set)                       \
    bool getter(CInstance*, int, RValue* out)                           \
    {                                                                   \
        SetReal(out, get);                                              \
        return true;                                                    \
    }                                                                   \
    bool setter(CInstance*, int, RValue* value)                         \
    {                                                                   \
        const int n = Truncated(Rounded(NumberOf(value)));              \
        set;                                                            \
        return true;                                                    \
    }

VX_INPUT_NUMBER(GV_MouseButton, SV_MouseButton, IO_Button_Current_Get(0), IO_Button_Current_Set(n, 0))
VX_INPUT_NUMBER(GV_MouseLastButton, SV_MouseLastButton, IO_Button_Last_Get(0), IO_Button_Last_Set(n, 0))
VX_INPUT_NUMBER(GV_KeyboardKey, SV_KeyboardKey, IO_Key_Current_Get(), IO_Key_Current_Set(n))
VX_INPUT_NUMBER(GV_KeyboardLastKey, SV_KeyboardLastKey, IO_Key_Last_Get(), IO_Key_Last_Set(n))

bool GV_KeyboardLastChar(CInstance*, int, RValue* out)
{
    char text[5] = {};
    utf8_set_char(text, static_cast<uint32_t>(IO_Char_Last_Get()));
    VXCreateString(out, text);
    return true;
}

// The first character of a non-empty string; anything else is ignored.
bool SV_KeyboardLastChar(CInstance*, int, RValue* value)
{
    if (KIND_RValue(value) != VALUE_STRING) return true;
    const char* text = StringText(value);
    if (text != nullptr && text[0] != '\0') IO_Char_Last_Set(static_cast<int>(utf8_get_char(text)));
    return true;
}

bool GV_KeyboardString(CInstance*, int, RValue* out)
{
    VXCreateString(out, IO_String_Get());
    return true;
}

// A string replaces the typed text; any other value empties it.
bool SV_KeyboardString(CInstance*, int, RValue* value)
{
    IO_String_Set(KIND_RValue(value) == VALUE_STRING ? StringText(value) : nullptr);
    return true;
}

VX_GLOBAL_NUMBER(GV_CursorSprite, SV_CursorSprite, Cursor_Sprite, RoundedInt)

// ---- Score, lives and health captions ----
VX_GLOBAL_GETTER(GV_ShowScore, Score_ShowCaption)

// The game-state save keeps whether the score caption was ever set.
bool SV_ShowScore(CInstance*, int, RValue* value)
{
    Score_ShowCaption = AsFlag(NumberOf(value));
    Score_ShowCaptionSet = true;
    return true;
}

VX_GLOBAL_NUMBER(GV_ShowLives, SV_ShowLives, Lives_ShowCaption, AsFlag)
VX_GLOBAL_NUMBER(GV_ShowHealth, SV_ShowHealth, Health_ShowCaption, AsFlag)

// A text held as a counted string record: it reads as the empty string while none is held; a
// string shares its own record, any other value is stored as its text.
void StoreRecord(RefString*& slot, RValue* value)
{
    RefString* record = nullptr;
    if (KIND_RValue(value) == VALUE_STRING && value->pRefString != nullptr) {
        record = value->pRefString;
        record->inc();
    } else {
        record = RefString::Create(VXGetString(value, 0));
    }
    if (slot != nullptr) slot->dec();
    slot = record;
}

#define VX_RECORD_TEXT(getter, setter, slot)            \
    bool getter(CInstance*, int, RValue* out)           \
    {                                                   \
        if (slot != nullptr) VXCreateString(out, slot); \
        else VXCreateString(out, "");                   \
        return true;                                    \
    }                                                   \
    bool setter(CInstance*, int, RValue* value)         \
    {                                                   \
        StoreRecord(slot, value);                       \
        return true;                                    \
    }

VX_RECORD_TEXT(GV_CaptionScore, SV_CaptionScore, Score_Caption)
VX_RECORD_TEXT(GV_CaptionLives, SV_CaptionLives, Lives_Caption)
VX_RECORD_TEXT(GV_CaptionHealth, SV_CaptionHealth, Health_Caption)

// ---- Frame timing and date ----
VX_GLOBAL_GETTER(GV_Fps, Fps)
VX_NOT_AVAILABLE(GV_FpsReal, "fps_real")
// Whole milliseconds since timing start-up.
VX_GLOBAL_GETTER(GV_CurrentTime, Timing_Time() / 1000)

// The clock's broken-down local time; each date variable takes its own reading.
std::tm CurrentTimeToTM()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

VX_GLOBAL_GETTER(GV_CurrentYear, CurrentTimeToTM().tm_year + 1900)
VX_GLOBAL_GETTER(GV_CurrentMonth, CurrentTimeToTM().tm_mon + 1)
VX_GLOBAL_GETTER(GV_CurrentDay, CurrentTimeToTM().tm_mday)
VX_GLOBAL_GETTER(GV_CurrentWeekday, CurrentTimeToTM().tm_wday)
VX_GLOBAL_GETTER(GV_CurrentHour, CurrentTimeToTM().tm_hour)
VX_GLOBAL_GETTER(GV_CurrentMinute, CurrentTimeToTM().tm_min)
VX_GLOBAL_GETTER(GV_CurrentSecond, CurrentTimeToTM().tm_sec)

// ---- Events, errors, graphics and audio ----

bool GV_EventType(CInstance*, int, RValue* out)
{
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

bool GV_ErrorOccurred(CInstance*, int, RValue* out)
{
    SetFlag(out, Display_Error_Occurred);
    return true;
}

bool SV_ErrorOccurred(CInstance*, int, RValue* value)
{
    Display_Error_Occurred = NumberOf(value) >= 0.5;
    return true;
}

VX_RECORD_TEXT(GV_ErrorLast, SV_ErrorLast, Display_Error_Message)
VX_NOT_AVAILABLE(GV_ApplicationSurface, "application_surface")
VX_NOT_AVAILABLE(GV_FontTexturePageSize, "font_texture_page_size")
VX_NOT_AVAILABLE(SV_FontTexturePageSize, "font_texture_page_size")
VX_NOT_AVAILABLE(GV_AudioBusMain, "audio_bus_main")

// ---- Device information ----
VX_NOT_AVAILABLE(GET_Vexlo_GetPlatform, "os_type")
VX_NOT_AVAILABLE(GET_Vexlo_GetDevice, "os_device")
VX_NOT_AVAILABLE(GET_Vexlo_GetOSVersion, "os_version")

bool GET_Vexlo_GetOSBrowser(CInstance*, int, RValue* out)
{
    SetReal(out, -1.0);
    return true;
}

VX_NOT_AVAILABLE(GET_Vexlo_GetBrowserWidth, "browser_width")
VX_NOT_AVAILABLE(GET_Vexlo_GetBrowserHeight, "browser_height")

#undef VX_INSTANCE_GETTER
#undef VX_INSTANCE_FLAG_GETTER
#undef VX_INSTANCE_FLOAT_SETTER
#undef VX_NOT_AVAILABLE
#undef VX_GLOBAL_GETTER
#undef VX_GLOBAL_NUMBER
#undef VX_ROOM_FIELD
#undef VX_RECORD_TEXT

template <int... N>
void AddArgumentVariables(std::integer_sequence<int, N...>)
{
    static const char* const kNames[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                         "argument4",  "argument5",  "argument6",  "argument7",
                                         "argument8",  "argument9",  "argument10", "argument11",
                                         "argument12", "argument13", "argument14", "argument15"};
    (Variable_BuiltIn_Add(kNames[N], GV_ArgumentN<N>, SV_ArgumentN<N>, true), ...);
}

}  // namespace

// =============================================================================================
// The table

void Variable_BuiltIn_Add(const char* name, PFUNC_BuiltinGet getter, PFUNC_BuiltinSet setter, bool /*flag*/)
{
    if (builtin_numb == BUILTIN_VARIABLES_MAX) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (name == nullptr || getter == nullptr) return;
    BuiltinVariableEntry& entry = builtin_variables[builtin_numb];
    MemoryManager::Free(entry.f_name);
    const size_t n = std::strlen(name) + 1;
    entry.f_name = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(entry.f_name, name, n);
    entry.f_getroutine = getter;
    entry.f_setroutine = setter;
    entry.f_canset = setter != nullptr;
    if (g_builtinVarLookup == nullptr) g_builtinVarLookup = new CHashMap<const char*, int, 7>();
    g_builtinVarLookup->Insert(name, builtin_numb);
    ++builtin_numb;
}

int Variable_BuiltIn_Find(const char* name)
{
    if (name == nullptr || g_builtinVarLookup == nullptr) return -1;
    const int p = g_builtinVarLookup->FindPositionCheckKey(name);
    return p >= 0 ? g_builtinVarLookup->m_elements[p].v : -1;
}

const char* Variable_BuiltIn_Find_Name(int id)
{
    if (id < 0 || id >= builtin_numb) return "<unknown built-in variable>";
    return builtin_variables[id].f_name;
}

bool Variable_GetBuiltIn_Direct(VXObjectBase* object, int id, int index, RValue* out)
{
    FREE_RValue(out);
    SetUnset(out);
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(VARIABLE_ID_BUILTIN_LIMIT)) return false;
    // An id in the built-in range that no variable holds reads nothing.
    if (id >= builtin_numb) return false;
    return builtin_variables[id].f_getroutine(reinterpret_cast<CInstance*>(object), index, out);
}

bool Variable_SetBuiltIn_Direct(VXObjectBase* object, int id, int index, RValue* value)
{
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(VARIABLE_ID_BUILTIN_LIMIT)) return false;
    if (id >= builtin_numb) return false;
    const BuiltinVariableEntry& entry = builtin_variables[id];
    // A read-only variable has no setter to call: the write is refused as the access layer refuses it.
    if (!entry.f_canset || entry.f_setroutine == nullptr) {
        VXError("unable to set built in variable %s\n", entry.f_name);
        return false;
    }
    return entry.f_setroutine(reinterpret_cast<CInstance*>(object), index, value);
}

void INITIALIZE_Variable_BuiltIn()
{
    delete g_builtinVarLookup;
    g_builtinVarLookup = new CHashMap<const char*, int, 7>();
    for (BuiltinVariableEntry& entry : builtin_variables) MemoryManager::Free(entry.f_name);
    std::memset(static_cast<void*>(builtin_variables), 0, sizeof builtin_variables);
    builtin_numb = 0;
    InitLocalVariables();
    InitGlobalVariables();
}

void FINALIZE_Variable_Main()
{
    for (BuiltinVariableEntry& entry : builtin_variables) MemoryManager::Free(entry.f_name);
    std::memset(static_cast<void*>(builtin_variables), 0, sizeof builtin_variables);
    builtin_numb = 0;
    g_nStartGlobalVariables = 0;
    // Ids of the emptied table must not be found by name any more.
    delete g_builtinVarLookup;
    g_builtinVarLookup = nullptr;
    Variable_Global_Free();
}

void InitLocalVariables()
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
    Variable_BuiltIn_Add("in_collision_tree", GV_InCollisionTree, nullptr, false);
    Variable_BuiltIn_Add("object_index", GV_ObjectIndex, nullptr, false);
    Variable_BuiltIn_Add("id", GV_Id, nullptr, false);
    Variable_BuiltIn_Add("alarm", GV_Alarm, SV_Alarm, true);
    Variable_BuiltIn_Add("solid", GV_Solid, SV_Solid, true);
    Variable_BuiltIn_Add("visible", GV_Visible, SV_Visible, true);
    Variable_BuiltIn_Add("managed", GV_Managed, nullptr, false);
    Variable_BuiltIn_Add("persistent", GV_Persistent, SV_Persistent, true);
    Variable_BuiltIn_Add("depth", GV_Depth, SV_Depth, true);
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
    Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr, false);
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr, false);
    Variable_BuiltIn_Add("phy_rotation", GV_PhysicsAngle, SV_PhysicsAngle, true);
    Variable_BuiltIn_Add("phy_position_x", GV_PhysicsPositionX, SV_PhysicsPositionX, true);
    Variable_BuiltIn_Add("phy_position_y", GV_PhysicsPositionY, SV_PhysicsPositionY, true);
    Variable_BuiltIn_Add("phy_angular_velocity", GV_PhysicsAngularVelocity, SV_PhysicsAngularVelocity, true);
    Variable_BuiltIn_Add("phy_linear_velocity_x", GV_PhysicsLinearVelocityX, SV_PhysicsLinearVelocityX, true);
    Variable_BuiltIn_Add("phy_linear_velocity_y", GV_PhysicsLinearVelocityY, SV_PhysicsLinearVelocityY, true);
    Variable_BuiltIn_Add("phy_speed_x", GV_PhysicsSpeedX, SV_PhysicsSpeedX, true);
    Variable_BuiltIn_Add("phy_speed_y", GV_PhysicsSpeedY, SV_PhysicsSpeedY, true);
    Variable_BuiltIn_Add("phy_angular_damping", GV_PhysicsAngularDamping, SV_PhysicsAngularDamping, true);
    Variable_BuiltIn_Add("phy_linear_damping", GV_PhysicsLinearDamping, SV_PhysicsLinearDamping, true);
    Variable_BuiltIn_Add("phy_bullet", GV_PhysicsBullet, SV_PhysicsBullet, true);
    Variable_BuiltIn_Add("phy_fixed_rotation", GV_PhysicsFixedRotation, SV_PhysicsFixedRotation, true);
    Variable_BuiltIn_Add("phy_active", GV_PhysicsActive, SV_PhysicsActive, true);
    Variable_BuiltIn_Add("phy_mass", GV_PhysicsMass, nullptr, false);
    Variable_BuiltIn_Add("phy_inertia", GV_PhysicsInertia, nullptr, false);
    Variable_BuiltIn_Add("phy_com_x", GV_PhysicsCOM_X, nullptr, false);
    Variable_BuiltIn_Add("phy_com_y", GV_PhysicsCOM_Y, nullptr, false);
    Variable_BuiltIn_Add("phy_speed", GV_PhysicsSpeed, nullptr, false);
    Variable_BuiltIn_Add("phy_dynamic", GV_PhysicsBodyDynamic, nullptr, false);
    Variable_BuiltIn_Add("phy_kinematic", GV_PhysicsBodyKinematic, nullptr, false);
    Variable_BuiltIn_Add("phy_sleeping", GV_PhysicsBodySleeping, nullptr, false);
    Variable_BuiltIn_Add("phy_position_xprevious", GV_PhysicsPositionXPrevious, nullptr, false);
    Variable_BuiltIn_Add("phy_position_yprevious", GV_PhysicsPositionYPrevious, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_points", GV_PhysicsCollisionPointCount, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_x", GV_PhysicsCollisionPositionX, nullptr, false);
    Variable_BuiltIn_Add("phy_collision_y", GV_PhysicsCollisionPositionY, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_x", GV_PhysicsCollisionNormalX, nullptr, false);
    Variable_BuiltIn_Add("phy_col_normal_y", GV_PhysicsCollisionNormalY, nullptr, false);
    Variable_BuiltIn_Add("display_aa", GV_GetDisplayAA, nullptr, false);
    Variable_BuiltIn_Add("delta_time", GV_GetDeltaTime, nullptr, false);
    Variable_BuiltIn_Add("webgl_enabled", GV_GetWebGLEnabled, nullptr, false);
    Variable_BuiltIn_Add("layer", GV_Layer, SV_Layer, true);
    Variable_BuiltIn_Add("in_sequence", GV_InSequence, nullptr, false);
    Variable_BuiltIn_Add("sequence_instance", GV_SequenceInstance, nullptr, false);
    Variable_BuiltIn_Add("drawn_by_sequence", GV_DrawnBySequence, SV_DrawnBySequence, true);
}

void InitGlobalVariables()
{
    g_nStartGlobalVariables = builtin_numb;
    Variable_BuiltIn_Add("argument_relative", GV_ArgumentRelative, nullptr, false);
    Variable_BuiltIn_Add("argument", GV_Argument, SV_Argument, true);
    AddArgumentVariables(std::make_integer_sequence<int, kArgumentSlots>{});
    Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr, false);
    Variable_BuiltIn_Add("debug_mode", GV_DebugMode, nullptr, false);
    Variable_BuiltIn_Add("pointer_invalid", GV_PointerInvalid, nullptr, false);
    Variable_BuiltIn_Add("pointer_null", GV_PointerNull, nullptr, false);
    Variable_BuiltIn_Add("undefined", GV_Undefined, nullptr, false);
    Variable_BuiltIn_Add("NaN", GV_NaN, nullptr, false);
    Variable_BuiltIn_Add("infinity", GV_Infinity, nullptr, false);
    Variable_BuiltIn_Add("room", GV_Room, SV_Room, true);
    Variable_BuiltIn_Add("room_first", GV_RoomFirst, nullptr, false);
    Variable_BuiltIn_Add("room_last", GV_RoomLast, nullptr, false);
    Variable_BuiltIn_Add("transition_kind", GV_TransitionKind, SV_TransitionKind, true);
    Variable_BuiltIn_Add("transition_steps", GV_TransitionSteps, SV_TransitionSteps, true);
    Variable_BuiltIn_Add("score", GV_Score, SV_Score, true);
    Variable_BuiltIn_Add("lives", GV_Lives, SV_Lives, true);
    Variable_BuiltIn_Add("health", GV_Health, SV_Health, true);
    Variable_BuiltIn_Add("game_id", GV_GameId, nullptr, false);
    Variable_BuiltIn_Add("game_display_name", GV_GameDisplayName, nullptr, false);
    Variable_BuiltIn_Add("game_project_name", GV_GameProjectName, nullptr, false);
    Variable_BuiltIn_Add("game_save_id", GV_SaveDirectory, nullptr, false);
    Variable_BuiltIn_Add("working_directory", GV_WorkingDirectory, nullptr, false);
    Variable_BuiltIn_Add("temp_directory", GV_TempDirectory, nullptr, false);
    Variable_BuiltIn_Add("program_directory", GV_ProgramDirectory, nullptr, false);
    Variable_BuiltIn_Add("instance_count", GV_InstanceCount, nullptr, false);
    Variable_BuiltIn_Add("instance_id", GV_InstanceId, nullptr, false);
    Variable_BuiltIn_Add("room_width", GV_RoomWidth, SV_RoomWidth, true);
    Variable_BuiltIn_Add("room_height", GV_RoomHeight, SV_RoomHeight, true);
    Variable_BuiltIn_Add("room_caption", GV_RoomCaption, SV_RoomCaption, true);
    Variable_BuiltIn_Add("room_speed", GV_RoomSpeed, SV_RoomSpeed, true);
    Variable_BuiltIn_Add("room_persistent", GV_RoomPersistent, SV_RoomPersistent, true);
    Variable_BuiltIn_Add("background_color", GV_BackgroundColor, SV_BackgroundColor, true);
    Variable_BuiltIn_Add("background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor, true);
    Variable_BuiltIn_Add("background_colour", GV_BackgroundColor, SV_BackgroundColor, true);
    Variable_BuiltIn_Add("background_showcolour", GV_BackgroundShowColor, SV_BackgroundShowColor, true);
    Variable_BuiltIn_Add("background_visible", GV_BackgroundVisible, SV_BackgroundVisible, true);
    Variable_BuiltIn_Add("background_foreground", GV_BackgroundForeground, SV_BackgroundForeground, true);
    Variable_BuiltIn_Add("background_index", GV_BackgroundIndex, SV_BackgroundIndex, true);
    Variable_BuiltIn_Add("background_x", GV_BackgroundX, SV_BackgroundX, true);
    Variable_BuiltIn_Add("background_y", GV_BackgroundY, SV_BackgroundY, true);
    Variable_BuiltIn_Add("background_width", GV_BackgroundWidth, nullptr, false);
    Variable_BuiltIn_Add("background_height", GV_BackgroundHeight, nullptr, false);
    Variable_BuiltIn_Add("background_htiled", GV_BackgroundHTiled, SV_BackgroundHTiled, true);
    Variable_BuiltIn_Add("background_vtiled", GV_BackgroundVTiled, SV_BackgroundVTiled, true);
    Variable_BuiltIn_Add("background_xscale", GV_BackgroundXScale, SV_BackgroundXScale, true);
    Variable_BuiltIn_Add("background_yscale", GV_BackgroundYScale, SV_BackgroundYScale, true);
    Variable_BuiltIn_Add("background_hspeed", GV_BackgroundHSpeed, SV_BackgroundHSpeed, true);
    Variable_BuiltIn_Add("background_vspeed", GV_BackgroundVSpeed, SV_BackgroundVSpeed, true);
    Variable_BuiltIn_Add("background_blend", GV_BackgroundBlend, SV_BackgroundBlend, true);
    Variable_BuiltIn_Add("background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha, true);
    Variable_BuiltIn_Add("view_enabled", GV_ViewEnabled, SV_ViewEnabled, true);
    Variable_BuiltIn_Add("view_current", GV_ViewCurrent, nullptr, false);
    Variable_BuiltIn_Add("view_visible", GV_ViewVisible, SV_ViewVisible, true);
    Variable_BuiltIn_Add("view_xview", GV_ViewXview, SV_ViewXview, true);
    Variable_BuiltIn_Add("view_yview", GV_ViewYview, SV_ViewYview, true);
    Variable_BuiltIn_Add("view_wview", GV_ViewWview, SV_ViewWview, true);
    Variable_BuiltIn_Add("view_hview", GV_ViewHview, SV_ViewHview, true);
    Variable_BuiltIn_Add("view_xport", GV_ViewXport, SV_ViewXport, true);
    Variable_BuiltIn_Add("view_yport", GV_ViewYport, SV_ViewYport, true);
    Variable_BuiltIn_Add("view_wport", GV_ViewWport, SV_ViewWport, true);
    Variable_BuiltIn_Add("view_hport", GV_ViewHport, SV_ViewHport, true);
    Variable_BuiltIn_Add("view_angle", GV_ViewAngle, SV_ViewAngle, true);
    Variable_BuiltIn_Add("view_hborder", GV_ViewHBorder, SV_ViewHBorder, true);
    Variable_BuiltIn_Add("view_vborder", GV_ViewVBorder, SV_ViewVBorder, true);
    Variable_BuiltIn_Add("view_hspeed", GV_ViewHSpeed, SV_ViewHSpeed, true);
    Variable_BuiltIn_Add("view_vspeed", GV_ViewVspeed, SV_ViewVSpeed, true);
    Variable_BuiltIn_Add("view_object", GV_ViewObject, SV_ViewObject, true);
    Variable_BuiltIn_Add("view_surface_id", GV_ViewSurfaceID, SV_ViewSurfaceID, true);
    Variable_BuiltIn_Add("view_camera", GV_ViewCamera, SV_ViewCamera, true);
    Variable_BuiltIn_Add("mouse_x", GV_MouseX, nullptr, false);
    Variable_BuiltIn_Add("mouse_y", GV_MouseY, nullptr, false);
    Variable_BuiltIn_Add("mouse_button", GV_MouseButton, SV_MouseButton, true);
    Variable_BuiltIn_Add("mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton, true);
    Variable_BuiltIn_Add("keyboard_key", GV_KeyboardKey, SV_KeyboardKey, true);
    Variable_BuiltIn_Add("keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey, true);
    Variable_BuiltIn_Add("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar, true);
    Variable_BuiltIn_Add("keyboard_string", GV_KeyboardString, SV_KeyboardString, true);
    Variable_BuiltIn_Add("cursor_sprite", GV_CursorSprite, SV_CursorSprite, true);
    Variable_BuiltIn_Add("show_score", GV_ShowScore, SV_ShowScore, true);
    Variable_BuiltIn_Add("show_lives", GV_ShowLives, SV_ShowLives, true);
    Variable_BuiltIn_Add("show_health", GV_ShowHealth, SV_ShowHealth, true);
    Variable_BuiltIn_Add("caption_score", GV_CaptionScore, SV_CaptionScore, true);
    Variable_BuiltIn_Add("caption_lives", GV_CaptionLives, SV_CaptionLives, true);
    Variable_BuiltIn_Add("caption_health", GV_CaptionHealth, SV_CaptionHealth, true);
    Variable_BuiltIn_Add("fps", GV_Fps, nullptr, false);
    Variable_BuiltIn_Add("fps_real", GV_FpsReal, nullptr, false);
    Variable_BuiltIn_Add("current_time", GV_CurrentTime, nullptr, false);
    Variable_BuiltIn_Add("current_year", GV_CurrentYear, nullptr, false);
    Variable_BuiltIn_Add("current_month", GV_CurrentMonth, nullptr, false);
    Variable_BuiltIn_Add("current_day", GV_CurrentDay, nullptr, false);
    Variable_BuiltIn_Add("current_weekday", GV_CurrentWeekday, nullptr, false);
    Variable_BuiltIn_Add("current_hour", GV_CurrentHour, nullptr, false);
    Variable_BuiltIn_Add("current_minute", GV_CurrentMinute, nullptr, false);
    Variable_BuiltIn_Add("current_second", GV_CurrentSecond, nullptr, false);
    Variable_BuiltIn_Add("event_type", GV_EventType, nullptr, false);
    Variable_BuiltIn_Add("event_number", GV_EventNumber, nullptr, false);
    Variable_BuiltIn_Add("event_object", GV_EventObject, nullptr, false);
    Variable_BuiltIn_Add("event_action", GV_EventAction, nullptr, false);
    Variable_BuiltIn_Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred, true);
    Variable_BuiltIn_Add("error_last", GV_ErrorLast, SV_ErrorLast, true);
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr, false);
    Variable_BuiltIn_Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize, true);
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr, false);
    InitVexloBuiltInVariables();
    Rollback::InitMultiplayerVariables();
    Wallpaper::InitWallpaperVariables();
}

void InitVexloBuiltInVariables()
{
    Variable_BuiltIn_Add("os_type", GET_Vexlo_GetPlatform, nullptr, false);
    Variable_BuiltIn_Add("os_device", GET_Vexlo_GetDevice, nullptr, false);
    Variable_BuiltIn_Add("os_version", GET_Vexlo_GetOSVersion, nullptr, false);
    Variable_BuiltIn_Add("os_browser", GET_Vexlo_GetOSBrowser, nullptr, false);
    Variable_BuiltIn_Add("browser_width", GET_Vexlo_GetBrowserWidth, nullptr, false);
    Variable_BuiltIn_Add("browser_height", GET_Vexlo_GetBrowserHeight, nullptr, false);
}

void CreateNameFile()
{
    std::FILE* file = std::fopen("vnames.txt", "w");
    if (file == nullptr) return;
    for (int i = 0; i < builtin_numb; ++i) {
        const BuiltinVariableEntry& entry = builtin_variables[i];
        std::fprintf(file, entry.f_canset ? "%s\n" : "%s*\n", entry.f_name);
    }
    std::fclose(file);
}

void CreateDirectoryWithTrailingSlash(RValue* result, const char* text)
{
    const char* t = text != nullptr ? text : "";
    const size_t n = std::strlen(t);
    if (n > 0 && (t[n - 1] == '/' || t[n - 1] == '\\')) {
        VXCreateString(result, t);
        return;
    }
    char* withSlash = static_cast<char*>(VX_MM_ALLOC(n + 2, false));
    std::memcpy(withSlash, t, n);
    withSlash[n] = '/';
    withSlash[n + 1] = '\0';
    VXCreateString(result, withSlash);
    MemoryManager::Free(withSlash);
}
