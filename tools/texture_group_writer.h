// "TGIN" texture groups and "EMBI" embedded images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct TextureGroupRecord {
    std::string name;
    std::string directory;  // of its external page files; empty: 0
    std::string extension;  // empty: 0
    int32_t loadMode = 0;   // 0 pages in the data file, 1 external page files
    std::vector<int32_t> pages, sprites, fonts, tilesets;
};

Chunk& WriteTextureGroups(Writer& w, const std::vector<TextureGroupRecord>& groups, int32_t version = 1);

struct EmbeddedImageRecord {
    std::string name;
    Label entry;  // a texture-page entry of the "TPAG" chunk
};

Chunk& WriteEmbeddedImages(Writer& w, const std::vector<EmbeddedImageRecord>& images, int32_t version = 1);

}  // namespace vxdf
