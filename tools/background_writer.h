// "BGND": background records, the tileset words in the newer generation from version 2 on.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct BackgroundRecord {
    std::string name;  // empty: name reference 0
    bool transparent = false, smooth = false, preload = true;
    Label entry;       // an invalid label writes 0 (no entry)
    // Newer generation only: the version word, and from version 2 on the tileset.
    int32_t version = 2;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t hsep = 0, vsep = 0;
    int32_t tileColumns = 0;
    int32_t framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameLength = 0;  // microseconds
    // tileCount x framesPerTile ids; written as given, so a test can make them disagree.
    std::vector<uint32_t> tileIds;
};

// Slots without a record are empty. `newer` writes the version word and what follows it.
Chunk& WriteBackgrounds(Writer& w, const std::vector<std::optional<BackgroundRecord>>& backgrounds,
                        bool newer = true);

}  // namespace vxdf
