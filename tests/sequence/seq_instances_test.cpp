// Instances that sequences spawn and pose: one per key and track path, overrides, clean-up, and
// how the track's transform, colour and frame reach them.
#include "sequence/seq_fixture_player.h"

#include <cmath>
#include <memory>

#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/objt_image.h"
#include "datafile/header.h"

using namespace seqtest;

namespace {

// Fixture that loads two objects into the object table before any test runs, so instance-track
// keys can name object 0 ("A") and object 1 ("B"). Its destructor body runs before PlayerRoom's,
// so the room's layer data and instances are gone before the object lists are finalized.
class SpawnedInstances : public PlayerRoom {
protected:
    SpawnedInstances()
    {
        Object_Init();
        // The list order gives the indices: "A" is object 0 and "B" is object 1, which is what
        // Alive(0) and Alive(1) look for.
        const insttest::ObjtImage image({insttest::Obj("A"), insttest::Obj("B")});
        EXPECT_TRUE(Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()));
        // The object lists are built only after the chunk has loaded, because they are built from
        // the loaded objects.
        Create_Object_Lists();
    }
    ~SpawnedInstances() override
    {
        // Element runtime data is cleaned first so that sequence-driven instances are released
        // before the room's instances are freed and the object tables are finalized.
        CLayerManager::CleanRoomLayerRuntimeData(&m_room);
        testsupport::FreeTestRoomInstances(m_room);
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
    }

    // An instance track with keys of objects at positions (length 10 each).
    static CSequenceInstanceTrack* Track(std::initializer_list<std::pair<float, int>> keys)
    {
        auto* t = new CSequenceInstanceTrack();
        // Each pair is (start time, object index), and each key lasts 10 on channel 0, so {{0, 0},
        // {10, 1}} covers [0, 10) with A and [10, 20) with B.
        for (auto [at, object] : keys) Key<CInstanceTrackKey>(t, at, 10, [&](CInstanceTrackKey& k) { k.m_objectIndex = object; });
        return t;
    }
    // Instances flagged INSTANCE_FLAG_MARKED are skipped, so one that has been destroyed but is
    // still linked into the active list does not count.
    std::vector<CInstance*> Alive(int object)
    {
        std::vector<CInstance*> out;
        for (CInstance* i = m_room.m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
            if (i->i_objectindex == object && (i->m_Instflags & INSTANCE_FLAG_MARKED) == 0) out.push_back(i);
        return out;
    }
};

TEST_F(SpawnedInstances, OneKeyMakesOneInstanceOnTheLayerUntilTheElementGoes)
{
    CSequence* s = NewSequence(30);
    s->AddTrack(Track({{0, 0}}));
    CLayerSequenceElement* e = Place(s);
    // Place only builds runtime data, and the instance for a key appears on the first
    // UpdateInstancesForRoom.
    EXPECT_TRUE(Alive(0).empty()) << "made by the first evaluation";
    UpdateInstancesForRoom(&m_room);
    ASSERT_EQ(Alive(0).size(), 1u);
    CInstance* a = Alive(0)[0];
    EXPECT_EQ(a->i_x, 0.0f);
    EXPECT_EQ(a->m_nLayerID, m_layer->m_id);
    EXPECT_NE(a->m_Instflags & INSTANCE_FLAG_IN_SEQUENCE, 0u);
    EXPECT_EQ(a->m_pSequenceInstance, InstanceOf(e));
    // Cleaning the element's runtime data takes the instances it spawned with it.
    CLayerManager::CleanElementRuntimeData(&m_room, e);
    EXPECT_TRUE(Alive(0).empty());
}

TEST_F(SpawnedInstances, EachTrackPathHasItsOwnInstance)
{
    CSequence* inner = NewSequence(10);
    inner->AddTrack(Track({{0, 0}}));
    CSequence* outer = NewSequence(30);
    auto* nest = new CSequenceSequenceTrack();
    // The two keys at 0 and 10 both name the inner sequence, so they form two track paths and each
    // path gets its own A instance. GetObjectIDs still lists object 0 only once.
    for (float at : {0.0f, 10.0f}) Key<CSequenceTrackKey>(nest, at, 10, [&](CSequenceTrackKey& k) { k.m_sequenceID = inner->m_id; });
    outer->AddTrack(nest);
    Place(outer);
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(Alive(0).size(), 2u);
    EXPECT_EQ(outer->GetObjectIDs(), (std::vector<int32_t>{0}));
}

TEST_F(SpawnedInstances, OverridesReplaceObjectsOrDriveAnExistingInstance)
{
    CSequence* s = NewSequence(30);
    s->AddTrack(Track({{0, 0}}));
    CLayerSequenceElement* e = Place(s);
    CSequenceInstance* i = InstanceOf(e);
    // SetupInstances runs with the sequence on g_SeqStack, and the pop keeps the stack balanced.
    // Passing (0, 1) swaps object 0 for object 1, so the next update spawns a B and no A.
    g_SeqStack.Push(s);
    i->SetupInstances(s->m_pTracksHead, 0, 1, -1);
    g_SeqStack.Pop();
    UpdateInstancesForRoom(&m_room);
    EXPECT_TRUE(Alive(0).empty());
    ASSERT_EQ(Alive(1).size(), 1u);

    CInstance* mine = Command_Create_Layer(0, 50, 60, m_layer->m_id, nullptr, nullptr);
    ASSERT_NE(mine, nullptr);
    g_SeqStack.Push(s);
    // Passing -3 with an existing instance's id makes the key drive that instance rather than
    // spawn one, and the B spawned earlier is destroyed at once.
    i->SetupInstances(s->m_pTracksHead, -3, mine->i_id, -1);
    g_SeqStack.Pop();
    EXPECT_TRUE(Alive(1).empty()) << "the B made earlier is destroyed";
    // Marking the element dirty makes the next update evaluate it, so the key can take hold of the
    // instance.
    e->m_dirtyflags = 1;
    UpdateInstancesForRoom(&m_room);
    EXPECT_NE(mine->m_Instflags & INSTANCE_FLAG_IN_SEQUENCE, 0u) << "driven by the key";
    CLayerManager::CleanElementRuntimeData(&m_room, e);
    // A driven instance outlives its element: it is only released, with no sequence flag, no mark
    // and no sequence instance.
    EXPECT_EQ(mine->m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_IN_SEQUENCE), 0u);
    EXPECT_EQ(mine->m_pSequenceInstance, nullptr);
}

TEST_F(SpawnedInstances, PosingFollowsTheActiveKey)
{
    CSequence* s = NewSequence(30, 0, 1);
    CSequenceInstanceTrack* t = Track({{0, 0}, {10, 1}});
    auto* scale = new CSequenceRealTrack();
    scale->m_builtinName = eT_Scale;
    auto* channels = new CKeyChannelMap<CRealTrackKey*>();
    for (int c : {0, 1}) {
        auto* k = new CRealTrackKey();
        // Channel 0 of the scale track holds the x scale (2) and channel 1 holds the y scale (-3),
        // and one keyframe spans the whole length of 30.
        k->m_value = c == 0 ? 2.0f : -3.0f;
        channels->Insert(c, k);
    }
    scale->Keyframes()->AddKeyframe(0, 30, false, false, channels);
    t->AddSubTrack(scale);
    s->AddTrack(t);
    CLayerSequenceElement* e = Place(s);
    UpdateInstancesForRoom(&m_room);  // head 1: the first key is active
    ASSERT_EQ(Alive(0).size(), 1u);
    ASSERT_EQ(Alive(1).size(), 1u);
    CInstance* a = Alive(0)[0];
    CInstance* b = Alive(1)[0];
    EXPECT_NE(a->m_Instflags & INSTANCE_FLAG_VISIBLE, 0u);
    EXPECT_EQ(b->m_Instflags & INSTANCE_FLAG_VISIBLE, 0u) << "hidden, not destroyed";
    // A mirrored transform keeps the track's rotation (0) and flips the y scale.
    EXPECT_EQ(a->i_imageangle, 0.0f);
    EXPECT_EQ(a->i_imagescalex, 2.0f);
    EXPECT_EQ(a->i_imagescaley, -3.0f);
    // White, opaque, no colour keys: the blend is not written.
    a->i_imageblend = 0x123456;
    e->m_dirtyflags = 1;
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(a->i_imageblend, 0x123456u);

    // A layer offset moves the active instance at every evaluation, without position keys.
    m_layer->m_xoffset = 7.0f;
    // The two earlier updates left the head at 2, and nine more take it to 11, inside the second
    // key's [10, 20).
    for (int k = 0; k < 9; ++k) UpdateInstancesForRoom(&m_room);  // head 11: the second key
    // B has no position keys, so its x is just the layer's x offset: 0 + 7.
    EXPECT_EQ(b->i_x, 7.0f);
    EXPECT_NE(b->m_Instflags & INSTANCE_FLAG_VISIBLE, 0u);
    EXPECT_EQ(a->m_Instflags & INSTANCE_FLAG_VISIBLE, 0u);
    m_layer->m_xoffset = 0.0f;
}

}  // namespace
