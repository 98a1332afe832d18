#include "runner/rom_disk.h"

#include <cstring>

const uint8_t* RomDisk::ms_pBase = nullptr;
uint32_t RomDisk::ms_size = 0;

namespace {
constexpr size_t kAlignment = 128;

int32_t Count(const uint8_t* base)
{
    int32_t n = 0;
    if (base != nullptr) std::memcpy(&n, base, 4);
    return n;
}

template <typename T> T Field(const uint8_t* base, int i, int at)
{
    T v{};
    std::memcpy(&v, base + 4 + 8 * static_cast<size_t>(i) + at, 4);
    return v;
}
}  // namespace

void RomDisk::Init(const uint8_t* table)
{
    ms_pBase = table;
    ms_size = 0;
    for (int i = 0; i < Count(table); ++i) ms_size += Field<uint32_t>(table, i, 0);
}

const uint8_t* RomDisk::Load(int i)
{
    if (i < 0 || i >= Count(ms_pBase)) return nullptr;
    return ms_pBase + Field<int32_t>(ms_pBase, i, 4);
}

uint32_t RomDisk::Size(int i)
{
    if (i < 0 || i >= Count(ms_pBase)) return 0;
    return Field<uint32_t>(ms_pBase, i, 0);
}

std::vector<uint8_t> RomDisk::Layout(const std::vector<std::vector<uint8_t>>& entries)
{
    const auto n = static_cast<int32_t>(entries.size());
    auto align = [](size_t at) { return (at + kAlignment - 1) / kAlignment * kAlignment; };
    std::vector<uint8_t> table(align(4 + 8 * entries.size()), 0);
    std::memcpy(table.data(), &n, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto size = static_cast<uint32_t>(entries[i].size());
        const auto offset = static_cast<int32_t>(table.size());
        std::memcpy(table.data() + 4 + 8 * i, &size, 4);
        std::memcpy(table.data() + 8 + 8 * i, &offset, 4);
        table.insert(table.end(), entries[i].begin(), entries[i].end());
        table.resize(align(table.size()), 0);
    }
    return table;
}

const uint8_t* RomDisk::BuiltinTable()
{
    // The program's 17 images (entry 0, the 14 particle shapes, the 256 x 128 overlay font and
    // the cursor PNG) join this table with the particle system and the performance overlay that
    // read them; until then it holds no entry.
    static const std::vector<uint8_t> table = Layout({});
    return table.data();
}
