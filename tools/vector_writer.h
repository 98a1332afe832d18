// Vector sprite data blocks (the tail of a vector sprite record, or a ".vxs" file on its own):
// triangulated shapes with fill and line styles, gradients, bitmaps, anti-aliasing fringes, a
// timeline of placed objects and run-length collision mask streams, built from shapes in code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vxdf {

// a, b, tx, c, d, ty: x, y maps to a·x + b·y + tx, c·x + d·y + ty.
using VecMatrix = std::vector<float>;
VecMatrix VecIdentity();

struct VecMesh {
    int32_t firstStyle = 0, fillStyle = 0, lineStyle = -1;
    std::vector<float> fillVerts;          // x, y pairs in twips
    std::vector<uint32_t> edgePairs, fillTris;
    std::vector<float> lineVerts;
    std::vector<uint32_t> lineTris;
    std::vector<uint32_t> fillAAEdges;
    std::vector<float> fillAAOffsets;      // one pair per fill vertex
    std::vector<uint32_t> lineAAEdges;
    std::vector<float> lineAAOffsets;
};

struct VecFill {
    int32_t type = 1;                      // 1 solid, 2 gradient, 3 bitmap, other: unknown
    uint32_t colour = 0xFFFFFFFFu;         // solid
    int32_t kind = 0;                      // gradient 0 linear 1 radial; bitmap 0..3
    int32_t tpe = -1;                      // gradient page entry (written from version 8)
    VecMatrix matrix = VecIdentity();
    std::vector<std::pair<int32_t, uint32_t>> records;  // ratio, colour
    int32_t bitmapId = 0;
};

struct VecSubshape {
    std::vector<VecFill> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VecMesh> meshes;
};

struct VecItem {
    int32_t type = 1;                      // 1 shape, 2 bitmap, other: unknown
    int32_t id = 0;
    float bounds[4] = {};
    std::vector<VecSubshape> subshapes;
    // Bitmap below version 8: format, size and the three blocks (image, alpha, palette).
    int32_t format = 6, width = 0, height = 0;
    std::vector<uint8_t> image, alpha, palette;
    int32_t tpe = -1;                      // bitmap from version 8
};

struct VecObject {
    int32_t drawn = 1, dictIndex = 0, depth = 1, clipDepth = 0;
    int32_t mul[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    float bounds[4] = {};
    VecMatrix matrix = VecIdentity();
};

struct VecFrame {
    float bounds[4] = {};
    std::vector<VecObject> objects;
};

struct VectorBlock {
    int32_t version = 8;                   // 4 writes no version word
    std::vector<uint8_t> jpegTables;
    std::vector<VecItem> items;
    int32_t kept = 0;
    float bounds[4] = {};                  // twips: min x, max x, min y, max y
    std::vector<VecFrame> frames;
    int32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;  // run-length streams
};

std::vector<uint8_t> WriteVectorBlock(const VectorBlock& block);

// A rectangle in twips as two fill triangles, with its four outline edges as fringe edges whose
// offsets point diagonally outwards.
VecMesh RectMesh(float x0, float y0, float x1, float y1, int32_t fill = 0);
// An object placing dictionary item `dictIndex` at a depth, a clip up to clipDepth when above 0.
VecObject PlaceItem(int32_t dictIndex, int32_t depth = 1, int32_t clipDepth = 0);
// A shape item of one subshape with one mesh per rectangle and one fill.
VecItem RectShape(int32_t id, const VecFill& fill, const std::vector<std::vector<float>>& rects);
// Run-length stream of a mask given as rows of '#' and '.'.
std::vector<uint8_t> RunLengthMask(const std::vector<std::string>& rows);

}  // namespace vxdf
