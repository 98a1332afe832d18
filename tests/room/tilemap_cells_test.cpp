// Tilemaps: the tile-data word, cells with their bounds, masks and index checks, resizing, room
// pixels to cells, and the tileset queries.
#include "room/room_fixture.h"  // first: the call helpers below expect gtest
#include "builtin/builtin_call.h"
#include "room/tilemap.h"
#include "sprite/background.h"
#include "support/script_error.h"
#include "value/object_base.h"

using namespace roomtest;
using dstest::Call;
using dstest::Native;
using dstest::Num;
using dstest::Val;
using testsupport::ErrorOf;

namespace {

// Tile-data words go to script as doubles. All 32 bits fit exactly in a double, so the flag bits
// 28 to 30 come through intact.
Val Word(uint32_t w)
{
    return Val(double(w));
}

// One built-in call: its arguments and the number it should return.
struct WordCase {
    const char* what;
    Native f;
    std::vector<Val> args;
    double expected;
};

TEST(TileData, SettersAndGettersWorkOnTheirOwnBitsOnly)
{
    // Index 5 with the flip bit (bit 29) set.
    const uint32_t flipped5 = 0x20000005;
    // Taken together, the cases show each setter changes only its own bit or the index bits.
    // Setting the index ORs in 0x80001 without masking it. Mirror counts as on only above 0.5.
    // Setting empty clears the index 0x123 and keeps the flags. Emptiness looks at the index
    // alone, so 0x70000000 is empty.
    const std::vector<WordCase> cases = {
        {"flip sets bit 29", F_TileSetFlip, {Word(0), Val(1)}, 0x20000000},
        {"index keeps the flags", F_TileSetIndex, {Word(0x20000000), Val(5)}, flipped5},
        {"index is not masked", F_TileSetIndex, {Word(0x10000000), Word(0x80001)}, 0x10080001},
        {"empty keeps the flags", F_TileSetEmpty, {Word(0x70000123)}, 0x70000000},
        {"mirror sets bit 28 above 0.5", F_TileSetMirror, {Word(3), Val(0.6)}, 0x10000003},
        {"mirror clears at 0.5", F_TileSetMirror, {Word(0x10000003), Val(0.5)}, 3},
        {"rotate sets bit 30", F_TileSetRotate, {Word(3), Val(1)}, 0x40000003},
        {"rotate clears", F_TileSetRotate, {Word(0x40000003), Val(0)}, 3},
        {"flip clears only bit 29", F_TileSetFlip, {Word(0x70000001), Val(0)}, 0x50000001},
        {"get index", F_TilemapTileGetIndex, {Word(flipped5)}, 5},
        {"get flip", F_TilemapTileGetFlip, {Word(flipped5)}, 1},
        {"get mirror of a flipped word", F_TilemapTileGetMirror, {Word(flipped5)}, 0},
        {"get rotate", F_TilemapTileGetRotate, {Word(0x40000000)}, 1},
        {"a flagged word is not empty", F_TilemapTileGetEmpty, {Word(flipped5)}, 0},
        {"index 0 with flags is empty", F_TilemapTileGetEmpty, {Word(0x70000000)}, 1},
    };
    for (const WordCase& c : cases) {
        const Val r = builtintest::CallArgs(c.f, c.args);
        EXPECT_EQ(Num(r), c.expected) << c.what;
    }
}

// The error text carries the script name of the built-in, not its native name.
TEST(TileData, WrongArgumentCountsNameTheScriptFunction)
{
    EXPECT_EQ(ErrorOf([] { Call(F_TilemapTileGetIndex, {}); }),
              "tilemap_tile_get_index() - wrong number of arguments");
    EXPECT_EQ(ErrorOf([] { Call(F_TileSetFlip, {Val(1)}); }), "tile_set_flip() - wrong number of arguments");
}

// Each test gets a tileset of 16 x 8 tiles holding 8 tiles, a fresh room set as the target room,
// and a layer "ground" offset by (100, 50).
class Tilemaps : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        testsupport::ScriptErrorsThrow();
        CLayerManager::Init();
        Background_Init();
        m_tileset = Background_AddEmpty();
        CBackground* bg = Background_Data(m_tileset);
        bg->m_TileWidth = 16;
        bg->m_TileHeight = 8;
        bg->m_TileCount = 8;
        const int index = Room_Add();
        m_room = Room_Data(index);
        // The tilemap built-ins work on the target room, so the new room has to become the target
        // before any of them is called.
        CLayerManager::m_nTargetRoom = index;
        m_layer = CLayerManager::AddLayer(m_room, 0, "ground");
        m_layer->m_xoffset = 100;
        m_layer->m_yoffset = 50;
    }

    void TearDown() override
    {
        CLayerManager::m_nTargetRoom = -1;
        // IndexCheckSeesTheMaskedIndexButTheWholeWordIsStored sets the global mask to 0. Restoring
        // the default here keeps that change out of later tests.
        CLayerManager::m_TiledataMask = kTiledataMaskDefault;
        RoomFixture::TearDown();
        // This runs again after the room teardown, dropping the tileset added in SetUp.
        Background_Init();
    }

    // A w x h tilemap at (x, y) on the layer.
    int Create(int w, int h, float x = 0, float y = 0)
    {
        // Create returns the element id that layer_tilemap_create hands back.
        return int(Num(Call(F_LayerTilemapCreate, {Val(m_layer->m_id), Val(x), Val(y), Val(m_tileset), Val(w), Val(h)})));
    }

    // tilemap_set must return a bool value; its truth says whether the cell was written.
    bool Set(int map, uint32_t data, int cx, int cy)
    {
        const Val r = Call(F_TilemapSet, {Val(map), Word(data), Val(cx), Val(cy)});
        EXPECT_EQ(r.Kind(), VALUE_BOOL);
        return Num(r) != 0;
    }

    // Returns the stored word, or -1 for a cell outside the grid, as the next test checks.
    double Get(int map, int cx, int cy) { return Num(Call(F_TilemapGet, {Val(map), Val(cx), Val(cy)})); }

    // Reads every cell in row order, asking script for the current width and height first, so it
    // also follows resizes.
    std::vector<double> Cells(int map)
    {
        const int w = int(Num(Call(F_TilemapGetWidth, {Val(map)})));
        const int h = int(Num(Call(F_TilemapGetHeight, {Val(map)})));
        std::vector<double> cells;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) cells.push_back(Get(map, x, y));
        return cells;
    }

    int m_tileset = -1;
    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
};

TEST_F(Tilemaps, CellsAreSetAndReadOnlyInsideTheGrid)
{
    const int map = Create(4, 3);
    ASSERT_GE(map, 0);
    struct Case {
        int cx, cy;
        bool inside;
    };
    const Case cases[] = {{0, 0, true}, {3, 2, true}, {4, 0, false}, {0, 3, false}, {-1, 0, false}, {0, -1, false}};
    // Each case tries a new word (1, 2, 3 ...). Only (0, 0) and (3, 2) are inside, so they hold 1
    // and 2. Cell (3, 2) sits at row-major position 3 + 2 * 4 = 11.
    uint32_t word = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(Set(map, word, c.cx, c.cy), c.inside) << c.cx << "," << c.cy;
        EXPECT_EQ(Get(map, c.cx, c.cy), c.inside ? double(word) : -1.0) << c.cx << "," << c.cy;
        ++word;
    }
    // The refused sets left every other cell alone.
    EXPECT_EQ(Cells(map), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
}

TEST_F(Tilemaps, IndexCheckSeesTheMaskedIndexButTheWholeWordIsStored)
{
    const int map = Create(2, 1);
    // The tileset holds 8 tiles. Index 7 passes the check, but index 8 is refused and the cell
    // keeps 0.
    EXPECT_TRUE(Set(map, 0x70000007, 0, 0));  // flags never count against the tile count
    EXPECT_FALSE(Set(map, 8, 1, 0));
    EXPECT_EQ(Get(map, 1, 0), 0);
    Call(F_TilemapSetMask, {Val(map), Word(0x7)});
    EXPECT_TRUE(Set(map, 9, 1, 0));  // 9 & 7 = 1
    EXPECT_EQ(Get(map, 1, 0), 9);
    EXPECT_EQ(Num(Call(F_TilemapGetMask, {Val(map)})), 7);
    Call(F_TilemapSetMask, {Val(map), Word(kTiledataMaskDefault)});
    // With the map mask back at its default and the global mask at 0, the word 0x7FFFF is accepted
    // even though it is far past the tile count.
    Call(F_TilemapSetGlobalMask, {Word(0)});
    EXPECT_TRUE(Set(map, 0x7FFFF, 1, 0));
    EXPECT_EQ(Num(Call(F_TilemapGetGlobalMask, {})), 0);
}

TEST_F(Tilemaps, MissingAndEmptyTilemapsFailWithoutTouchingCells)
{
    // A 0 by 5 map exists but has width 0. The two layers of failure differ: tilemap_set prints to
    // stdout and returns false, tilemap_get on a missing id returns -1, and reading or clearing
    // the empty map raises a script error.
    const int empty = Create(0, 5);
    EXPECT_EQ(Num(Call(F_TilemapGetWidth, {Val(empty)})), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Set(empty, 1, 0, 0));
    EXPECT_FALSE(Set(9999, 1, 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tilemap_set() - tilemap is 0 by 0, not setting anything\n"
              "tilemap_set() - couldn't find specified tilemap\n");
    EXPECT_EQ(Get(9999, 0, 0), -1);
    EXPECT_EQ(ErrorOf([&] { Call(F_TilemapGet, {Val(empty), Val(0), Val(0)}); }),
              "tilemap_get() - tilemap element corrupted");
    EXPECT_EQ(ErrorOf([&] { Call(F_TilemapClear, {Val(empty), Val(1)}); }),
              "tilemap_clear() - tilemap element corrupted");
}

TEST_F(Tilemaps, ResizeKeepsTheOverlapAndZeroesTheRest)
{
    // Sixteen tiles, so the words 1..12 written below all pass the index check.
    Background_Data(m_tileset)->m_TileCount = 16;
    const int map = Create(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) Set(map, 1 + x + y * 4, x, y);
    // Going from 4 x 3 to 2 x 5 keeps columns 0..1 of rows 0..2, which hold words 1, 2, 5, 6, 9
    // and 10. The two new rows come back as zeros.
    Call(F_TilemapSetWidth, {Val(map), Val(2)});
    Call(F_TilemapSetHeight, {Val(map), Val(5)});
    EXPECT_EQ(Cells(map), (std::vector<double>{1, 2, 5, 6, 9, 10, 0, 0, 0, 0}));
    CLayerTilemapElement* t = Tilemap_Find(m_room, map);
    // A 0 x 0 resize ends as 1 x 1 and keeps cell (0, 0).
    t->Resize(0, 0);
    EXPECT_EQ(t->m_mapWidth, 1);
    EXPECT_EQ(t->m_mapHeight, 1);
    EXPECT_EQ(Get(map, 0, 0), 1);
}

TEST_F(Tilemaps, SizesAScriptCannotAllocateAreRefused)
{
    // (1 << 20) squared is 2^40 cells, which is refused with a "too large" error. A refused width
    // change leaves the width at 2.
    EXPECT_NE(ErrorOf([&] { Create(1 << 20, 1 << 20); }).find("too large"), std::string::npos);
    const int map = Create(2, 2);
    EXPECT_NE(ErrorOf([&] { Call(F_TilemapSetWidth, {Val(map), Val(1 << 30)}); }).find("too large"), std::string::npos);
    EXPECT_EQ(Num(Call(F_TilemapGetWidth, {Val(map)})), 2);
}

TEST_F(Tilemaps, PixelsMapToCellsThroughTheLayerAndTilemapOffsets)
{
    // Origin at (100 + 10, 50 + 4); cells are 16 x 8; the grid is 3 x 2.
    const int map = Create(3, 2, 10, 4);
    Set(map, 5, 2, 1);
    struct Case {
        float x, y;
        double cx, cy;
    };
    // Cell = floor((pixel - origin) / tile size). For example, (125.9, 61.9) gives (15.9 / 16, 7.9
    // / 8), which is cell (0, 0). For (158, 54), 48 / 16 = 3 equals the width, so the pixel is
    // outside. For (109.9, 54), the offset is -0.1, also outside.
    const Case cases[] = {
        {110, 54, 0, 0},   {125.9f, 61.9f, 0, 0}, {126, 62, 1, 1}, {157.9f, 69.9f, 2, 1},
        {158, 54, -1, -1},  // the right edge is outside
        {110, 70, -1, -1},  // the bottom edge too
        {109.9f, 54, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(Call(F_TilemapGetCellXAtPixel, {Val(map), Val(c.x), Val(c.y)})), c.cx) << c.x << "," << c.y;
        EXPECT_EQ(Num(Call(F_TilemapGetCellYAtPixel, {Val(map), Val(c.x), Val(c.y)})), c.cy) << c.x << "," << c.y;
    }
    // (150, 65) gives (40 / 16, 11 / 8) = (2.5, 1.375), which is cell (2, 1), where 5 was set.
    EXPECT_EQ(Num(Call(F_TilemapGetAtPixel, {Val(map), Val(150), Val(65)})), 5);
    EXPECT_TRUE(Num(Call(F_TilemapSetAtPixel, {Val(map), Word(3), Val(111), Val(55)})) != 0);
    EXPECT_EQ(Get(map, 0, 0), 3);
    EXPECT_FALSE(Num(Call(F_TilemapSetAtPixel, {Val(map), Word(3), Val(158), Val(55)})) != 0);
}

TEST_F(Tilemaps, PixelFormsNeedATileset)
{
    const int map = Create(2, 2);
    // Tileset 42 was never added, so this map has no tileset to look up.
    Call(F_TilemapTileset, {Val(map), Val(42)});
    EXPECT_EQ(ErrorOf([&] { Call(F_TilemapGetAtPixel, {Val(map), Val(0), Val(0)}); }),
              "tilemap_get_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(ErrorOf([&] { Call(F_TilemapGetTileWidth, {Val(map)}); }),
              "tilemap_get_tile_width() - could not find tileset for this map");
    // Without a tileset no index check applies to tilemap_set.
    EXPECT_TRUE(Set(map, 0x7FFFF, 1, 1));
}

TEST_F(Tilemaps, TheRequiredCountIsCheckedNotTheRegisteredOne)
{
    const int map = Create(2, 2);
    EXPECT_EQ(ErrorOf([&] { Call(F_TilemapSetWidth, {Val(map)}); }), "tilemap_set_width() - wrong number of arguments");
    // This message ends with a newline, unlike the tilemap_set_width one above it.
    EXPECT_EQ(ErrorOf([&] { Call(F_TilemapSet, {Val(map), Val(1), Val(0)}); }),
              "tilemap_set() - wrong number of arguments\n");
}

TEST_F(Tilemaps, LayerIdFindsOnlyTheTilemapNamedAfterItsLayer)
{
    const int made = Create(2, 2);
    // A tilemap made by script has no name, so a lookup by layer name finds nothing.
    // layer_tilemap_exists accepts either the layer name or its id.
    EXPECT_EQ(Num(Call(F_LayerTilemapGetID, {Val("GROUND")})), -1);
    EXPECT_EQ(Num(Call(F_LayerTilemapExists, {Val("ground"), Val(made)})), 1);
    EXPECT_EQ(Num(Call(F_LayerTilemapExists, {Val(m_layer->m_id), Val(made + 1)})), 0);
    // Tilemaps built from room data carry their layer's name.
    Tilemap_Find(m_room, made)->m_pName = m_layer->m_pName;
    // Once the tilemap carries the layer's name, the upper-case "GROUND" finds it, so this lookup
    // does not depend on case.
    EXPECT_EQ(Num(Call(F_LayerTilemapGetID, {Val("GROUND")})), made);
    // The name points at the layer's own string, so it is set back to null before the tilemap is
    // destroyed.
    Tilemap_Find(m_room, made)->m_pName = nullptr;
    Call(F_LayerTilemapDestroy, {Val(made)});
    EXPECT_EQ(Tilemap_Find(m_room, made), nullptr);
}

TEST_F(Tilemaps, CreateOnAMissingLayerIsAScriptError)
{
    EXPECT_EQ(ErrorOf([&] {
                  Call(F_LayerTilemapCreate, {Val("nowhere"), Val(0), Val(0), Val(m_tileset), Val(1), Val(1)});
              }),
              "layer_tilemap_create() - could not find specified layer in current room\n");
}

TEST_F(Tilemaps, InfoListsOnlyTilesThatAnimate)
{
    // Two frames per tile: 1 -> [1, 0] still, 2 -> [0, 7] not listed, 3 -> [3, 4], 5 -> [5, 5] still.
    static const uint32_t frames[] = {0, 0, 1, 0, 0, 7, 3, 4, 4, 0, 5, 5};
    // Of the six tiles, only tile 3 should be listed, with frames [3, 4]. The frame length of
    // 250000 microseconds is reported as 250 ms.
    CBackground* bg = Background_Data(m_tileset);
    bg->m_TileCount = 6;
    bg->m_FramesPerTile = 2;
    bg->m_FrameLength = 250000;
    bg->m_pTileIds = frames;
    Val info = Call(F_TilesetGetInfo, {Val(m_tileset)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    VXObjectBase* obj = info.v.pObj;
    EXPECT_EQ(GetObjectVar(obj, "tile_width", nullptr)->val, 16);
    EXPECT_EQ(GetObjectVar(obj, "frame_count", nullptr)->val, 2);
    EXPECT_EQ(GetObjectVar(obj, "frame_length_ms", nullptr)->val, 250);
    VXObjectBase* listed = GetObjectVar(obj, "frames", nullptr)->pObj;
    bool found = false;
    for (const char* absent : {"0", "1", "2", "4", "5"}) {
        GetObjectVar(listed, absent, &found);
        EXPECT_FALSE(found) << absent;
    }
    RefDynamicArrayOfRValue* three = GetObjectArray(listed, "3", &found);
    ASSERT_TRUE(found && three != nullptr);
    ASSERT_EQ(Array_GetLength(three), 2);
    EXPECT_EQ(Array_GetEntry(three, 0)->val, 3);
    EXPECT_EQ(Array_GetEntry(three, 1)->val, 4);
    // No collector runs here: free from the outside in, each releasing its members first.
    FREE_RValue(&info.v);
    SetUndefined(&info.v);
    VXObjectBase::Free(obj, false);
    VXObjectBase::Free(listed, false);
    VXObjectBase::Free(three, false);
}

TEST_F(Tilemaps, TilesetUvsFallBackToTheWholeTextureWithoutAPage)
{
    // This tileset has no texture page, so both UV sets come back as the whole texture, (0, 0, 1,
    // 1).
    Val uvs = Call(F_TilesetGetBaseUV, {Val(m_tileset)});
    ASSERT_EQ(uvs.Kind(), VALUE_ARRAY);
    std::vector<double> got;
    for (int i = 0; i < Array_GetLength(uvs.v.pArray); ++i) got.push_back(Array_GetEntry(uvs.v.pArray, i)->val);
    EXPECT_EQ(got, (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    dstest::FreeArrays({&uvs});
    EXPECT_EQ(ErrorOf([] { Call(F_TilesetGetTexture, {Val(77)}); }),
              "Trying to get texture from non-existing background.");
}

TEST(TilemapAnimation, FrameAdvancesByFrameTimeAndWrapsOnTheFrameCount)
{
    Tileset t;
    t.framesPerTile = 4;
    t.frameLengthUs = 100000;  // 10 frames a second
    // At 60 fps each step is 1/6 of a frame.
    EXPECT_NEAR(Tilemap_NextFrame(0.0f, t, 60.0), 1.0f / 6.0f, 1e-6);
    EXPECT_NEAR(Tilemap_NextFrame(3.9f, t, 10.0), 0.9f, 1e-5);
}

}  // namespace
