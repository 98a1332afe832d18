// Sequences played on layer elements of a running room: sequences and tracks built by hand, the
// room's layers, and everything taken down again.
#pragma once

#include "sequence/seq_fixture.h"

#include "instance/instance_map.h"
#include "platform/timing.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "sequence/seq_player.h"
#include "support/room_teardown.h"

namespace seqtest {

// A track's store, typed.
template <typename Track> auto* Store(Track* track)
{
    return track->Keyframes();
}

// A keyframe with one key of kind K on channel 0, set up by the caller.
template <typename K, typename Track, typename Set>
void Key(Track* track, float at, float length, Set&& set, bool stretch = false)
{
    auto* channels = new CKeyChannelMap<K*>();
    auto* key = new K();
    key->m_channel = 0;
    set(*key);
    channels->Insert(0, key);
    ASSERT_TRUE(track->Keyframes()->AddKeyframe(at, length, stretch, false, channels));
}

class PlayerRoom : public CollectorMode {
protected:
    PlayerRoom()
    {
        SequencePlayer_Init();
        CLayerManager::Init();
        Run_Room = &m_room;
        g_GameTimer.SetFrameRate(60.0);
        m_layer = CLayerManager::AddLayer(&m_room, 0, "L");
    }
    ~PlayerRoom() override
    {
        CLayerManager::CleanRoomLayerRuntimeData(&m_room);
        testsupport::EndTestRoom(m_room);
        g_ID2Instance.Clear();
        g_GameTimer.SetFrameRate(0.0);
        ResetMessageEvents();
        ResetMomentEvents();
        ResetSpriteMessageEvents();
    }

    CSequence* NewSequence(float length, int loopmode = 0, float speed = 1.0f, int speedType = 1)
    {
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_length = length;
        s->m_loopmode = loopmode;
        s->m_playbackSpeed = speed;
        s->m_playbackSpeedType = speedType;
        return s;
    }

    // A sequence element of the running room, its instance made.
    CLayerSequenceElement* Place(const CSequence* sequence, CLayer* layer = nullptr)
    {
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_sequenceIndex = sequence != nullptr ? sequence->m_id : 99;
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayer* on = layer != nullptr ? layer : m_layer;
        CLayerManager::AddElementToLayer(&m_room, on, e, false);
        CLayerManager::BuildElementRuntimeData(&m_room, on, e);
        return e;
    }

    static CSequenceInstance* InstanceOf(const CLayerSequenceElement* e)
    {
        return g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    }

    CRoom m_room;
    CLayer* m_layer = nullptr;
};

}  // namespace seqtest
