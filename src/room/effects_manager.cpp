/*
 * Turns layers into effect layers and runs them each frame. Init roots a hidden script instance,
 * then walks every room and gives an EffectInstance to each layer that has an initial effect
 * record or an "effect_"/"filter_" name. CreateNewEffectInstance builds that instance around
 * either a FilterHost for a shader or a struct made by a constructor script. Each layer so set up
 * joins its room's effect layer ids, the list that StepEffectsForRoom, ExecuteEffectEventsForRoom
 * and CleanRoomEffects walk. StepEffectsForRoom also ages the pool of temporary surfaces that
 * filters borrow, and advances the frame counter that the pool and the step guard share.
 */
#include <cstring>
#include <string>
#include "draw/surface.h"
#include "gfx/shader_resource.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "platform/console.h"
#include "room/effects.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "script/function_table.h"
#include "script/script.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/method_call.h"
#include "value/struct_builtins.h"

EffectsManager g_EffectsManager;

namespace {

// A null text never matches; an empty prefix matches any non-null text, since strncmp then
// compares zero characters.
bool StartsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Layers named this way get an effect even without an initial effect record; a layer "filter_blur"
// is set up from the effect named "_filter_blur".
bool NamesAnEffect(const CLayer* layer)
{
    return StartsWith(layer->m_pName, "effect_") || StartsWith(layer->m_pName, "filter_");
}

// The struct a constructor script makes, through the struct model's new in the function table.
VXObjectBase* ConstructWithScript(const char* script, CInstance* self)
{
    const int position = Script_Find(script);
    int newId = -1;
    // Gives null when the script is unknown, when the struct-building built-in is not registered
    // or its id falls outside the function table, or when its table entry has no function.
    if (position < 0 || !Code_Function_Find("@@NewQSLObject@@", &newId) || newId < 0 || newId >= the_numb) return nullptr;
    BuiltinFunctionEntry& entry = the_functions[newId];
    if (entry.function == nullptr) return nullptr;
    RValue args[1] = {RealRValue(FUNCTION_ID_SCRIPT + position)};
    RValue result;
    SetUndefined(&result);
    {
        CurrentFunctionScope scope(&entry, args, 1);
        entry.function(result, self, self, 1, args);
    }
    // Any result other than a non-null object is freed and treated as failure.
    if (KIND_RValue(&result) != VALUE_OBJECT || result.pObj == nullptr) {
        FREE_RValue(&result);
        return nullptr;
    }
    // The caller stores the struct at once; the value's reference goes with this copy.
    VXObjectBase* made = result.pObj;
    return made;
}

// The instance leaves the roots; the collector frees it, or it goes now without one.
void DropScriptInstance(CInstance*& inst)
{
    if (inst == nullptr) return;
    RemoveGlobalObject(inst);
    // On no object list: it must not reach for its object when the collector frees it later.
    inst->m_pObject = nullptr;
    if (!g_fGarbageCollection) delete inst;
    inst = nullptr;
}

void SetSingleLayer(EffectInstance* effect, bool single)
{
    // Stored as a one-element bool parameter of one byte, the layout SetParam expects for
    // FAE_PARAM_BOOL.
    const uint8_t flag = single ? 1 : 0;
    effect->SetParam("qsAffectsSingleLayerOnly", FAE_PARAM_BOOL, 1, &flag);
}

// The layer takes the effect and joins the room's effect layers.
void GiveLayer(CRoom* room, CLayer* layer, EffectInstance* effect)
{
    // Only layers in the room's id list are stepped, get events and are cleaned, so the layer must
    // be added here as well as given the effect.
    const RValue value = ObjectRValue(effect);
    layer->SetEffect(&value);
    room->AddEffectLayerID(layer->m_id);
}

}  // namespace

EffectInfo* EffectsManager::GetEffectInfo(const char* name)
{
    return EffectInfo_Get(name);
}

void EffectsManager::AddEffectInfo(const char* name, const char* json)
{
    EffectInfo_Add(name, json);
}

EffectInstance* EffectsManager::CreateNewEffectInstance(const char* name, bool)
{
    // A null name gives null. The effect kind picks the inner object: a filter needs its shader by
    // name, and a script effect needs its constructor. Either failing gives null, and so does any
    // other kind.
    if (name == nullptr) return nullptr;
    EffectInfo* info = GetEffectInfo(name);
    VXObjectBase* inner = nullptr;
    switch (info->kind) {
    case EFFECT_KIND_FILTER: {
        const int index = Shader_Find(info->shaderOrScript.c_str());
        if (index < 0) return nullptr;
        inner = new FilterHost(GetShader(index), info);
        break;
    }
    case EFFECT_KIND_EFFECT: {
        // The shared script instance is made on first need when Init has not run yet. It is rooted
        // as a global object, as Init does.
        if (m_pScriptInstance == nullptr) {
            m_pScriptInstance = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
            AddGlobalObject(m_pScriptInstance);
        }
        EffectScriptConstructor construct = m_construct != nullptr ? m_construct : &ConstructWithScript;
        inner = construct(info->shaderOrScript.c_str(), m_pScriptInstance);
        if (inner == nullptr) return nullptr;
        inner->Add("@@Dispose@@", JS_SetupFunction(&F_Effect_dispose, 0, false), 0);
        break;
    }
    default: return nullptr;
    }
    auto* effect = new EffectInstance(inner, info);
    // Declared defaults are written first, so later SetParam calls override them; parameters
    // without defaults stay unwritten.
    for (const EffectParameterInfo& p : info->params)
        if (!p.defaults.empty()) effect->SetParam(p.name.c_str(), p.type, p.Count(), p.defaults.data());
    SetSingleLayer(effect, false);
    return effect;
}

void EffectsManager::SetupLayerEffect(CRoom* room, CLayer* layer)
{
    if (room == nullptr || layer == nullptr) return;
    // An initial effect record wins. Its parameter values are written over the defaults, and its
    // single-layer flag is applied last, so the flag holds even if the record's parameters also
    // name qsAffectsSingleLayerOnly.
    if (const CLayerEffectInfo* record = layer->m_pInitialEffectInfo) {
        EffectInstance* effect = CreateNewEffectInstance(record->m_pName);
        if (effect == nullptr) return;
        GiveLayer(room, layer, effect);
        for (int i = 0; i < record->m_numParams; ++i) {
            const LayerEffectParam& p = record->m_pParams[i];
            effect->SetParam(p.m_pName, p.m_type, p.m_elements, p.m_pValues);
        }
        SetSingleLayer(effect, record->m_bSingleLayerOnly);
        return;
    }
    // Without a record, only effect-named layers whose effect is still undefined get one, so an
    // effect already on the layer is never replaced.
    if (!NamesAnEffect(layer) || KIND_RValue(&layer->m_effect) != VALUE_UNDEFINED) return;
    EffectInstance* effect = CreateNewEffectInstance(("_" + std::string(layer->m_pName)).c_str());
    if (effect == nullptr) return;
    GiveLayer(room, layer, effect);
    SetSingleLayer(effect, false);
}

void EffectsManager::SetupRoomEffects(CRoom* room)
{
    // A null room means the running room, and with no running room nothing happens;
    // CleanRoomEffects, StepEffectsForRoom and ExecuteEffectEventsForRoom fall back the same way.
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) SetupLayerEffect(room, layer);
}

void EffectsManager::CleanLayerEffect(CRoom*, CLayer* layer)
{
    if (layer == nullptr) return;
    RValue undefined;
    SetUndefined(&undefined);
    // The room argument is unused here; removing the layer from the room's id list is left to the
    // caller.
    layer->SetEffect(&undefined);
}

void EffectsManager::CleanRoomEffects(CRoom* room)
{
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    // Ids that no longer resolve give a null layer, which CleanLayerEffect skips. The list is
    // cleared only after every layer is handled.
    for (int i = 0; i < room->m_EffectLayerIDs.m_Count; ++i)
        CleanLayerEffect(room, CLayerManager::GetLayerFromID(room, room->m_EffectLayerIDs.m_pData[i]));
    room->ClearEffectLayerIDs();
}

void EffectsManager::Init()
{
    // Repeated calls do nothing until Clean resets the flag. Any earlier script instance is
    // dropped before a fresh one is rooted, so only one is held.
    if (m_initialised) return;
    DropScriptInstance(m_pScriptInstance);
    m_pScriptInstance = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
    AddGlobalObject(m_pScriptInstance);
    for (int r = 0; r < Room_Number(); ++r) {
        CRoom* room = Room_Data(r);
        if (room == nullptr) continue;
        for (CLayer* layer = room->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
            if (layer->m_pInitialEffectInfo == nullptr && !NamesAnEffect(layer)) continue;
            // The info is looked up under the same underscore-prefixed name that SetupLayerEffect
            // then uses; the result is not kept here.
            if (layer->m_pInitialEffectInfo == nullptr) GetEffectInfo(("_" + std::string(layer->m_pName)).c_str());
            SetupLayerEffect(room, layer);
        }
    }
    m_initialised = true;
}

void EffectsManager::Clean()
{
    // Run_Room is cleaned as well; a room met twice is harmless, because its id list is empty
    // after the first pass.
    for (int r = 0; r < Room_Number(); ++r) CleanRoomEffects(Room_Data(r));
    if (Run_Room != nullptr) CleanRoomEffects(Run_Room);
    DropScriptInstance(m_pScriptInstance);
    // Pooled surfaces that still exist are freed whether or not a filter holds them, and then the
    // pool's storage is released.
    for (const TempSurface& t : m_tempSurfaces)
        if (GR_Surface_Exists(t.surface)) GR_Surface_Free(t.surface, false);
    m_tempSurfaces.clear();
    m_tempSurfaces.shrink_to_fit();
    m_initialised = false;
}

bool EffectsManager::IsRValueAnEffect(const RValue* value)
{
    return EffectOf(value) != nullptr;
}

EffectInstance* EffectsManager::EffectOf(const RValue* value)
{
    // The kind tag is checked before the downcast, so any other object value gives null.
    if (value == nullptr || KIND_RValue(value) != VALUE_OBJECT || value->pObj == nullptr ||
        value->pObj->m_kind != OBJECT_KIND_EFFECT_INSTANCE)
        return nullptr;
    return static_cast<EffectInstance*>(value->pObj);
}

VXObjectBase* EffectsManager::GetEffectFromRValue(const RValue* value)
{
    EffectInstance* effect = EffectOf(value);
    return effect != nullptr ? effect->m_pInner : nullptr;
}

void EffectsManager::StepEffectsForRoom(CRoom* room)
{
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    for (int i = 0; i < room->m_EffectLayerIDs.m_Count; ++i) {
        CLayer* layer = CLayerManager::GetLayerFromID(room, room->m_EffectLayerIDs.m_pData[i]);
        if (layer == nullptr) continue;
        // A pending enable or disable takes hold here, even for hidden layers.
        layer->m_effectEnabled = layer->m_effectToBeEnabled;
        EffectInstance* effect = EffectOf(&layer->m_effect);
        // The frame stamp stops one instance from stepping twice in a frame when more than one
        // listed layer holds it.
        if (!layer->m_visible || !layer->m_effectEnabled || effect == nullptr || effect->m_lastStepFrame == m_frame) continue;
        effect->m_lastStepFrame = m_frame;
        CallObjectFunc(effect->m_pInner, "step", 0, nullptr);
    }
    // Ageing runs before the counter advances. A surface released with lastRelease 11 is kept at
    // the steps where m_frame is 11 and 12, and freed at 13.
    CleanupOldTempSurfaces();
    ++m_frame;
}

void EffectsManager::ExecuteEffectEventsForRoom(const char* name, CRoom* room, bool visibleOnly)
{
    if (room == nullptr) room = Run_Room;
    if (room == nullptr) return;
    for (int i = 0; i < room->m_EffectLayerIDs.m_Count; ++i) {
        CLayer* layer = CLayerManager::GetLayerFromID(room, room->m_EffectLayerIDs.m_pData[i]);
        if (layer == nullptr || (visibleOnly && !layer->m_visible)) continue;
        // A layer whose effect value is not an effect instance passes a null object. Hidden layers
        // are skipped only when visibleOnly is set.
        CallObjectFunc(GetEffectFromRValue(&layer->m_effect), name, 0, nullptr);
    }
}

int EffectsManager::AcquireTempSurface(int width, int height)
{
    // The first free entry of exactly the same size whose surface still exists is reused, so
    // 640x480 and 640x481 need separate surfaces.
    for (TempSurface& t : m_tempSurfaces) {
        if (!t.inUse && t.width == width && t.height == height && GR_Surface_Exists(t.surface)) {
            t.inUse = true;
            return t.surface;
        }
    }
    const int surface = GR_Surface_Create(width, height, -1, 6);
    ++m_surfacesCreated;
    // The new entry is already in use; its lastRelease of -1 is overwritten on release.
    m_tempSurfaces.push_back({width, height, surface, -1, true});
    return surface;
}

void EffectsManager::ReleaseTempSurface(int surface)
{
    // Every entry holding this id is updated, not just the first. Releasing a free surface only
    // logs, and unknown ids are ignored.
    for (TempSurface& t : m_tempSurfaces) {
        if (t.surface != surface) continue;
        if (t.inUse) {
            t.inUse = false;
            t.lastRelease = m_frame;
        } else {
            dbg_csol->Output("Temporary surface %d released while not in use\n", surface);
        }
    }
}

void EffectsManager::CleanupOldTempSurfaces()
{
    // An entry is kept while in use or released at most one frame ago, and only while its surface
    // exists. Any other entry is freed if needed and removed by moving the last entry into its
    // slot, so i stays put and pool order is not kept.
    for (size_t i = 0; i < m_tempSurfaces.size();) {
        const TempSurface& t = m_tempSurfaces[i];
        if ((t.inUse || m_frame - t.lastRelease <= 1) && GR_Surface_Exists(t.surface)) {
            ++i;
            continue;
        }
        if (GR_Surface_Exists(t.surface)) GR_Surface_Free(t.surface, false);
        m_tempSurfaces[i] = m_tempSurfaces.back();
        m_tempSurfaces.pop_back();
    }
}
