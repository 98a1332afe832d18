// A small world for motion tests: square sprites of rectangle collision read from a written data
// file, objects that use them (a solid wall, a mover, a non-solid marker, one without a sprite),
// and the room of the instance fixture with a size.
#pragma once

#include <cstring>
#include <optional>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "instance/test_units.h"
#include "sprite/sprite_table.h"
#include "runner/data_load.h"
#include "sprite_writer.h"

namespace motiontest {

// The enum values match the order in which SetUp adds the objects and LoadSprites writes the
// sprites. Reordering either one breaks this match.
enum Objects { kWall = 0, kMover = 1, kMarker = 2, kBare = 3, kSmallWall = 4 };
enum Sprites { kSquare16 = 0, kSquare4 = 1, kStrip4 = 2 };

class MotionWorld : public insttest::InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        // The saved mode is restored in TearDown.
        m_wasOstrel = g_isOstrel;
        g_isOstrel = true;
        ASSERT_TRUE(LoadSprites());
        std::vector<std::optional<vxdf::ObjectRecord>> objects;
        // Appends records in index order, so the order of the calls below fixes each object's
        // index.
        auto object = [&](const char* name, int sprite, bool solid) {
            vxdf::ObjectRecord r = insttest::Obj(name);
            r.sprite = sprite;
            r.solid = solid;
            objects.emplace_back(r);
        };
        object("oWall", kSquare16, true);
        object("oMover", kSquare16, false);
        object("oMarker", kSquare16, false);
        object("oBare", -1, false);
        object("oSmallWall", kSquare4, true);
        ASSERT_TRUE(Load(insttest::ObjtImage(objects)));
        // The room of the instance fixture gets a 640 by 480 size.
        m_room.m_width = 640;
        m_room.m_height = 480;
    }
    void TearDown() override
    {
        InstanceGame::TearDown();
        // Sprites are finalized after the base teardown. The data-file pointers are then cleared
        // because they point into m_image.
        FINALIZE_Sprite_Main();
        g_pWADBaseAddress = g_pWADEndAddress = nullptr;
        g_isOstrel = m_wasOstrel;
    }

private:
    bool LoadSprites()
    {
        vxdf::Writer w;
        std::vector<vxdf::Label> entries;
        // One 16x16 texture-page entry serves as every frame of all three sprites.
        vxdf::WriteTexturePageEntries(w, {{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0}}, &entries);
        auto square = [&](const char* name, int size, size_t frames) {
            vxdf::SpriteRecord r;
            r.name = name;
            r.width = r.height = size;
            // The bounding box is inclusive: right and bottom are size - 1, e.g. 15 for a 16-pixel
            // square.
            r.bboxRight = r.bboxBottom = size - 1;
            r.collisionCheck = 0;
            r.frames.assign(frames, entries[0]);
            return r;
        };
        vxdf::WriteSprites(w, {square("sprSquare16", 16, 1), square("sprSquare4", 4, 1), square("sprStrip4", 16, 4)});
        m_image = w.Finish();
        LoadError_Clear();
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
        // Walks the chunks after the first 8 bytes. Each chunk is a 4-byte tag and a 4-byte length
        // followed by that many bytes, so a chunk is skipped by 8 plus its length until the tag is
        // SPRT.
        size_t at = 8;
        while (std::memcmp(m_image.data() + at, "SPRT", 4) != 0) at += 8 + WadU32(m_image.data() + at + 4);
        Sprite_Init();
        const ChunkHandler* row = DataFile_FindChunk(DataFile_Tag("SPRT"));
        // The SPRT handler, found by tag, reads that chunk's data and length against the image
        // base. Loading counts as a success only if it returns true and no load error was
        // recorded.
        return row->read(m_image.data() + at + 8, WadU32(m_image.data() + at + 4), m_image.data()) &&
               !LoadError_Occurred();
    }

    // Holds the bytes that g_pWADBaseAddress and g_pWADEndAddress refer to, so it must outlive any
    // use of them.
    std::vector<uint8_t> m_image;
    bool m_wasOstrel = false;
};

}  // namespace motiontest
