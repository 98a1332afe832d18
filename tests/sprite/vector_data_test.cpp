// Vector data blocks made by the writer, read back: the block versions, ".vxs" files and data-file
// records with their boxes, gradient ramps, bitmaps of every format, run-length collision masks,
// and damaged blocks refused without a read outside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "buffer/load_save.h"
#include "draw/draw_fixture.h"
#include "gfx/texture_table.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"
#include "support/temp_dirs.h"
#include "vector_writer.h"
#include "sprite/sprite_table.h"
#include "sprite/sprite_runtime.h"

namespace {

using namespace vxdf;

// Colours are 32-bit words with alpha in the top byte and red in the lowest, as the pixels read
// back below show.
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;

// The block in a heap block of exactly its size, so that a read past it is caught.
bool Build(CSprite& s, const std::vector<uint8_t>& bytes, size_t length, int ox = 0, int oy = 0)
{
    // At least one byte is allocated, so a cut at length 0 still has a buffer. Only the first
    // length bytes are copied, so a truncated prefix ends exactly at the end of the heap block,
    // and the block is freed when Build returns.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(length, 1)]);
    std::memcpy(exact.get(), bytes.data(), length);
    return s.BuildSWFData(exact.get(), length, ox, oy);
}

bool Build(CSprite& s, const VectorBlock& b, int ox = 0, int oy = 0)
{
    // Writes the block with the test writer and builds from all of its bytes.
    const auto bytes = WriteVectorBlock(b);
    return Build(s, bytes, bytes.size(), ox, oy);
}

// Only the colour is set; every other field keeps the writer's default.
VecFill Solid(uint32_t colour)
{
    VecFill f;
    f.colour = colour;
    return f;
}

// Type 2 makes a gradient fill, and the records are pairs of position and colour. The tpe is
// written as given, though the first test shows that only version 8 reads it back.
VecFill Gradient(int kind, std::vector<std::pair<int32_t, uint32_t>> records, int tpe = -1)
{
    VecFill f;
    f.type = 2;
    f.kind = kind;
    f.tpe = tpe;
    f.records = std::move(records);
    return f;
}

// A shape whose one mesh has fill and line geometry with fringes on both.
VecItem FullShape(int id, const VecFill& fill)
{
    // One 200 x 200 rectangle gives the mesh four fill vertices and two fill triangles, as the
    // first test checks.
    VecItem item = RectShape(id, fill, {{0, 0, 200, 200}});
    VecSubshape& s = item.subshapes[0];
    s.lineColours = {kBlue};
    VecMesh& m = s.meshes[0];
    // Style 0 is the subshape's one line colour; style 1 is refused as lying past the subshape's
    // styles.
    m.lineStyle = 0;
    // There are three line vertices, one triangle and one fringe edge, and the six offsets are two
    // per vertex.
    m.lineVerts = {0, 0, 20, 0, 20, 200};
    m.lineTris = {0, 1, 2};
    m.lineAAEdges = {0, 1};
    m.lineAAOffsets = {0, -1, 0, -1, 1, 0};
    return item;
}

// Builds a frame that places the dictionary item at the given index, not the item with that id.
VecFrame OneObject(int dictIndex)
{
    VecFrame f;
    f.objects = {PlaceItem(dictIndex)};
    return f;
}

// A block of every kind of record: a bitmap (raw words), a shape with a gradient and a bitmap
// fill, one frame and two mask streams of 8 x 2.
VectorBlock Everything(int version)
{
    // Items land in the dictionary in this order, the bitmap at 0 and the shape at 1, so the frame
    // places index 1.
    VectorBlock b;
    b.version = version;
    VecItem bitmap;
    bitmap.type = 2;
    bitmap.id = 9;
    // The 16 bytes are four 4-byte words for the 2 x 2 pixels.
    bitmap.format = 6;
    bitmap.width = bitmap.height = 2;
    bitmap.image.assign(16, 0xFF);
    // A tpe of 0 is read back only from version 8, where the bitmap then gets no texture of its
    // own.
    bitmap.tpe = 0;
    // The gradient, with tpe 3, becomes the shape's first fill style, and the bitmap fill added
    // next becomes its second.
    VecItem shape = FullShape(4, Gradient(0, {{0, kRed}, {255, kBlue}}, 3));
    VecFill bitmapFill;
    bitmapFill.type = 3;
    // Bitmap id 9 matches the bitmap item above, so the reader resolves it to dictionary index 0.
    bitmapFill.bitmapId = 9;
    shape.subshapes[0].fills.push_back(bitmapFill);
    b.items = {bitmap, shape};
    b.bounds[1] = 400, b.bounds[3] = 200;
    b.frames = {OneObject(1)};
    // Two mask streams for an 8 x 2 mask; their contents are not checked in these tests.
    b.maskWidth = 8, b.maskHeight = 2;
    b.masks = {{0x8F, 0x8F, 0x8F, 0x8F}, {0x0F, 0x0F, 0x0F, 0x0F}};
    return b;
}

// Casts without checking the type, so callers must pass the index of a shape.
const SWF_Shape* ShapeAt(const CSprite& s, int i)
{
    return static_cast<const SWF_Shape*>(s.m_ppSWFDictionary[i]);
}

const SWF_GradientFillStyleData* FirstGradient(const CSprite& s, int item)
{
    return static_cast<const SWF_GradientFillStyleData*>(ShapeAt(s, item)->pSubshapes[0].ppFillStyles[0]);
}

// Each test draws into this target and reads pixels back with At.
class VectorData : public DrawTarget {};

TEST_F(VectorData, BlockVersionsReadTheirMeshHeadsAndGradientEntries)
{
    // For each version: whether fill and line meshes carry fringe data, what tpe the gradient
    // keeps, and whether the bitmap item gets its own texture.
    struct Case {
        int version;
        bool fillFringes, lineFringes;
        int gradientEntry;
        bool bitmapTexture;
    } cases[] = {{4, false, false, -1, true}, {5, true, false, -1, true}, {6, true, true, -1, true},
                 {7, true, true, -1, true},   {8, true, true, 3, false}};
    for (const Case& c : cases) {
        CSprite s;
        ASSERT_TRUE(Build(s, Everything(c.version))) << c.version << ": " << SWF_LastError();
        ASSERT_TRUE(s.HasSWFData());
        ASSERT_EQ(s.m_numSWFDictItems, 2);
        const SWF_Mesh& m = ShapeAt(s, 1)->pSubshapes[0].pMeshes[0];
        EXPECT_EQ(m.numFillVerts, 4u);
        EXPECT_EQ(m.numFillTris, 2u);
        EXPECT_EQ(m.numLineTris, 1u);
        // There are four fill fringe edges when the version carries them; otherwise there are none
        // and the offsets pointer is null.
        EXPECT_EQ(m.numFillAAEdges, c.fillFringes ? 4u : 0u) << c.version;
        EXPECT_EQ(m.pFillAAOffsets != nullptr, c.fillFringes) << c.version;
        EXPECT_EQ(m.numLineAAEdges, c.lineFringes ? 1u : 0u) << c.version;
        EXPECT_EQ(m.pLineAAOffsets != nullptr, c.lineFringes) << c.version;
        const SWF_GradientFillStyleData* g = FirstGradient(s, 1);
        EXPECT_EQ(g->tpe, c.gradientEntry) << c.version;
        // Every version gives the gradient a ramp texture, whatever tpe it keeps.
        EXPECT_GE(g->textureId, 0) << c.version;
        EXPECT_NE(g->pTexture, nullptr) << c.version;
        const auto* bitmap = static_cast<const SWF_Bitmap*>(s.m_ppSWFDictionary[0]);
        EXPECT_EQ(bitmap->textureId >= 0, c.bitmapTexture) << c.version;
        EXPECT_EQ(bitmap->tpe, c.bitmapTexture ? -1 : 0) << c.version;
        const auto* fill = static_cast<const SWF_BitmapFillStyleData*>(ShapeAt(s, 1)->pSubshapes[0].ppFillStyles[1]);
        EXPECT_EQ(fill->dictIndex, 0) << c.version;
        // m_numb follows the frame count: one frame here, and two in the file test below.
        EXPECT_EQ(s.m_numb, 1);
    }
}

TEST_F(VectorData, UnknownItemsAndFillsAreKeptEmpty)
{
    // The unknown item goes in front, which pushes the shape to dictionary index 2, the index the
    // frame then places.
    VectorBlock b = Everything(6);
    VecItem odd;
    odd.type = 7;
    odd.id = 55;
    b.items.insert(b.items.begin(), odd);
    VecFill unknown;
    unknown.type = 9;
    // The shape's fills become the gradient, the bitmap fill and this unknown type 9.
    b.items[2].subshapes[0].fills.push_back(unknown);
    // The fill refers to a bitmap id that no earlier item has.
    b.items[2].subshapes[0].fills[1].bitmapId = 1234;
    b.frames = {OneObject(2)};
    CSprite s;
    ASSERT_TRUE(Build(s, b)) << SWF_LastError();
    // The unknown item keeps its dictionary slot, empty with type and id 0, so later indices still
    // line up.
    EXPECT_EQ(s.m_ppSWFDictionary[0]->type, 0);
    EXPECT_EQ(s.m_ppSWFDictionary[0]->id, 0);
    const SWF_Subshape& sub = ShapeAt(s, 2)->pSubshapes[0];
    // The unknown fill still counts as a style but its slot is null, and the unmatched bitmap id
    // resolves to -1.
    ASSERT_EQ(sub.numFillStyles, 3u);
    EXPECT_EQ(static_cast<const SWF_BitmapFillStyleData*>(sub.ppFillStyles[1])->dictIndex, -1);
    EXPECT_EQ(sub.ppFillStyles[2], nullptr);
}

// Where the size, box, origin and collision kind come from, for files and data-file records.
TEST_F(VectorData, SizeBoxAndOriginComeFromTheTimelineOrTheRecord)
{
    VectorBlock b;
    b.version = 8;
    b.items = {RectShape(1, Solid(kRed), {{0, 0, 300, 500}})};
    // Divided by 20, the bounds are -2, 15, 1 and 25. The box reads them in the order -2, 1, 15,
    // 25, and the width and height come from the second and fourth, 15 and 25.
    b.bounds[0] = -40, b.bounds[1] = 300, b.bounds[2] = 20, b.bounds[3] = 500;  // twips
    b.frames = {OneObject(0), OneObject(0)};

    const std::string name = "vec_test_sprite.vxs";
    const auto bytes = WriteVectorBlock(b);
    ASSERT_TRUE(LoadSave::WriteFile(name.c_str(), bytes.data(), static_cast<int>(bytes.size())));
    CSprite file;
    // The last two arguments become the origin. With no mask streams, collision falls back to the
    // box.
    ASSERT_TRUE(file.LoadFromVXSFile(name.c_str(), 3, 4));
    EXPECT_EQ(file.m_kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(file.m_colcheck, SPRITE_COLLISION_BOX);
    EXPECT_EQ(file.m_width, 15);
    EXPECT_EQ(file.m_height, 25);
    EXPECT_FLOAT_EQ(file.m_bbox[0], -2);
    EXPECT_FLOAT_EQ(file.m_bbox[1], 1);
    EXPECT_FLOAT_EQ(file.m_bbox[2], 15);
    EXPECT_FLOAT_EQ(file.m_bbox[3], 25);
    EXPECT_EQ(file.m_xorigin, 3);
    EXPECT_EQ(file.m_yorigin, 4);
    EXPECT_EQ(file.m_numb, 2);
    EXPECT_EQ(file.m_numMasks, 0);
    // Farthest corner (15, 25) from (3, 4): sqrt(144 + 441) = 24.19.
    EXPECT_EQ(file.m_cullRadius, 24);
    // sprite_add takes ".vxs" files to the same reader.
    const int added = Sprite_Add(name.c_str(), 1, false, false, false, false, 3, 4, false);
    ASSERT_GE(added, 0);
    EXPECT_EQ(Sprite_Data(added)->m_kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(Sprite_Data(added)->m_numb, 2);
    EXPECT_TRUE(Sprite_Delete(added));
    char path[LoadSave::kPathSize];
    // The same name is resolved through the save-file path, which is where the file is removed.
    LoadSave::_GetSaveFileName(path, sizeof path, name.c_str());
    std::remove(path);
    CSprite missing;
    // A missing file returns false and leaves no vector data behind.
    EXPECT_FALSE(missing.LoadFromVXSFile("no_such_vector.vxs", 0, 0));
    EXPECT_FALSE(missing.HasSWFData());

    // A data-file record of collision kind 0 keeps its own box and origin.
    CSprite record;
    // Because the record is marked as coming from the data file with collision kind 0, its own box
    // and origin are kept instead of the block's bounds.
    record.m_fromDataFile = true;
    record.m_colcheck = SPRITE_COLLISION_BOX;
    const float box[4] = {1, 2, 7, 10};
    std::memcpy(record.m_bbox, box, sizeof box);
    record.m_xorigin = 1, record.m_yorigin = 2;
    // The origin is also passed to Build, as 1 and 2.
    ASSERT_TRUE(Build(record, b, 1, 2));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(record.m_bbox[i], box[i]);
    EXPECT_EQ(record.m_xorigin, 1);
    // Farthest corner of the record's box from (1, 2): (7, 10), sqrt(36 + 64) = 10.
    EXPECT_EQ(record.m_cullRadius, 10);
}

TEST_F(VectorData, MaskStreamsBecomeCollisionMasks)
{
    VectorBlock b;
    b.version = 8;
    b.items = {RectShape(1, Solid(kRed), {{0, 0, 200, 40}})};
    b.frames = {OneObject(0)};
    // Each 10-pixel row packs into two bytes, high bit first. Row 0 (four set, then six clear)
    // becomes 0xF0 0x00, and row 1 (ten set) becomes 0xFF 0xC0.
    b.maskWidth = 10, b.maskHeight = 2;
    // 0x83: four set pixels; then six clear, ten set (the second row, whose second byte holds two).
    b.masks = {{0x83, 0x05, 0x89}};
    CSprite s;
    ASSERT_TRUE(Build(s, b)) << SWF_LastError();
    // A mask stream makes the collision kind precise, and the mask's size becomes the sprite's
    // size.
    EXPECT_EQ(s.m_colcheck, SPRITE_COLLISION_PRECISE);
    EXPECT_EQ(s.m_width, 10);
    EXPECT_EQ(s.m_height, 2);
    ASSERT_EQ(s.m_numMasks, 1);
    const uint8_t* m = s.GetMaskData(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[0], 0xF0);
    EXPECT_EQ(m[1], 0x00);
    EXPECT_EQ(m[2], 0xFF);
    EXPECT_EQ(m[3], 0xC0);
    // Pixel 3 is the last set pixel in row 0 and pixel 4 the first clear one; (9, 1) is the last
    // pixel of row 1.
    EXPECT_TRUE(s.ColMaskSet(3, 0, m));
    EXPECT_FALSE(s.ColMaskSet(4, 0, m));
    EXPECT_TRUE(s.ColMaskSet(9, 1, m));

    // A point test goes through the masks: set and clear pixels of the same box answer apart.
    const float box[4] = {0, 0, 9, 1};
    // The two calls differ only in one coordinate, 2 against 6, which fall on a set pixel and a
    // clear pixel of row 0.
    EXPECT_TRUE(s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 2, 0));
    EXPECT_FALSE(s.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 6, 0));

    // Collision kind 0 makes none and lets the old ones go.
    s.m_colcheck = SPRITE_COLLISION_BOX;
    // Null streams with a count of 0 release the masks built above.
    s.SetupSWFCollisionMasks(nullptr, nullptr, 0);
    EXPECT_EQ(s.m_numMasks, 0);
    EXPECT_EQ(s.GetMaskData(0), nullptr);
}

TEST(VectorGradient, SamplesInterpolateInIntegers)
{
    struct Case {
        std::vector<SWF_GradientRecord> records;
        int position;
        uint32_t expected;
    } cases[] = {
        // Alpha: 255 x 128 / 256 twice.
        {{{0, kRed}, {255, kBlue}}, 128, 0xFE7F007Fu},
        {{{0, kRed}, {255, kBlue}}, 0, kRed},
        {{{0, kRed}, {255, kBlue}}, 300, kBlue},
        {{{40, kRed}, {255, kBlue}}, 10, kRed},
        {{{0, kRed}, {100, kBlue}}, 200, kBlue},
        {{{0, kRed}, {0, kBlue}}, 0, kRed},
        {{{128, 0x80402010u}}, 5, 0x80402010u},
        {{{128, 0x80402010u}}, 250, 0x80402010u},
        {{}, 128, 0u},
    };
    // In the midpoint case, red and blue each take 255 x 128 / 256 = 127 from the one end that has
    // them, giving 0x7F each. Positions past either end clamp to that end's colour, a single
    // record is returned at any position, and an empty record list gives 0.
    for (const Case& c : cases) {
        SWF_GradientFillStyleData g;
        g.numRecords = static_cast<int32_t>(c.records.size());
        // The struct points at the case's records, which outlive the call.
        g.pRecords = const_cast<SWF_GradientRecord*>(c.records.data());
        EXPECT_EQ(CSprite::SampleGradient(&g, c.position), c.expected) << c.position;
    }
}

TEST_F(VectorData, RampTexturesHoldTheSamples)
{
    std::vector<SWF_GradientRecord> records = {{0, kRed}, {255, kBlue}};
    // Kind 0 makes a 256 x 1 ramp and kind 1 a 64 x 64 one, as checked below.
    for (int kind : {0, 1}) {
        SWF_GradientFillStyleData g;
        g.kind = kind;
        g.numRecords = 2;
        g.pRecords = records.data();
        CSprite::SetupGradientTexture(&g);
        ASSERT_GE(g.textureId, 0);
        TextureTableEntry* e = GR_Texture_Get(g.textureId);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, kind == 0 ? 256 : 64);
        EXPECT_EQ(e->height, kind == 0 ? 1 : 64);
        // Drawn 1:1 at the top left, the texels read back.
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        // Blending is off so the texels land unchanged, and the pixels read back are compared with
        // the samples with alpha forced to 0xFF.
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        // For the linear ramp, 0.25 is 64 / 256, so the first 64 texels fill the 64-pixel quad one
        // to one.
        Graphics::DrawQuad(e->texture, 0, 0, 64, 64, 0, 0, kind == 0 ? 0.25f : 1.0f, 1, 0xFFFFFFFFu);
        Graphics::Flush();
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        Show(kind == 0 ? "vector_ramp_linear.png" : "vector_ramp_radial.png");
        if (kind == 1) {
            // The radial ramp holds sample 0 at its centre pixel and sample 255 at its corner.
            EXPECT_EQ(At(31, 31), CSprite::SampleGradient(&g, 0) | 0xFF000000u);
            EXPECT_EQ(At(0, 0), CSprite::SampleGradient(&g, 255) | 0xFF000000u);
            EXPECT_NE(At(31, 31), At(0, 0));
        } else {
            // Texel x of the linear ramp holds sample x.
            for (int x : {0, 40, 63}) EXPECT_EQ(At(x, 0), CSprite::SampleGradient(&g, x) | 0xFF000000u) << x;
        }
        GR_Texture_Free(g.textureId);
    }
    SWF_GradientFillStyleData other;
    other.kind = 2;
    // Kind 2 gets no ramp texture.
    CSprite::SetupGradientTexture(&other);
    EXPECT_EQ(other.textureId, -1);
}

// Bitmap items of each stored format decode to the same 2 x 2 picture: red, blue / blue, red.
TEST_F(VectorData, BitmapFormatsDecode)
{
    testsupport::TempDir dir;
    // The test images are made by an outside Python run with PIL, each 16 x 16 and solid red. Its
    // output must contain "ok".
    const std::string out = testsupport::RunCommand(
        "/usr/bin/python3 -c \"from PIL import Image\n"
        "im = Image.new('RGB', (16, 16), (255, 0, 0))\n"
        "im.save('" + dir.Path() + "/a.jpg', 'JPEG', quality=100)\n"
        "im.save('" + dir.Path() + "/a.png', 'PNG')\n"
        "im.save('" + dir.Path() + "/a.gif', 'GIF')\nprint('ok')\" 2>&1");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
    auto read = [&](const char* n) {
        std::vector<uint8_t> v;
        FILE* f = std::fopen((dir.Path() + "/" + n).c_str(), "rb");
        for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;) v.push_back(static_cast<uint8_t>(c));
        if (f != nullptr) std::fclose(f);
        return v;
    };
    const auto jpg = read("a.jpg"), png = read("a.png"), gif = read("a.gif");
    ASSERT_FALSE(jpg.empty());
    // A zlib stream of 256 alpha bytes, made by the outside library.
    const std::string alphaHex = testsupport::RunCommand(
        "/usr/bin/python3 -c \"import zlib; print(zlib.compress(bytes([77]*256)).hex())\"");
    std::vector<uint8_t> alpha;
    for (size_t i = 0; i + 1 < alphaHex.size() && std::isxdigit(alphaHex[i]); i += 2)
        alpha.push_back(static_cast<uint8_t>(std::stoi(alphaHex.substr(i, 2), nullptr, 16)));

    struct Case {
        int format;
        std::vector<uint8_t> image, alpha, palette;
        int width, height;
        uint32_t topLeft;
    };
    // Twelve bytes make three 4-byte words, one short of the four pixels.
    const std::vector<uint8_t> words = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
    const Case cases[] = {
        {0, jpg, {}, {}, 0, 0, 0xFF0000FEu},
        {1, jpg, {}, {}, 0, 0, 0xFF0000FEu},
        // Its alpha shows through blending over black: 254 x 77 / 255.
        {2, jpg, alpha, {}, 0, 0, 0xFF00004Du},
        {3, png, {}, {}, 0, 0, kRed},
        {4, gif, {}, {}, 0, 0, kRed},
        // Rows padded to 4 bytes; index 2 lies past the palette's two colours.
        {5, {0, 1, 9, 9, 2, 0, 9, 9}, {}, {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF}, 2, 2, kRed},
        // Three words for four pixels: the last stays 0.
        {7, words, {}, {}, 2, 2, kRed},
        {10, words, {}, {}, 2, 2, 0},
    };
    // Each image is drawn as a 64 x 64 quad, so the pixel read at (1, 1) falls in the top-left
    // source pixel for both the 2 x 2 and the 16 x 16 images.
    for (const Case& c : cases) {
        CSprite s;
        SWF_Bitmap b;
        s.SetupBitmapTexture(&b, c.format, c.width, c.height, static_cast<int>(c.image.size()),
                             static_cast<int>(c.alpha.size()), static_cast<int>(c.palette.size()), c.image.data(),
                             c.alpha.empty() ? nullptr : c.alpha.data(), c.palette.empty() ? nullptr : c.palette.data(),
                             nullptr, 0);
        // Format 10 is not decoded and leaves no texture.
        if (c.format == 10) {
            EXPECT_EQ(b.textureId, -1);
            continue;
        }
        ASSERT_GE(b.textureId, 0) << c.format;
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        // Only format 2 is drawn blended, so its alpha plane shows over the black the target was
        // cleared to.
        g_States.SetRenderState(eRS_AlphaBlendEnable, c.format == 2 ? 1 : 0);
        Graphics::DrawQuad(b.pTexture, 0, 0, 64, 64, 0, 0, 1, 1, 0xFFFFFFFFu);
        Graphics::Flush();
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        const uint32_t got = At(1, 1);
        // Each channel may differ by up to 2, which leaves room for JPEG rounding.
        for (int k = 0; k < 32; k += 8)
            EXPECT_NEAR(static_cast<int>((got >> k) & 0xFF), static_cast<int>((c.topLeft >> k) & 0xFF), 2)
                << "format " << c.format << " channel " << k / 8;
        // Index 1 at the top right reads blue, and index 2 at the bottom left, past the palette,
        // reads opaque black.
        if (c.format == 5) {
            EXPECT_EQ(At(63, 0), kBlue);
            EXPECT_EQ(At(0, 63), 0xFF000000u);
        }
        // The fourth pixel, with no word to fill it, reads opaque black.
        if (c.format == 7) EXPECT_EQ(At(63, 63), 0xFF000000u);
        GR_Texture_Free(b.textureId);
    }
}

// A JPEG split as the source format stores it: the tables (quantisation and Huffman segments
// between start and end markers) in the block's head, the image without them in the item.
TEST_F(VectorData, SharedJPEGTablesJoinTheImageData)
{
    // Python prints two hex lines, the tables first and then the image, both cut from one 16 x 16
    // blue JPEG.
    const std::string hex = testsupport::RunCommand(
        "/usr/bin/python3 -c \"import io\nfrom PIL import Image\n"
        "b = io.BytesIO(); Image.new('RGB', (16, 16), (0, 0, 255)).save(b, 'JPEG', quality=100); d = b.getvalue()\n"
        "i = 2; tables = b''; image = b''\n"
        "while True:\n"
        "    m = d[i + 1]\n"
        "    if m == 0xDA: image += d[i:]; break\n"
        "    n = 2 + int.from_bytes(d[i + 2:i + 4], 'big')\n"
        "    if m in (0xDB, 0xC4): tables += d[i:i + n]\n"
        "    else: image += d[i:i + n]\n"
        "    i += n\n"
        "print((b'\\\\xff\\\\xd8' + tables + b'\\\\xff\\\\xd9').hex())\n"
        "print((b'\\\\xff\\\\xd8' + image).hex())\" 2>&1");
    std::vector<std::vector<uint8_t>> parts(2);
    size_t line = 0;
    // Two hex digits make one byte, and the extra increment skips the second digit. A newline
    // moves on to the next part, and parsing stops after two parts.
    for (size_t i = 0; i < hex.size() && line < 2; ++i) {
        if (hex[i] == '\n') {
            ++line;
            continue;
        }
        parts[line].push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        ++i;
    }
    ASSERT_GT(parts[0].size(), 100u) << hex.substr(0, 200);
    ASSERT_GT(parts[1].size(), 20u);
    for (bool withTables : {true, false}) {
        CSprite s;
        SWF_Bitmap b;
        // Format 0 is built with the tables in the last two arguments. The width comes from the
        // decoded image, 16, or stays 0 when decoding fails.
        s.SetupBitmapTexture(&b, 0, 0, 0, static_cast<int>(parts[1].size()), 0, 0, parts[1].data(), nullptr, nullptr,
                             withTables ? parts[0].data() : nullptr, withTables ? static_cast<int>(parts[0].size()) : 0);
        // Without its tables the image cannot be decoded.
        EXPECT_EQ(b.textureId >= 0, withTables);
        EXPECT_EQ(b.width, withTables ? 16 : 0);
        if (b.textureId >= 0) GR_Texture_Free(b.textureId);
    }
}

// Truncated anywhere, the block is refused, and nothing is kept or read past its end.
TEST_F(VectorData, TruncatedBlocksAreRefusedAtEveryLength)
{
    for (int version : {4, 6, 8}) {
        const auto bytes = WriteVectorBlock(Everything(version));
        // Every prefix is tried, from 0 bytes up to one byte short of the whole block.
        for (size_t n = 0; n < bytes.size(); ++n) {
            CSprite s;
            ASSERT_FALSE(Build(s, bytes, n)) << version << " cut at " << n;
            EXPECT_FALSE(s.HasSWFData());
            EXPECT_EQ(s.m_numMasks, 0);
        }
        // The uncut block builds, so the refusals above come from the cut alone.
        CSprite whole;
        EXPECT_TRUE(Build(whole, bytes, bytes.size())) << SWF_LastError();
    }
    CSprite s;
    // A null block of length 0 is also refused.
    EXPECT_FALSE(s.BuildSWFData(nullptr, 0, 0, 0));
}

TEST_F(VectorData, DamagedCountsAndIndicesAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(VectorBlock&)> damage;
        const char* expected;
    };
    // The shape is item 1 in Everything, so this reaches its only mesh.
    auto mesh = [](VectorBlock& b) -> VecMesh& { return b.items[1].subshapes[0].meshes[0]; };
    // The rectangle has fill vertices 0 to 3 and line vertices 0 to 2. Index 70000 is reported as
    // 70000 - 65536 = 4464. Six fill offsets cover only three of the four vertices at two per
    // vertex. Two fills and one line colour put fill style 5 and line style 1 out of range.
    const Case cases[] = {
        {"fill triangle naming a missing vertex", [&](VectorBlock& b) { mesh(b).fillTris[4] = 4; }, "names vertex 4"},
        {"line triangle naming a missing vertex", [&](VectorBlock& b) { mesh(b).lineTris[2] = 7; }, "names vertex 7"},
        {"fringe edge naming a missing vertex", [&](VectorBlock& b) { mesh(b).fillAAEdges[0] = 70000; },
         "names vertex 4464"},
        {"offsets not one per vertex", [&](VectorBlock& b) { mesh(b).fillAAOffsets.resize(6); }, "fringe offsets"},
        {"fill style past the subshape's", [&](VectorBlock& b) { mesh(b).fillStyle = 5; }, "fill style 5"},
        {"line style past the subshape's", [&](VectorBlock& b) { mesh(b).lineStyle = 1; }, "line style 1"},
        {"huge mask", [&](VectorBlock& b) { b.maskWidth = 40000; }, "out of range"},
    };
    for (const Case& c : cases) {
        // Version 6 carries both kinds of fringe, so the fringe cases are read.
        VectorBlock b = Everything(6);
        c.damage(b);
        CSprite s;
        EXPECT_FALSE(Build(s, b)) << c.name;
        EXPECT_NE(std::string(SWF_LastError()).find(c.expected), std::string::npos)
            << c.name << ": " << SWF_LastError();
    }

    // Counts and lengths patched in the written block to reach past its end.
    struct Patch {
        const char* name;
        size_t at;  // byte offset of the word from the start
        uint32_t value;
    };
    // Following the layout below, the bitmap fields start at byte 12, so its three lengths sit at
    // 32, 36 and 40, and the subshape count lies at 84.
    const auto good = WriteVectorBlock(Everything(6));
    // Head 8, item count 4; the bitmap: type, id, format, w, h, then its three lengths.
    const Patch patches[] = {
        {"item count", 8, 0x10000000u},
        {"negative item count", 8, 0xFFFFFFFFu},
        {"bitmap length", 32, 0x7FFFFFF0u},
        {"palette length", 40, 0x00100000u},
        {"JPEG table length", 0, 0x80000000u | 0x40000000u},
        {"subshape count", 12 + 8 + 24 + 16 + 8 + 16, 0x0FFFFFFFu},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bytes = good;
        // Each value is copied over one word of a fresh copy in the host's byte order, and every
        // patched block must be refused with nothing kept.
        std::memcpy(bytes.data() + p.at, &p.value, 4);
        CSprite s;
        EXPECT_FALSE(Build(s, bytes, bytes.size())) << p.name;
        EXPECT_FALSE(s.HasSWFData()) << p.name;
    }
}

}  // namespace
