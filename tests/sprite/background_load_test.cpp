// Background records read from written data files: plain and tileset records in both
// generations, the table's look-ups and run-time slots, and damaged chunks refused with a load error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "background_writer.h"
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "gfx/tpage_entry.h"
#include "runner/data_load.h"
#include "sprite/background.h"
#include "support/chunk_bytes.h"

namespace {

using vxdf::BackgroundRecord;

// The file offset of the BGND chunk's data.
size_t BgndChunk(const std::vector<uint8_t>& img)
{
    // ChunkAt returns 0 for a missing tag. Otherwise the 8 skipped bytes are the tag and the
    // length word, so the result is the offset of the chunk's data.
    const size_t at = testsupport::ChunkAt(img, "BGND");
    if (at == 0) ADD_FAILURE() << "no BGND chunk";
    return at == 0 ? 0 : at + 8;
}

// The chunk read as the full load reads it: through the reader of its row.
bool ReadBackgrounds(std::vector<uint8_t>& img)
{
    // The reader checks offsets against these bounds and records failures in the load error. Both
    // are reset to this image before each read.
    LoadError_Clear();
    g_pWADBaseAddress = img.data();
    g_pWADEndAddress = img.data() + img.size();
    const size_t at = BgndChunk(img);
    // The handler comes from the same chunk table the full load uses, so the test runs the real
    // reader for the tag.
    const ChunkHandler* row = DataFile_FindChunk(DataFile_Tag("BGND"));
    if (row == nullptr || row->read == nullptr) {
        ADD_FAILURE() << "BGND has no reader";
        return false;
    }
    // The length is the word just before the data. Success also requires that no load error was
    // recorded along the way.
    return row->read(img.data() + at, WadU32(img.data() + at - 4), img.data()) && !LoadError_Occurred();
}

class BackgroundLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files count as the newer generation unless a test says otherwise; TearDown puts the flag
        // back.
        g_isOstrel = true;
        // The entries' labels are the same in every file, where the page entries come first.
        vxdf::Writer w;
        WriteEntries(w);
    }
    void TearDown() override
    {
        FINALIZE_Background();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
        g_isOstrel = false;
    }
    // Two page entries, the second trimmed: 30 x 20 stored of a 40 x 24 frame.
    void WriteEntries(vxdf::Writer& w)
    {
        // Labels are gathered afresh for each file. Record and Entry index them by position: 0 is
        // the plain entry, 1 the trimmed one.
        entries.clear();
        vxdf::WriteTexturePageEntries(w, {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}, {8, 0, 30, 20, 4, 2, 30, 20, 40, 24, 0}},
                                      &entries);
    }
    // Writes a whole file, page entries first and then the BGND chunk, and reads that chunk back.
    // image keeps the bytes, because loaded backgrounds point into them.
    bool Load(const std::vector<std::optional<BackgroundRecord>>& backgrounds, bool newer = true)
    {
        vxdf::Writer w;
        WriteEntries(w);
        vxdf::WriteBackgrounds(w, backgrounds, newer);
        image = w.Finish();
        entryOffsets.clear();
        // Each entry's offset in the finished image lets Entry compare pointers with what the
        // reader stored.
        for (const vxdf::Label& l : entries) entryOffsets.push_back(w.OffsetOf(l));
        return ReadBackgrounds(image);
    }
    // On the trimmed entry unless told otherwise (-1: no entry).
    BackgroundRecord Record(const std::string& name, int entry = 1) const
    {
        BackgroundRecord r;
        r.name = name;
        // -1 leaves the entry unset; such a record loads with no page entry, zero width and
        // texture -1.
        if (entry >= 0) r.entry = entries[static_cast<size_t>(entry)];
        return r;
    }
    BackgroundRecord Tileset(const std::string& name) const
    {
        BackgroundRecord r = Record(name);
        r.tileWidth = 8, r.tileHeight = 6, r.hsep = 1, r.vsep = 2, r.tileColumns = 4;
        // A frame length above 2^32 (5,000,000,000 > 4,294,967,296) checks that the field keeps
        // all 64 bits.
        r.framesPerTile = 2, r.tileCount = 3, r.frameLength = 5000000000LL;
        // Six ids, framesPerTile 2 times tileCount 3. The all-ones last id checks that ids come
        // back unchanged.
        r.tileIds = {0, 1, 2, 3, 4, 0xFFFFFFFFu};
        return r;
    }
    const VXTPageEntry* Entry(int i) const
    {
        // Points into the image itself, because loaded backgrounds refer to their entries in
        // place.
        return reinterpret_cast<const VXTPageEntry*>(image.data() + entryOffsets[static_cast<size_t>(i)]);
    }
    std::vector<vxdf::Label> entries;
    std::vector<uint32_t> entryOffsets;
    std::vector<uint8_t> image;
};

TEST_F(BackgroundLoad, RecordsFillTheTableAndZeroOffsetsLeaveEmptySlots)
{
    BackgroundRecord plain = Record("bg_sky");
    plain.transparent = true, plain.smooth = true, plain.preload = false;
    // The nullopt fills slot 1 as an empty slot, so four records give four slots and index 4 is
    // past the end.
    ASSERT_TRUE(Load({plain, std::nullopt, Record("bg_none", -1), Tileset("ts_floor")})) << LoadError_Text();

    EXPECT_EQ(Background_Number(), 4);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_EQ(Background_Data(1), nullptr);
    EXPECT_STREQ(Background_Name(1), "<undefined>");
    EXPECT_STREQ(Background_Name(4), "<undefined>");
    EXPECT_STREQ(Background_Name(-1), "<undefined>");
    EXPECT_EQ(Background_Data(4), nullptr);

    const CBackground* sky = Background_Data(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(Background_Name(0), "bg_sky");
    // The size is the entry's untrimmed frame, not its stored rectangle.
    EXPECT_EQ(sky->GetWidth(), 40);
    EXPECT_EQ(sky->GetHeight(), 24);
    EXPECT_TRUE(sky->GetTransparent());
    EXPECT_TRUE(sky->Smooth());
    EXPECT_FALSE(sky->GetPreload());
    EXPECT_EQ(sky->m_pTPE, Entry(1));
    // For a data-file background, GetTexture returns the entry's address rather than a texture id,
    // and m_TextureId stays -1.
    EXPECT_EQ(sky->GetTexture(), reinterpret_cast<intptr_t>(Entry(1)));
    EXPECT_EQ(sky->m_TextureId, -1);
    EXPECT_EQ(sky->m_TileCount, 0);

    const CBackground* none = Background_Data(2);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_pTPE, nullptr);
    EXPECT_EQ(none->GetWidth(), 0);
    EXPECT_EQ(none->GetTexture(), -1);

    const CBackground* tiles = Background_Data(3);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->m_TileWidth, 8);
    EXPECT_EQ(tiles->m_TileHeight, 6);
    EXPECT_EQ(tiles->m_HSep, 1);
    EXPECT_EQ(tiles->m_VSep, 2);
    EXPECT_EQ(tiles->m_TileColumns, 4);
    EXPECT_EQ(tiles->m_FramesPerTile, 2);
    EXPECT_EQ(tiles->m_TileCount, 3);
    EXPECT_EQ(tiles->m_FrameLength, 5000000000LL);
    ASSERT_NE(tiles->m_pTileIds, nullptr);
    EXPECT_EQ(tiles->m_pTileIds[4], 4u);
    EXPECT_EQ(tiles->m_pTileIds[5], 0xFFFFFFFFu);
}

TEST_F(BackgroundLoad, TilesetFieldsNeedTheNewerGenerationAndVersionTwo)
{
    struct Case {
        const char* name;
        bool newerFile;
        int32_t version;
        bool tileset;
    } cases[] = {{"newer, version 2", true, 2, true},
                 {"newer, version 3", true, 3, true},
                 {"newer, version 1", true, 1, false},
                 {"older generation", false, 2, false}};
    // Tileset fields load only from a newer-generation file with record version 2 or above.
    // Otherwise they stay zero while the width still comes from the entry.
    for (const Case& c : cases) {
        g_isOstrel = c.newerFile;
        BackgroundRecord r = Tileset("ts");
        r.version = c.version;
        ASSERT_TRUE(Load({r}, c.newerFile)) << c.name << ": " << LoadError_Text();
        const CBackground* b = Background_Data(0);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->GetWidth(), 40) << c.name;
        EXPECT_EQ(b->m_TileWidth, c.tileset ? 8 : 0) << c.name;
        EXPECT_EQ(b->m_TileCount, c.tileset ? 3 : 0) << c.name;
        EXPECT_EQ(b->m_FrameLength, c.tileset ? 5000000000LL : 0) << c.name;
        EXPECT_EQ(b->m_pTileIds != nullptr, c.tileset) << c.name;
        // The table is emptied each round so that slot 0 holds this case's record.
        FINALIZE_Background();
    }
}

TEST_F(BackgroundLoad, FindTakesTheLowestIndexAndForgetsDeletedOnes)
{
    // Two records share a name to check which index Find returns; slot 3 is empty.
    ASSERT_TRUE(Load({Record("bg_a"), Record("bg_twin"), Record("bg_twin"), std::nullopt})) << LoadError_Text();
    EXPECT_EQ(Background_Find("bg_twin"), 1);
    // Matching is exact: a different case or a prefix does not match, and a null name finds
    // nothing.
    EXPECT_EQ(Background_Find("bg_TWIN"), -1);
    EXPECT_EQ(Background_Find("bg_tw"), -1);
    EXPECT_EQ(Background_Find(nullptr), -1);
    EXPECT_TRUE(Background_Delete(1));
    // Deleting a slot that is already empty, the empty slot 3, or a negative index each fail.
    EXPECT_FALSE(Background_Delete(1));
    EXPECT_FALSE(Background_Delete(3));
    EXPECT_FALSE(Background_Delete(-1));
    EXPECT_EQ(Background_Find("bg_twin"), 2);
    EXPECT_STREQ(Background_Name(1), "<undefined>");
    // Deleting empties the slot; the count never shrinks.
    EXPECT_EQ(Background_Number(), 4);
}

TEST_F(BackgroundLoad, RunTimeSlotsAreAppendedAndNamedAfterTheirIndex)
{
    ASSERT_TRUE(Load({Record("bg_a"), std::nullopt})) << LoadError_Text();
    const int fresh = Background_AddEmpty();
    // Appended after the two loaded slots, the empty one included.
    EXPECT_EQ(fresh, 2);
    EXPECT_STREQ(Background_Name(fresh), "__newbackground2");
    EXPECT_EQ(Background_Find("__newbackground2"), 2);
    EXPECT_EQ(Background_Data(fresh)->GetWidth(), 0);
    EXPECT_EQ(Background_Data(fresh)->GetTexture(), -1);

    // Assigning a data-file background shares its page entry; an empty slot gets a background.
    EXPECT_TRUE(Background_Assign(1, 0));
    ASSERT_TRUE(Background_Exists(1));
    EXPECT_EQ(Background_Data(1)->m_pTPE, Background_Data(0)->m_pTPE);
    EXPECT_EQ(Background_Data(1)->GetWidth(), 40);
    // Sharing the entry means the assigned copy does not own it.
    EXPECT_FALSE(Background_Data(1)->m_OwnsTPE);
    // An empty source gives an empty background.
    EXPECT_TRUE(Background_Assign(0, fresh));
    EXPECT_EQ(Background_Data(0)->GetWidth(), 0);
    EXPECT_EQ(Background_Data(0)->GetTexture(), -1);
    // The source must hold a background; the destination must lie inside the table.
    EXPECT_TRUE(Background_Delete(fresh));
    // fresh has just been deleted, so as a source it is refused.
    EXPECT_FALSE(Background_Assign(0, fresh));
    EXPECT_FALSE(Background_Assign(7, 1));
    EXPECT_FALSE(Background_Assign(-1, 1));
    EXPECT_EQ(Background_Number(), 3);

    // Without a data-file entry, preparing the textures gives a local entry of the whole size.
    Background_InitTextures();
    // Slot 1 keeps the data-file entry it shares. Slot 0, emptied by the assignment from fresh,
    // gets a local entry with no page (tp -1).
    EXPECT_FALSE(Background_Data(1)->m_OwnsTPE);
    EXPECT_TRUE(Background_Data(0)->m_OwnsTPE);
    EXPECT_EQ(Background_Data(0)->m_pTPE->tp, -1);
}

TEST_F(BackgroundLoad, DamagedChunksAreRefusedWithALoadError)
{
    struct Case {
        const char* name;
        // Patches the finished image at the chunk's data and the first record.
        std::function<void(std::vector<uint8_t>&, size_t chunk, uint32_t record)> damage;
        const char* expected;
    };
    // Writes a 32-bit word in host order at a byte offset. Each damage case patches whole words.
    auto put = [](std::vector<uint8_t>& img, size_t at, uint32_t v) { std::memcpy(img.data() + at, &v, 4); };
    // Offsets used below: the chunk's first word is the record count and the next is the first
    // record's offset. Within a record, +16 holds the page entry, +44 the frames per tile and +48
    // the tile count.
    const Case cases[] = {
        {"count past the chunk", [&](auto& img, size_t chunk, uint32_t) { put(img, chunk, 0x40000000u); },
         "BGND chunk lists"},
        {"record offset past the end",
         [&](auto& img, size_t chunk, uint32_t) { put(img, chunk + 4, static_cast<uint32_t>(img.size() - 8)); },
         "record lies outside"},
        {"name outside",
         [&](auto& img, size_t, uint32_t rec) { put(img, rec, static_cast<uint32_t>(img.size() + 8)); },
         "name lies outside"},
        {"page entry outside",
         [&](auto& img, size_t, uint32_t rec) { put(img, rec + 16, static_cast<uint32_t>(img.size() - 4)); },
         "texture-page entry"},
        {"tiles running past the end",
         [&](auto& img, size_t, uint32_t rec) { put(img, rec + 48, 0x20000000u); }, "run past the end"},
        {"tile count times frames overflowing 32 bits",
         [&](auto& img, size_t, uint32_t rec) {
             // 0x10000 frames times 0x10000 tiles is 2^32, which wraps to 0 in 32-bit arithmetic.
             // The check must still find the tile ids running past the end.
             put(img, rec + 44, 0x10000u);
             put(img, rec + 48, 0x10000u);
         },
         "run past the end"},
        {"negative frames per tile", [&](auto& img, size_t, uint32_t rec) { put(img, rec + 44, 0xFFFFFFFFu); },
         "negative"},
        // Read in place: entries as 16-bit fields, tile ids as 32-bit words.
        {"page entry at an odd offset",
         [&](auto& img, size_t, uint32_t rec) { put(img, rec + 16, WadU32(img.data() + rec + 16) + 1); },
         "not 2-byte aligned"},
        {"record at an unaligned offset",
         [&](auto& img, size_t chunk, uint32_t rec) { put(img, chunk + 4, rec + 2); }, "not 4-byte aligned"},
    };
    for (const Case& c : cases) {
        // Each round builds a well-formed file, with the tileset first so that the first record
        // carries the tile fields the damage reaches.
        ASSERT_TRUE(Load({Tileset("ts_damaged"), Record("bg_b")})) << LoadError_Text();
        std::vector<uint8_t> img = image;
        const size_t chunk = BgndChunk(img);
        // The first record's offset is the word after the count.
        const uint32_t rec = WadU32(img.data() + chunk + 4);
        c.damage(img, chunk, rec);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadBackgrounds(img)) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string(LoadError_Text()).find(c.expected), std::string::npos)
            << c.name << ": " << LoadError_Text();
        // Nothing half-read stays behind.
        EXPECT_EQ(Background_Number(), 0) << c.name;
        // Cleared so the next round starts from an empty table.
        FINALIZE_Background();
    }
}

TEST_F(BackgroundLoad, ATilesetCutShortAtTheEndOfTheFileIsRefused)
{
    // With no names pooled the BGND chunk is the file's last: a version-1 record becomes version 2
    // and its tileset words would lie past the end.
    BackgroundRecord r = Record("");
    r.version = 1;
    ASSERT_TRUE(Load({r})) << LoadError_Text();
    std::vector<uint8_t> img = image;
    const size_t chunk = BgndChunk(img);
    const uint32_t rec = WadU32(img.data() + chunk + 4);
    // The version-1 record's last word sits at offset 20 and nothing follows it in the file.
    ASSERT_EQ(rec + 24u, img.size());
    const int32_t two = 2;
    // The version word is at offset 20. Setting it to 2 makes the reader expect tileset words past
    // the end of the file.
    std::memcpy(img.data() + rec + 20, &two, 4);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadBackgrounds(img));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string(LoadError_Text()).find("tileset fields run past"), std::string::npos) << LoadError_Text();
}

}  // namespace
