// The room's layer animation step, legacy background scrolling, the legacy tile array and the
// room's id lists.
#include <memory>
#include "instance/instance.h"
#include "platform/timing.h"
#include "room/room_fixture.h"
#include "room/tilemap.h"
#include "sprite/background.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

using namespace roomtest;

namespace {

// Value-initialising with {} leaves every field not set below at zero, and each tile starts
// visible so that the hide tests have something to change.
RTile Tile(float x, float y, int w, int h, float depth, float xscale = 1, float yscale = 1)
{
    RTile t{};
    t.x = x;
    t.y = y;
    t.w = w;
    t.h = h;
    t.depth = depth;
    t.xscale = xscale;
    t.yscale = yscale;
    t.visible = true;
    return t;
}

// Each test gets a fresh room from Room_Add, and m_room points at that room's data.
class LegacyTiles : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        m_room = Room_Data(Room_Add());
    }

    // Tiles in array order by the order they were added (1-based).
    std::vector<int> Order() const
    {
        std::vector<int> order;
        // Subtracting the first id turns ids into add order, which holds only while ids are handed
        // out one after another. For example, ids 41, 42, 43 with a first id of 41 give 1, 2, 3.
        for (int i = 0; i < m_room->m_numTiles; ++i) order.push_back(m_room->m_pTiles[i].id - m_firstId + 1);
        return order;
    }

    void Add(std::initializer_list<RTile> tiles)
    {
        for (const RTile& t : tiles) {
            const int index = m_room->AddTile(&t);
            // AddTile returns the array index, so the id is read back from there, and only the
            // first tile of the test fixes m_firstId.
            if (m_firstId < 0) m_firstId = m_room->m_pTiles[index].id;
        }
    }

    CRoom* m_room = nullptr;
    int m_firstId = -1;
};

TEST_F(LegacyTiles, NewTilesTakeIdsFromTheRoomCounterAndAreFoundById)
{
    const int before = Room_Get_maxtileid();
    Add({Tile(0, 0, 1, 1, 0), Tile(0, 0, 1, 1, 0), Tile(0, 0, 1, 1, 0)});
    // Ids continue the room counter, so three tiles take before + 1 to before + 3 and leave the
    // counter at before + 3.
    EXPECT_EQ(m_firstId, before + 1);
    EXPECT_EQ(Room_Get_maxtileid(), before + 3);
    // FindTile returns the array index, not the id: the second tile sits at index 1, and an id
    // never handed out gives -1.
    EXPECT_EQ(m_room->FindTile(before + 2), 1);
    EXPECT_EQ(m_room->FindTile(before + 99), -1);
    m_room->DeleteTile(0);
    // Deleting index 0 shifts the later tiles down, so the second tile now sits at index 0.
    EXPECT_EQ(m_room->FindTile(before + 2), 0);
    m_room->DeleteTile(7);  // outside: nothing
    EXPECT_EQ(m_room->m_numTiles, 2);
    m_room->DeleteTile(0);
    m_room->DeleteTile(0);
    // Deleting the last tile frees the array, which leaves the pointer null and m_lastTile back at
    // -1.
    EXPECT_EQ(m_room->m_pTiles, nullptr);
    EXPECT_EQ(m_room->m_lastTile, -1);
}

TEST_F(LegacyTiles, SortIsByDecreasingDepthAndKeepsEqualDepthsInOrder)
{
    Add({Tile(0, 0, 1, 1, 10), Tile(0, 0, 1, 1, 20), Tile(0, 0, 1, 1, 20), Tile(0, 0, 1, 1, 5)});
    m_room->SortTiles();
    // Depths 10, 20, 20, 5 sort to 20, 20, 10, 5, and the two tiles at 20 keep their add order as
    // 2 then 3.
    EXPECT_EQ(Order(), (std::vector<int>{2, 3, 1, 4}));
}

TEST_F(LegacyTiles, DepthEditsTouchOnlyTilesOfExactlyThatDepth)
{
    // The 10.5 tile shows that the depth match is exact and not rounded.
    Add({Tile(0, 0, 1, 1, 10), Tile(0, 0, 1, 1, 10.5f), Tile(5, 5, 1, 1, 10), Tile(0, 0, 1, 1, 3)});
    m_room->HideTilesDepth(10);
    EXPECT_FALSE(m_room->m_pTiles[0].visible);
    EXPECT_TRUE(m_room->m_pTiles[1].visible);
    // Only the tiles at depth 10 move, so the third tile goes from (5, 5) to (7, 4) and the 10.5
    // tile stays at 0.
    m_room->ShiftTilesDepth(10, 2, -1);
    EXPECT_EQ(m_room->m_pTiles[2].x, 7);
    EXPECT_EQ(m_room->m_pTiles[2].y, 4);
    EXPECT_EQ(m_room->m_pTiles[1].x, 0);
    // Moving the depth-3 tile to depth 10 lets the delete take it along with tiles 1 and 3, so
    // only the 10.5 tile is left.
    m_room->ChangeTilesDepth(3, 10);
    m_room->DeleteTilesDepth(10);
    EXPECT_EQ(Order(), (std::vector<int>{2}));
}

TEST_F(LegacyTiles, PointLookupUsesHalfOpenBoxesAndTheNearestCentre)
{
    // Tile 2 is mirrored: it covers x 0..16 like tile 1 but its centre lies at 8 too; tile 3's
    // centre (4, 4) is nearer the point (3, 3).
    Add({Tile(0, 0, 16, 16, 1), Tile(16, 0, 16, 16, 1, -1, 1), Tile(0, 0, 8, 8, 1), Tile(0, 0, 8, 8, 2)});
    // The point (3, 3) lies inside tiles 1, 2 and 3 at depth 1. The centre of tile 3 at (4, 4) is
    // nearer than (8, 8), so its index 2 wins.
    EXPECT_EQ(m_room->FindTileAtDepth(1, 3, 3), 2);
    EXPECT_EQ(m_room->FindTileAtDepth(1, 12, 12), 0);  // first of two equal centres
    EXPECT_EQ(m_room->FindTileAtDepth(1, 16, 3), -1);  // the right edge is outside
    // No tile has depth 7, so the lookup finds nothing.
    EXPECT_EQ(m_room->FindTileAtDepth(7, 3, 3), -1);
    // Every depth-1 tile that covers (3, 3) goes, which is tiles 1 to 3, and tile 4 at depth 2
    // stays.
    m_room->DeleteTilesAtDepth(1, 3, 3);
    EXPECT_EQ(Order(), (std::vector<int>{4}));
}

TEST_F(LegacyTiles, IdListsRemoveBySwappingAndEffectLayersStayUnique)
{
    for (int id : {4, 7, 9}) m_room->AddSeqInstance(id);
    // Removing 4 moves the last entry, 9, into its slot, so the list reads 9, 7. Removing 42,
    // which is absent, leaves the list alone.
    m_room->RemoveSeqInstance(4);
    m_room->RemoveSeqInstance(42);
    const CRoomIdList& seq = m_room->m_SeqInstances;
    EXPECT_EQ(std::vector<int>(seq.m_pData, seq.m_pData + seq.m_Count), (std::vector<int>{9, 7}));
    m_room->AddEffectLayerID(3);
    // A second add of 3 is skipped, so only 3 and 5 count.
    m_room->AddEffectLayerID(3);
    m_room->AddEffectLayerID(5);
    EXPECT_EQ(m_room->m_EffectLayerIDs.m_Count, 2);
    m_room->ClearEffectLayerIDs();
    EXPECT_EQ(m_room->m_EffectLayerIDs.m_Count, 0);
}

TEST_F(LegacyTiles, BackgroundsScrollByTheirSpeeds)
{
    m_room->m_pBackgrounds[3]->hspeed = 2;
    m_room->m_pBackgrounds[3]->vspeed = -0.5f;
    // Each call adds hspeed and vspeed once, so two calls take background 3 to (4, -1), while
    // background 0, with no speed, stays at 0.
    m_room->ScrollBackground();
    m_room->ScrollBackground();
    EXPECT_EQ(m_room->m_pBackgrounds[3]->x, 4);
    EXPECT_EQ(m_room->m_pBackgrounds[3]->y, -1);
    EXPECT_EQ(m_room->m_pBackgrounds[0]->x, 0);
}

class LayerAnimation : public LegacyTiles {
protected:
    void SetUp() override
    {
        LegacyTiles::SetUp();
        CLayerManager::Init();
        Background_Init();
        // At 60 frames a second, a speed given per second advances by speed / 60 each step, so the
        // sprite's 10 becomes 10/60.
        g_GameTimer.SetFrameRate(60.0);
        m_layer = CLayerManager::AddLayer(m_room, 0, "l");
        // The sprite has 4 frames, which sets the wrap length used by the background cases, and
        // plays 10 frames per second.
        m_sprite = AddSprite(4, 10, SPRITE_SPEED_PER_SECOND);
    }

    void TearDown() override
    {
        // The global sprite table points into vectors that are destroyed after TearDown, so it is
        // reset to an empty table here.
        g_GameTimer.SetFrameRate(0.0);
        LegacyTiles::TearDown();
        g_SpriteTable = SSpriteTable{};
        Background_Init();
    }

    // The fixture owns the sprites. The table is pointed at the slot and name arrays again after
    // each push_back because a push_back can move their storage.
    int AddSprite(int frames, float speed, int speedType)
    {
        auto sprite = std::make_unique<CSprite>();
        sprite->m_numb = frames;
        sprite->m_playbackspeed = speed;
        sprite->m_playbackspeedtype = speedType;
        m_slots.push_back(sprite.get());
        m_names.push_back(nullptr);
        m_sprites.push_back(std::move(sprite));
        g_SpriteTable.m_Count = int32_t(m_slots.size());
        g_SpriteTable.m_pSlots = m_slots.data();
        g_SpriteTable.m_pNames = m_names.data();
        return int(m_slots.size()) - 1;
    }

    // Every background element shows the fixture's sprite, so its image index wraps over that
    // sprite's 4 frames.
    CLayerBackgroundElement* Background(float index, float speed, int speedType)
    {
        CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
        e->m_pBackground = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
        e->m_pBackground->index = m_sprite;
        e->m_pBackground->imageIndex = index;
        e->m_pBackground->imageSpeed = speed;
        e->m_pBackground->playbackSpeedType = speedType;
        CLayerManager::AddNewElement(m_room, m_layer, e, false);
        return e;
    }

    // The element speed of 1 leaves the sprite's own 10 frames per second as the rate, and the id
    // is taken from the manager's counter once the element is on the layer.
    CLayerSpriteElement* Sprite(float index = 0)
    {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        e->m_spriteIndex = m_sprite;
        e->m_imageIndex = index;
        e->m_imageSpeed = 1;
        e->m_sequencePos = 0;
        CLayerManager::AddElementToLayer(m_room, m_layer, e, true);
        e->m_id = CLayerManager::m_CurrentElementID++;
        return e;
    }

    std::vector<std::unique_ptr<CSprite>> m_sprites;
    std::vector<CSprite*> m_slots;
    std::vector<char*> m_names;
    std::vector<std::unique_ptr<CInstance>> m_instances;
    CLayer* m_layer = nullptr;
    int m_sprite = -1;
};

TEST_F(LayerAnimation, BackgroundElementsAdvanceBySpeedTypeAndWrapOncePerStep)
{
    struct Case {
        float index, speed;
        int speedType;
        float after;
    };
    const Case cases[] = {
        {0, 2, 0, 2.0f / 60.0f},  // frames per second
        {0, 2, 1, 2},             // frames per game frame
        {5.5f, 0, 1, 1.5f},
        {-0.5f, 0, 1, 3.5f},
        {9, 0, 1, 5},  // one correction only
    };
    // All the elements share one layer, so a single UpdateLayers call steps each case once.
    std::vector<CLayerBackgroundElement*> elements;
    for (const Case& c : cases) elements.push_back(Background(c.index, c.speed, c.speedType));
    // With 4 frames, 5.5 wraps to 1.5 and -0.5 to 3.5. The 9 drops only to 5 because a single
    // subtraction is made.
    m_room->UpdateLayers();
    for (size_t i = 0; i < elements.size(); ++i)
        EXPECT_NEAR(elements[i]->m_pBackground->imageIndex, cases[i].after, 1e-6) << i;
}

TEST_F(LayerAnimation, ADeactivatedInstanceStopsTheWalkOfItsLayer)
{
    m_layer->m_hspeed = 3;
    CLayerSpriteElement* first = Sprite();
    m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 100001, 0, false));
    m_instances.back()->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    CLayerInstanceElement* inst = CLayerManager::GetNewInstanceElement();
    inst->m_instanceID = 100001;
    inst->m_pInstance = m_instances.back().get();
    CLayerManager::AddElementToLayer(m_room, m_layer, inst, true);
    CLayerSpriteElement* last = Sprite();
    m_room->UpdateLayers();
    // The sprite before the deactivated instance advanced one step of 10/60, while the sprite
    // after it was not reached.
    EXPECT_NEAR(first->m_imageIndex, 10.0f / 60.0f, 1e-6);
    EXPECT_EQ(last->m_imageIndex, 0);
    EXPECT_EQ(m_layer->m_xoffset, 3);  // the layer itself still moved
    // The instance belongs to the fixture's vector, so it is taken off the layer before the test
    // ends.
    CLayerManager::RemoveElement(m_room, m_layer, inst, false);
}

// A layer skips its element walk while it holds nothing that animates: whatever way an element
// arrives, moves on or leaves, the layer that holds it animates it, and only that one.
TEST_F(LayerAnimation, ElementsAnimateOnWhicheverLayerHoldsThemNow)
{
    m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 100001, 0, false));
    CLayerInstanceElement* inst = CLayerManager::GetNewInstanceElement();
    inst->m_instanceID = 100001;
    inst->m_pInstance = m_instances.back().get();
    CLayerManager::AddElementToLayer(m_room, m_layer, inst, true);
    // The instance stays on m_layer for the whole test, so m_layer is never empty even when no
    // sprite is on it.
    CLayer* other = CLayerManager::AddDynamicLayer(m_room, 10);
    CLayerSpriteElement* s = Sprite();
    const float step = 10.0f / 60.0f;
    m_room->UpdateLayers();
    EXPECT_NEAR(s->m_imageIndex, step, 1e-6);

    CLayerManager::MoveElement(m_room, s, other);
    m_room->UpdateLayers();
    EXPECT_NEAR(s->m_imageIndex, 2 * step, 1e-6);
    // The sprite advanced on the other layer, and m_layer counts nothing animated, so the instance
    // is not counted.
    EXPECT_EQ(m_layer->m_elements.m_animatedCount, 0);

    // Merged back into the layer of the instance: still animated, once a step.
    m_layer->m_dynamic = true;
    CLayerManager::ChangeLayerDepth(m_room, other, m_layer->m_depth, true);
    ASSERT_EQ(s->m_pLayer, m_layer);
    m_room->UpdateLayers();
    // Three steps in total means that after the merge the sprite was stepped once, not twice.
    EXPECT_NEAR(s->m_imageIndex, 3 * step, 1e-6);

    CLayerManager::RemoveElement(m_room, m_layer, s, false);
    EXPECT_EQ(m_layer->m_elements.m_animatedCount, 0);
    CLayerSpriteElement* again = Sprite();
    m_room->UpdateLayers();
    // A sprite added after the count fell to 0 is animated again from 0.
    EXPECT_NEAR(again->m_imageIndex, step, 1e-6);
    CLayerManager::RemoveElement(m_room, m_layer, inst, false);
}

TEST_F(LayerAnimation, NothingMovesWithoutTheNewerGeneration)
{
    CLayerSpriteElement* s = Sprite(1);
    m_layer->m_vspeed = 1;
    g_isOstrel = false;
    // With g_isOstrel cleared, UpdateLayers neither steps the sprite's frame nor applies the
    // layer's vspeed.
    m_room->UpdateLayers();
    EXPECT_EQ(s->m_imageIndex, 1);
    EXPECT_EQ(m_layer->m_yoffset, 0);
}

TEST_F(LayerAnimation, TilemapsStepTheirTilesetAnimation)
{
    // The table holds 4 frames for each of the 2 tiles.
    static const uint32_t frames[] = {0, 0, 0, 0, 1, 2, 3, 4};
    const int tileset = Background_AddEmpty();
    CBackground* bg = Background_Data(tileset);
    bg->m_TileCount = 2;
    bg->m_FramesPerTile = 4;
    bg->m_FrameLength = 50000;  // 20 frames a second: a third of a frame per step at 60
    bg->m_pTileIds = frames;
    CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
    map->m_backgroundIndex = tileset;
    map->m_animationFrame = 3.9f;
    CLayerManager::AddNewElement(m_room, m_layer, map, false);
    m_room->UpdateLayers();
    // 3.9 plus a third of a frame is 4.233, which passes the 4 frames per tile and wraps back to
    // 0.233.
    EXPECT_NEAR(map->m_animationFrame, 3.9f + 1.0f / 3.0f - 4.0f, 1e-5);
}

}  // namespace
