/*
 * Implements the script built-ins for effect instances: creating them, reading their name and
 * parameters, writing parameters and the single-layer flag, and attaching them to layers or
 * clearing them off layers of the room CLayerManager::GetTargetRoomObj answers. Each built-in
 * first writes a fallback result and checks the argument count through Start, then resolves its
 * effect argument with FxArg, which raises the caller's own error text and gives null. Results
 * holding values are replaced through ResultCopy. The layer functions find their layer by name or
 * id through the shared LayerOf helper.
 */
#include "room/fx_builtins.h"

#include <string>
#include "room/effects.h"
#include "room/layer_builtin_args.h"
#include "script/result.h"
#include "value/array.h"
#include "value/ref_string.h"

using namespace layerargs;

namespace {

// The default result, then the count check.
bool Start(RValue& result, double fallback, int argc, int count, const char* name)
{
    // The fallback is written before the count check, so a failed check or any later early return
    // still leaves a defined result, such as -1.
    SetResultReal(result, fallback);
    return CountIs(argc, count, name);
}

// The effect instance of argument i, or null after the error text.
EffectInstance* FxArg(const RValue* args, int i, const char* error)
{
    // EffectOf gets the argument's address and gives null when the value is not an effect
    // instance; only then is the error raised.
    EffectInstance* effect = EffectsManager::EffectOf(&args[i]);
    if (effect == nullptr) VXErrorC(error);
    return effect;
}

// Null when there is no target room or no layer of that name or id, since LayerOf answers null for
// a null room.
CLayer* TargetLayer(const RValue* args, int i)
{
    return LayerOf(CLayerManager::GetTargetRoomObj(), args, i);
}

void ResultCopy(RValue& result, const RValue& value)
{
    // Freeing first releases whatever the result held before it is overwritten by the copy.
    FREE_RValue(&result);
    COPY_RValue(&result, &value);
}

}  // namespace

void F_FXCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 1, "fx_create")) return;
    // When creation gives null the result stays -1; otherwise the new instance is wrapped as an
    // object value.
    if (EffectInstance* effect = g_EffectsManager.CreateNewEffectInstance(VXGetString(args, 0)))
        ResultCopy(result, ObjectRValue(effect));
}

void F_FXGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 1, "fx_get_name")) return;
    EffectInstance* effect = FxArg(args, 0, "fx_get_name() - parameter should be an FX object");
    if (effect == nullptr) return;
    FREE_RValue(&result);
    // An effect with no info answers an empty string rather than -1.
    VXCreateString(&result, effect->m_pInfo != nullptr ? effect->m_pInfo->name.c_str() : "");
}

void F_FXGetParameterNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 1, "fx_get_parameter_names")) return;
    // GetParamNames writes the names straight into result.
    if (EffectInstance* effect = FxArg(args, 0, "fx_get_parameter_names() - parameter should be an FX object"))
        effect->GetParamNames(result);
}

void F_FXGetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 2, "fx_get_parameter")) return;
    EffectInstance* effect = FxArg(args, 0, "fx_get_parameter() - first parameter should be an FX object");
    if (effect == nullptr) return;
    // An unknown parameter name leaves the -1 fallback in place.
    if (const RValue* v = effect->GetParamVar(VXGetString(args, 1))) ResultCopy(result, *v);
}

void F_FXGetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 1, "fx_get_parameters")) return;
    EffectInstance* effect = FxArg(args, 0, "fx_get_parameters() - parameter should be an FX object");
    if (effect == nullptr) return;
    if (VXObjectBase* values = effect->GetParamVars()) ResultCopy(result, ObjectRValue(values));
}

void F_FXGetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, 0.0, argc, 1, "fx_get_single_layer")) return;
    EffectInstance* effect = FxArg(args, 0, "fx_get_single_layer() - parameter should be an FX object");
    if (effect == nullptr) return;
    // The single-layer flag is read from the instance variable that F_FXSetSingleLayer writes; a
    // missing variable counts as 0.
    const RValue* v = effect->GetVar("qsAffectsSingleLayerOnly");
    SetResultReal(result, v != nullptr && VXGetBool(v, 0) ? 1.0 : 0.0);
}

void F_FXSetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    // The count is not fixed here (three or more), so CountOk with this function's own text
    // replaces CountIs.
    if (!CountOk(argc >= 3, "fx_set_parameter() - wrong number of arguments")) return;
    EffectInstance* effect = FxArg(args, 0, "fx_set_parameter() - first parameter should be an FX object");
    if (effect == nullptr) return;
    const std::string name = VXGetString(args, 1);
    // Exactly one value after the name is stored as it is, with no array around it.
    if (argc == 3) {
        effect->SetParamVar(name.c_str(), &args[2]);
        return;
    }
    // With several values they are packed into an array: for argc 5, entries 0 to 2 hold copies of
    // args[2], args[3] and args[4].
    RValue values;
    SetUndefined(&values);
    CreateArray(&values, 0);
    ResizeArray(values.pArray, argc - 2);
    for (int i = 2; i < argc; ++i) COPY_RValue(Array_GetEntry(values.pArray, i - 2), &args[i]);
    effect->SetParamVar(name.c_str(), &values);
    // The local array is released once SetParamVar has been given it.
    FREE_RValue(&values);
}

void F_FXSetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 2, "fx_set_parameters")) return;
    EffectInstance* effect = FxArg(args, 0, "fx_set_parameters() - first parameter should be an FX object");
    if (effect == nullptr) return;
    // The second argument must be a non-null object; anything else raises the error and leaves -1.
    if (KIND_RValue(&args[1]) != VALUE_OBJECT || args[1].pObj == nullptr) {
        VXErrorC("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    effect->SetParamVars(args[1].pObj);
}

void F_FXSetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 2, "fx_set_single_layer")) return;
    EffectInstance* effect = FxArg(args, 0, "fx_set_single_layer() - first parameter should be an FX object");
    if (effect == nullptr) return;
    // The flag goes to SetParam as a single byte, one element of the bool type.
    const uint8_t on = VXGetBool(args, 1) ? 1 : 0;
    effect->SetParam("qsAffectsSingleLayerOnly", FAE_PARAM_BOOL, 1, &on);
}

void F_LayerSetFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 2, "layer_set_fx")) return;
    // The effect is checked before the layer is looked up, so a non-effect argument raises its
    // error even when the layer is also missing.
    if (FxArg(args, 1, "layer_set_fx() - second parameter should be an FX object") == nullptr) return;
    CLayer* layer = TargetLayer(args, 0);
    if (layer == nullptr) return;
    layer->SetEffect(&args[1]);
    // After the layer stores the effect, its id is added to the target room's list of effect
    // layers.
    CLayerManager::GetTargetRoomObj()->AddEffectLayerID(layer->m_id);
}

void F_LayerGetFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 1, "layer_get_fx")) return;
    CLayer* layer = TargetLayer(args, 0);
    // Only a layer whose stored value is an effect gives a copy; a missing layer or no effect
    // leaves -1.
    if (layer != nullptr && EffectsManager::IsRValueAnEffect(&layer->m_effect)) ResultCopy(result, layer->m_effect);
}

void F_LayerClearFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 1, "layer_clear_fx")) return;
    CLayer* layer = TargetLayer(args, 0);
    if (layer == nullptr) return;
    RValue undefined;
    SetUndefined(&undefined);
    // Storing undefined clears the layer's effect before its id is removed from the room's
    // effect-layer list.
    layer->SetEffect(&undefined);
    CLayerManager::GetTargetRoomObj()->RemoveEffectLayerID(layer->m_id);
}

void F_LayerEnableFX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!Start(result, -1.0, argc, 2, "layer_enable_fx")) return;
    // Only the to-be-enabled flag is written; m_effectEnabled is not touched here.
    if (CLayer* layer = TargetLayer(args, 0)) layer->m_effectToBeEnabled = VXGetBool(args, 1);
}

void F_LayerFXIsEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fallback is 1.0, so a missing layer reads as enabled; the value read is the
    // to-be-enabled flag that layer_enable_fx sets.
    if (!Start(result, 1.0, argc, 1, "layer_fx_is_enabled")) return;
    if (CLayer* layer = TargetLayer(args, 0)) SetResultReal(result, layer->m_effectToBeEnabled ? 1.0 : 0.0);
}
