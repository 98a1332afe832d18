// "PATH": path records (name, kind, closed, precision, point count, then x, y, speed per point).
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct PathPointRecord {
    float x = 0.0f, y = 0.0f, speed = 100.0f;
};

struct PathRecord {
    std::string name;
    int32_t kind = 0;  // 0 straight, 1 smooth
    bool closed = false;
    int32_t precision = 4;
    std::vector<PathPointRecord> points;
    // Written as the point count when set, whatever the points hold (damaged files for tests).
    std::optional<int32_t> countOverride;
};

// Slots without a record are empty (offset 0).
Chunk& WritePaths(Writer& w, const std::vector<std::optional<PathRecord>>& paths);

}  // namespace vxdf
