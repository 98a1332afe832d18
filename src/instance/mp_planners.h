// Local motion planners: the linear planner steps straight for a goal and stops at an obstacle;
// the potential planner turns away from obstacles, trying directions in widening steps around the
// goal's. The path forms simulate such steps into a path and put the instance back afterwards.
// Obstacles: for an object (or instance id), meeting one of its instances; for -3, any solid
// instance, or any instance at all with checkAll.
#pragma once

class CInstance;
class CPath;

namespace Motion_Potential {
extern float Pot_Maxrot;  // largest turn per step, degrees (30)
extern float Pot_Step;    // angle between tried directions, degrees (10)
extern float Pot_Ahead;   // look-ahead, in steps (3)
extern bool Pot_OnSpot;   // turn on the spot when every direction is blocked (true)
}  // namespace Motion_Potential

// One step towards the goal; true when the instance is on it (or the goal is within reach but
// blocked).
bool Motion_Linear_Step(CInstance* inst, float gx, float gy, float stepSize, int object, bool checkAll);
bool Motion_Linear_Path(CInstance* inst, CPath* path, float gx, float gy, float stepSize, int object, bool checkAll);
// Each number is stored as at least 1.
void Motion_Potential_Settings(float maxRot, float rotStep, float ahead, bool onSpot);
bool Motion_Potential_Step(CInstance* inst, float gx, float gy, float stepSize, int object, bool checkAll);
// Fails when the traced path grows longer than factor x the straight distance, or stalls for 101
// steps in a row.
bool Motion_Potential_Path(CInstance* inst, CPath* path, float gx, float gy, float stepSize, float factor, int object,
                           bool checkAll);
