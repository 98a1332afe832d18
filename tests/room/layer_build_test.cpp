// Layers built from the room data: every layer kind, the element order, effect parameters and the
// layer id watermark.
#include "room/room_fixture.h"

using namespace roomtest;

namespace {

// Holds no state of its own. Load, Write, Put, U32, Layer and m_records all come from RoomFixture.
class LayerBuild : public RoomFixture {};

// Casts each element to T without checking its type, so callers choose T to match the layer's kind
// or use CLayerElementBase.
template <typename T>
std::vector<T*> Elements(const CLayer* layer)
{
    std::vector<T*> out;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) out.push_back(static_cast<T*>(e));
    return out;
}

TEST_F(LayerBuild, EveryLayerKindBecomesItsElements)
{
    vxdf::Room r;
    // As the checks below use them, Layer takes the layer id, a kind code, the depth and the name.
    vxdf::RoomLayer back = Layer(3, 1, 300, "Background");
    back.xoffset = 1.5f;
    back.yoffset = -2.0f;
    back.hspeed = 0.5f;
    back.vspeed = 0.25f;
    back.visible = 0;
    back.effectEnabled = 0;
    // The background fields are positional. The checks show what came through: index 6, a blend
    // colour with alpha in its top byte, image index 2, speed 0.5 and playback type 1.
    back.background = {1, 1, 6, 1, 0, 1, 0x80102030u, 2.0f, 0.5f, 1};
    vxdf::RoomLayer inst = Layer(4, 2, 100, "Instances");
    inst.instances = {100001, 100002};
    vxdf::RoomLayer assets = Layer(5, 3, 50, "Assets");
    vxdf::RoomTile tile;
    tile.x = 16;
    tile.y = 32;
    tile.index = 2;
    tile.left = 8;
    tile.top = 4;
    tile.width = 24;
    tile.height = 12;
    tile.xscale = 2.0f;
    tile.colour = 0xFF00FF00u;
    assets.tiles = {tile};
    // The colour 0x7F0000FF gives blend 0xFF and alpha 127/255; the 3.0 shows up as both image
    // index and sequence position.
    vxdf::RoomLayerAsset sprite{"spr", 9, 10, 20, 1.5f, 0.5f, 0x7F0000FFu, 2.0f, 1, 3.0f, 45.0f};
    vxdf::RoomLayerAsset seq{"seq", 11, 30, 40, 1.0f, 2.0f, 0xFFFFFFFFu, 0.5f, 1, 12.0f, 90.0f};
    vxdf::RoomLayerAsset part{"ps", 13, 50, 60, 3.0f, 4.0f, 0x00123456u, 0, 0, 0, 30.0f};
    assets.sprites = {sprite};
    assets.sequences = {seq};
    assets.particles = {part};
    vxdf::RoomLayer map = Layer(6, 4, 0, "Tiles");
    map.tileset = 2;
    map.cellsWide = 3;
    map.cellsHigh = 2;
    map.cells = {1, 2, 3, 4, 5, 6};
    vxdf::RoomLayer noTileset = Layer(7, 4, -10, "NoTileset");
    vxdf::RoomLayer empty = Layer(8, 5, -20, "Empty");
    r.layers = {back, inst, assets, map, noTileset, empty};
    // Load takes the room records; on failure, LoadError_Text gives the reason.
    ASSERT_TRUE(Load({r})) << LoadError_Text();
    CRoom* room = Room_Data(0);
    ASSERT_EQ(CLayerManager::GetNumLayersInRoom(room), 6);
    EXPECT_TRUE(CLayerManager::IsLayerListInOrder(room));

    // The lookup with "BACKGROUND" finds the layer named "Background", so name lookup ignores
    // case.
    CLayer* b = CLayerManager::GetLayerFromName(room, "BACKGROUND");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_id, 3);
    EXPECT_EQ(b->m_depth, 300);
    EXPECT_EQ(b->m_xoffset, 1.5f);
    EXPECT_EQ(b->m_yoffset, -2.0f);
    EXPECT_EQ(b->m_hspeed, 0.5f);
    EXPECT_EQ(b->m_vspeed, 0.25f);
    EXPECT_FALSE(b->m_visible);
    EXPECT_FALSE(b->m_effectEnabled);
    EXPECT_FALSE(b->m_effectToBeEnabled);
    EXPECT_TRUE(MemoryInWad(b->m_pName));  // names stay in the data file
    auto backs = Elements<CLayerBackgroundElement>(b);
    ASSERT_EQ(backs.size(), 1u);
    const CBackQS2& q = *backs[0]->m_pBackground;
    EXPECT_STREQ(backs[0]->m_pName, "Background");
    EXPECT_TRUE(q.visible);
    EXPECT_TRUE(q.foreground);
    EXPECT_EQ(q.index, 6);
    EXPECT_TRUE(q.htiled);
    EXPECT_FALSE(q.vtiled);
    EXPECT_TRUE(q.stretch);
    EXPECT_EQ(q.blend, 0x102030u);
    // Alpha comes from the colour's top byte: 0x80 is 128, and 128 / 255 is the value expected.
    EXPECT_FLOAT_EQ(q.alpha, 128.0f / 255.0f);
    EXPECT_EQ(q.imageIndex, 2.0f);
    EXPECT_EQ(q.imageSpeed, 0.5f);
    EXPECT_EQ(q.playbackSpeedType, 1);
    // The record has no scale, so both scales are 1.
    EXPECT_EQ(q.xscale, 1.0f);
    EXPECT_EQ(q.yscale, 1.0f);

    // Elements made here are listed in the reverse of their record order.
    auto insts = Elements<CLayerInstanceElement>(CLayerManager::GetLayerFromID(room, 4));
    ASSERT_EQ(insts.size(), 2u);
    EXPECT_EQ(insts[0]->m_instanceID, 100002);
    EXPECT_EQ(insts[1]->m_instanceID, 100001);
    EXPECT_EQ(insts[0]->m_pInstance, nullptr);
    // The room's instance element lookup already maps id 100001 to its element, although no
    // instance exists yet.
    EXPECT_EQ(room->m_InstanceElementLookup.m_elements[room->m_InstanceElementLookup.FindPositionCheckKey(100001)].v,
              insts[1]);

    // The records go tile, sprite, sequence, particle system, and the list comes out reversed, so
    // the particle system leads and the tile is last.
    auto all = Elements<CLayerElementBase>(CLayerManager::GetLayerFromID(room, 5));
    ASSERT_EQ(all.size(), 4u);
    ASSERT_EQ(all[0]->m_type, eLayerElementType_ParticleSystem);
    ASSERT_EQ(all[1]->m_type, eLayerElementType_Sequence);
    ASSERT_EQ(all[2]->m_type, eLayerElementType_Sprite);
    ASSERT_EQ(all[3]->m_type, eLayerElementType_Tile);
    const auto& p = *static_cast<CLayerParticleElement*>(all[0]);
    EXPECT_STREQ(p.m_pName, "ps");
    EXPECT_EQ(p.m_ps, 13);
    // Loading makes no particle system yet, so the system id is -1.
    EXPECT_EQ(p.m_systemID, -1);
    EXPECT_EQ(p.m_x, 50.0f);
    EXPECT_EQ(p.m_y, 60.0f);
    EXPECT_EQ(p.m_xscale, 3.0f);
    EXPECT_EQ(p.m_yscale, 4.0f);
    EXPECT_EQ(p.m_blend, 0x123456u);
    // The colour 0x00123456 has a zero top byte, so alpha is 0 while the blend keeps the low three
    // bytes.
    EXPECT_EQ(p.m_alpha, 0.0f);
    EXPECT_EQ(p.m_angle, 30.0f);
    const auto& sq = *static_cast<CLayerSequenceElement*>(all[1]);
    EXPECT_STREQ(sq.m_pName, "seq");
    EXPECT_EQ(sq.m_sequenceIndex, 11);
    EXPECT_EQ(sq.m_instanceIndex, -1);
    EXPECT_EQ(sq.m_x, 30.0f);
    EXPECT_EQ(sq.m_imageScaleY, 2.0f);
    // 0xFFFFFFFF splits into blend 0xFFFFFF and alpha 255/255 = 1.
    EXPECT_EQ(sq.m_imageBlend, 0xFFFFFFu);
    EXPECT_EQ(sq.m_imageAlpha, 1.0f);
    EXPECT_EQ(sq.m_speedScale, 0.5f);
    EXPECT_EQ(sq.m_playbackSpeedType, 1);
    EXPECT_EQ(sq.m_headPosition, 12.0f);
    EXPECT_EQ(sq.m_imageAngle, 90.0f);
    const auto& sp = *static_cast<CLayerSpriteElement*>(all[2]);
    EXPECT_STREQ(sp.m_pName, "spr");
    EXPECT_EQ(sp.m_spriteIndex, 9);
    EXPECT_EQ(sp.m_x, 10.0f);
    EXPECT_EQ(sp.m_y, 20.0f);
    EXPECT_EQ(sp.m_imageScaleX, 1.5f);
    EXPECT_EQ(sp.m_imageScaleY, 0.5f);
    EXPECT_EQ(sp.m_imageBlend, 0xFFu);
    EXPECT_FLOAT_EQ(sp.m_imageAlpha, 127.0f / 255.0f);
    EXPECT_EQ(sp.m_imageSpeed, 2.0f);
    EXPECT_EQ(sp.m_playbackspeedtype, 1);
    EXPECT_EQ(sp.m_imageIndex, 3.0f);
    EXPECT_EQ(sp.m_sequencePos, 3.0f);
    EXPECT_EQ(sp.m_imageAngle, 45.0f);
    const auto& t = *static_cast<CLayerTileElement*>(all[3]);
    // Tiles carry no name.
    EXPECT_EQ(t.m_pName, nullptr);
    EXPECT_TRUE(t.m_visible);
    EXPECT_EQ(t.m_index, 2);
    EXPECT_EQ(t.m_x, 16.0f);
    EXPECT_EQ(t.m_y, 32.0f);
    EXPECT_EQ(t.m_xo, 8);
    EXPECT_EQ(t.m_yo, 4);
    EXPECT_EQ(t.m_w, 24);
    EXPECT_EQ(t.m_h, 12);
    EXPECT_EQ(t.m_xscale, 2.0f);
    EXPECT_EQ(t.m_yscale, 1.0f);
    // 0xFF00FF00 splits into blend 0xFF00 and alpha 1.
    EXPECT_EQ(t.m_blend, 0xFF00u);
    EXPECT_EQ(t.m_alpha, 1.0f);

    auto maps = Elements<CLayerTilemapElement>(CLayerManager::GetLayerFromID(room, 6));
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0]->m_backgroundIndex, 2);
    EXPECT_EQ(maps[0]->m_mapWidth, 3);
    EXPECT_EQ(maps[0]->m_mapHeight, 2);
    EXPECT_EQ(maps[0]->m_tiledataMask, 0x7FFFFFFFu);
    EXPECT_TRUE(MemoryInWad(maps[0]->m_pTiles));
    // The sixth and last cell, read from the tile data in place.
    EXPECT_EQ(maps[0]->m_pTiles[5], 6u);
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 7)->m_elements.m_Count, 0);  // tileset -1
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, 8)->m_elements.m_Count, 0);

    // Every element is found by its id; the ids are consecutive in record order.
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) {
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
            CLayer* found = nullptr;
            EXPECT_EQ(CLayerManager::GetElementFromID(room, e->m_id, &found), e);
            EXPECT_EQ(found, l);
        }
    }
    // Ids follow record order even though the list is reversed. The tile, recorded first, has the
    // lowest id in this layer, and the particle system, recorded last, has three more.
    EXPECT_EQ(all[0]->m_id, all[3]->m_id + 3);
}

TEST_F(LayerBuild, AssetListsThatAreAbsentMakeNoElements)
{
    vxdf::Room r;
    vxdf::RoomLayer assets = Layer(1, 3, 0, "Assets");
    assets.assetListsAbsent = true;
    r.layers = {assets};
    ASSERT_TRUE(Load({r})) << LoadError_Text();
    // An assets layer whose lists are absent still loads, with no elements.
    EXPECT_EQ(CLayerManager::GetLayerFromID(Room_Data(0), 1)->m_elements.m_Count, 0);
}

TEST_F(LayerBuild, LayerIdsFromTheDataRaiseTheWatermark)
{
    // Both counters are reset so the watermark reflects only this load.
    CLayerManager::m_LayerIDWatermark = 0;
    CLayerManager::m_CurrentLayerID = 0;
    vxdf::Room r;
    // The data ids come as 7 then 3. The watermark takes the highest, 7, not the last, so the next
    // new layer gets 8.
    r.layers = {Layer(7, 5, 0, "A"), Layer(3, 5, 0, "B")};
    ASSERT_TRUE(Load({r}));
    EXPECT_EQ(CLayerManager::m_LayerIDWatermark, 7);
    EXPECT_EQ(CLayerManager::AddLayer(Room_Data(0), 0, "C")->m_id, 8);
}

// Linear search of the effect info's parameters by exact name; gives nullptr when no entry
// matches.
const LayerEffectParam* Param(const CLayerEffectInfo* info, const char* name)
{
    for (int i = 0; i < info->m_numParams; ++i)
        if (std::strcmp(info->m_pParams[i].m_pName, name) == 0) return &info->m_pParams[i];
    return nullptr;
}

std::vector<float> Reals(const LayerEffectParam* p)
{
    // Treats the values as floats, so use it only on float parameters.
    const auto* v = static_cast<const float*>(p->m_pValues);
    return std::vector<float>(v, v + p->m_elements);
}

TEST_F(LayerBuild, EffectParametersBecomeTheLayersEffectInfo)
{
    vxdf::Room r;
    vxdf::RoomLayer fx = Layer(1, 6, 0, "Effect");
    fx.effectType = "_filter_tint";
    // Colour values give four floats with the first byte after "#" as the fourth component.
    // "#80FF0000" yields a fourth value of 128/255 and a third of 1, as the g_Pair checks show.
    fx.params = {
        {1, "g_Tint", "#FF0000FF"},
        {0, "g_Strength", "0.5"},
        {1, "g_Pair", "#00000000"},
        {1, "g_Pair", "#80FF0000"},
        {2, "g_Texture", "noise.png"},
        {2, "g_Sampler", "sprNoise"},
        {0, "g_Unset", ""},
        {1, "g_Plain", "red"},
    };
    vxdf::RoomLayer single = Layer(2, 1, 10, "Tinted");
    single.effectType = "_filter_tint";
    single.params = {{0, "g_Strength", "2"}};
    r.layers = {fx, single};
    ASSERT_TRUE(Load({r})) << LoadError_Text();
    const CLayerEffectInfo* info = CLayerManager::GetLayerFromID(Room_Data(0), 1)->m_pInitialEffectInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->m_pName, "_filter_tint");
    EXPECT_FALSE(info->m_bSingleLayerOnly);  // an effect layer: applies to what is below
    // Eight records give five entries. The two g_Pair records merge and g_Texture is dropped. With
    // g_Tint, g_Strength, g_Pair, g_Sampler and g_Plain present, g_Unset and its empty value made
    // no entry.
    ASSERT_EQ(info->m_numParams, 5);
    EXPECT_EQ(Reals(Param(info, "g_Tint")), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(Param(info, "g_Tint")->m_type, FAE_PARAM_FLOAT);
    EXPECT_EQ(Reals(Param(info, "g_Strength")), (std::vector<float>{0.5f}));
    const std::vector<float> pair = Reals(Param(info, "g_Pair"));
    // The two merged colours contribute four floats each, eight in all.
    ASSERT_EQ(pair.size(), 8u);
    EXPECT_EQ(pair[4], 0.0f);
    EXPECT_EQ(pair[6], 1.0f);
    EXPECT_FLOAT_EQ(pair[7], 128.0f / 255.0f);
    EXPECT_EQ(Param(info, "g_Texture"), nullptr);  // image files are dropped
    const LayerEffectParam* sampler = Param(info, "g_Sampler");
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->m_type, FAE_PARAM_SAMPLER);
    ASSERT_EQ(sampler->m_elements, 1);
    EXPECT_STREQ(static_cast<char**>(sampler->m_pValues)[0], "sprNoise");
    EXPECT_EQ(Reals(Param(info, "g_Plain")), (std::vector<float>{0, 0, 0, 0}));  // no "#": zeros

    const CLayerEffectInfo* own = CLayerManager::GetLayerFromID(Room_Data(0), 2)->m_pInitialEffectInfo;
    ASSERT_NE(own, nullptr);
    // The same effect on a layer of another kind applies to that layer alone.
    EXPECT_TRUE(own->m_bSingleLayerOnly);
}

TEST_F(LayerBuild, AParameterNameThatRecursAddsToItsFirstEntry)
{
    vxdf::Room r;
    vxdf::RoomLayer fx = Layer(1, 6, 0, "Effect");
    fx.effectType = "_filter_x";
    // A repeated name appends its value to that name's first entry, in record order: a collects 1,
    // 3 and 5, and b collects 2 and 4.
    fx.params = {{0, "a", "1"}, {0, "b", "2"}, {0, "a", "3"}, {0, "b", "4"}, {0, "a", "5"}};
    r.layers = {fx};
    ASSERT_TRUE(Load({r})) << LoadError_Text();
    const CLayerEffectInfo* info = CLayerManager::GetLayerFromID(Room_Data(0), 1)->m_pInitialEffectInfo;
    ASSERT_EQ(info->m_numParams, 2);
    EXPECT_EQ(Reals(Param(info, "a")), (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(Reals(Param(info, "b")), (std::vector<float>{2, 4}));
}

TEST_F(LayerBuild, DamagedLayerRecordsGiveAClearError)
{
    struct Case {
        const char* what;
        vxdf::RoomLayer layer;
        // Each case writes a valid room, then damage overwrites one 32-bit value at a fixed offset
        // from the base it is given. Loading must then fail with text containing message.
        void (*damage)(LayerBuild&, uint32_t layer);
        const char* message;
    };
    vxdf::RoomLayer map = Layer(1, 4, 0, "Tiles");
    map.tileset = 0;
    map.cellsWide = 2;
    map.cellsHigh = 2;
    map.cells = {0, 0, 0, 0};
    vxdf::RoomLayer inst = Layer(1, 2, 0, "Instances");
    inst.instances = {100001};
    vxdf::RoomLayer fx = Layer(1, 6, 0, "Effect");
    fx.effectType = "_filter_x";
    fx.params = {{0, "a", "1"}};
    // In the negative-size case, 0xFFFFFFFF is read as a signed -1, which is why the message
    // reports 2 x -1 cells.
    const Case cases[] = {
        {"tilemap larger than its data", map, [](LayerBuild& t, uint32_t l) { t.Put(l + 48 + 4, 0x10000); },
         "tilemap cells"},
        {"tilemap of negative size", map, [](LayerBuild& t, uint32_t l) { t.Put(l + 48 + 8, 0xFFFFFFFFu); },
         "is a tilemap of 2 x -1 cells"},
        {"instance count past the chunk", inst, [](LayerBuild& t, uint32_t l) { t.Put(l + 48, 0x7FFFFFFF); },
         "instance layer"},
        {"effect parameters past the chunk", fx, [](LayerBuild& t, uint32_t l) { t.Put(l + 44, 0x20000000); },
         "layer effect parameters"},
        {"parameter value outside the file", fx, [](LayerBuild& t, uint32_t l) { t.Put(l + 48 + 8, 0xFFFFFFF0u); },
         "effect parameter value lies outside the data file"},
    };
    for (const Case& c : cases) {
        vxdf::Room r;
        r.layers = {c.layer};
        Write({r});
        // U32 reads from the room data just written; the value passed to damage is the base that
        // every case's patch offsets from.
        const uint32_t layers = U32(m_records[0] + 88);
        c.damage(*this, U32(layers + 4));
        // Clears the error first, so the checked text comes from this load alone.
        LoadError_Clear();
        EXPECT_FALSE(Load()) << c.what;
        EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos) << c.what << ": " << LoadError_Text();
        // A failed load must leave no rooms behind.
        EXPECT_EQ(Room_Number(), 0) << c.what;
    }
}

}  // namespace
