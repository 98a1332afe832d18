// "OBJT": object records with their physics block (by format version), shape points and event
// table; each event record's first action carries the handler's code index.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct ObjectEvent {
    int32_t subtype = 0;
    int32_t codeIndex = 0;
};

struct ObjectRecord {
    std::string name;  // empty: name reference 0
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;  // format version 9 and later
    bool awake = true;
    bool kinematic = false;
    std::vector<float> points;  // x, y pairs
    // Event lists by type; the table runs up to the highest type given.
    std::map<int, std::vector<ObjectEvent>> events;
};

// Slots without a record are empty. Format versions below 6 have no physics block, those below 9
// no friction, awake and kinematic.
Chunk& WriteObjects(Writer& w, const std::vector<std::optional<ObjectRecord>>& objects, int version = 17);

}  // namespace vxdf
