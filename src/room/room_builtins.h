// Room built-ins that query and edit the room table and queue instances into rooms: the natives
// bound in the built-in table.
#pragma once

struct RValue;
class CInstance;

#define ROOM_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
ROOM_NATIVE(F_RoomPrevious);
ROOM_NATIVE(F_RoomNext);
ROOM_NATIVE(F_RoomExists);
ROOM_NATIVE(F_RoomGetName);
ROOM_NATIVE(F_RoomSetWidth);
ROOM_NATIVE(F_RoomSetHeight);
ROOM_NATIVE(F_RoomSetCaption);
ROOM_NATIVE(F_RoomSetPersistent);
ROOM_NATIVE(F_RoomSetBackgroundColor);
ROOM_NATIVE(F_RoomSetViewport);
ROOM_NATIVE(F_RoomGetViewport);
ROOM_NATIVE(F_RoomSetViewEnabled);
ROOM_NATIVE(F_RoomAdd);
ROOM_NATIVE(F_RoomDuplicate);
ROOM_NATIVE(F_RoomAssign);
ROOM_NATIVE(F_RoomGetCamera);
ROOM_NATIVE(F_RoomSetCamera);
ROOM_NATIVE(F_RoomInstanceAdd);
ROOM_NATIVE(F_RoomInstanceClear);
ROOM_NATIVE(F_RoomGoto);
ROOM_NATIVE(F_RoomGotoPrevious);
ROOM_NATIVE(F_RoomGotoNext);
ROOM_NATIVE(F_RoomRestart);
#undef ROOM_NATIVE
