// A small compiled game for the instance tests: event units that record each run and then do one
// thing (call the inherited event, dispatch themselves again, raise an error, create or destroy an
// instance), and the fixture that hands them to the runner with an object table and a room.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "room/room.h"
#include "script/compiled.h"
#include "instance/objt_image.h"

namespace insttest {

enum Unit {
    kRecord = 0,           // records the run
    kRecordInherited = 1,  // records, then event_inherited
    kRecurse = 2,          // records, then dispatches its own event to self again
    kThrow = 3,            // records, then raises "boom"
    kCreate = 4,           // records, then creates an instance of its own object at (1, 2)
    kDestroySelf = 5,      // records, then destroys self
    kQueueAsync = 6,       // records, then queues asynchronous event 72 with a new empty map
    kUnitCount = 7,
};

// One run of a unit.
struct Visit {
    int unit;
    int object;  // Current_Object while it ran
    int type;
    int number;
    int self;    // ids
    int other;
    int depth;
    int asyncLoad;  // g_HTTP_AsyncLoad while it ran
    // The async_load map's entries while it ran: key to text or number as text.
    std::map<std::string, std::string> asyncMap;
};
extern std::vector<Visit> g_visits;

// Hands the units over as the compiled game and makes script errors throw.
void LoadUnits();
void UnloadUnits();

class InstanceGame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Reads the chunk into a fresh object table; false when it was refused.
    bool Load(const ObjtImage& image);
    // A new instance of the object in the room's active list and the id map.
    CInstance* Add(int object, float x = 0, float y = 0);

    CRoom m_room;
};

}  // namespace insttest
