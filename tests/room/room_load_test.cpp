// The ROOM chunk: every field of a room record, empty slots, the layer block selected by the
// flags, and records that do not fit their chunk.
#include "room/room_fixture.h"

using namespace roomtest;

namespace {

// Adds nothing to RoomFixture: each test writes an image, loads it through the fixture, and relies
// on the fixture's TearDown to free the table.
class RoomLoad : public RoomFixture {};

// Builds a room record with nearly every field set to its own value, so a field read from the
// wrong place or skipped shows up in the read-back checks of EveryFieldOfTheRecordIsRead.
vxdf::Room Worked()
{
    vxdf::Room r;
    r.name = "rCastle";
    r.caption = "The Castle";
    r.width = 1024;
    r.height = 768;
    r.speed = 60;
    r.persistent = 1;
    r.colour = 0x112233;
    r.showColour = 0;
    r.creationCode = 3;
    // 0x20000 makes the loader read the layer block (see TheFlagsSelectTheLayerBlock); bits 1, 2
    // and 4 come back as views enabled, view background cleared and display buffer not cleared.
    r.flags = 0x20000 | 1 | 2 | 4;
    r.physicsWorld = 1;
    r.gravityX = 0.0f;
    r.gravityY = 9.8f;
    r.pixToMeters = 0.25f;
    vxdf::RoomBackground b;
    b.visible = 1;
    b.foreground = 1;
    b.index = 4;
    b.x = -5;
    b.y = 7;
    b.htiled = 0;
    b.vtiled = 1;
    b.hspeed = 2;
    b.vspeed = -3;
    b.stretch = 1;  // no such background asset: the scales stay 1
    // A default first entry puts the set background in slot 1, so the read-back also proves that
    // list position becomes slot index.
    r.backgrounds = {vxdf::RoomBackground(), b};
    vxdf::RoomView v;
    v.visible = 1;
    v.xview = 10;
    v.yview = 20;
    v.wview = 320;
    v.hview = 240;
    v.xport = 1;
    v.yport = 2;
    v.wport = 640;
    v.hport = 480;
    v.hborder = 8;
    v.vborder = 9;
    v.hspeed = 4;
    v.vspeed = 5;
    v.object = 12;
    r.views = {v};
    vxdf::RoomInstance i;
    i.id = 100007;
    i.creationCode = 5;
    // A pre-create code of -1 must load as no code entry, not as an entry of its own.
    i.preCreateCode = -1;
    // The second, default instance makes the list count 2, so the count is read rather than
    // assumed to be one.
    r.instances = {i, vxdf::RoomInstance()};
    r.tiles = {vxdf::RoomTile(), vxdf::RoomTile(), vxdf::RoomTile()};
    return r;
}

TEST_F(RoomLoad, EveryFieldOfTheRecordIsRead)
{
    // Slot 0 is an empty record slot: it still counts in Room_Number, yet does not exist and is
    // named "<undefined>".
    ASSERT_TRUE(Load({std::nullopt, Worked()})) << LoadError_Text();
    ASSERT_EQ(Room_Number(), 2);
    EXPECT_FALSE(Room_Exists(0));
    EXPECT_STREQ(Room_Name(0), "<undefined>");
    CRoom* room = Room_Data(1);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(Room_Name(1), "rCastle");
    EXPECT_STREQ(room->m_pName, "rCastle");
    EXPECT_STREQ(room->m_pCaption, "The Castle");
    EXPECT_EQ(room->m_width, 1024);
    EXPECT_EQ(room->m_height, 768);
    EXPECT_EQ(room->m_speed, 60);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_EQ(room->m_colour, 0x112233u);
    EXPECT_FALSE(room->m_showColour);
    ASSERT_NE(room->m_pCreationCode, nullptr);
    // The record's creation-code id 3 comes back as a code entry whose m_index is 3, with empty
    // text.
    EXPECT_EQ(room->m_pCreationCode->m_index, 3u);
    EXPECT_STREQ(room->m_pCreationCodeText, "");
    EXPECT_TRUE(room->m_enableViews);
    EXPECT_TRUE(room->m_clearViewBackground);
    EXPECT_FALSE(room->m_clearDisplayBuffer);  // bit 2 says: do not clear
    EXPECT_TRUE(room->m_physicsWorld);
    EXPECT_EQ(room->m_physicsGravityX, 0);
    EXPECT_EQ(room->m_physicsGravityY, 9);  // 9.8 truncated
    EXPECT_FLOAT_EQ(room->m_physicsPixToMeters, 0.25f);
    // The room keeps a pointer straight into the image, at the offset the fixture noted for slot
    // 1.
    EXPECT_EQ(room->m_pWADRoom, reinterpret_cast<VXRoom*>(m_image.data() + m_records[1]));

    const CBackQS& b = *room->m_pBackgrounds[1];
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(b.foreground);
    EXPECT_EQ(b.index, 4);
    EXPECT_EQ(b.x, -5.0f);
    EXPECT_EQ(b.y, 7.0f);
    EXPECT_FALSE(b.htiled);
    EXPECT_TRUE(b.vtiled);
    EXPECT_EQ(b.hspeed, 2.0f);
    EXPECT_EQ(b.vspeed, -3.0f);
    EXPECT_EQ(b.xscale, 1.0f);
    EXPECT_EQ(b.yscale, 1.0f);
    // Blend, alpha and the scales are not in the record, so they keep their defaults.
    EXPECT_EQ(b.blend, 0xFFFFFF);
    EXPECT_EQ(b.alpha, 1.0f);
    EXPECT_EQ(room->m_pBackgrounds[2]->index, -1);  // slots past the list keep the defaults

    const CViewQS& v = *room->m_pViews[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.xview, 10.0f);
    EXPECT_EQ(v.yview, 20.0f);
    EXPECT_EQ(v.wview, 320.0f);
    EXPECT_EQ(v.hview, 240.0f);
    EXPECT_EQ(v.xport, 1);
    EXPECT_EQ(v.yport, 2);
    EXPECT_EQ(v.wport, 640);
    EXPECT_EQ(v.hport, 480);
    // The record holds no angle, so it reads as 0.
    EXPECT_EQ(v.angle, 0.0f);
    EXPECT_EQ(v.hborder, 8);
    EXPECT_EQ(v.vborder, 9);
    EXPECT_EQ(v.hspeed, 4);
    EXPECT_EQ(v.vspeed, 5);
    EXPECT_EQ(v.object, 12);

    // Instance records are listed in place; their code ids became code-entry positions.
    ASSERT_NE(room->m_pInstanceRecords, nullptr);
    ASSERT_EQ(room->m_pInstanceRecords->count, 2);
    const VXRoomInstance& first = *room->m_pInstanceRecords->records[0];
    EXPECT_EQ(first.id, 100007);
    ASSERT_NE(Code_GetEntry(first.creationCode), nullptr);
    EXPECT_EQ(Code_GetEntry(first.creationCode)->m_index, 5u);
    EXPECT_EQ(Code_GetEntry(first.preCreateCode), nullptr);
    // The creation and pre-create code positions differ, so the missing pre-create code does not
    // alias entry 5.
    EXPECT_NE(first.creationCode, first.preCreateCode);
    EXPECT_EQ(room->m_numTiles, 3);
    ASSERT_NE(room->m_pTileRecords, nullptr);
    EXPECT_EQ(room->m_pTileRecords->count, 3);
    // The third tile, written with default fields, reads back with id 10000001.
    EXPECT_EQ(room->m_pTileRecords->records[2]->id, 10000001);
}

// A default room whose creation code is -1: no instances, no caption, no tiles.
TEST_F(RoomLoad, ARoomWithoutInstancesHasNoInstanceRecords)
{
    vxdf::Room r;
    r.creationCode = -1;
    ASSERT_TRUE(Load({r})) << LoadError_Text();
    CRoom* room = Room_Data(0);
    EXPECT_EQ(room->m_pInstanceRecords, nullptr);
    EXPECT_EQ(room->m_pWADRoom->instances, 0u);  // a copy of the room sees none either
    EXPECT_EQ(room->m_pCreationCode, nullptr);
    EXPECT_EQ(room->m_pCaption, nullptr);
    EXPECT_EQ(room->m_numTiles, 0);
    // Unlike the instance records, the tile record list exists even when empty.
    EXPECT_EQ(room->m_pTileRecords->count, 0);
}

// Worked sets a physics world and gravity 9.8, yet below version 6 neither is read.
TEST_F(RoomLoad, PhysicsIsReadFromFormatVersionSix)
{
    g_wadVersion = 5;
    ASSERT_TRUE(Load({Worked()})) << LoadError_Text();
    EXPECT_FALSE(Room_Data(0)->m_physicsWorld);
    EXPECT_EQ(Room_Data(0)->m_physicsGravityY, 0);
}

// 0x1FFFF lies below 0x20000, so its two written layers are ignored; 0x20000 and 0x30000 both load
// them.
TEST_F(RoomLoad, TheFlagsSelectTheLayerBlock)
{
    struct Case {
        uint32_t flags;
        int layers;
    } cases[] = {{0x1FFFF, 0}, {0x20000, 2}, {0x30000, 2}};
    for (const Case& c : cases) {
        vxdf::Room r;
        r.flags = c.flags;
        r.layers = {vxdf::RoomLayer(), vxdf::RoomLayer()};
        r.layers[1].id = 1;
        ASSERT_TRUE(Load({r})) << LoadError_Text();
        EXPECT_EQ(CLayerManager::GetNumLayersInRoom(Room_Data(0)), c.layers) << std::hex << c.flags;
        // Frees this case's rooms before the next Write replaces the image they point into.
        Room_Free();
    }
}

// Loading three rooms and then one leaves one room in slot 0, not the old table with the first
// slot overwritten.
TEST_F(RoomLoad, ALoadedRoomReplacesTheTableAndAReloadFreesTheOldRooms)
{
    ASSERT_TRUE(Load({Worked(), Worked(), Worked()}));
    ASSERT_EQ(Room_Number(), 3);
    vxdf::Room r;
    r.name = "rOther";
    ASSERT_TRUE(Load({r}));
    EXPECT_EQ(Room_Number(), 1);
    EXPECT_STREQ(Room_Name(0), "rOther");
}

// A damage case: its label, a function that changes the written image, and a piece of the expected
// error text.
struct Damage {
    const char* what;
    // Damages the image; `record` is the file offset of the first room record.
    void (*damage)(RoomLoad&, uint32_t record);
    const char* message;
};

// Field offsets inside a room record.
constexpr uint32_t kName = 0, kBackgrounds = 40, kViews = 44, kInstances = 48, kTiles = 52, kLayers = 88;

// Each case writes one fresh Worked room, damages it, and expects Load to fail with the given text
// and an empty table.
TEST_F(RoomLoad, ARecordThatDoesNotFitItsChunkGivesAClearErrorAndLoadsNothing)
{
    // The chunk data starts at m_chunk + 8 with the room count, followed by one record offset per
    // slot, so m_chunk + 12 is room 0's record; record list fields hold the offset of a list that
    // starts with its count, so writing at U32(r + field) changes that count and + 4 the first
    // entry's offset.
    const Damage cases[] = {
        {"room count past the chunk", [](RoomLoad& t, uint32_t) { t.Put(t.m_chunk + 8, 1000); },
         "ROOM chunk lists 1000 rooms but holds"},
        {"record outside the chunk", [](RoomLoad& t, uint32_t) { t.Put(t.m_chunk + 12, 0x7FFFFF00u); },
         "ROOM chunk: room 0's record"},
        {"misaligned record", [](RoomLoad& t, uint32_t r) { t.Put(t.m_chunk + 12, r + 2); },
         "ROOM chunk: room 0's record"},
        {"name missing", [](RoomLoad& t, uint32_t r) { t.Put(r + kName, 0); }, "ROOM chunk: room 0's name is missing"},
        {"name outside the file", [](RoomLoad& t, uint32_t r) { t.Put(r + kName, 0xFFFFFFF0u); },
         "ROOM chunk: room 0's name lies outside the data file"},
        {"background list missing", [](RoomLoad& t, uint32_t r) { t.Put(r + kBackgrounds, 0); },
         "ROOM chunk: room 0's background list"},
        {"nine views", [](RoomLoad& t, uint32_t r) { t.Put(t.U32(r + kViews), 9); },
         "ROOM chunk: room 0's view list holds 9 records (at most 8)"},
        {"instance count past the chunk", [](RoomLoad& t, uint32_t r) { t.Put(t.U32(r + kInstances), 0x10000000); },
         "ROOM chunk: room 0's instance list"},
        {"negative tile count", [](RoomLoad& t, uint32_t r) { t.Put(t.U32(r + kTiles), 0xFFFFFFFFu); },
         "ROOM chunk: room 0's tile list holds -1 records"},
        {"tile record outside", [](RoomLoad& t, uint32_t r) { t.Put(t.U32(r + kTiles) + 4, 0xFFFFFF00u); },
         "ROOM chunk: room 0's tile list"},
        {"layer block outside", [](RoomLoad& t, uint32_t r) { t.Put(r + kLayers, 0x7FFFFFF0u); },
         "ROOM chunk: room 0's layer block"},
    };
    for (const Damage& c : cases) {
        vxdf::Room r = Worked();
        // One default layer gives the record a layer block, so the last case has an offset at
        // kLayers to damage.
        r.layers = {vxdf::RoomLayer()};
        Write({r});
        c.damage(*this, m_records[0]);
        // Cleared for each case so that the text checked belongs to this load alone.
        LoadError_Clear();
        EXPECT_FALSE(Load()) << c.what;
        EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos) << c.what << ": " << LoadError_Text();
        // A failing load leaves no rooms, not the ones read before the bad field.
        EXPECT_EQ(Room_Number(), 0) << c.what;
    }
}

// Each room copies and builds what its blocks hold: blocks named twice (thousands of slots naming
// one room, lists naming one table) would multiply the load, so no two blocks may share a byte.
TEST_F(RoomLoad, BlocksThatRoomsShareAreRefusedNamingBoth)
{
    struct Case {
        const char* what;
        void (*damage)(RoomLoad&, uint32_t first, uint32_t second);
        const char* message;
    };
    // m_chunk + 16 is room 1's slot, so the first case points both slots at one record; the last
    // case overlaps two lists of the same room.
    const Case cases[] = {
        {"two slots, one record", [](RoomLoad& t, uint32_t first, uint32_t) { t.Put(t.m_chunk + 16, first); },
         "room 1's record"},
        {"two rooms, one instance list",
         [](RoomLoad& t, uint32_t first, uint32_t second) { t.Put(second + kInstances, t.U32(first + kInstances)); },
         "room 1's instance list"},
        {"one room's views in its backgrounds",
         [](RoomLoad& t, uint32_t first, uint32_t) { t.Put(first + kViews, t.U32(first + kBackgrounds)); },
         "overlaps room 0's background list"},
    };
    for (const Case& c : cases) {
        vxdf::Room r = Worked();
        // Two identical rooms, which the writer lays side by side with blocks of their own, give
        // each case two records to tangle.
        Write({r, r});
        c.damage(*this, m_records[0], m_records[1]);
        LoadError_Clear();
        EXPECT_FALSE(Load()) << c.what;
        EXPECT_NE(std::string(LoadError_Text()).find(c.message), std::string::npos) << c.what << ": " << LoadError_Text();
        EXPECT_EQ(Room_Number(), 0) << c.what;
    }
    // Side by side, as the writer lays them, they load.
    Write({Worked(), Worked()});
    // The undamaged layout must still load, so the errors above come from the sharing and not from
    // the rooms themselves.
    EXPECT_TRUE(Load()) << LoadError_Text();
}

}  // namespace
