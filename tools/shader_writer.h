// "SHDR": game shaders with their source texts, attribute names and, in the extended layout,
// their blobs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct ShaderRecord {
    std::string name;
    int32_t type = 0;
    // The eight sources in record order; the third and fourth are the GLSL pair. Empty: 0.
    std::string sources[8];
    std::vector<std::string> attributes;
    // The extended layout's version when set (0: its word alone); blobs 1 to 4 are written with
    // their sizes, 5 and 6 only when the version is not 1.
    std::optional<uint32_t> extendedVersion;
    std::vector<uint8_t> blobs[6];
    // Written as the attribute count when set, whatever the list holds (damaged files for tests).
    std::optional<uint32_t> attributeCountOverride;
};

// A null record writes a 0 offset, which takes no index.
Chunk& WriteShaders(Writer& w, const std::vector<std::optional<ShaderRecord>>& shaders);

}  // namespace vxdf
