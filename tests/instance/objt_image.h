// Object chunk images for tests: the slots, records, shape points, event tables, event records and
// actions of an "OBJT" chunk laid out in one buffer whose offsets count from its start.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace insttest {

struct ObjectEvent {
    int32_t subtype = 0;
    int32_t codeIndex = 0;
};

struct ObjectRecord {
    std::string name;  // empty: name reference 0
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false;
    std::vector<float> points;  // x, y pairs
    float friction = 0.5f;
    // Event lists by type; the table runs up to the highest type given.
    std::map<int, std::vector<ObjectEvent>> events;
};

class ObjtImage {
public:
    // slots: a record, or nothing for an empty slot. version selects the record layout.
    ObjtImage(const std::vector<std::optional<ObjectRecord>>& slots, int version = 17) : m_version(version)
    {
        U32(0);  // offset 0 means "none"
        m_chunk = m_bytes.size();
        U32(static_cast<uint32_t>(slots.size()));
        const size_t table = m_bytes.size();
        for (size_t i = 0; i < slots.size(); ++i) U32(0);
        for (size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i]) continue;
            Put(table + 4 * i, Record(*slots[i]));
        }
        m_chunkSize = static_cast<uint32_t>(4 + 4 * slots.size());
    }

    const uint8_t* Chunk() const { return m_bytes.data() + m_chunk; }
    uint32_t ChunkSize() const { return m_chunkSize; }
    const uint8_t* Base() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }
    int Version() const { return m_version; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    // Offset of slot i's record (0 for an empty slot).
    uint32_t RecordOffset(size_t i) const { return Get(m_chunk + 4 + 4 * i); }

private:
    uint32_t Record(const ObjectRecord& r)
    {
        const uint32_t name = r.name.empty() ? 0 : Text(r.name);
        const uint32_t at = static_cast<uint32_t>(m_bytes.size());
        U32(name);
        S32(r.sprite);
        S32(r.visible);
        S32(r.managed);
        S32(r.solid);
        S32(r.depth);
        S32(r.persistent);
        S32(r.parent);
        S32(r.mask);
        if (m_version >= 6) {
            S32(r.usesPhysics);
            S32(0);       // sensor
            S32(1);       // shape
            F32(0.5f);    // density
            F32(0.1f);    // restitution
            S32(0);       // group
            F32(0.1f);    // linear damping
            F32(0.1f);    // angular damping
            S32(static_cast<int32_t>(r.points.size() / 2));
            if (m_version >= 9) {
                F32(r.friction);
                S32(0);   // awake
                S32(1);   // kinematic
            }
            for (float f : r.points) F32(f);
        }
        const int types = r.events.empty() ? 0 : r.events.rbegin()->first + 1;
        U32(static_cast<uint32_t>(types));
        const size_t lists = m_bytes.size();
        for (int t = 0; t < types; ++t) U32(0);
        for (int t = 0; t < types; ++t) {
            auto it = r.events.find(t);
            const std::vector<ObjectEvent> none;
            const std::vector<ObjectEvent>& events = it != r.events.end() ? it->second : none;
            const uint32_t list = static_cast<uint32_t>(m_bytes.size());
            Put(lists + 4 * static_cast<size_t>(t), list);
            U32(static_cast<uint32_t>(events.size()));
            const size_t slots = m_bytes.size();
            for (size_t e = 0; e < events.size(); ++e) U32(0);
            for (size_t e = 0; e < events.size(); ++e) {
                const uint32_t action = static_cast<uint32_t>(m_bytes.size());
                for (int k = 0; k < 8; ++k) U32(0);
                S32(events[e].codeIndex);
                const uint32_t event = static_cast<uint32_t>(m_bytes.size());
                S32(events[e].subtype);
                U32(1);
                U32(action);
                Put(slots + 4 * e, event);
            }
        }
        return at;
    }
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = static_cast<uint32_t>(m_bytes.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
        return at;
    }
    void U32(uint32_t v) { m_bytes.insert(m_bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); }
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Put(size_t at, uint32_t v) { std::memcpy(&m_bytes[at], &v, 4); }
    uint32_t Get(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, &m_bytes[at], 4);
        return v;
    }

    int m_version;
    std::vector<uint8_t> m_bytes;
    size_t m_chunk = 0;
    uint32_t m_chunkSize = 0;
};

}  // namespace insttest
