// Which instances of a target touch a point, a rectangle, an ellipse or a segment, which one an
// instance would meet at another place, how many a target has, and which is nearest or furthest.
// Rectangles, segments and placed instances search the collision tree when the target's
// instances are indexed or can be indexed at once; everything else walks the target's instances.
//
// Targets: -3 every instance of the running room, 0..99999 an object with its descendants,
// 100000 and above an instance id; anything else finds nothing. Marked, deactivated and deferred
// instances are never found. With a list every instance found is appended (as a pointer value)
// and the answer is null; without, the answer is the first instance found, or null.
#pragma once

#include "instance/collision_tree.h"

class CDS_List;
class CInstance;
class CObjectQS;

// 1: search the tree; 2: walk the candidates; -1: nothing to find. Indexes the target's instances
// on first use. object receives the object of an object target (null when missing).
int ShouldUseFastCollision(int target, CObjectQS** object);

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int target, bool prec, bool notme, CDS_List* list);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                      bool notme, CDS_List* list);
// The ellipse inscribed in the rectangle; a circle's caller passes its bounding square.
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                    bool notme, CDS_List* list);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int target, bool prec,
                                 bool notme, CDS_List* list);
// Collision_point with the exact shape test and no caller to leave out.
CInstance* Command_InstancePosition(float x, float y, int target, CDS_List* list);
// Which instance self would meet standing at (x, y); self's position and box are left as they
// were. A self that is not an instance is a script error.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int target, CDS_List* list);
// By squared distance of the origin; ties keep the earlier instance. Only -3 and objects.
CInstance* Command_InstanceNearest(float x, float y, int target);
CInstance* Command_InstanceFurthest(float x, float y, int target);
// Whether an instance of the target (-3: any) has its shape at the point.
bool Command_ObjectAt(float x, float y, int target);

// The tree searches' callbacks: false stops the search at the first instance accepted.
bool command_collision_rectangle_callback(CInstance* instance, void* context);
bool command_collision_line_callback(CInstance* instance, void* context, const CCollisionTree::Rect& rect);
bool command_instance_place_callback(CInstance* instance, void* context);
