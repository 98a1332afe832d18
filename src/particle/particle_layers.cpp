/*
 * Binds particle systems to particle elements on the layers of the running room, and moves them
 * between layers, depths and rooms. A system stores its element's id in m_elementID and the
 * element stores the system in m_systemID. Each move removes the old element and places a new one,
 * so both ids change together. Depth changes are queued by ParticleSystem_Depth and applied in one
 * pass by ChangeParticleDepths. At room end ParticleSystem_RemoveAllFromLayers remembers the named
 * layers of persistent systems, and at room start ParticleSystem_AddAllToLayers puts those systems
 * back.
 */
#include "particle/particle_layers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "datafile/header.h"
#include "particle/particle_asset.h"
#include "particle/particle_draw.h"
#include "particle/particle_effects.h"
#include "particle/particle_system.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/layer_particles.h"
#include "room/room.h"

std::vector<int> g_ParticleDepthChange;
std::vector<std::string> persistentsystemlayernames;

namespace {

// A system depth as a layer depth: truncated, and kept inside the integers.
int LayerDepth(float depth)
{
    // Truncation goes toward zero, so 12.7 gives 12 and -3.9 gives -3. NaN cannot be ordered by
    // clamp, so it becomes 0.
    if (std::isnan(depth)) return 0;
    const float lo = static_cast<float>(std::numeric_limits<int>::min());
    const float hi = 2147483520.0f;  // the largest float below 2^31
    // Clamping first keeps the cast defined: 3e9 becomes 2147483520 instead of an out-of-range
    // conversion.
    return static_cast<int>(std::clamp(depth, lo, hi));
}

CLayerParticleElement* NewElement(int ps)
{
    CLayerParticleElement* element = CLayerManager::GetNewParticleElement();
    element->m_systemID = ps;
    return element;
}

// The element on a run-time layer of the running room at depth; the system keeps its id.
void PlaceAtDepth(int ps, RParticleSystem* s, int depth)
{
    // With no running room nothing is placed, and m_elementID keeps the -1 its callers set
    // beforehand.
    if (Run_Room == nullptr) return;
    s->m_elementID = CLayerManager::AddNewElementAtDepth(Run_Room, depth, NewElement(ps), true, true);
}

// Assumes a running room, which every caller has already checked; the system's depth is left to
// the caller.
void PlaceOnLayer(int ps, RParticleSystem* s, CLayer* layer)
{
    s->m_elementID = CLayerManager::AddNewElement(Run_Room, layer, NewElement(ps), true);
}

}  // namespace

int ParticleSystem_Create(int layerId, bool persistent)
{
    // Layer id -1 means the running room; any other id is looked up in the layer manager's target
    // room.
    if (!g_isOstrel) return -1;
    CLayerParticleElement* element = nullptr;
    CRoom* target = layerId == -1 ? Run_Room : CLayerManager::GetTargetRoomObj();
    if (layerId != -1) {
        if (target == nullptr) return -1;
        CLayer* layer = CLayerManager::GetLayerFromID(target, layerId);
        if (layer == nullptr) return -1;
        element = CLayerManager::GetNewParticleElement();
        // Only the running room gets the element on the requested layer. For any other target
        // room, the element falls through to depth 0 of the running room below.
        if (target == Run_Room) {
            CLayerManager::AddNewElement(target, layer, element, true);
        } else {
            target = Run_Room;
        }
    } else {
        element = CLayerManager::GetNewParticleElement();
    }
    // Both paths meet here: an element that reached no layer, e.g. with layerId -1, goes to a
    // run-time layer at depth 0.
    if (element->m_pLayer == nullptr) {
        if (target != nullptr) {
            CLayerManager::AddNewElementAtDepth(target, 0, element, true, true);
        } else {
            // No room to hold it: the system lives without an element until a room takes it in.
            CLayerManager::m_ParticleElementPool.ReturnToPool(element);
            element = nullptr;
        }
    }
    return ParticleSystem_CreateForElement(layerId, persistent, element);
}

void ParticleSystem_BindElement(int ps, CLayerParticleElement* element, int layerId)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    // A null element leaves the new system unbound, with m_elementID -1.
    if (s == nullptr || element == nullptr) return;
    element->m_systemID = ps;
    s->m_elementID = element->m_id;
    // Only the layer-id path copies the layer's depth. An element placed at depth 0 leaves the 0
    // that ParticleSystem_Clear set.
    if (layerId != -1 && element->m_pLayer != nullptr) s->depth = static_cast<float>(element->m_pLayer->m_depth);
}

void ParticleSystem_RemoveElement(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    // The id is cleared even when there was no room to remove from, so later placement treats the
    // system as unplaced.
    if (g_isOstrel && Run_Room != nullptr && s->m_elementID != -1)
        CLayerManager::RemoveElement(Run_Room, s->m_elementID, true, false);
    s->m_elementID = -1;
}

void ParticleSystem_ResetLayerToDepthZero(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr || !g_isOstrel || Run_Room == nullptr) return;
    CLayer* layer = nullptr;
    CLayerManager::GetElementFromID(Run_Room, s->m_elementID, &layer);
    // An element already on a depth-0 layer stays. A system without an element finds no layer here
    // and is placed afresh.
    if (layer != nullptr && layer->m_depth == 0) return;
    ParticleSystem_RemoveElement(ps);
    PlaceAtDepth(ps, s, 0);
}

int ParticleSystem_GetLayer(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr || !g_isOstrel || Run_Room == nullptr) return -1;
    CLayer* layer = nullptr;
    CLayerManager::GetElementFromID(Run_Room, s->m_elementID, &layer);
    return layer != nullptr ? layer->m_id : -1;
}

void ParticleSystem_Layer(int ps, int layerId)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr || !g_isOstrel || Run_Room == nullptr) return;
    CRoom* target = CLayerManager::GetTargetRoomObj();
    CLayer* layer = target != nullptr ? CLayerManager::GetLayerFromID(target, layerId) : nullptr;
    // A move needs both the layer and a target room that is the running room, because elements are
    // only added to Run_Room.
    if (layer != nullptr && target == Run_Room) {
        ParticleSystem_RemoveElement(ps);
        PlaceOnLayer(ps, s, layer);
        s->depth = static_cast<float>(layer->m_depth);
        return;
    }
    // A layer the running room lacks leaves the system where it is; one on no layer gets its depth.
    if (s->m_elementID == -1) PlaceAtDepth(ps, s, LayerDepth(s->depth));
}

void ParticleSystem_Depth(int ps, float depth)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    s->depth = depth;
    // The linear find keeps each system in the queue once, however often its depth is set. The
    // last depth set wins, because the move reads s->depth when it runs.
    if (std::find(g_ParticleDepthChange.begin(), g_ParticleDepthChange.end(), ps) == g_ParticleDepthChange.end())
        g_ParticleDepthChange.push_back(ps);
}

void ParticleSystem_ChangeDepth(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr || !g_isOstrel) return;
    ParticleSystem_RemoveElement(ps);
    PlaceAtDepth(ps, s, LayerDepth(s->depth));
}

void ChangeParticleDepths()
{
    // Taken first: a move may queue again.
    std::vector<int> queued;
    // The swap leaves an empty queue that calls made during the loop can fill for the next pass,
    // without disturbing the vector being iterated.
    queued.swap(g_ParticleDepthChange);
    for (int ps : queued) ParticleSystem_ChangeDepth(ps);
}

void ParticleSystem_RemoveAllFromLayers()
{
    if (!g_isOstrel) return;
    // Sized to the table so each system's index addresses its name; entries for empty slots are
    // left as they were.
    persistentsystemlayernames.resize(partsystems.size());
    for (size_t i = 0; i < partsystems.size(); ++i) {
        RParticleSystem* s = partsystems[i];
        if (s == nullptr) continue;
        const int ps = static_cast<int>(i);
        CLayer* layer = nullptr;
        if (s->m_elementID != -1 && Run_Room != nullptr) CLayerManager::GetElementFromID(Run_Room, s->m_elementID, &layer);
        // Only a non-dynamic layer with a name can be found again in the next room; run-time
        // layers record an empty name.
        const bool named = layer != nullptr && !layer->m_dynamic && layer->m_pName != nullptr;
        std::string name = named ? layer->m_pName : std::string();
        // The element goes first, so volatile systems are destroyed already unbound, and
        // persistent ones wait with m_elementID -1.
        ParticleSystem_RemoveElement(ps);
        // Destroying nulls the slot without shrinking partsystems, so the loop's indices stay
        // valid.
        if (s->m_volatile) {
            ParticleSystem_Destroy(ps);
        } else {
            persistentsystemlayernames[i] = std::move(name);
        }
    }
}

void ParticleSystem_AddAllToLayers()
{
    if (!g_isOstrel) return;
    persistentsystemlayernames.resize(partsystems.size());
    for (size_t i = 0; i < partsystems.size() && Run_Room != nullptr; ++i) {
        RParticleSystem* s = partsystems[i];
        if (s == nullptr || s->m_elementID != -1) continue;
        const int ps = static_cast<int>(i);
        const std::string& name = persistentsystemlayernames[i];
        if (!name.empty()) {
            CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, name.c_str());
            // A named layer missing from the new room is created at the system's truncated depth.
            if (layer == nullptr) layer = CLayerManager::AddLayer(Run_Room, LayerDepth(s->depth), name.c_str());
            if (layer != nullptr) PlaceOnLayer(ps, s, layer);
        }
        // Falls back to a run-time layer at the system's depth when there was no name or no layer
        // could be had.
        if (s->m_elementID == -1) PlaceAtDepth(ps, s, LayerDepth(s->depth));
    }
    persistentsystemlayernames.clear();
}

void INITIALIZE_Particle_Main()
{
    // Types go first, then systems; Effect_Forget runs only once every type and system is gone.
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    g_ParticleDepthChange.clear();
    persistentsystemlayernames.clear();
    Effect_Forget();
}

void FINALIZE_Particle_Main()
{
    // Shut-down reuses the start-up reset, so every system and type is gone before textures and
    // assets are freed.
    INITIALIZE_Particle_Main();
    Part_FreeTextures();
    ParticleAssets_Free();
}

namespace {
void BuildElement(CLayerParticleElement* element)
{
    // An element naming no asset (m_ps -1), or already bound to a system, is skipped, so building
    // twice makes no second instance.
    if (element->m_ps == -1 || element->m_systemID != -1) return;
    if (CParticleSystem* asset = CParticleSystem::Get(element->m_ps)) asset->MakeInstance(-1, false, element);
}

bool DrawsAutomatically(int ps)
{
    const RParticleSystem* s = ParticleSystem_Get(ps);
    return s != nullptr && s->automaticdraw;
}
}  // namespace

void Particle_InstallHooks()
{
    LayerParticleHooks& h = g_LayerParticleHooks;
    h.buildElement = &BuildElement;
    h.drawSystem = &ParticleSystem_Draw;
    h.drawsAutomatically = &DrawsAutomatically;
    h.changeDepths = &ChangeParticleDepths;
    h.clearEffects = &Effect_Clear;
    h.addAllToLayers = &ParticleSystem_AddAllToLayers;
    h.removeAllFromLayers = &ParticleSystem_RemoveAllFromLayers;
}
