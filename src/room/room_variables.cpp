/*
 * Exposes the running room's settings to scripts as built-in variables, each a getter and setter
 * pair that InitRoomVariables registers by name. Nearly every handler works on Run_Room. The
 * VX_ROOM_FIELD macro builds most pairs: it clamps the background or view index with RoomElement,
 * converts the written number and stores it. A few handlers work differently: layer moves the
 * instance between layers, room queues a room change, and room_speed either retimes the game timer
 * or updates the room. Writes to a view's area, port or angle go through a wrapper that also marks
 * the room extents dirty.
 */
#include "room/room_variables.h"

#include "datafile/header.h"
#include "gfx/view_extents.h"
#include "instance/instance.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/timing.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_commands.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "script/builtin_variable_rows.h"
#include "script/targets.h"
#include "sprite/background.h"

namespace {

using namespace BuiltinRow;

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

// Out-of-range indices fall back to slot 0, not an error. Index 3 selects slot 3; 8 or -1 selects
// slot 0.
int RoomElement(int index)
{
    return index >= 0 && index < 8 ? index : 0;
}

// ---- The instance's layer ----

// Only a layer of the room's own reads back: a dynamic one made for a depth reads -1.
bool GV_Layer(CInstance* self, int /*index*/, RValue* out)
{
    CInstance* inst = InstanceOf(self, "layer");
    // A failed instance lookup makes the read fail with false.
    if (inst == nullptr) return false;
    CLayer* layer = nullptr;
    // A layer is looked up only for an instance flagged as on a layer, and only while a room is
    // running.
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
    // The instance leaves its old layer first. The new id is kept even if no layer has it; the
    // instance then sits on no layer.
    if (room != nullptr) CLayerManager::RemoveInstance(room, inst);
    inst->m_nLayerID = id;
    CLayer* layer = room != nullptr ? CLayerManager::GetLayerFromID(room, id) : nullptr;
    if (layer != nullptr) CLayerManager::AddInstanceToLayer(room, layer, inst);
    return true;
}

// ---- Rooms ----

bool GV_Room(CInstance*, int, RValue* out)
{
    // The index of the running room, not a pending change.
    SetReal(out, Current_Room);
    return true;
}

// The change happens at the end of the step.
bool SV_Room(CInstance*, int, RValue* value)
{
    // The written number is rounded to a room index before being queued.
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
    // Every write prints the message and stores 0, whatever value was given.
    Transition_Kind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int, RValue* out)
{
    // Always 0; the matching setter ignores what is written.
    SetReal(out, 0.0);
    return true;
}

bool SV_TransitionSteps(CInstance*, int, RValue*)
{
    return true;
}

bool GV_InstanceCount(CInstance*, int, RValue* out)
{
    // Counts only active instances; deactivated ones are left out.
    SetReal(out, Run_Room != nullptr ? Run_Room->m_Active.m_Count : -1);
    return true;
}

bool GV_InstanceId(CInstance*, int index, RValue* out)
{
    // Defaults to the no-one target, so an out-of-range index or an empty room reads that.
    SetReal(out, TARGET_NOONE);
    if (Run_Room == nullptr || index < 0 || index >= Run_Room->m_Active.m_Count) return true;
    CInstance* inst = Run_Room->m_Active.m_pFirst;
    // Walks the active list index steps from its head: index 2 gives the third active instance.
    for (int i = 0; i < index && inst != nullptr; ++i) inst = inst->m_pNext;
    if (inst != nullptr) SetReal(out, inst->i_id);
    return true;
}

VX_ROOM_FIELD(GV_RoomWidth, SV_RoomWidth, room->m_width, RoundedInt)
VX_ROOM_FIELD(GV_RoomHeight, SV_RoomHeight, room->m_height, RoundedInt)

bool GV_RoomCaption(CInstance*, int, RValue* out)
{
    const char* caption = Run_Room != nullptr ? Run_Room->m_pCaption : nullptr;
    // A room without a caption reads as an empty string, as does no room at all.
    VXCreateString(out, caption != nullptr ? caption : "");
    return true;
}

// A string's text becomes the caption; any other value removes it.
bool SV_RoomCaption(CInstance*, int, RValue* value)
{
    if (Run_Room == nullptr) return true;
    const char* text = KIND_RValue(value) == VALUE_STRING ? StringText(value) : nullptr;
    // The text is copied before the old caption is freed, and the room keeps only its own copy.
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
    // g_isOstrel chooses between retiming the game timer at once and storing the truncated speed
    // on the running room; 59.9 is stored as 59.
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
// The size of the asset the slot names; 0 for an index that names none, and without a room.
const CBackground* SlotBackground(int index)
{
    // Uses the same 0..7 clamp as the field rows.
    return Run_Room != nullptr ? Background_Data(Run_Room->m_pBackgrounds[RoomElement(index)]->index) : nullptr;
}

bool GV_BackgroundWidth(CInstance*, int index, RValue* out)
{
    const CBackground* b = SlotBackground(index);
    // The width comes from the asset the slot names, not from the room, so it follows
    // background_index.
    SetReal(out, b != nullptr ? b->GetWidth() : 0);
    return true;
}

bool GV_BackgroundHeight(CInstance*, int index, RValue* out)
{
    const CBackground* b = SlotBackground(index);
    SetReal(out, b != nullptr ? b->GetHeight() : 0);
    return true;
}
VX_ROOM_FIELD(GV_BackgroundHTiled, SV_BackgroundHTiled, room->m_pBackgrounds[n]->htiled, AsFlag)
VX_ROOM_FIELD(GV_BackgroundVTiled, SV_BackgroundVTiled, room->m_pBackgrounds[n]->vtiled, AsFlag)
VX_ROOM_FIELD(GV_BackgroundXScale, SV_BackgroundXScale, room->m_pBackgrounds[n]->xscale, AsFloat)
VX_ROOM_FIELD(GV_BackgroundYScale, SV_BackgroundYScale, room->m_pBackgrounds[n]->yscale, AsFloat)
VX_ROOM_FIELD(GV_BackgroundHSpeed, SV_BackgroundHSpeed, room->m_pBackgrounds[n]->hspeed, AsFloat)
VX_ROOM_FIELD(GV_BackgroundVSpeed, SV_BackgroundVSpeed, room->m_pBackgrounds[n]->vspeed, AsFloat)
VX_ROOM_FIELD(GV_BackgroundBlend, SV_BackgroundBlend, room->m_pBackgrounds[n]->blend, RoundedInt)
VX_ROOM_FIELD(GV_BackgroundAlpha, SV_BackgroundAlpha, room->m_pBackgrounds[n]->alpha, AsFloat)

// ---- Legacy room views ----
VX_ROOM_FIELD(GV_ViewEnabled, SV_ViewEnabled, room->m_enableViews, AsFlag)
VX_ROOM_FIELD(GV_ViewVisible, SV_ViewVisible, room->m_pViews[n]->visible, AsFlag)
VX_ROOM_FIELD(GV_ViewXview, SV_ViewXviewField, room->m_pViews[n]->xview, AsFloat)
VX_ROOM_FIELD(GV_ViewYview, SV_ViewYviewField, room->m_pViews[n]->yview, AsFloat)
VX_ROOM_FIELD(GV_ViewWview, SV_ViewWviewField, room->m_pViews[n]->wview, AsFloat)
VX_ROOM_FIELD(GV_ViewHview, SV_ViewHviewField, room->m_pViews[n]->hview, AsFloat)
VX_ROOM_FIELD(GV_ViewXport, SV_ViewXportField, room->m_pViews[n]->xport, RoundedInt)
VX_ROOM_FIELD(GV_ViewYport, SV_ViewYportField, room->m_pViews[n]->yport, RoundedInt)
VX_ROOM_FIELD(GV_ViewWport, SV_ViewWportField, room->m_pViews[n]->wport, RoundedInt)
VX_ROOM_FIELD(GV_ViewHport, SV_ViewHportField, room->m_pViews[n]->hport, RoundedInt)
VX_ROOM_FIELD(GV_ViewAngle, SV_ViewAngleField, room->m_pViews[n]->angle, AsFloat)

// The area, port and angle of a view move what the transformed room extents cover, so each write
// marks them dirty, with or without a room.
#define VX_EXTENTS_SETTER(setter, field)                   \
    bool setter(CInstance* self, int index, RValue* value) \
    {                                                      \
        const bool done = field(self, index, value);       \
        DirtyRoomExtents();                                \
        return done;                                       \
    }
VX_EXTENTS_SETTER(SV_ViewXview, SV_ViewXviewField)
VX_EXTENTS_SETTER(SV_ViewYview, SV_ViewYviewField)
VX_EXTENTS_SETTER(SV_ViewWview, SV_ViewWviewField)
VX_EXTENTS_SETTER(SV_ViewHview, SV_ViewHviewField)
VX_EXTENTS_SETTER(SV_ViewXport, SV_ViewXportField)
VX_EXTENTS_SETTER(SV_ViewYport, SV_ViewYportField)
VX_EXTENTS_SETTER(SV_ViewWport, SV_ViewWportField)
VX_EXTENTS_SETTER(SV_ViewHport, SV_ViewHportField)
VX_EXTENTS_SETTER(SV_ViewAngle, SV_ViewAngleField)
#undef VX_EXTENTS_SETTER
VX_ROOM_FIELD(GV_ViewHBorder, SV_ViewHBorder, room->m_pViews[n]->hborder, RoundedInt)
VX_ROOM_FIELD(GV_ViewVBorder, SV_ViewVBorder, room->m_pViews[n]->vborder, RoundedInt)
VX_ROOM_FIELD(GV_ViewHSpeed, SV_ViewHSpeed, room->m_pViews[n]->hspeed, RoundedInt)
VX_ROOM_FIELD(GV_ViewVspeed, SV_ViewVSpeed, room->m_pViews[n]->vspeed, RoundedInt)
VX_ROOM_FIELD(GV_ViewObject, SV_ViewObject, room->m_pViews[n]->object, RoundedInt)
VX_ROOM_FIELD(GV_ViewSurfaceID, SV_ViewSurfaceID, room->m_pViews[n]->surfaceId, RoundedInt)

// Unlike the other view rows, no room reads 0.
bool GV_ViewCamera(CInstance*, int index, RValue* out)
{
    // Uses the same 0..7 clamp, so camera index 9 reads view 0's camera.
    SetReal(out, Run_Room != nullptr ? Run_Room->m_pViews[RoomElement(index)]->camera : 0);
    return true;
}

bool SV_ViewCamera(CInstance*, int index, RValue* value)
{
    // Without a room the write is ignored.
    if (Run_Room != nullptr) Run_Room->m_pViews[RoomElement(index)]->camera = RoundedInt(NumberOf(value));
    return true;
}

}  // namespace

void InitRoomVariables()
{
    // The final argument is true for every row given a setter and false for each read-only one
    // registered with a null setter.
    Variable_BuiltIn_Add("layer", GV_Layer, SV_Layer, true);
    Variable_BuiltIn_Add("room", GV_Room, SV_Room, true);
    Variable_BuiltIn_Add("room_first", GV_RoomFirst, nullptr, false);
    Variable_BuiltIn_Add("room_last", GV_RoomLast, nullptr, false);
    Variable_BuiltIn_Add("transition_kind", GV_TransitionKind, SV_TransitionKind, true);
    Variable_BuiltIn_Add("transition_steps", GV_TransitionSteps, SV_TransitionSteps, true);
    Variable_BuiltIn_Add("instance_count", GV_InstanceCount, nullptr, false);
    Variable_BuiltIn_Add("instance_id", GV_InstanceId, nullptr, false);
    Variable_BuiltIn_Add("room_width", GV_RoomWidth, SV_RoomWidth, true);
    Variable_BuiltIn_Add("room_height", GV_RoomHeight, SV_RoomHeight, true);
    Variable_BuiltIn_Add("room_caption", GV_RoomCaption, SV_RoomCaption, true);
    Variable_BuiltIn_Add("room_speed", GV_RoomSpeed, SV_RoomSpeed, true);
    Variable_BuiltIn_Add("room_persistent", GV_RoomPersistent, SV_RoomPersistent, true);
    Variable_BuiltIn_Add("background_color", GV_BackgroundColor, SV_BackgroundColor, true);
    Variable_BuiltIn_Add("background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor, true);
    // The -colour spellings share the -color handlers, so both names read and write the same
    // fields.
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
    Variable_BuiltIn_Add("view_visible", GV_ViewVisible, SV_ViewVisible, true);
    // View area, port and angle register the wrapped setters, so these writes also mark the
    // extents dirty.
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
}
