// Rooms copied at run time: Room_Duplicate and Room_Assign give a room its own records and copies
// of the source's layers.
#include "room/room_fixture.h"

using namespace roomtest;

namespace {

// Loads three room slots: slot 0 is left empty, slot 1 is the source room built here, and slot 2
// is a default room. The later tests therefore expect Room_Number() to be 3 and Room_Duplicate to
// append at index 3.
class RoomCopy : public RoomFixture {
protected:
    void LoadSource()
    {
        vxdf::Room r;
        r.name = "rSource";
        r.caption = "Source";
        r.width = 800;
        r.speed = 45;
        // This is the same flag value the draw tests use for rooms that show views, and the copy
        // is expected to keep m_enableViews true.
        r.flags = 0x20000 | 1;
        vxdf::RoomBackground b;
        b.index = 3;
        r.backgrounds = {b};
        vxdf::RoomView v;
        v.object = 8;
        r.views = {v};
        vxdf::RoomInstance i;
        i.id = 100001;
        i.x = 64;
        r.instances = {i};
        r.tiles = {vxdf::RoomTile(), vxdf::RoomTile()};
        vxdf::RoomLayer inst;
        inst.id = 11;
        inst.kind = 2;
        inst.name = "Instances";
        // The layer lists two instance ids, but only 100001 has an instance record, so the copy
        // has one record and still two layer elements.
        inst.instances = {100001, 100002};
        vxdf::RoomLayer map;
        map.id = 12;
        map.kind = 4;
        map.depth = 100;
        map.name = "Tiles";
        map.tileset = 1;
        map.cellsWide = 2;
        map.cellsHigh = 1;
        // The tilemap is 2 x 1 cells, so the copy's second cell must read 9.
        map.cells = {7, 9};
        map.effectType = "_filter_x";
        // The first parameter carries a string and the second a colour. After copying, the string
        // is duplicated and the colour is read back as floats whose fourth component is 1.0. The
        // "_filter_x" effect type leads to m_bSingleLayerOnly being true.
        map.params = {{2, "g_Sampler", "sprNoise"}, {1, "g_Tint", "#FF0000FF"}};
        r.layers = {inst, map};
        ASSERT_TRUE(Load({std::nullopt, r, vxdf::Room()})) << LoadError_Text();
    }
};

TEST_F(RoomCopy, ADuplicateOwnsCopiesOfTheRecordsAndLayers)
{
    LoadSource();
    CRoom* source = Room_Data(1);
    // The duplicate takes the next free slot after the three loaded ones. Its name is "__newroom"
    // followed by that index.
    const int n = Room_Duplicate(1);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(Room_Name(3), "__newroom3");
    CRoom* copy = Room_Data(n);
    EXPECT_STREQ(copy->m_pCaption, "Source");
    EXPECT_NE(copy->m_pCaption, source->m_pCaption);
    EXPECT_EQ(copy->m_width, 800);
    EXPECT_EQ(copy->m_speed, 45);
    EXPECT_TRUE(copy->m_enableViews);
    EXPECT_EQ(copy->m_pBackgrounds[0]->index, 3);
    EXPECT_EQ(copy->m_pViews[0]->object, 8);
    EXPECT_EQ(copy->m_pCreationCode, source->m_pCreationCode);
    EXPECT_TRUE(copy->m_ownsRecords);
    ASSERT_NE(copy->m_pWADRoom, nullptr);
    EXPECT_NE(copy->m_pWADRoom, source->m_pWADRoom);
    EXPECT_EQ(copy->m_pWADRoom->speed, 45);
    ASSERT_NE(copy->m_pInstanceRecords, nullptr);
    ASSERT_EQ(copy->m_pInstanceRecords->count, 1);
    // Each instance record is a separate allocation with the same field values.
    EXPECT_NE(copy->m_pInstanceRecords->records[0], source->m_pInstanceRecords->records[0]);
    EXPECT_EQ(copy->m_pInstanceRecords->records[0]->x, 64);
    EXPECT_EQ(copy->m_numTiles, 2);

    // The layers keep their ids; element lists come out reversed; data-file names are shared,
    // cells and effect info copied.
    ASSERT_EQ(CLayerManager::GetNumLayersInRoom(copy), 2);
    CLayer* inst = CLayerManager::GetLayerFromID(copy, 11);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->m_pName, CLayerManager::GetLayerFromID(source, 11)->m_pName);
    EXPECT_FALSE(inst->m_dynamic);
    ASSERT_EQ(inst->m_elements.m_Count, 2);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(inst->m_elements.m_pFirst)->m_instanceID, 100001);
    // Element lists are copied in reverse, so the copy's first element carries the id of the
    // source's last element.
    const int firstId = CLayerManager::GetLayerFromID(source, 11)->m_elements.m_pLast->m_id;
    EXPECT_EQ(inst->m_elements.m_pFirst->m_id, firstId);
    CLayer* map = CLayerManager::GetLayerFromID(copy, 12);
    auto* cells = static_cast<CLayerTilemapElement*>(map->m_elements.m_pFirst);
    // The copied cell array lives outside the data file's memory, so the copy can change or free
    // it.
    EXPECT_FALSE(MemoryInWad(cells->m_pTiles));
    EXPECT_EQ(cells->m_pTiles[1], 9u);
    const CLayerEffectInfo* info = map->m_pInitialEffectInfo;
    const CLayerEffectInfo* from = CLayerManager::GetLayerFromID(source, 12)->m_pInitialEffectInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info, from);
    ASSERT_EQ(info->m_numParams, 2);
    EXPECT_STREQ(static_cast<char**>(info->m_pParams[0].m_pValues)[0], "sprNoise");
    EXPECT_NE(static_cast<char**>(info->m_pParams[0].m_pValues)[0], static_cast<char**>(from->m_pParams[0].m_pValues)[0]);
    EXPECT_EQ(static_cast<float*>(info->m_pParams[1].m_pValues)[3], 1.0f);
    EXPECT_TRUE(info->m_bSingleLayerOnly);

    // The copy's elements are its own: removing one leaves the source whole.
    CLayerManager::RemoveElement(copy, inst->m_elements.m_pFirst->m_id, false, false);
    EXPECT_EQ(CLayerManager::GetLayerFromID(source, 11)->m_elements.m_Count, 2);
}

TEST_F(RoomCopy, CopiesNeedRoomsThatExist)
{
    LoadSource();
    // Index -1 is negative, 0 is the empty slot, and 3 is past the end; each returns -1.
    for (int index : {-1, 0, 3}) EXPECT_EQ(Room_Duplicate(index), -1) << index;
    EXPECT_FALSE(Room_Assign(0, 1));
    EXPECT_FALSE(Room_Assign(1, 0));
    EXPECT_FALSE(Room_Assign(1, 7));
    // None of the failed calls may have added a slot.
    EXPECT_EQ(Room_Number(), 3);
}

TEST_F(RoomCopy, AssignReplacesTheSlotWithACopyAndKeepsItsName)
{
    LoadSource();
    // Room 1's contents are copied into slot 2, but slot 2 keeps its own name.
    ASSERT_TRUE(Room_Assign(2, 1));
    CRoom* room = Room_Data(2);
    EXPECT_STREQ(Room_Name(2), "rTest");
    EXPECT_EQ(room->m_width, 800);
    EXPECT_TRUE(room->m_ownsRecords);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(room), 2);
    ASSERT_NE(room->m_pInstanceRecords, nullptr);
    EXPECT_NE(room->m_pInstanceRecords, Room_Data(1)->m_pInstanceRecords);
}

TEST_F(RoomCopy, AssigningASlotToItselfLeavesAnEmptyRoom)
{
    LoadSource();
    // When the target and source are the same slot, the slot comes back with default values and no
    // data-file room, records or layers.
    ASSERT_TRUE(Room_Assign(1, 1));
    CRoom* room = Room_Data(1);
    EXPECT_EQ(room->m_width, 640);
    EXPECT_EQ(room->m_speed, 30);
    EXPECT_EQ(room->m_colour, 0xC0C0C0u);
    EXPECT_EQ(room->m_pWADRoom, nullptr);
    EXPECT_EQ(room->m_pInstanceRecords, nullptr);
    EXPECT_EQ(room->m_pTileRecords, nullptr);
    EXPECT_EQ(CLayerManager::GetNumLayersInRoom(room), 0);
    EXPECT_STREQ(Room_Name(1), "rSource");
}

TEST_F(RoomCopy, RecordsAddedAtRunTimeGrowTheListsAndDroppedRecordsStayDropped)
{
    LoadSource();
    CRoom* source = Room_Data(1);
    // The loaded record stays as it was when a record is appended behind it.
    const int id = source->AddInstanceToStorage(5, 6, 2);
    ASSERT_EQ(source->m_pInstanceRecords->count, 2);
    EXPECT_EQ(source->m_pInstanceRecords->records[0]->x, 64);
    EXPECT_EQ(source->m_pInstanceRecords->records[1]->id, id);

    // AddTileToStorage returns one past the global maximum tile id and raises that maximum to
    // match. The list grows from the two loaded tiles to three.
    const int tileBase = Room_Get_maxtileid();
    EXPECT_EQ(source->AddTileToStorage(3, 1, 2, 16, 8, 40, 50, 1000, 2.0f, 0.5f, 0x80FF0000u), tileBase + 1);
    ASSERT_EQ(source->m_pTileRecords->count, 3);
    const VXRoomTile& t = *source->m_pTileRecords->records[2];
    // The fields are listed in the same order as the call's first eight arguments, followed by the
    // id taken from the counter.
    const int32_t fields[] = {t.index, t.xo, t.yo, t.w, t.h, t.x, t.y, t.depth, t.id};
    const int32_t expected[] = {3, 1, 2, 16, 8, 40, 50, 1000, tileBase + 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(fields[i], expected[i]) << i;
    EXPECT_EQ(t.xscale, 2.0f);
    EXPECT_EQ(t.yscale, 0.5f);
    EXPECT_EQ(t.colour, 0x80FF0000u);
    EXPECT_EQ(Room_Get_maxtileid(), tileBase + 1);

    // A dropped record is copied as a dropped record, not read through.
    source->m_pInstanceRecords->records[0] = nullptr;
    const int n = Room_Duplicate(1);
    CRoom* copy = Room_Data(n);
    ASSERT_EQ(copy->m_pInstanceRecords->count, 2);
    EXPECT_EQ(copy->m_pInstanceRecords->records[0], nullptr);
    EXPECT_EQ(copy->m_pInstanceRecords->records[1]->id, id);
    // A new record is appended at the end rather than reusing the null entry, so the count becomes
    // 3 and entry 0 stays null.
    copy->AddInstanceToStorage(0, 0, 0);
    EXPECT_EQ(copy->m_pInstanceRecords->records[0], nullptr);
    EXPECT_EQ(copy->m_pInstanceRecords->count, 3);

    // Clearing leaves an empty list rather than a null pointer, and the source's list is
    // untouched.
    copy->ClearStorageTiles();
    ASSERT_NE(copy->m_pTileRecords, nullptr);
    EXPECT_EQ(copy->m_pTileRecords->count, 0);
    EXPECT_EQ(source->m_pTileRecords->count, 3);
}

TEST_F(RoomCopy, ATileNeedsATileRecordList)
{
    CRoom room;
    const int before = Room_Get_maxtileid();
    // With no tile list, the call returns -1 and does not advance the maximum tile id. Once
    // CreateWADStorage has run, the tile call succeeds. The instance list stays null until
    // AddInstanceToStorage creates it and returns room_maxid.
    EXPECT_EQ(room.AddTileToStorage(0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0), -1);
    EXPECT_EQ(Room_Get_maxtileid(), before);
    room.CreateWADStorage();
    EXPECT_EQ(room.AddTileToStorage(0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0), before + 1);
    EXPECT_EQ(room.m_pInstanceRecords, nullptr);
    EXPECT_EQ(room.AddInstanceToStorage(1, 1, 0), room_maxid);
    EXPECT_EQ(room.m_pInstanceRecords->count, 1);
}

}  // namespace
