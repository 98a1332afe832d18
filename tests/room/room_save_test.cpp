// The room record of the game-state save read back on its own: a room of any number of the
// smallest records of each kind (nothing after them but the empty instance lists, so the reader's
// count checks meet nothing else) reads whole and writes the same bytes again.
#include <functional>
#include <string>
#include "buffer/buffer.h"
#include "buffer/save_stream.h"
#include "platform/memory_manager.h"
#include "room/room_fixture.h"

using namespace roomtest;

namespace {

std::string Written(CRoom* room)
{
    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    room->Serialise(&buffer);
    return std::string(reinterpret_cast<char*>(buffer.m_Data), static_cast<size_t>(buffer.m_BufferIndex));
}

using RoomSave = RoomFixture;

TEST_F(RoomSave, AnyNumberOfTheSmallestRecordsOfEachKindReadsBackWhole)
{
    // Each adds one record of its kind, as small as the writer writes it: empty names, no cells.
    const struct {
        const char* kind;
        std::function<void(CRoom*, CLayer*)> add;
    } kinds[] = {
        {"layers", [](CRoom* room, CLayer*) { CLayerManager::AddLayer(room, 0, ""); }},
        {"tilemaps", [](CRoom* room, CLayer* layer) {
             CLayerTilemapElement* e = CLayerManager::GetNewTilemapElement();
             e->m_pName = "";
             CLayerManager::AddNewElement(room, layer, e, false);
         }},
        {"backgrounds", [](CRoom* room, CLayer* layer) {
             CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
             e->m_pBackground = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
             CLayerManager::AddNewElement(room, layer, e, false);
         }},
        {"sprites", [](CRoom* room, CLayer* layer) {
             CLayerManager::AddNewElement(room, layer, CLayerManager::GetNewSpriteElement(), false);
         }},
        {"tile elements", [](CRoom* room, CLayer* layer) {
             CLayerManager::AddNewElement(room, layer, CLayerManager::GetNewTileElement(), false);
         }},
        {"room tiles", [](CRoom* room, CLayer*) {
             const RTile tile{};
             room->AddTile(&tile);
         }},
    };
    for (const auto& kind : kinds) {
        for (const int n : {0, 1, 7, 1000}) {
            SCOPED_TRACE(std::to_string(n) + " " + kind.kind);
            CRoom* room = Room_Data(Room_Add());
            ASSERT_NE(room, nullptr);
            CLayer* layer = CLayerManager::AddLayer(room, 0, "");
            for (int i = 0; i < n; ++i) kind.add(room, layer);
            const std::string saved = Written(room);

            Buffer_Standard buffer(static_cast<int>(saved.size()), eBuffer_Format_Grow, 1);
            buffer.Write(saved.data(), 1, saved.size());
            buffer.Seek(eBuffer_Start, 0);
            SaveReader reader(&buffer);
            auto* back = new CRoom();
            EXPECT_TRUE(back->DeSerialise(reader)) << reader.Error();
            EXPECT_EQ(reader.Remaining(), 0);
            EXPECT_TRUE(Written(back) == saved) << "the room read back writes other bytes";
            delete back;
        }
    }
}

}  // namespace
