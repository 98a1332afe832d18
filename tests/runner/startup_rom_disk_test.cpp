// The built-in image store's table: entries by number, 128-byte aligned, nothing outside it.
#include "runner/rom_disk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StartupRomDisk, EntriesAreFoundByNumberAndNothingOutsideTheTable)
{
    const std::vector<std::vector<uint8_t>> entries = {{1, 2, 3}, std::vector<uint8_t>(200, 9), {}, {7}};
    const std::vector<uint8_t> table = RomDisk::Layout(entries);
    RomDisk::Init(table.data());
    EXPECT_EQ(RomDisk::TotalSize(), 204u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* entry = RomDisk::Load(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((entry - table.data()) % 128, 0);
        EXPECT_EQ(RomDisk::Size(i), entries[static_cast<size_t>(i)].size());
        EXPECT_LE(entry + RomDisk::Size(i), table.data() + table.size());
        const std::vector<uint8_t>& bytes = entries[static_cast<size_t>(i)];
        if (!bytes.empty()) EXPECT_EQ(std::memcmp(entry, bytes.data(), bytes.size()), 0);
    }
    for (int i : {-1, 4, 1000}) {
        EXPECT_EQ(RomDisk::Load(i), nullptr) << i;
        EXPECT_EQ(RomDisk::Size(i), 0u) << i;
    }
    RomDisk::Init(RomDisk::BuiltinTable());
}

}  // namespace
