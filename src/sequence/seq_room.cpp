// Sequence elements of room layers: their sequence instances, made with the element's run-time
// data and freed with it, and the room record's own sequences.
#include "platform/console.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/layer_sequences.h"
#include "room/legacy_backgrounds.h"
#include "sequence/instance_animate.h"
#include "room/room.h"
#include "sequence/seq_player.h"
#include "value/gc.h"

namespace {

// Takes a fresh instance from g_SequenceManager and copies the element's sequence index, head
// position and id into it. Speed scale and the root check are applied only when the sequence index
// resolves. The instance id is then stored back in the element. Returns false only when no
// instance could be had, after logging; the element is left untouched then.
bool BuildElement(CRoom* room, CLayerSequenceElement* element)
{
    CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
    if (instance == nullptr) {
        dbg_csol->Write("Couldn't create new sequence instance for layer element\n");
        return false;
    }
    instance->m_sequenceIndex = element->m_sequenceIndex;
    instance->m_headPosition = element->m_headPosition;
    instance->m_elementID = element->m_id;
    if (CSequence* sequence = g_SequenceManager.GetSequenceFromID(element->m_sequenceIndex)) {
        DeterminePotentialRoot(instance, sequence);
        instance->m_speedScale = element->m_speedScale;
    }
    // A null room still gets a working instance; it is just not registered with any room.
    if (room != nullptr) room->AddSeqInstance(element->m_id);
    element->m_instanceIndex = instance->m_id;
    // Event 0 is raised only after the instance is fully set up and linked to the element.
    HandleInstanceEvent(instance, 0, 0);
    return true;
}

void CleanElement(CRoom* room, CLayerSequenceElement* element)
{
    if (room != nullptr) room->RemoveSeqInstance(element->m_id);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    // The id is cleared before the null check, so the element drops a stale index even when no
    // instance is found.
    element->m_instanceIndex = -1;
    if (instance == nullptr) return;
    // Event 12 is raised while the instance still exists; freeing comes after it.
    HandleInstanceEvent(instance, 12, 0);
    g_SequenceManager.FreeInstance(instance);
}

void DrawElement(const tagVXRECT* rect, CLayer* layer, CLayerSequenceElement* element)
{
    // Evaluation runs first so DrawSequence draws the element's current state.
    EvaluateLayerSequenceElement(element, true);
    DrawSequence(rect, layer, element);
}

}  // namespace

// One "Sequence" layer is added whenever the arguments are usable, even if every index is then
// skipped. Each valid index gets an element at (0, 0) with instance index -1, so no instance
// exists until the build hook runs.
void BuildRoomSequences(CRoom* room, const int32_t* indices, int count)
{
    if (room == nullptr || indices == nullptr || count <= 0) return;
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence");
    if (layer == nullptr) return;
    if (layer->m_id > CLayerManager::m_LayerIDWatermark) CLayerManager::SetLayerIndexWatermark(layer->m_id);
    for (int i = 0; i < count; ++i) {
        const int index = indices[i];
        // Example: with m_numSequences 5, index 5 is skipped, as is -1 or an index whose slot
        // holds no sequence.
        if (index < 0 || index >= g_SequenceManager.m_numSequences || index >= g_SequenceManager.m_maxSequences ||
            g_SequenceManager.GetSequenceFromID(index) == nullptr)
            continue;
        CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
        e->m_sequenceIndex = index;
        e->m_instanceIndex = -1;
        e->m_x = e->m_y = 0.0f;
        e->m_id = CLayerManager::m_CurrentElementID++;
        CLayerManager::AddElementToLayer(room, layer, e, false);
    }
}

// Until this runs, g_LayerSequenceHooks and g_pfnAnimateSequenceSprite point at none of this
// file's functions.
void SequencePlayer_Init()
{
    g_LayerSequenceHooks.buildElement = &BuildElement;
    g_LayerSequenceHooks.cleanElement = &CleanElement;
    g_LayerSequenceHooks.drawElement = &DrawElement;
    g_LayerSequenceHooks.buildRoomSequences = &BuildRoomSequences;
    g_pfnAnimateSequenceSprite = &AnimateSequenceSprite;
}
