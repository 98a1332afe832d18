// The built-in variables of the rooms: the running room, the room order and transitions, the
// room's instances, size, caption, speed and persistence, its legacy backgrounds and views, and
// the layer an instance is on.
#pragma once

// Binds their rows to the built-in variable table.
void InitRoomVariables();
