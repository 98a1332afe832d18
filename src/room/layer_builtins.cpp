/*
 * Implements the script built-ins for layers of the target room and for the elements on them:
 * finding, creating and destroying layers, their offsets, speeds, visibility, depth, shader and
 * begin/end scripts, the target room and forced draw depth, and placing, moving, activating and
 * querying instances and elements. Most built-ins go through LayerCall, which writes a fallback
 * result, checks the count and resolves the first argument by name or id in
 * CLayerManager::GetTargetRoomObj. They then change CLayer fields or call CLayerManager. Shared
 * state lives in CLayerManager statics such as m_nTargetRoom, m_ForceDepth, m_ForcedDepth and
 * m_CurrentElementID. Instance depth and activation changes are recorded once each in
 * g_InstanceChangeDepth and g_InstanceActivateDeactive.
 */
#include "room/layer_builtins.h"

#include <vector>
#include "draw/draw_color.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "room/layer_builtin_args.h"
#include "room/layer_draw.h"
#include "script/result.h"
#include "value/array.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/ref_string.h"

using namespace layerargs;

float ClampDepth(float depth)
{
    // Keeps a depth within -16000 to 16000: 20000 gives 16000, -20000 gives -16000, and 150 stays
    // 150.
    return depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

// Numbers and bools pass as script or function ids; an object passes only when non-null and
// callable; anything else raises "<name> :: invalid script reference" and answers false.
bool ValidateValidScriptValue(const RValue* value, const char* name)
{
    const uint32_t kind = KIND_RValue(value);
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) return true;
    if (kind == VALUE_OBJECT && value->pObj != nullptr && JS_IsCallable_Object(value->pObj)) return true;
    VXError("%s :: invalid script reference", name);
    return false;
}

// An instance's own depth when self is an instance; for any other caller, or null, the global
// GR_Depth.
float GetInstanceDepth(VXObjectBase* self)
{
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) return static_cast<CInstance*>(self)->i_depth;
    return GR_Depth;
}

namespace {

// Replaces the result with an array holding the ids in order; an empty vector gives an empty
// array.
void ResultIds(RValue& result, const std::vector<int>& ids)
{
    FREE_RValue(&result);
    CreateArray(&result, 0);
    ResizeArray(result.pArray, static_cast<int>(ids.size()));
    // Each entry's val is written directly after the resize made room for it.
    for (size_t i = 0; i < ids.size(); ++i) Array_GetEntry(result.pArray, static_cast<int>(i))->val = ids[i];
}

// The room acted on and the layer its first argument names, after the count check; null when
// either is missing (the console line, when given, is written then).
CLayer* LayerCall(RValue& result, double fallback, int argc, int count, const char* name, RValue* args,
                  const char* missing = nullptr)
{
    SetResultReal(result, fallback);
    if (!CountIs(argc, count, name)) return nullptr;
    // LayerOf answers null for a null room, so a missing target room and a missing layer end the
    // same way.
    CLayer* layer = LayerOf(CLayerManager::GetTargetRoomObj(), args, 0);
    // Without a console text a missing layer is silent and only the fallback result remains.
    if (layer == nullptr && missing != nullptr) Console(missing);
    return layer;
}

void ResultCopy(RValue& result, const RValue& value)
{
    FREE_RValue(&result);
    COPY_RValue(&result, &value);
}

void SetScript(RValue& result, int argc, RValue* args, LayerScript which, const char* name)
{
    CLayer* layer = LayerCall(result, -1.0, argc, 2, name, args);
    if (layer == nullptr) return;
    // The check below reads the value SetLayerScript stored, not args[1], so it sees what the
    // layer actually holds.
    CLayerManager::SetLayerScript(layer, which, &args[1]);
    const RValue& stored = which == LayerScript::Begin ? layer->m_beginScript : layer->m_endScript;
    // LayerScriptInstance runs only when the stored value is a non-negative id or a
    // script-reference object; -1, which means no script, does not trigger it.
    const bool index = KIND_RValue(&stored) != VALUE_OBJECT && VXGetInt32(&stored, 0) >= 0;
    const bool method = KIND_RValue(&stored) == VALUE_OBJECT && stored.pObj != nullptr &&
                        stored.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    if (index || method) LayerScriptInstance();
}

bool Live(const CInstance* inst)
{
    // Live means neither marked nor waiting for a deferred destroy; a null instance is never live.
    return inst != nullptr && (inst->m_Instflags & (INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED)) == 0;
}

CLayerInstanceElement* InstanceElementFor(CRoom* room, int id)
{
    auto& map = room->m_InstanceElementLookup;
    // A map with no element array has never held anything, so it is checked before
    // FindPositionCheckKey; a negative position means the id is absent.
    if (map.m_elements == nullptr) return nullptr;
    const int p = map.FindPositionCheckKey(id);
    return p >= 0 ? map.m_elements[p].v : nullptr;
}

// Activation walks back from the tail and stops at the first active instance; deactivation
// walks from the head and stops at the first deactivated one.
void SetLayerActivation(RValue& result, int argc, RValue* args, bool activate, const char* name)
{
    CLayer* layer = LayerCall(result, 0.0, argc, 1, name, args);
    if (layer == nullptr) return;
    CLayerElementBase* e = activate ? layer->m_elements.m_pLast : layer->m_elements.m_pFirst;
    // Non-instance elements and elements with no instance are skipped without ending the walk.
    for (; e != nullptr; e = activate ? e->m_pPrev : e->m_pNext) {
        if (e->m_type != eLayerElementType_Instance) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        if (inst == nullptr) continue;
        const bool deactivated = (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0;
        // When activating, an instance that is already active ends the walk; when deactivating,
        // one already deactivated ends it.
        if (deactivated != activate) break;
        inst->SetDeactivated(!activate);
        // AddOnce records the instance a single time even if several calls touch it.
        g_InstanceActivateDeactive.AddOnce(inst);
    }
}

}  // namespace

// ---- Layers ----

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 1, "layer_get_id")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    if (CLayer* layer = CLayerManager::GetLayerFromName(room, VXGetString(args, 0))) SetResultReal(result, layer->m_id);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result starts as an array of -1 and is replaced only when at least one non-dynamic layer
    // has exactly that depth.
    ResultIds(result, {-1});
    if (!CountOk(argc == 1, "layer_get_id_at_depth() - takes a single argument")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    const int depth = VXGetInt32(args, 0);
    std::vector<int> ids;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (l->m_depth == depth && !l->m_dynamic) ids.push_back(l->m_id);
    if (!ids.empty()) ResultIds(result, ids);
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* l = LayerCall(result, -1.0, argc, 1, "layer_get_depth", args,
                              "layer_get_depth() - layer not found in current room\n"))
        SetResultReal(result, l->m_depth);
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountOk(argc >= 1, "layer_create() - must have at least 1 argument")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    const int depth = VXGetInt32(args, 0);
    const char* name = argc > 1 ? VXGetString(args, 1) : nullptr;
    // No room and a failed AddLayer raise the same error and leave -1.
    CLayer* layer = room != nullptr ? CLayerManager::AddLayer(room, depth, name) : nullptr;
    if (layer == nullptr) {
        VXErrorC("layer_create() - can't create layer");
        return;
    }
    if (name == nullptr) {
        // An unnamed layer becomes "_layer_" plus its id in hex: id 255 gives "_layer_ff". Seven
        // characters, up to eight hex digits and the terminator fit the 16 bytes.
        char made[16];
        std::snprintf(made, sizeof made, "%s_%x", "_layer", static_cast<unsigned>(layer->m_id));
        CLayerManager::RenameLayer(layer, made);
    }
    SetResultReal(result, layer->m_id);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* l = LayerCall(result, -1.0, argc, 1, "layer_destroy", args,
                              "layer_destroy() - layer not found in current room\n"))
        CLayerManager::RemoveLayer(CLayerManager::GetTargetRoomObj(), l->m_id, false);
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* l = LayerCall(result, -1.0, argc, 2, "layer_set_visible", args,
                              "layer_set_visible() - could not find specified layer in current room\n"))
        l->m_visible = VXGetBool(args, 1);
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* l = LayerCall(result, 0.0, argc, 1, "layer_get_visible", args,
                              "layer_get_visible() - could not find specified layer in current room\n"))
        SetResultReal(result, l->m_visible ? 1.0 : 0.0);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (LayerCall(result, 0.0, argc, 1, "layer_exists", args) != nullptr) SetResultReal(result, 1.0);
}

// Setters take two arguments, write a float field and leave -1 as the result.
#define VX_LAYER_FLOAT_SETTER(native, name, field)                                  \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)     \
    {                                                                               \
        if (CLayer* l = LayerCall(result, -1.0, argc, 2, name, args)) l->field = VXGetFloat(args, 1); \
    }
// Getters take one argument and answer the field, or the given fallback when the layer is missing.
#define VX_LAYER_GETTER(native, name, fallback, field)                              \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args)     \
    {                                                                               \
        if (CLayer* l = LayerCall(result, fallback, argc, 1, name, args)) SetResultReal(result, l->field); \
    }

VX_LAYER_FLOAT_SETTER(F_LayerX, "layer_x", m_xoffset)
VX_LAYER_FLOAT_SETTER(F_LayerY, "layer_y", m_yoffset)
VX_LAYER_FLOAT_SETTER(F_LayerHSpeed, "layer_hspeed", m_hspeed)
VX_LAYER_FLOAT_SETTER(F_LayerVSpeed, "layer_vspeed", m_vspeed)
VX_LAYER_GETTER(F_LayerGetX, "layer_get_x", 0.0, m_xoffset)
VX_LAYER_GETTER(F_LayerGetY, "layer_get_y", 0.0, m_yoffset)
VX_LAYER_GETTER(F_LayerGetHSpeed, "layer_get_hspeed", 0.0, m_hspeed)
VX_LAYER_GETTER(F_LayerGetVSpeed, "layer_get_vspeed", 0.0, m_vspeed)
VX_LAYER_GETTER(F_LayerGetShader, "layer_get_shader", -1.0, m_shaderID)

#undef VX_LAYER_FLOAT_SETTER
#undef VX_LAYER_GETTER

void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* l = LayerCall(result, -1.0, argc, 2, "layer_shader", args)) l->m_shaderID = VXGetInt32(args, 1);
}

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript(result, argc, args, LayerScript::Begin, "layer_script_begin");
}

void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScript(result, argc, args, LayerScript::End, "layer_script_end");
}

void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The stored value is copied as it is, so it may be a number or a method.
    if (CLayer* l = LayerCall(result, -1.0, argc, 1, "layer_get_script_begin", args)) ResultCopy(result, l->m_beginScript);
}

void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayer* l = LayerCall(result, -1.0, argc, 1, "layer_get_script_end", args)) ResultCopy(result, l->m_endScript);
}

// Called with no argument it has nothing to read and changes nothing.
void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc >= 1) CLayerManager::m_nTargetRoom = VXGetInt32(args, 0);
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Answers -1 after layer_reset_target_room.
    SetResultReal(result, CLayerManager::m_nTargetRoom);
}

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int, RValue*)
{
    CLayerManager::m_nTargetRoom = -1;
}

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetResultReal(result, -1.0);
    // Takes no arguments; with no room the result stays -1 rather than an empty array.
    if (!CountOk(argc == 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    std::vector<int> ids;
    for (CLayer* l = room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (!l->m_dynamic) ids.push_back(l->m_id);
    ResultIds(result, ids);
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountOk(argc == 1, "layer_get_name() - takes a layer name or ID")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        Console("layer_get_name() - layer not found in current room\n");
        return;
    }
    FREE_RValue(&result);
    // A layer with no name answers an empty string.
    VXCreateString(&result, layer->m_pName != nullptr ? layer->m_pName : "");
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountOk(argc == 2, "layer_depth() - wrong number of parameters")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        Console("layer_depth() - can't find specified layer\n");
        return;
    }
    const int depth = VXGetInt32(args, 1);
    // An unchanged depth returns at once, so no instance is re-recorded.
    if (depth == layer->m_depth) return;
    CLayerManager::ChangeLayerDepth(room, layer, depth, false);
    // Each instance on the layer takes the new depth as a float and is recorded once for the depth
    // change.
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        if (e->m_type != eLayerElementType_Instance) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        if (inst == nullptr) continue;
        inst->i_depth = static_cast<float>(depth);
        g_InstanceChangeDepth.AddOnce(inst);
    }
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!CountOk(argc == 2, "layer_force_draw_depth() - takes two parameters")) return;
    CLayerManager::m_ForceDepth = VXGetBool(args, 0);
    // The depth is read as an integer and clamped: 20000 is stored as 16000. The flag and the
    // depth are set together.
    CLayerManager::m_ForcedDepth = ClampDepth(static_cast<float>(VXGetInt32(args, 1)));
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, CLayerManager::m_ForceDepth ? 1.0 : 0.0);
}

void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, CLayerManager::m_ForcedDepth);
}

// ---- Instances and elements on layers ----

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountOk(argc == 1, "layer_destroy_instances() - takes one argument")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        Console("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // Elements are removed while walking, so the element before each one is remembered; after
    // removal the walk resumes from that element's next, or from the head when it was first.
    CLayerElementBase* e = layer->m_elements.m_pFirst;
    while (e != nullptr) {
        // Only an instance element that the room's id lookup answers with this same element is
        // removed.
        if (e->m_type == eLayerElementType_Instance && CLayerManager::GetElementFromID(room, e->m_id, nullptr) == e) {
            CLayerElementBase* before = e->m_pPrev;
            CLayerManager::RemoveElement(room, layer, e, true);
            e = before != nullptr ? before->m_pNext : layer->m_elements.m_pFirst;
            continue;
        }
        e = e->m_pNext;
    }
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountIs(argc, 2, "layer_add_instance")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    // With no target room LayerOf gives null and the layer error is raised.
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        VXErrorC("layer_add_instance() - could not find specified layer in current room");
        return;
    }
    const int id = VXGetInt32(args, 1);
    // In the running room the call acts on the live instance; a negative id is not looked up and
    // raises the instance error.
    if (room == Run_Room) {
        CInstance* inst = id >= 0 ? g_ID2Instance.Find(id) : nullptr;
        if (inst == nullptr) {
            VXErrorC("layer_add_instance() - could not find specified instance");
            return;
        }
        // An instance already on a layer is moved off its old layer first. If that layer no longer
        // exists, its flag and layer id are cleared before it is added.
        if ((inst->m_Instflags & INSTANCE_FLAG_ON_LAYER) != 0) {
            if (CLayer* old = CLayerManager::GetLayerFromID(room, inst->m_nLayerID)) {
                CLayerManager::RemoveInstanceFromLayer(room, old, inst);
                CLayerManager::AddInstanceToLayer(room, layer, inst);
                return;
            }
            inst->m_Instflags &= ~INSTANCE_FLAG_ON_LAYER;
            inst->m_nLayerID = -1;
        }
        CLayerManager::AddInstanceToLayer(room, layer, inst);
        return;
    }
    // In a room that is not running, the instance is held as an element keyed by id; an existing
    // element on a layer is removed first, so the id is listed once.
    CLayerInstanceElement* held = InstanceElementFor(room, id);
    if (held != nullptr && held->m_pLayer != nullptr && held->m_pLayer->m_id != -1)
        CLayerManager::RemoveStorageInstanceFromLayer(room, CLayerManager::GetLayerFromID(room, held->m_pLayer->m_id),
                                                      id);
    // The new element has no instance pointer yet, takes the next element id and gets no run-time
    // data, since this room is not running.
    CLayerInstanceElement* e = CLayerManager::GetNewInstanceElement();
    e->m_instanceID = id;
    e->m_pInstance = nullptr;
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, e, false);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is false unless a match is found.
    SetResultBool(result, false);
    if (!CountIs(argc, 2, "layer_has_instance")) return;
    CLayer* layer = LayerOf(CLayerManager::GetTargetRoomObj(), args, 0);
    if (layer == nullptr) {
        Console("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int value = VXGetInt32(args, 1);
    // Values above 99999 are taken as instance ids; smaller ones as object indices.
    if (value > 99999) {
        const CInstance* inst = g_ID2Instance.Find(value);
        if (inst == nullptr) {
            Console("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // Both the on-layer flag and the layer id must match this layer.
        SetResultBool(result, (inst->m_Instflags & INSTANCE_FLAG_ON_LAYER) != 0 && inst->m_nLayerID == layer->m_id);
        return;
    }
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        if (e->m_type != eLayerElementType_Instance) continue;
        const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        if (inst == nullptr) continue;
        const CObjectQS* object = Object_Data(inst->i_objectindex);
        // An object index matches an instance of that object or of any descendant: with 3, an
        // instance whose parent object is 3 gives true.
        if (object != nullptr && (inst->i_objectindex == value || object->IsDecendentOf(value))) {
            SetResultBool(result, true);
            return;
        }
    }
}

void F_LayerActivate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerActivation(result, argc, args, true, "instance_activate_layer");
}

void F_LayerDeactivate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetLayerActivation(result, argc, args, false, "instance_deactivate_layer");
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountOk(argc == 1, "layer_get_all_elements() - takes one argument")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) return;
    CLayer* layer = LayerOf(room, args, 0);
    if (layer == nullptr) {
        Console("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    // Every non-instance element is listed; an instance element is dropped only when its instance
    // exists and is not live, so elements with no instance still appear.
    std::vector<int> ids;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        if (e->m_type == eLayerElementType_Instance) {
            const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            if (inst != nullptr && !Live(inst)) continue;
        }
        ids.push_back(e->m_id);
    }
    ResultIds(result, ids);
}

namespace {

// The element of the one-argument element queries, reporting a missing room or element.
CLayerElementBase* QueriedElement(RValue& result, int argc, RValue* args, const char* name)
{
    SetResultReal(result, -1.0);
    char text[160];
    // The same buffer is reused for each message this helper writes.
    std::snprintf(text, sizeof text, "%s() - takes a single parameter", name);
    if (!CountOk(argc == 1, text)) return nullptr;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) {
        std::snprintf(text, sizeof text, "%s() - room is invalid\n", name);
        Console(text);
        return nullptr;
    }
    CLayerElementBase* e = AnyElementOf(room, args, 0);
    if (e == nullptr) {
        std::snprintf(text, sizeof text, "%s() - can't find specified element\n", name);
        Console(text);
    }
    return e;
}

}  // namespace

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerElementBase* e = QueriedElement(result, argc, args, "layer_get_element_layer");
    if (e == nullptr) return;
    // An element with no layer writes to the console and leaves -1.
    if (e->m_pLayer == nullptr) Console("layer_get_element_layer() - element is not on a valid layer\n");
    else SetResultReal(result, e->m_pLayer->m_id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (CLayerElementBase* e = QueriedElement(result, argc, args, "layer_get_element_type"))
        SetResultReal(result, e->m_type);
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountOk(argc == 2, "layer_element_move() - takes two parameters")) return;
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (room == nullptr) {
        Console("layer_element_move() - room is invalid\n");
        return;
    }
    CLayerElementBase* e = AnyElementOf(room, args, 0);
    if (e == nullptr) {
        Console("layer_element_move() - can't find specified element\n");
        return;
    }
    // Unlike the element argument's layer lookups elsewhere, the target layer is found only by id
    // here.
    CLayer* target = CLayerManager::GetLayerFromID(room, VXGetInt32(args, 1));
    if (target == nullptr) {
        Console("layer_element_move() - can't find target layer\n");
        return;
    }
    CLayerManager::MoveElement(room, e, target);
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fallback is -4 rather than -1.
    SetResultReal(result, -4.0);
    if (!CountIs(argc, 1, "layer_instance_get_instance")) return;
    auto* e = ElementOf<CLayerInstanceElement>(CLayerManager::GetTargetRoomObj(), args, 0, eLayerElementType_Instance);
    if (e == nullptr) return;
    // An instance reference: the id under the quiet-NaN bits.
    const uint64_t payload = (uint64_t(0x7FF80000u) << 32) | static_cast<uint32_t>(e->m_instanceID);
    // The result is a reference value: for an element holding instance id 100005, the low 32 bits
    // of the payload are 100005.
    SetResult(result, VALUE_REF, static_cast<int64_t>(payload));
}
