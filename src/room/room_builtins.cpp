/*
 * Room functions called from scripts. Each reads its arguments by position and finds the room by
 * index through Room_Data. It then either edits the room's fields directly or hands the work to
 * the room table and the Command_ functions. For a missing room or a view index outside 0..7,
 * setters do nothing and getters return -1 or zeros. After a room is duplicated or assigned, the
 * cameras its views name are marked as no longer clones.
 */
#include "room/room_builtins.h"

#include "script/result.h"
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "platform/memory_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room/room_commands.h"
#include "script/arg_getters.h"
#include "platform/error_raise.h"
#include "value/array.h"
#include "value/ref_string.h"

namespace {

// Argument 0 is the room index. Every caller treats a null result as no room and does nothing.
CRoom* RoomArg(RValue* args)
{
    return Room_Data(VXGetInt32(args, 0));
}

// View i of a room, or null for a missing room or an index outside 0..7.
CViewQS* ViewArg(CRoom* room, int view)
{
    return room != nullptr && view >= 0 && view < 8 ? room->m_pViews[view] : nullptr;
}

// The room's view cameras stop being clones, so no room end destroys them.
void KeepViewCameras(int index)
{
    CRoom* room = Room_Data(index);
    if (room == nullptr) return;
    for (CViewQS* view : room->m_pViews) {
        // Views with no camera (-1), or whose id names no camera, are skipped.
        if (view->camera == -1) continue;
        if (CCamera* camera = g_CM.GetCamera(view->camera)) camera->m_clone = false;
    }
}

}  // namespace

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int room = VXGetInt32(args, 0);
    // A missing index gives -1, and so does the first room, since it has no previous one. For the
    // first room the result is -1 even when other rooms follow.
    SetResultReal(result, !Room_Exists(room) || room == Room_First() ? -1.0 : Room_Previous(room));
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int room = VXGetInt32(args, 0);
    // A missing index gives -1, and so does the last room, since it has no next one.
    SetResultReal(result, !Room_Exists(room) || room == Room_Last() ? -1.0 : Room_Next(room));
}

void F_RoomExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, Room_Exists(VXGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = Room_Name(VXGetInt32(args, 0));
    // The old result is freed before the name string is stored in it.
    FREE_RValue(&result);
    VXCreateString(&result, name);
}

void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_width = VXGetInt32(args, 1);
}

void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_height = VXGetInt32(args, 1);
}

void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    if (room == nullptr) return;
    const char* caption = VXGetString(args, 1);
    MemoryManager::Free(room->m_pCaption);
    // A missing string argument becomes an empty caption, not a null one.
    room->m_pCaption = VXStrDup(caption != nullptr ? caption : "");
}

void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_persistent = VXGetBool(args, 1);
}

void F_RoomSetBackgroundColor(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    if (room == nullptr) return;
    // The colour is stored as its bit pattern, so a negative argument becomes a large unsigned
    // value.
    room->m_colour = static_cast<uint32_t>(VXGetInt32(args, 1));
    room->m_showColour = VXGetBool(args, 2);
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CViewQS* view = ViewArg(RoomArg(args), VXGetInt32(args, 1));
    if (view == nullptr) return;
    // Arguments 2 to 6 are the visibility and the port rectangle; the view rectangle is left as it
    // is.
    view->visible = VXGetBool(args, 2);
    view->xport = VXGetInt32(args, 3);
    view->yport = VXGetInt32(args, 4);
    view->wport = VXGetInt32(args, 5);
    view->hport = VXGetInt32(args, 6);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CViewQS* view = ViewArg(RoomArg(args), VXGetInt32(args, 1));
    FREE_RValue(&result);
    if (view == nullptr) {
        // A missing room or view still yields a five-element array of zeros, so callers can always
        // index it.
        CreateArray(&result, 5, 0.0, 0.0, 0.0, 0.0, 0.0);
        return;
    }
    CreateArray(&result, 5, view->visible ? 1.0 : 0.0, static_cast<double>(view->xport),
                static_cast<double>(view->yport), static_cast<double>(view->wport), static_cast<double>(view->hport));
}

void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CRoom* room = RoomArg(args)) room->m_enableViews = VXGetBool(args, 1);
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, Room_Add());
}

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int room = Room_Duplicate(VXGetInt32(args, 0));
    // Cameras are kept only when the duplicate produced an index of 0 or more.
    if (room >= 0) KeepViewCameras(room);
    SetResultReal(result, room);
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int destination = VXGetInt32(args, 0);
    // A failed assign raises a script error and leaves the destination's cameras alone.
    if (!Room_Assign(destination, VXGetInt32(args, 1))) {
        VXErrorC("Error assigning a room.");
        return;
    }
    KeepViewCameras(destination);
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CViewQS* view = ViewArg(RoomArg(args), VXGetInt32(args, 1));
    SetResultReal(result, view != nullptr ? view->camera : -1.0);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The camera id is stored as given, without checking that it names a camera.
    if (CViewQS* view = ViewArg(RoomArg(args), VXGetInt32(args, 1))) view->camera = VXGetInt32(args, 2);
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CRoom* room = RoomArg(args);
    const float x = VXGetFloat(args, 1);
    const float y = VXGetFloat(args, 2);
    const int object = VXGetInt32(args, 3);
    // An instance reference: the id under the quiet-NaN bits; no room gives all bits set (id -1).
    const uint64_t payload = room != nullptr
        ? (uint64_t(0x7FF80000u) << 32) | static_cast<uint32_t>(room->AddInstanceToStorage(x, y, object))
        : ~uint64_t(0);
    // For example, an id of 42 gives the payload 0x7FF800000000002A.
    SetResult(result, VALUE_REF, static_cast<int64_t>(payload));
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Only the stored records go; instances already made from them are not touched here.
    if (CRoom* room = RoomArg(args)) room->ClearStorageInstances();
}

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The index is passed on without being checked here.
    Command_GotoRoom(VXGetInt32(args, 0));
}

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_PreviousRoom();
}

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_NextRoom();
}

void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_CurrentRoom();
}
