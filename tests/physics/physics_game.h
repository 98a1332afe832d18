// A running room with a physics world for the physics tests: objects loaded from an object chunk
// with their collision events, instances made in the room, the physics built-ins called as
// scripts call them, and the collision events recorded with the contact points they saw.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object_lists.h"
#include "instance/objt_image.h"
#include "physics/physics_builtins.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "room/room.h"
#include "script/result.h"

namespace phystest {

using insttest::Obj;
using insttest::ObjtImage;
using vxdf::ObjectEvent;
using vxdf::ObjectRecord;

using Native = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Code indices of the units the objects' events run.
enum Unit {
    kRecord = 0,       // records the event with the contact points it sees
    kDestroySelf = 1,  // records, then destroys self
    kRemoveFixture0 = 2,  // records, then removes fixture 0 of the other instance's body
    kUnitCount = 3,
};

// One collision event as its code saw it.
struct Hit {
    int self;
    int other;
    int points;             // phy_collision_points
    std::vector<bool> has;  // whether points 0, 1 and 2 have a position
};
extern std::vector<Hit> g_hits;

// A record of a collision event with `other` running `unit`.
inline std::map<int, std::vector<ObjectEvent>> CollidesWith(std::initializer_list<int> others, int unit = kRecord)
{
    std::vector<ObjectEvent> events;
    for (int o : others) events.push_back(ObjectEvent{o, unit});
    return {{EVENT_COLLISION, events}};
}

inline ObjectRecord PhysObj(const std::string& name, int parent = -1, std::map<int, std::vector<ObjectEvent>> events = {})
{
    ObjectRecord r = Obj(name, parent, std::move(events));
    r.usesPhysics = true;
    return r;
}

class PhysicsGame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the objects, their event lists and collision pairs.
    void LoadObjects(const std::vector<ObjectRecord>& objects);
    CInstance* Add(int object, float x = 0, float y = 0) { return m_room.AddInstance(x, y, object); }

    // A built-in call with real arguments as the instance; the result when it is a real, else NaN.
    static double Call(Native f, CInstance* self, std::vector<double> args = {});
    // A fixture template made through the built-ins: a box of half extents (pixels) or a circle.
    static int BoxFixture(float hw, float hh, float density);
    static int CircleFixture(float radius, float density);
    // Binds the template to the instance and deletes it; the fixture index.
    static int Bind(int fixture, CInstance* instance, float dx = 0, float dy = 0);

    // Runs the movement stage of n frames (update speed and room speed as set).
    void Frames(int n, bool anyPath = false)
    {
        for (int i = 0; i < n; ++i) m_world->Update(m_room.m_speed, anyPath);
    }

    static b2Body* Body(const CInstance* i) { return i->m_pPhysicsObject != nullptr ? i->m_pPhysicsObject->m_pBody : nullptr; }

    CRoom m_room;
    CPhysicsWorld* m_world = nullptr;
};

}  // namespace phystest
