// The room table and the room order: lookups, rooms made at run time, the order's next and
// previous rooms.
#include <cstring>
#include <vector>
#include "room/room_fixture.h"

using namespace roomtest;

namespace {

// Adds nothing to RoomFixture; the order tests build header records by hand instead of writing
// rooms.
class RoomTable : public RoomFixture {};

// A header record of a format version whose room order lists `order`.
std::vector<uint8_t> HeaderWithOrder(uint8_t version, const std::vector<int32_t>& order)
{
    // The version decides where the order stands (100 for version 9); the order is an int32 count
    // followed by one int32 room index per entry, in a zero-filled record with the version in byte
    // 1.
    const uint32_t at = Header_RoomOrderOffset(version);
    std::vector<uint8_t> h(at + 4 + 4 * order.size(), 0);
    h[1] = version;
    const auto count = static_cast<int32_t>(order.size());
    std::memcpy(h.data() + at, &count, 4);
    // Skipped for an empty order because data() of an empty vector may be null, and memcpy from
    // null is undefined even for zero bytes.
    if (!order.empty()) std::memcpy(h.data() + at + 4, order.data(), 4 * order.size());
    return h;
}

TEST_F(RoomTable, NextAndPreviousFollowTheOrder)
{
    // Room indices out of numeric order, so next and previous must come from positions in the
    // order, not from index arithmetic.
    constexpr int A = 4, B = 2, C = 7, X = 9;
    struct Case {
        std::vector<int32_t> order;
        int room, next, previous;
    } cases[] = {
        {{A, B, C}, A, B, -1},
        {{A, B, C}, B, C, A},
        {{A, B, C}, C, -1, B},
        {{A, B, C}, X, -1, -1},  // not in the order, as a room made at run time
        {{A, B, A, C}, A, C, B},  // next from its last listing before the end, previous from its first after the start
        {{A}, A, -1, -1},
    };
    // Each case loads a new order over the last, so no order state carries between cases.
    for (const Case& c : cases) {
        const std::vector<uint8_t> h = HeaderWithOrder(17, c.order);
        ASSERT_TRUE(Room_LoadOrder(h.data(), static_cast<uint32_t>(h.size())));
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
        EXPECT_EQ(Room_First(), c.order.front());
        EXPECT_EQ(Room_Last(), c.order.back());
    }
}

TEST_F(RoomTable, TheOrderStandsWhereTheFormatVersionPutsIt)
{
    // Versions on both sides of each offset change, and a large one, all round-trip the same
    // two-room order.
    for (uint8_t version : {7, 9, 10, 11, 12, 13, 14, 200}) {
        const std::vector<uint8_t> h = HeaderWithOrder(version, {3, 1});
        ASSERT_TRUE(Room_LoadOrder(h.data(), static_cast<uint32_t>(h.size())));
        EXPECT_EQ(Room_First(), 3) << int(version);
        EXPECT_EQ(Room_Last(), 1) << int(version);
    }
    EXPECT_EQ(Header_RoomOrderOffset(9), 100u);
}

// With no entries, first, last and next all give -1, and Room_Free keeps first at -1.
TEST_F(RoomTable, AnEmptyOrderHasNoFirstOrLastRoom)
{
    const std::vector<uint8_t> h = HeaderWithOrder(17, {});
    ASSERT_TRUE(Room_LoadOrder(h.data(), static_cast<uint32_t>(h.size())));
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
    EXPECT_EQ(Room_Next(0), -1);
    Room_Free();
    EXPECT_EQ(Room_First(), -1);
}

// Names differ only in case, so Room_Find must compare exactly; index 1 is an empty slot, 3 is one
// past the end.
TEST_F(RoomTable, LookupsCheckTheIndexAndNamesMatchExactly)
{
    vxdf::Room a, b;
    a.name = "rHall";
    b.name = "rhall";
    ASSERT_TRUE(Load({a, std::nullopt, b}));
    EXPECT_EQ(Room_Find("rHall"), 0);
    EXPECT_EQ(Room_Find("rhall"), 2);
    EXPECT_EQ(Room_Find("RHALL"), -1);
    EXPECT_EQ(Room_Find(Room_Data(2)), 2);
    EXPECT_EQ(Room_Find(static_cast<const CRoom*>(nullptr)), -1);
    for (int index : {-1, 1, 3, 1 << 30}) {
        EXPECT_FALSE(Room_Exists(index)) << index;
        EXPECT_EQ(Room_Data(index), nullptr) << index;
        EXPECT_STREQ(Room_Name(index), "<undefined>") << index;
    }
}

TEST_F(RoomTable, RoomsAddedAtRunTimeTakeTheNextIndexAndTheDefaults)
{
    // Slot 2 is empty, yet Room_Add appends at 5 and 6 rather than filling the gap.
    ASSERT_TRUE(Load({vxdf::Room(), vxdf::Room(), std::nullopt, vxdf::Room(), vxdf::Room()}));
    const std::vector<uint8_t> h = HeaderWithOrder(17, {0, 1, 3, 4});
    Room_LoadOrder(h.data(), static_cast<uint32_t>(h.size()));
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_EQ(Room_Add(), 6);
    EXPECT_EQ(Room_Number(), 7);
    EXPECT_STREQ(Room_Name(5), "__newroom5");
    EXPECT_STREQ(Room_Name(6), "__newroom6");
    EXPECT_EQ(Room_Find("__newroom6"), 6);
    // Added rooms are not in the order, so they have neither next nor previous room.
    EXPECT_EQ(Room_Next(5), -1);
    EXPECT_EQ(Room_Previous(5), -1);
    const CRoom* room = Room_Data(5);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_speed, 30);
    EXPECT_EQ(room->m_width, 640);
    EXPECT_EQ(room->m_height, 480);
    EXPECT_EQ(room->m_colour, 0xC0C0C0u);
    EXPECT_TRUE(room->m_showColour);
    EXPECT_FALSE(room->m_enableViews);
    EXPECT_FALSE(room->m_persistent);
    EXPECT_TRUE(room->m_ownsRecords);
    ASSERT_NE(room->m_pWADRoom, nullptr);
    EXPECT_EQ(room->m_pWADRoom->speed, 30);
    EXPECT_EQ(room->m_pInstanceRecords, nullptr);
    ASSERT_NE(room->m_pTileRecords, nullptr);
    EXPECT_EQ(room->m_pTileRecords->count, 0);
    // All 8 background and view slots take the defaults, not only the first.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(room->m_pBackgrounds[i]->index, -1);
        EXPECT_EQ(room->m_pViews[i]->wview, 640.0f);
        EXPECT_EQ(room->m_pViews[i]->hborder, 32);
    }
}

// An added room needs no load step before it takes layers and elements; AddNewElement returns a
// non-negative value on success.
TEST_F(RoomTable, AnAddedRoomTakesLayersAtOnce)
{
    CRoom* room = Room_Data(Room_Add());
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Instances");
    EXPECT_EQ(CLayerManager::GetLayerFromID(room, layer->m_id), layer);
    EXPECT_EQ(CLayerManager::AddNewElement(room, layer, CLayerManager::GetNewSpriteElement(), false) >= 0, true);
}

}  // namespace
