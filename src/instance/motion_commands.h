// Placement and motion commands: would an instance collide at a position (free: no solid
// instance; empty: no instance of a target; meeting: an instance of a target), and moving it by
// testing positions: snapping, heading for a point, moving to contact or out of overlap,
// bouncing. Each test places the instance at the candidate, asks the collision tests and puts it
// back. Every command but Command_MoveTowards raises "current self is not an instance" for a
// script object that is not an instance; the tests then answer true (meeting: false).
#pragma once

class CInstance;
class CDS_List;

// Targets: -3 every instance, 100000 and above an instance id, else an object and its descendants.
bool Command_IsEmpty(CInstance* instance, int target, float x, float y);
bool Command_IsFree(CInstance* instance, float x, float y);
bool Command_IsMeeting(CInstance* instance, int target, float x, float y);
// The empty test against every instance when all, else the free test.
bool Contact_TestFree(CInstance* instance, bool all, float x, float y);

// Each coordinate whose spacing is above 0 becomes its nearest multiple (ties to even).
void Command_Snap(CInstance* instance, float hsnap, float vsnap);
// hspeed and vspeed towards the point, then the speed.
void Command_MoveTowards(CInstance* instance, float x, float y, float speed);
// Unit steps in the direction while the next place is free, when the current one is; at most the
// maximum rounded (1000 when it is 0 or less).
void Command_MoveContact(CInstance* instance, bool all, float direction, float maximum);
// Unit steps in the direction while the current place is not free, at most as many.
void Command_MoveOutside(CInstance* instance, bool all, float direction, float maximum);
// Reverses hspeed and vspeed by the blocked axes, or (advanced) turns the direction away from
// the obstacle found by probing in 10-degree steps.
void Command_Bounce(CInstance* instance, bool advanced, bool all);

// Which instance of the target the instance would meet at (x, y); with a list, every one found is
// appended and the result is null. (The collision queries own it.)
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int target, CDS_List* list);
