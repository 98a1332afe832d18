// The instance commands behind the instance built-ins and entry points: create, destroy and change.
#pragma once

class CInstance;

// A new instance of the object at (x, y) in the running room, with its Pre-Create and Create
// events; null without a room or for an object that does not exist (a script error).
CInstance* Command_Create(int object, float x, float y);
// Destroy and Clean Up events once, then marks the instance for removal.
void Command_Destroy(CInstance* instance);
// Changes the instance's object, with Destroy, Clean Up, Pre-Create and Create when asked.
void Command_Change(CInstance* instance, int object, bool performEvents);
