// Rooms read from a ROOM chunk made with the data-file writer, loaded the way the full load
// hands the chunk to its reader, and everything taken down again.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>
#include "platform/memory_manager.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "room_writer.h"
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "script/code.h"
#include "support/code_entries.h"

namespace roomtest {

// A layer record of a kind (room data numbering) with its id, depth and name.
inline vxdf::RoomLayer Layer(int id, int kind, int depth, const char* name)
{
    vxdf::RoomLayer l;
    l.id = id;
    l.kind = kind;
    l.depth = depth;
    l.name = name;
    return l;
}

using Rooms = std::vector<std::optional<vxdf::Room>>;

class RoomFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadError_Clear();
        g_wadVersion = 17;
        g_isOstrel = true;
    }

    void TearDown() override
    {
        Room_Free();
        testsupport::FreeCodeEntries();
        g_pWADBaseAddress = nullptr;
        g_pWADEndAddress = nullptr;
        LoadError_Clear();
    }

public:
    // Lays the rooms out; the ROOM chunk's place is remembered for Load and for damage.
    void Write(const Rooms& rooms)
    {
        vxdf::Writer w;
        std::vector<vxdf::Label> labels;
        vxdf::WriteRooms(w, rooms, &labels);
        m_image = w.Finish();
        m_records.clear();
        for (const vxdf::Label& l : labels) m_records.push_back(l.Valid() ? w.OffsetOf(l) : 0);
        m_chunk = 8;  // the ROOM chunk comes first
    }

    bool Load()
    {
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
        return Room_Load(m_image.data() + m_chunk + 8, U32(m_chunk + 4), m_image.data());
    }

    bool Load(const Rooms& rooms)
    {
        Write(rooms);
        return Load();
    }

    uint32_t U32(size_t at) const
    {
        uint32_t v = 0;
        std::memcpy(&v, m_image.data() + at, 4);
        return v;
    }
    void Put(size_t at, uint32_t v) { std::memcpy(m_image.data() + at, &v, 4); }

    std::vector<uint8_t> m_image;
    std::vector<uint32_t> m_records;  // file offset of each room record, 0 for an empty slot
    size_t m_chunk = 0;
};

}  // namespace roomtest
