// Audio tracks on the engine (SDL's disk driver): a voice per key and track path on its emitter,
// restarted when the head turns, sought from the key's end going backwards, silenced when hidden.
#include "sequence/seq_fixture_player.h"

#include <cmath>
#include <string>

#include "audio/emitter.h"
#include "audio/engine_world.h"
#include "support/temp_dirs.h"

using namespace seqtest;

namespace {

class SequenceAudio : public PlayerRoom {
protected:
    SequenceAudio() : m_world("disk", m_dir.Path() + "/disk.raw") { m_sound = m_world.AddSound(std::vector<int16_t>(48000 * 4, 100)); }
    ~SequenceAudio() override { CLayerManager::CleanRoomLayerRuntimeData(&m_room); }

    // A sequence with one audio track: a looping key of the sound over the whole length.
    CSequence* WithSound(int loopmode, CSequenceAudioTrack** out = nullptr)
    {
        CSequence* s = NewSequence(10, loopmode, 1);
        auto* t = new CSequenceAudioTrack();
        Key<CAudioTrackKey>(t, 0, 10, [&](CAudioTrackKey& k) { k.m_soundIndex = m_sound; });
        s->AddTrack(t);
        if (out != nullptr) *out = t;
        return s;
    }
    static int Voice(const CLayerSequenceElement* e) { return InstanceOf(e)->m_pActiveTracks->m_soundIndex; }

    testsupport::TempDir m_dir;
    audiotest::EngineWorld m_world;
    int m_sound = -1;
};

TEST_F(SequenceAudio, VoiceRestartsWhenTheHeadTurns)
{
    CLayerSequenceElement* e = Place(WithSound(2));
    InstanceOf(e)->m_headPosition = 8;
    UpdateInstancesForRoom(&m_room);  // 9, forwards
    const int first = Voice(e);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(Audio_SoundIsPlaying(first));
    UpdateInstancesForRoom(&m_room);  // 10: the end turns the head
    EXPECT_EQ(InstanceOf(e)->m_headDirection, -1.0f);
    const int second = Voice(e);
    EXPECT_NE(second, first);
    EXPECT_FALSE(Audio_SoundIsPlaying(first));
    UpdateInstancesForRoom(&m_room);  // 9, backwards: the new voice plays on
    EXPECT_EQ(Voice(e), second);
}

TEST_F(SequenceAudio, BackwardsSeeksFromTheKeysEnd)
{
    CLayerSequenceElement* e = Place(WithSound(0));
    CSequenceInstance* i = InstanceOf(e);
    i->m_headPosition = 8;
    i->m_headDirection = -1;
    UpdateInstancesForRoom(&m_room);  // head 7: 10 - 1 - 7 = 2 frames, at 1 frame a second
    ASSERT_GE(Voice(e), 0);
    EXPECT_NEAR(Audio_GetTrackPos(Voice(e)), 2.0f, 0.05f);
}

TEST_F(SequenceAudio, HiddenTracksStartNothingAndGainMultiplies)
{
    CSequenceAudioTrack* track = nullptr;
    CSequence* s = WithSound(0, &track);
    s->m_volume = 0.5f;
    auto* gain = new CSequenceRealTrack();
    gain->m_builtinName = eT_Gain;
    Key<CRealTrackKey>(gain, 0, 10, [](CRealTrackKey& k) { k.m_value = 0.8f; });
    track->AddSubTrack(gain);
    CLayerSequenceElement* e = Place(s);
    InstanceOf(e)->m_volume = 0.5f;
    UpdateInstancesForRoom(&m_room);
    const TrackEvalNode* node = InstanceOf(e)->m_pActiveTracks;
    ASSERT_GE(node->m_emitterIndex, 0);
    EXPECT_NEAR(Audio_GetEmitterGain(node->m_emitterIndex), 0.8f * 0.5f * 0.5f, 1e-6);

    track->setVisible(false);
    UpdateInstancesForRoom(&m_room);
    EXPECT_EQ(Voice(e), -1);
    EXPECT_EQ(node->m_emitterIndex, -1);
}

}  // namespace
