// Object chunks for tests, made with the data-file writer: the whole file image and where its
// "OBJT" chunk lies in it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"
#include "objt_writer.h"

namespace insttest {

using vxdf::ObjectEvent;
using vxdf::ObjectRecord;

// A record with a name, a parent and handlers; the other fields keep their defaults.
inline ObjectRecord Obj(const std::string& name, int parent = -1, std::map<int, std::vector<ObjectEvent>> events = {})
{
    ObjectRecord r;
    r.name = name;
    r.parent = parent;
    r.events = std::move(events);
    return r;
}

class ObjtImage {
public:
    explicit ObjtImage(const std::vector<std::optional<ObjectRecord>>& slots, int version = 17) : m_version(version)
    {
        vxdf::Writer w;
        vxdf::Chunk& c = vxdf::WriteObjects(w, slots, version);
        m_bytes = w.Finish();
        m_chunk = w.OffsetOf(vxdf::Label{c.Index(), 0});
        m_chunkSize = static_cast<uint32_t>(c.Data().size());
    }

    const uint8_t* Chunk() const { return m_bytes.data() + m_chunk; }
    uint32_t ChunkSize() const { return m_chunkSize; }
    const uint8_t* Base() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }
    int Version() const { return m_version; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    // Offset of slot i's record (0 for an empty slot).
    uint32_t RecordOffset(size_t i) const
    {
        uint32_t v;
        std::memcpy(&v, m_bytes.data() + m_chunk + 4 + 4 * i, 4);
        return v;
    }
    // Offset of the slot count.
    uint32_t ChunkOffset() const { return m_chunk; }

private:
    int m_version;
    std::vector<uint8_t> m_bytes;
    uint32_t m_chunk = 0;
    uint32_t m_chunkSize = 0;
};

}  // namespace insttest
