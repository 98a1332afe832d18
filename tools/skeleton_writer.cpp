/*
 * Builds the skeleton block as little-endian words followed by the JSON and atlas texts, each
 * scrambled in place after it is appended. Version 1 appends one texture's bytes after the texts.
 * Every other version writes a texture count and, after the texts, a width, height and byte size
 * for each texture. The file pair is written as plain text.
 */
#include "skeleton_writer.h"

#include <fstream>
#include "sprite/skeleton/scramble.h"

namespace vxdf {
namespace {

void Word(std::vector<uint8_t>& out, uint32_t v)
{
    // Least significant byte first, so 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Scrambled(std::vector<uint8_t>& out, const std::string& text)
{
    const size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    // The scramble touches only the bytes just appended. The pointer is taken after the insert
    // because the insert may reallocate the buffer.
    SkeletonScramble(out.data() + at, static_cast<uint32_t>(text.size()));
}

bool WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    // This is the stream state after writing, so it is false if either the open or the write
    // failed.
    return static_cast<bool>(f);
}

}  // namespace

std::vector<uint8_t> WriteSkeletonBlock(int32_t version, const std::string& json, const std::string& atlas,
                                        const std::vector<SkeletonTexture>& textures)
{
    std::vector<uint8_t> out;
    Word(out, static_cast<uint32_t>(version));
    Word(out, 0);
    Word(out, static_cast<uint32_t>(json.size()));
    Word(out, static_cast<uint32_t>(atlas.size()));
    if (version == 1) {
        // at(0) throws std::out_of_range when no texture is given.
        const SkeletonTexture& t = textures.at(0);
        Word(out, static_cast<uint32_t>(t.bytes.size()));
        Word(out, static_cast<uint32_t>(t.width));
        Word(out, static_cast<uint32_t>(t.height));
        Scrambled(out, json);
        Scrambled(out, atlas);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
        return out;
    }
    // This path is taken for every version other than 1, so no inline bytes are written.
    Word(out, static_cast<uint32_t>(textures.size()));
    Scrambled(out, json);
    Scrambled(out, atlas);
    for (const SkeletonTexture& t : textures) {
        Word(out, static_cast<uint32_t>(t.width));
        Word(out, static_cast<uint32_t>(t.height));
        Word(out, static_cast<uint32_t>(t.byteSize));
    }
    return out;
}

bool WriteSkeletonFiles(const std::string& folder, const std::string& name, const std::string& atlas,
                        const std::string& json)
{
    // The && short-circuits, so the JSON file is not written when the atlas file fails.
    return WriteFile(folder + name + ".atlas", atlas) && WriteFile(folder + name + ".json", json);
}

}  // namespace vxdf
