// Skeleton sprite data: the block after a skeleton sprite record's pages (versions 1, 2 and 3,
// texts scrambled as the runner expects) and the ".atlas" / ".json" file pair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxdf {

struct SkeletonTexture {
    int32_t width = 0, height = 0;
    // Version 1: the inline texture (raw RGBA texels or an image file). Versions 2 and 3 keep
    // only its byte size (the texture is the sprite's page).
    std::vector<uint8_t> bytes;
    int32_t byteSize = 0;
};

// Version 1 takes exactly one texture.
std::vector<uint8_t> WriteSkeletonBlock(int32_t version, const std::string& json, const std::string& atlas,
                                        const std::vector<SkeletonTexture>& textures);
// "<folder><name>.atlas" and "<folder><name>.json"; false when either cannot be written.
bool WriteSkeletonFiles(const std::string& folder, const std::string& name, const std::string& atlas,
                        const std::string& json);

}  // namespace vxdf
