// The instance commands behind the instance built-ins and entry points: create, destroy and change.
#pragma once

class CInstance;
class VXObjectBase;

// A new instance of the object at (x, y) in the running room, with its Pre-Create and Create
// events; null without a room or for an object that does not exist (a script error).
CInstance* Command_Create(int object, float x, float y);
// The same at a depth / on a layer of the running room (by id: a missing layer is a console line;
// by name: a script error), optionally owned by a sequence instance and filled from a struct
// between its Pre-Create and Create events.
CInstance* Command_Create_Depth(int object, float x, float y, int depth, CInstance* owner, VXObjectBase* vars);
CInstance* Command_Create_Layer(int object, float x, float y, int layerId, CInstance* owner, VXObjectBase* vars);
CInstance* Command_Create_Layer(int object, float x, float y, const char* layerName, CInstance* owner,
                                VXObjectBase* vars);
// Copies the struct's variables into the destination; a method bound to the struct is rebound,
// in both, to the destination.
void ShallowCopyVars(VXObjectBase* destination, VXObjectBase* source);
// Command_Destroy / Command_Change for every active instance whose shape holds the point.
void Command_DestroyAt(float x, float y);
void Command_ChangeAt(float x, float y, int object, bool performEvents);
// The instance's sprite, for a sprite that exists (else a script error).
void Command_SetSprite(CInstance* instance, int sprite);
// Destroy and Clean Up events once, then marks the instance for removal.
void Command_Destroy(CInstance* instance);
// Changes the instance's object, with Destroy, Clean Up, Pre-Create and Create when asked.
void Command_Change(CInstance* instance, int object, bool performEvents);
