// Layer elements drawn by kind: tilemap cells with their mirror, flip and rotate bits, only the
// cells the view can see, tiles placed by their own box, stretched and colour-only backgrounds,
// and a deactivated instance's element ending its layer.
#include "room/room_draw_fixture.h"

#include "gfx/device_state.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_draw_builtins.h"
#include "room/layer_manager.h"
#include "room/room_draw.h"
#include "room/tilemap.h"
#include "support/script_error.h"
#include "value/gc_heap.h"

using namespace roomdrawtest;
using insttest::Obj;

namespace {

class LayerDraw : public RoomDraw {
protected:
    // A 64 x 64 room without views, running, with one instance layer; room pixels are window
    // pixels. Object 0 draws sprite kWhole; `more` follow it.
    void StartPlain(int width = 64, int height = 64, std::vector<std::optional<insttest::ObjectRecord>> more = {})
    {
        vxdf::Room r;
        r.width = width;
        r.height = height;
        r.colour = 0x000000;
        vxdf::RoomLayer instances;
        instances.id = 1;
        instances.kind = 2;
        instances.depth = 0;
        instances.name = "Instances";
        r.layers = {instances};
        insttest::ObjectRecord plain = Obj("oSprite");
        plain.sprite = kWhole;
        more.insert(more.begin(), plain);
        Start(more, r);
        GR_D3D_Set_View_Port(0, 0, 64, 64);
        GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
    }
    // A tilemap of w x h cells over the tile set, every cell `word`.
    void Map(int w, int h, uint32_t word)
    {
        m_cells.assign(static_cast<size_t>(w) * h, word);
        m_map.m_backgroundIndex = kTileSet;
        m_map.m_mapWidth = w;
        m_map.m_mapHeight = h;
        m_map.m_pTiles = m_cells.data();
    }
    // Vertices one draw of the map at origin (x, y) puts in the batch.
    int Vertices(const tagVXRECT& rect, float x, float y)
    {
        Graphics::Flush();
        const int before = g_CurrentVertexCount;
        DrawLayerTilemapElement(&rect, nullptr, &m_map, x, y, 0);
        const int after = g_CurrentVertexCount;
        Graphics::Flush();
        return after - before;
    }
    std::vector<uint32_t> m_cells;
    CLayerTilemapElement m_map;
};

TEST_F(LayerDraw, TileFlagsChooseWhichImageCornerEachCellCornerShows)
{
    StartPlain();
    // Image corners of tile 1: top-left red, top-right green, bottom-left blue, bottom-right white.
    struct Case {
        bool mirror, flip, rotate;
        uint32_t tl, tr, bl, br;
    } cases[] = {
        {false, false, false, kRed, kGreen, kBlue, kWhite},  {true, false, false, kGreen, kRed, kWhite, kBlue},
        {false, true, false, kBlue, kWhite, kRed, kGreen},   {true, true, false, kWhite, kBlue, kGreen, kRed},
        {false, false, true, kBlue, kRed, kWhite, kGreen},   {true, false, true, kWhite, kGreen, kBlue, kRed},
        {false, true, true, kRed, kBlue, kGreen, kWhite},    {true, true, true, kGreen, kWhite, kRed, kBlue},
    };
    Map(8, 1, 0);
    for (int i = 0; i < 8; ++i) {
        const Case& c = cases[i];
        m_cells[static_cast<size_t>(i)] = 1 | (c.mirror ? kTileMirrorBit : 0) | (c.flip ? kTileFlipBit : 0) |
                                          (c.rotate ? kTileRotateBit : 0);
    }
    const tagVXRECT all = {0, 0, 64, 64};
    DrawLayerTilemapElement(&all, nullptr, &m_map, 0, 8, 0);
    Expect("/tmp/vx_layerdraw_tile_flags.png", {});
    for (int i = 0; i < 8; ++i) {
        const Case& c = cases[i];
        const int x = 8 * i;
        EXPECT_EQ(At(x + 1, 9), c.tl) << "case " << i;
        EXPECT_EQ(At(x + 6, 9), c.tr) << "case " << i;
        EXPECT_EQ(At(x + 1, 14), c.bl) << "case " << i;
        EXPECT_EQ(At(x + 6, 14), c.br) << "case " << i;
    }
}

TEST_F(LayerDraw, OnlyCellsTheVisibleRectangleCanSeeSendVertices)
{
    StartPlain();
    Map(100, 100, 1);
    struct Case {
        tagVXRECT rect;
        float x, y;
        int vertices;
    } cases[] = {
        {{0, 0, 64, 64}, 0, 0, 9 * 9 * 6},            // the cells touching the view and one more
        {{-100, -100, -10, -10}, 0, 0, 0},            // wholly outside: nothing allocated
        {{0, 0, 64, 64}, 10.7f, 0, 7 * 9 * 6},        // window from the truncated origin
        {{400, 400, 464, 464}, 0, 0, 9 * 9 * 6},      // scrolled inside the map
        {{780, 780, 900, 900}, 0, 0, 3 * 3 * 6},      // clipped at the map's far edge
    };
    for (const Case& c : cases) EXPECT_EQ(Vertices(c.rect, c.x, c.y), c.vertices) << c.rect.left << "," << c.x;
    // Empty cells (every even column here) draw nothing, and the vertices counted for them go back.
    for (size_t i = 0; i < m_cells.size(); i += 2) m_cells[i] = 0;
    EXPECT_EQ(Vertices({0, 0, 16, 16}, 0, 0), 1 * 3 * 6);
    // A masked-off index is empty too.
    m_map.m_tiledataMask = 0x7FFFFFFE;
    EXPECT_EQ(Vertices({0, 0, 16, 16}, 0, 0), 0);
}

TEST_F(LayerDraw, QuadsStartAtTheExactOrigin)
{
    StartPlain();
    Map(2, 1, 1);
    const tagVXRECT all = {0, 0, 64, 64};
    DrawLayerTilemapElement(&all, nullptr, &m_map, 10.7f, 0, 0);
    Expect("/tmp/vx_layerdraw_origin.png", {{10, 1, kBlack}, {11, 1, kRed}, {15, 1, kGreen}, {18, 1, kGreen}, {19, 1, kRed}});
}

TEST_F(LayerDraw, TileIndicesOutsideTheFrameTableDrawNothing)
{
    StartPlain();
    Map(3, 1, 0);
    m_cells = {5, 0x7FFFF, 1};
    const tagVXRECT all = {0, 0, 64, 64};
    EXPECT_EQ(Vertices(all, 0, 0), 6);
}

TEST_F(LayerDraw, DrawTileUsesTheDrawColourAndTheTileWord)
{
    StartPlain();
    const tagVXRECT all = {0, 0, 64, 64};
    CBackground* set = Background_Data(kTileSet);
    DrawTile(&all, set, 1 | kTileMirrorBit, 0, 8, 8, 0);
    DrawTile(&all, set, 0, 0, 24, 8, 0);  // the empty tile
    Expect("/tmp/vx_layerdraw_tile.png", {{9, 9, kGreen}, {14, 9, kRed}, {25, 9, kBlack}});
}

TEST_F(LayerDraw, LegacyTilesAreCulledByTheirOwnBoxAndDrawnAtTheLayerOffset)
{
    StartPlain();
    CLayer layer;
    layer.m_xoffset = 20;
    CLayerOldTilemapElement tiles;
    tiles.m_Slabs = CLayerManager::GetTilesFromPool(2);
    CTileSlab* slab = tiles.m_Slabs.m_pFirst;
    // The white quadrant at x 0: its box touches the view, so it shows at 20.
    slab->m_tiles[0] = {0, 0, kWhole, 8, 8, 8, 8, 0, 1, 1, 1, 0xFFFFFF, 1, true};
    // The red quadrant at x 34: its box lies right of the view, so it does not show at 54.
    slab->m_tiles[1] = {34, 20, kWhole, 0, 0, 8, 8, 0, 2, 1, 1, 0xFFFFFF, 1, true};
    slab->m_count = 2;
    const tagVXRECT left = {0, 0, 32, 64};
    DrawLayerOldTilemapElement(&left, &layer, &tiles);
    Expect("/tmp/vx_layerdraw_legacy_tiles.png", {{21, 3, kWhite}, {3, 3, kBlack}, {57, 23, kBlack}});
    while (CTileSlab* s = tiles.m_Slabs.m_pFirst) {
        tiles.m_Slabs.Remove(s);
        CLayerManager::m_TilePool.ReturnToPool(s);
    }
}

TEST_F(LayerDraw, StretchedBackgroundsFillTheRoomAndColourOnlyOnesTheTarget)
{
    StartPlain(64, 32);
    CLayer* layer = CLayerManager::AddLayer(m_room, 10, "Back");
    CBackQS2 record = {true, false, kWhole, false, false, 1, 1, true, 0xFFFFFF, 1, 0, 0, 0};
    CLayerBackgroundElement back;
    back.m_pBackground = &record;
    const tagVXRECT view = {0, 0, 64, 32};
    DrawLayerBackgroundElement(&view, layer, &back);  // 16 x 16 stretched by 4 x 2
    Expect("/tmp/vx_layerdraw_stretch.png", {{10, 10, kRed}, {40, 10, kGreen}, {10, 20, kBlue}, {40, 20, kWhite}});
    record.index = -1;
    record.blend = 0x00FFFF;
    const tagVXRECT corner = {0, 0, 1, 1};
    DrawLayerBackgroundElement(&corner, layer, &back);
    Expect("/tmp/vx_layerdraw_fill.png", {{1, 1, kYellow}, {62, 62, kYellow}});
}

TEST_F(LayerDraw, ADeactivatedInstanceEndsItsLayer)
{
    StartPlain();
    CLayer* layer = CLayerManager::GetLayerFromName(m_room, "Instances");
    CInstance* first = AddOn("Instances", 0, 0, 0);
    CInstance* asleep = AddOn("Instances", 0, 20, 0);
    asleep->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    // Instances join at the head: the list is [asleep, first] after a sprite put in front.
    CLayerSpriteElement* before = CLayerManager::GetNewSpriteElement();
    before->m_spriteIndex = kQuadrants;
    before->m_x = 40;
    CLayerManager::AddElementToLayer(m_room, layer, before, false);
    (void)first;
    DrawRoomLayers(&g_roomExtents);
    Expect("/tmp/vx_layerdraw_deactivated.png", {{41, 1, kRed}, {21, 1, kBlack}, {1, 1, kBlack}});
}

// Instances of one object, sprite and image transform in a row share the work of their quads:
// each must still draw where and as it would alone, a changed transform must draw changed, and a
// draw event in between (here one that moves the sprite's origin) must be seen by those after it.
TEST_F(LayerDraw, InstancesInARowDrawAsEachWouldAlone)
{
    StartPlain(64, 64, {Obj("oCentre", -1, {{EVENT_DRAW, {{0, kCentreWhole}}}})});
    struct Placed {
        int object;
        float x, y;
        float xscale;
        uint32_t blend;
    };
    // In drawing order; instances join the layer at its head, so they are added the other way.
    const Placed placed[] = {
        {0, 0, 0, 1, 0xFFFFFF},   {0, 20, 0, 1, 0xFFFFFF}, {0, 40, 0, 0.5f, 0xFFFFFF},
        {0, 0, 24, 1, 0x0000FF},  {0, 20, 24, 1, 0xFFFFFF}, {0, 40, 24, 0.5f, 0xFFFFFF},
        {0, 20, 44, 1, 0xFFFFFF}, {1, 0, 0, 1, 0xFFFFFF},   {0, 40, 44, 1, 0xFFFFFF},
    };
    for (int i = static_cast<int>(std::size(placed)) - 1; i >= 0; --i) {
        const Placed& p = placed[i];
        CInstance* inst = AddOn("Instances", p.object, p.x, p.y);
        inst->SetImageScaleX(p.xscale);
        if (p.blend != 0xFFFFFF) {
            inst->i_imageblend = p.blend;
            inst->m_Instflags &= ~INSTANCE_FLAG_UNTRANSFORMED;
        }
    }
    DrawRoomLayers(&g_roomExtents);
    Expect("/tmp/vx_layerdraw_row.png",
           {// Plain twice: all four quadrants at each place.
            {1, 1, kRed}, {9, 1, kGreen}, {1, 9, kBlue}, {9, 9, kWhite}, {21, 1, kRed}, {29, 9, kWhite},
            // Half as wide.
            {41, 1, kRed}, {45, 1, kGreen}, {49, 1, kBlack},
            // Red blend, then plain again.
            {1, 25, kRed}, {9, 25, kBlack}, {9, 33, kRed}, {21, 25, kRed}, {29, 25, kGreen}, {29, 33, kWhite},
            {45, 25, kGreen}, {49, 25, kBlack},
            // Drawn before and after the event moved the origin to the centre.
            {21, 45, kRed}, {29, 53, kWhite}, {33, 37, kRed}, {41, 37, kGreen}, {41, 45, kWhite}, {49, 45, kBlack}});
}

}  // namespace

namespace {

class TilemapBuiltins : public LayerDraw {};

TEST_F(TilemapBuiltins, DrawTilemapAndDrawTileDrawOutsideTheLayerWalk)
{
    vxdf::Room r;
    r.width = r.height = 64;
    vxdf::RoomLayer map;
    map.id = 1;
    map.kind = 4;
    map.name = "Map";
    map.tileset = RoomDraw::kTileSet;
    map.cellsWide = 2;
    map.cellsHigh = 1;
    map.cells = {1, 1 | kTileFlipBit};
    r.layers = {map};
    Start({}, r);
    GR_D3D_Set_View_Port(0, 0, 64, 64);
    GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
    CLayer* layer = CLayerManager::GetLayerFromName(m_room, "Map");
    const int id = CLayerManager::GetElementFromName(layer, "Map")->m_id;
    RValue result;
    RValue args[5] = {RealRValue(id), RealRValue(8), RealRValue(40)};
    F_DrawTilemap(result, nullptr, nullptr, 3, args);
    EXPECT_EQ(REAL_RValue(&result), -1.0);
    RValue tile[5] = {RealRValue(RoomDraw::kTileSet), RealRValue(1 | kTileMirrorBit), RealRValue(0), RealRValue(40),
                      RealRValue(8)};
    F_DrawTile(result, nullptr, nullptr, 5, tile);
    tile[1] = RealRValue(2);  // past the tile set's two tiles: nothing
    tile[3] = RealRValue(48);
    F_DrawTile(result, nullptr, nullptr, 5, tile);
    Expect("/tmp/vx_layerdraw_builtins.png", {{9, 41, kRed}, {17, 41, kBlue}, {41, 9, kGreen}, {49, 9, kBlack}});
}

// The error structs live on the collected heap.
class DrawTilemapErrors : public gctest::Heap {};

TEST_F(DrawTilemapErrors, AWrongArgumentCountNamesTheBuiltIn)
{
    RValue result;
    RValue args[5] = {RealRValue(0), RealRValue(0), RealRValue(0), RealRValue(0), RealRValue(0)};
    EXPECT_EQ(testsupport::ErrorOf([&] { F_DrawTilemap(result, nullptr, nullptr, 2, args); }),
              "draw_tilemap() - wrong number of arguments");
    EXPECT_EQ(testsupport::ErrorOf([&] { F_DrawTile(result, nullptr, nullptr, 4, args); }),
              "draw_tile() - wrong number of arguments");
}

}  // namespace
