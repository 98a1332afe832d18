// "SPRT": sprite records in the old form (frame count in word 14) or the extended form (word 14
// -1, then version and kind), bitmap frames referring to texture-page entries, and the masks.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct SpriteRecord {
    std::string name;  // empty: name reference 0
    int32_t width = 16, height = 16;
    // Written left, right, bottom, top.
    int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 15, bboxBottom = 15;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0;
    int32_t collisionCheck = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    // Old form unless set; the newer generation's old form may put a 0 in word 14 and the frame
    // count after it.
    bool extended = true;
    bool zeroFrameWord = false;
    // Extended form.
    int32_t version = 3;
    int32_t kind = 0;  // 0 bitmap, 1 vector, 2 skeleton
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    Label sequence;    // version 2 and later
    Label nineSlice;   // version 3 and later
    // Frames (bitmap) or pages (vector, skeleton): page-entry labels; an invalid label writes 0.
    std::vector<Label> frames;
    // Bitmap masks, ((width + 7) >> 3) * height bytes each.
    std::vector<std::vector<uint8_t>> masks;
    int32_t vectorVersion = 8;
    // Written after the pages of vector and skeleton records (their data blocks).
    std::vector<uint8_t> tail;
};

// A mask from rows of '#' (solid) and '.' for a sprite `width` wide.
std::vector<uint8_t> MaskFromRows(int width, const std::vector<std::string>& rows);

// Slots without a record are empty. `newer` writes the newer generation's words (header
// generation 2 and later): playback speed, sequence and nine-slice words and the extended bitmap
// frames and masks.
Chunk& WriteSprites(Writer& w, const std::vector<std::optional<SpriteRecord>>& sprites, bool newer = true);

}  // namespace vxdf
