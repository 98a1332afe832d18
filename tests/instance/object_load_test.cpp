// The object chunk read by the data-file loader as part of a whole file.
#include <gtest/gtest.h>

#include "datafile/header.h"
#include "datafile_writer.h"
#include "instance/event.h"
#include "instance/object.h"
#include "instance/test_units.h"
#include "objt_writer.h"
#include "runner/data_load.h"
#include "datafile/load_error.h"
#include "script/code.h"
#include "support/game_teardown.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "value/gc_generation.h"
#include "value/object_base.h"

using namespace insttest;

namespace {

// Loads whole files through the header read and the game-data loader, rather than through the
// instance fixture.
class ObjectFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wasOstrel = g_isOstrel;
        LoadUnits();
    }
    void TearDown() override
    {
        // The header read takes the mode from the file's generation.
        g_isOstrel = m_wasOstrel;
        // Frees object lists, objects, events and the game, in that order. It then clears variable
        // counts and the load error before unloading units.
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
        testsupport::UnloadGame();
        testsupport::ForgetVariableCounts();
        LoadError_Clear();
        UnloadUnits();
    }
    bool Load(std::vector<uint8_t>& image)
    {
        const auto length = static_cast<uint32_t>(image.size());
        // The && means the game data is loaded only if the header read succeeds.
        return GetResolution(image.data(), length) && LoadGameData(image.data(), length);
    }
    bool m_wasOstrel = false;
};

TEST_F(ObjectFile, TheLoaderHandsTheObjectChunkToTheObjectReader)
{
    vxdf::Writer w;
    vxdf::WriteHeader(w, vxdf::Header());
    vxdf::ObjectRecord parent;
    parent.name = "oParent";
    parent.events = {{EVENT_STEP, {{0, kRecord}}}};
    vxdf::ObjectRecord child;
    child.name = "oChild";
    child.parent = 0;
    // Slot 1 is empty, so oChild lands at index 2, and the dummy object takes index 3 after the
    // three slots. oChild's parent is 0, so it inherits the Step handler, whose owner stays 0.
    vxdf::WriteObjects(w, {parent, std::nullopt, child});
    std::vector<uint8_t> image = w.Finish();
    ASSERT_TRUE(Load(image)) << LoadError_Text();
    EXPECT_EQ(Object_Find("oChild"), 2);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_EQ(g_DummyObjectIndex, 3);
    const CEvent* step = Object_Data(2)->GetEventRecursive(EVENT_STEP, 0);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->m_OwnerObjectID, 0);
    ASSERT_NE(step->m_pCode, nullptr);
    EXPECT_EQ(step->m_pCode->m_index, uint32_t(kRecord));
}

TEST_F(ObjectFile, ADamagedObjectChunkStopsTheLoad)
{
    vxdf::Writer w;
    vxdf::WriteHeader(w, vxdf::Header());
    vxdf::ObjectRecord r;
    r.name = "oA";
    r.events = {{EVENT_STEP, {{0, kRecord}}}};
    vxdf::Chunk& c = vxdf::WriteObjects(w, {r});
    std::vector<uint8_t> image = w.Finish();
    // The first action of the one event points past the file.
    const uint32_t far = static_cast<uint32_t>(image.size());
    // This is the last 4 bytes of the object chunk's data. Writing the image size there points the
    // action just past the end of the file.
    const size_t last = w.OffsetOf(vxdf::Label{c.Index(), 0}) + c.Data().size() - 4;
    std::memcpy(&image[last], &far, 4);
    EXPECT_FALSE(Load(image));
    // The load error names the damaged object by index.
    EXPECT_NE(std::string(LoadError_Text()).find("object 0"), std::string::npos) << LoadError_Text();
}

}  // namespace
