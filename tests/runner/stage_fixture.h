// A small compiled game for the event-stage tests: event units that record each run into a trace
// (or record and then create an instance), objects made from an object chunk, a room, sprites in
// the sprite table and instances with hand-set boxes.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "instance/instance.h"
#include "instance/objt_image.h"
#include "room/room.h"
#include "sprite/sprite.h"

namespace stagetest {

enum Unit {
    kRecord = 0,  // records the run
    kCreate = 1,  // records, then creates an instance of its own object
    kThrow = 2,   // records, then raises "boom"
    kChangeLast = 3,  // records, then turns the room's last active instance into object 1
    kPush = 4,        // records, then gives its instance a horizontal speed of 2
    kGoto = 5,        // records, then asks for a change to room 0
    kUnitCount = 6,
};

struct Hit {
    int type;
    int number;
    int self;
    int asyncLoad = -1;  // g_HTTP_AsyncLoad while it ran
    bool operator==(const Hit&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Hit& h);
extern std::vector<Hit> g_trace;
// Called with each hit as it is recorded, while the event runs (its async_load map still exists).
extern std::function<void(const Hit&)> g_onHit;

using insttest::Obj;
using insttest::ObjtImage;

// Handlers: event type to (subtype, unit) pairs.
using Events = std::map<int, std::vector<vxdf::ObjectEvent>>;

class StageGame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads the objects and builds the per-event lists.
    void Load(const std::vector<std::optional<vxdf::ObjectRecord>>& objects);
    CInstance* Add(int object, float x = 0, float y = 0);
    // A sprite in the next table slot; returns its index.
    int AddSprite(int frames, float playbackSpeed = 30.0f, int speedType = SPRITE_SPEED_PER_SECOND);
    // Gives the instance a sprite and the box (left, top, right, bottom), up to date.
    void SetBox(CInstance* inst, float left, float top, float right, float bottom);
    // Takes the trace and empties it.
    std::vector<Hit> Take();

    CRoom m_room;
    std::vector<std::unique_ptr<CSprite>> m_sprites;
    std::vector<CSprite*> m_slots;
    std::vector<char*> m_names;
    int m_shapeSprite = -1;
};

}  // namespace stagetest
