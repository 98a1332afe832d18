// The ROOM chunk of an otherwise valid game (objects, code, a sprite and a tileset), from any
// bytes: the rooms load or the file is refused with an error, without a crash, leak or over-read.
// Every loaded room's records, views, backgrounds and layers with their elements are walked and
// each room is copied; then the game plays for a few frames, starting, changing and ending the
// damaged rooms headless.
#include <cstdint>
#include <cstring>
#include <vector>

#include "chunk_frame.h"
#include "fuzz_support.h"
#include "room/layer.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room_units.h"
#include "seed_frames.h"

namespace {

SLLVMVars g_vars;

// Sums every field it is shown, so a record that lies partly outside the file is seen.
struct Walk {
    uint64_t sum = 0;
    template <typename T> void Record(const T* p)
    {
        T copy;
        std::memcpy(&copy, p, sizeof copy);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&copy);
        for (size_t i = 0; i < sizeof copy; ++i) sum += bytes[i];
    }
    void Text(const char* text)
    {
        if (text != nullptr) sum += std::strlen(text);
    }
    template <typename T> void List(const RoomRecordList<T>* list)
    {
        if (list == nullptr) return;
        for (int64_t i = 0; i < list->count; ++i) Record(list->records[i]);
    }
};

void WalkElement(Walk& walk, CLayerElementBase* e)
{
    walk.Text(e->m_pName);
    switch (e->m_type) {
    case eLayerElementType_Background:
        if (auto* b = static_cast<CLayerBackgroundElement*>(e)->m_pBackground) walk.Record(b);
        break;
    case eLayerElementType_Instance:
        walk.sum += static_cast<uint32_t>(static_cast<CLayerInstanceElement*>(e)->m_instanceID);
        break;
    case eLayerElementType_OldTilemap:
        walk.List(static_cast<CLayerOldTilemapElement*>(e)->m_pTiles);
        break;
    case eLayerElementType_Tilemap: {
        auto* map = static_cast<CLayerTilemapElement*>(e);
        if (map->m_pTiles != nullptr && map->m_mapWidth > 0 && map->m_mapHeight > 0) {
            const int64_t cells = static_cast<int64_t>(map->m_mapWidth) * map->m_mapHeight;
            for (int64_t i = 0; i < cells; ++i) walk.sum += map->m_pTiles[i];
        }
        break;
    }
    case eLayerElementType_Sprite:
        walk.sum += static_cast<uint32_t>(static_cast<CLayerSpriteElement*>(e)->m_spriteIndex);
        break;
    case eLayerElementType_Tile:
        walk.sum += static_cast<uint32_t>(static_cast<CLayerTileElement*>(e)->m_index);
        break;
    case eLayerElementType_Sequence:
        walk.sum += static_cast<uint32_t>(static_cast<CLayerSequenceElement*>(e)->m_sequenceIndex);
        break;
    case eLayerElementType_ParticleSystem:
        walk.sum += static_cast<uint32_t>(static_cast<CLayerParticleElement*>(e)->m_systemID);
        break;
    default:
        break;
    }
}

void WalkRoom(Walk& walk, CRoom* room)
{
    walk.Text(room->m_pName);
    walk.Text(room->m_pCaption);
    for (CBackQS* b : room->m_pBackgrounds) walk.Record(b);
    for (CViewQS* v : room->m_pViews) walk.Record(v);
    walk.List(room->m_pTileRecords);
    walk.List(room->m_pInstanceRecords);
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
        walk.Text(layer->m_pName);
        if (CLayerEffectInfo* info = layer->m_pInitialEffectInfo) {
            walk.Text(info->m_pName);
            walk.sum += static_cast<uint32_t>(info->m_numParams);
        }
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) WalkElement(walk, e);
    }
}

void WalkAndCopyRooms()
{
    Walk walk;
    const int loaded = Room_Number();
    for (int i = 0; i < loaded; ++i)
        if (CRoom* room = Room_Data(i)) WalkRoom(walk, room);
    // Copies of the damaged rooms go through the same walk, and play later with the rest.
    for (int i = 0; i < loaded && i < 4; ++i) {
        const int copy = Room_Duplicate(i);
        if (CRoom* room = Room_Data(copy)) WalkRoom(walk, room);
    }
    (void)walk.sum;
}

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    roomunits::Fill(vars);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::PlaySetup setup;
    static const fuzzframe::Layout frame = fuzzframe::BuildEmpty(fuzzframe::kRoomAreas, fuzzframe::WriteRoomFrame);
    std::vector<uint8_t> image;
    if (!fuzzframe::Splice(frame, fuzzframe::kRoomAreas, {{data, size}}, image)) return 0;
    fuzzsupport::HandOver(g_vars);
    roomunits::g_calls = 0;
    roomunits::g_every = 5;
    fuzzsupport::LoadAndPlay(image, 16, WalkAndCopyRooms);
    return 0;
}
