/*
 * Script built-ins for the liquid particles of the current room's physics world. Each one gets the
 * world through LiquidWorld, which raises an error when there is none and, for built-ins that
 * return a value, first sets the result to -1 so any early exit leaves -1. Arguments are read by
 * position and forwarded to CPhysicsWorld, or straight to its CLiquidSystem through Liquid().
 * Group queries go through GroupValue, and lengths coming out are divided by the world's m_scale
 * while the radius going in is multiplied by it; angles become degrees. Setters check their values
 * before storing them, so a refused value leaves the old setting.
 */
#include "physics/physics_liquid_builtins.h"

#include <cmath>
#include <cstdio>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "ds/ds_list.h"
#include "physics/physics_world.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sprite/sprite_table.h"
#include "value/rvalue.h"

namespace {

// The world, or the error naming the built-in (with the result at -1 for those that answer).
CPhysicsWorld* LiquidWorld(RValue& result, const char* name, bool answers = true)
{
    // Set before the world is checked so that a built-in hitting the error path still answers -1.
    if (answers) SetResultReal(result, -1.0);
    CPhysicsWorld* world = CurrentPhysicsWorld();
    // Callers still test the returned pointer for null after the error is raised.
    if (world == nullptr) VXError("%s() The current room does not have a physics world representation", name);
    return world;
}

IBuffer* BufferChecked(RValue& result, int index)
{
    // A bad buffer index sets the result to -1, raises the error and yields null for the caller to
    // test.
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        SetResultReal(result, -1.0);
        VXErrorC("Illegal Buffer Index");
    }
    return buffer;
}

// Shared by the group getters: get receives the group and the world's scale, and an id with no
// group answers 0 rather than -1.
template <typename F>
void GroupValue(RValue& result, RValue* args, const char* name, F get)
{
    CPhysicsWorld* w = LiquidWorld(result, name);
    if (w == nullptr) return;
    const CLiquidGroup* g = w->GetParticleGroup(VXGetInt32(args, 0));
    SetResultReal(result, g != nullptr ? get(*g, w->m_scale) : 0.0);
}

}  // namespace

void F_PhysicsParticleCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is whatever the world's CreateParticle returns.
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_create"))
        SetResultReal(result, w->CreateParticle(VXGetUint32(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2),
                                                VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetUint32(args, 5),
                                                VXGetFloat(args, 6), VXGetInt32(args, 7)));
}

void F_PhysicsParticleDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Built-ins passed false return nothing, so their result is never set.
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_delete", false)) w->DeleteParticle(VXGetInt32(args, 0));
}

void F_PhysicsParticleDeleteRegionCircle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_delete_region_circle"))
        SetResultReal(result, w->DeleteParticleCircleRegion(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2)));
}

void F_PhysicsParticleDeleteRegionBox(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_delete_region_box"))
        SetResultReal(result, w->DeleteParticleBoxRegion(VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2),
                                                         VXGetFloat(args, 3)));
}

void F_PhysicsParticleDeleteRegionPoly(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_delete_region_poly");
    if (w == nullptr) return;
    // A list id with no list raises the error and leaves the result at -1.
    CDS_List* list = F_DsListGetCDS(VXGetInt32(args, 0));
    if (list == nullptr) {
        VXErrorC("Data structure with index does not exist.");
        return;
    }
    // Values in x, y pairs; an odd last value has no partner and is left out.
    std::vector<float> points;
    // Values are read in x, y pairs; a list of 5 values gives 2 points.
    for (int i = 0; i + 1 < list->Size(); i += 2) {
        points.push_back(static_cast<float>(REAL_RValue(list->GetValue(i))));
        points.push_back(static_cast<float>(REAL_RValue(list->GetValue(i + 1))));
    }
    // A list with fewer than two values deletes nothing and answers -1.
    if (points.empty()) return;
    SetResultReal(result, w->DeleteParticlePolyRegion(points.data(), static_cast<int>(points.size() / 2)));
}

void F_PhysicsParticleSetFlags(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_flags", false))
        w->SetParticleFlags(VXGetInt32(args, 0), VXGetUint32(args, 1));
}

void F_PhysicsParticleSetCategoryFlags(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_category_flags", false))
        w->SetParticleCategoryFlags(VXGetInt32(args, 0), VXGetUint32(args, 1));
}

void F_PhysicsParticleDraw(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particles_draw", false);
    if (w == nullptr) return;
    const int sprite = VXGetInt32(args, 2);
    // A sprite that does not exist draws nothing and raises no error.
    if (Sprite_Exists(sprite))
        w->DrawParticles(VXGetUint32(args, 0), VXGetInt32(args, 1), Sprite_Data(sprite), VXGetInt32(args, 3));
}

void F_PhysicsParticleDrawExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particles_draw", false);
    if (w == nullptr) return;
    const int sprite = VXGetInt32(args, 2);
    if (Sprite_Exists(sprite))
        w->DrawParticlesExt(VXGetUint32(args, 0), VXGetInt32(args, 1), Sprite_Data(sprite), VXGetInt32(args, 3),
                            VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6) * kPhysicsPi / 180.0f,
                            VXGetUint32(args, 7), VXGetFloat(args, 8));
}

void F_PhysicsParticleCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_count")) SetResultReal(result, w->Liquid().Count());
}

void F_PhysicsParticleGetData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_data");
    if (w == nullptr) return;
    // Writes the requested data for every particle, the range 0 to Count().
    if (IBuffer* b = BufferChecked(result, VXGetInt32(args, 0))) w->GetParticleData(b, VXGetUint32(args, 1), 0, w->Liquid().Count());
}

void F_PhysicsParticleGetDataParticle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_get_data_particle");
    if (w == nullptr) return;
    const int index = VXGetInt32(args, 0);
    // A half-open range of one particle; the index is passed on unchecked here.
    if (IBuffer* b = BufferChecked(result, VXGetInt32(args, 1))) w->GetParticleData(b, VXGetUint32(args, 2), index, index + 1);
}

void F_PhysicsParticleGroupBegin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_begin", false))
        w->BeginParticleGroup(VXGetUint32(args, 0), VXGetUint32(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                              VXGetFloat(args, 4), VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7),
                              VXGetUint32(args, 8), VXGetFloat(args, 9), VXGetFloat(args, 10), VXGetInt32(args, 11));
}

void F_PhysicsParticleGroupCircle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_circle", false)) w->ParticleGroupCircle(VXGetFloat(args, 0));
}

void F_PhysicsParticleGroupBox(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_box", false))
        w->ParticleGroupBox(VXGetFloat(args, 0), VXGetFloat(args, 1));
}

void F_PhysicsParticleGroupPolygon(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_polygon", false)) w->ParticleGroupPoly();
}

void F_PhysicsParticleGroupAddPoint(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_add_point", false))
        w->ParticleGroupAddPoint(VXGetFloat(args, 0), VXGetFloat(args, 1));
}

void F_PhysicsParticleGroupEnd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_end")) SetResultReal(result, w->EndParticleGroup());
}

void F_PhysicsParticleGroupJoin(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_join", false))
        w->JoinParticleGroups(VXGetInt32(args, 0), VXGetInt32(args, 1));
}

void F_PhysicsParticleGroupDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_delete", false)) w->DeleteParticleGroup(VXGetInt32(args, 0));
}

void F_PhysicsParticleGroupCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Answers 0 for an id with no group, the same as an empty group.
    GroupValue(result, args, "physics_particle_group_count", [](const CLiquidGroup& g, float) { return g.ParticleCount(); });
}

void F_PhysicsParticleGroupGetData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_group_get_data");
    if (w == nullptr) return;
    const CLiquidGroup* g = w->GetParticleGroup(VXGetInt32(args, 0));
    // The buffer is checked even when the group is missing, so a bad buffer index raises its error
    // either way.
    IBuffer* b = BufferChecked(result, VXGetInt32(args, 1));
    // An empty group writes nothing and leaves the answer at -1.
    if (g == nullptr || b == nullptr || g->ParticleCount() == 0) return;
    w->GetParticleData(b, VXGetUint32(args, 2), g->BufferIndex(), g->BufferIndex() + g->ParticleCount());
}

void F_PhysicsParticleGroupGetMass(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_mass", [](const CLiquidGroup& g, float) { return g.Mass(); });
}

void F_PhysicsParticleGroupGetInertia(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_inertia", [](const CLiquidGroup& g, float) { return g.Inertia(); });
}

void F_PhysicsParticleGroupGetCentreX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Divided by the scale the radius setter multiplies by, so centres come back in the script's
    // units.
    GroupValue(result, args, "physics_particle_group_get_centre_x", [](const CLiquidGroup& g, float s) { return g.Centre().x / s; });
}

void F_PhysicsParticleGroupGetCentreY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_centre_y", [](const CLiquidGroup& g, float s) { return g.Centre().y / s; });
}

void F_PhysicsParticleGroupGetVelX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_vel_x", [](const CLiquidGroup& g, float s) { return g.LinearVelocity().x / s; });
}

void F_PhysicsParticleGroupGetVelY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_vel_y", [](const CLiquidGroup& g, float s) { return g.LinearVelocity().y / s; });
}

void F_PhysicsParticleGroupGetAngVel(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The angular velocity is kept in radians per unit time and converted to degrees here.
    GroupValue(result, args, "physics_particle_group_get_ang_vel",
               [](const CLiquidGroup& g, float) { return g.AngularVelocity() * 180.0f / kPhysicsPi; });
}

void F_PhysicsParticleGroupGetX(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_x", [](const CLiquidGroup& g, float s) { return g.Position().x / s; });
}

void F_PhysicsParticleGroupGetY(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_group_get_y", [](const CLiquidGroup& g, float s) { return g.Position().y / s; });
}

void F_PhysicsParticleGroupGetAngle(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The group's stored transform angle, converted from radians to degrees.
    GroupValue(result, args, "physics_particle_group_get_angle",
               [](const CLiquidGroup& g, float) { return g.Angle() * 180.0f / kPhysicsPi; });
}

void F_PhysicsParticleSetGroupFlags(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_group_flags", false);
    if (w == nullptr) return;
    // An id with no group is ignored without an error.
    if (CLiquidGroup* g = w->GetParticleGroup(VXGetInt32(args, 0))) g->SetGroupFlags(VXGetUint32(args, 1));
}

void F_PhysicsParticleGetGroupFlags(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GroupValue(result, args, "physics_particle_get_group_flags", [](const CLiquidGroup& g, float) { return g.GroupFlags(); });
}

// ---- World settings ----

void F_PhysicsParticleGetMaxCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // 0 here means no limit.
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_max_count")) SetResultReal(result, w->Liquid().m_maxCount);
}

void F_PhysicsParticleGetRadius(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Stored in world units; dividing by the scale gives back the value the setter was passed.
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_radius")) SetResultReal(result, w->Liquid().m_radius / w->m_scale);
}

void F_PhysicsParticleGetDensity(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_density")) SetResultReal(result, w->Liquid().m_density);
}

void F_PhysicsParticleGetDamping(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_damping")) SetResultReal(result, w->Liquid().m_damping);
}

void F_PhysicsParticleGetGravityScale(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (CPhysicsWorld* w = LiquidWorld(result, "physics_particle_gravity_scale")) SetResultReal(result, w->Liquid().m_gravityScale);
}

namespace {

// A setting the solver divides by or scales with must be a finite number in its range.
bool Setting(float v, bool positive, const char* name)
{
    if (std::isfinite(v) && (positive ? v > 0.0f : v >= 0.0f)) return true;
    // On refusal the error is raised and false returned, so the caller keeps the old setting.
    VXError("%s: the value must be a finite number %s", name, positive ? "above 0" : "of 0 or more");
    return false;
}

}  // namespace

void F_PhysicsParticleSetMaxCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_max_count", false);
    // Arguments are read only when there is a world to store into.
    const int n = w != nullptr ? VXGetInt32(args, 0) : 0;
    // Zero or negative counts are stored as 0, meaning no limit: -5 becomes 0.
    if (w != nullptr) w->Liquid().m_maxCount = n > 0 ? n : 0;
}

void F_PhysicsParticleSetRadius(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_radius", false);
    if (w == nullptr) return;
    // Scaled into world units before the check, so the stored radius must itself be positive and
    // finite.
    const float r = VXGetFloat(args, 0) * w->m_scale;
    if (Setting(r, true, "physics_particle_set_radius")) w->Liquid().m_radius = r;
}

void F_PhysicsParticleSetDensity(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_density", false);
    if (w == nullptr) return;
    const float v = VXGetFloat(args, 0);
    if (Setting(v, true, "physics_particle_set_density")) w->Liquid().m_density = v;
}

void F_PhysicsParticleSetDamping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_damping", false);
    if (w == nullptr) return;
    const float v = VXGetFloat(args, 0);
    if (Setting(v, false, "physics_particle_set_damping")) w->Liquid().m_damping = v;
}

void F_PhysicsParticleSetGravityScale(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* w = LiquidWorld(result, "physics_particle_set_gravity_scale", false);
    if (w == nullptr) return;
    const float v = VXGetFloat(args, 0);
    // Any finite scale is taken, including 0 and negative values.
    if (std::isfinite(v)) w->Liquid().m_gravityScale = v;
    else VXErrorC("physics_particle_set_gravity_scale: the value must be a finite number");
}
