// The layer built-ins: layers, instances and elements on layers, background, sprite and tile
// elements, and the small functions they share with the layer code.
#pragma once

// Only pointers and references to these types appear below, so forward declarations are enough and
// including this header pulls in none of their definitions.
class CInstance;
struct RValue;
class VXObjectBase;

// Depth limited to -16000 .. 16000.
float ClampDepth(float depth);
// A layer script value: a number (script index, -1 for none) or a callable object. Anything else
// raises "<name> :: invalid script reference" and answers false.
bool ValidateValidScriptValue(const RValue* value, const char* name);
// The caller's depth when it is an instance, else the current drawing depth.
float GetInstanceDepth(VXObjectBase* self);

// Every built-in has this one signature: the answer goes into result, self and other are the
// calling instances, and args holds argc values. The macro is undefined at the end of the header
// so the short name stays out of the files that include it.
#define VX_LAYER_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Layers.
VX_LAYER_BUILTIN(F_LayerGetId);
VX_LAYER_BUILTIN(F_LayerGetIdAtDepth);
VX_LAYER_BUILTIN(F_LayerGetDepth);
VX_LAYER_BUILTIN(F_LayerCreate);
VX_LAYER_BUILTIN(F_LayerDestroy);
// The draw walk skips an invisible layer entirely, including its effect calls, shader and begin
// and end scripts.
VX_LAYER_BUILTIN(F_LayerSetVisible);
VX_LAYER_BUILTIN(F_LayerGetVisible);
VX_LAYER_BUILTIN(F_LayerExists);
VX_LAYER_BUILTIN(F_LayerX);
VX_LAYER_BUILTIN(F_LayerY);
VX_LAYER_BUILTIN(F_LayerGetX);
VX_LAYER_BUILTIN(F_LayerGetY);
VX_LAYER_BUILTIN(F_LayerHSpeed);
VX_LAYER_BUILTIN(F_LayerVSpeed);
VX_LAYER_BUILTIN(F_LayerGetHSpeed);
VX_LAYER_BUILTIN(F_LayerGetVSpeed);
// The draw walk runs a layer's begin script after the effect's layer_begin and the shader, and its
// end script before the shader reset. A numeric value of -1 runs nothing.
VX_LAYER_BUILTIN(F_LayerScriptBegin);
VX_LAYER_BUILTIN(F_LayerScriptEnd);
// The draw walk passes a layer's m_shaderID to the shader code only when it is not -1, so -1
// leaves the current shader in place.
VX_LAYER_BUILTIN(F_LayerShader);
VX_LAYER_BUILTIN(F_LayerGetScriptBegin);
VX_LAYER_BUILTIN(F_LayerGetScriptEnd);
VX_LAYER_BUILTIN(F_LayerGetShader);
VX_LAYER_BUILTIN(F_LayerSetTargetRoom);
VX_LAYER_BUILTIN(F_LayerGetTargetRoom);
VX_LAYER_BUILTIN(F_LayerResetTargetRoom);
VX_LAYER_BUILTIN(F_LayerGetAll);
VX_LAYER_BUILTIN(F_LayerGetName);
VX_LAYER_BUILTIN(F_LayerDepth);
// While CLayerManager::m_ForceDepth is set, drawing uses m_ForcedDepth for every layer in place of
// the layer's own depth.
VX_LAYER_BUILTIN(F_LayerForceDrawDepth);
VX_LAYER_BUILTIN(F_LayerIsDrawDepthForced);
VX_LAYER_BUILTIN(F_LayerGetForcedDepth);

// Instances and elements on layers.
VX_LAYER_BUILTIN(F_LayerDestroyInstances);
VX_LAYER_BUILTIN(F_LayerAddInstance);
VX_LAYER_BUILTIN(F_LayerHasInstance);
VX_LAYER_BUILTIN(F_LayerActivate);
// The draw walk stops at the first element whose instance is deactivated, so such elements must
// sit at the tail of their layer.
VX_LAYER_BUILTIN(F_LayerDeactivate);
VX_LAYER_BUILTIN(F_LayerGetAllElements);
VX_LAYER_BUILTIN(F_LayerGetElementLayer);
VX_LAYER_BUILTIN(F_LayerGetElementType);
VX_LAYER_BUILTIN(F_LayerElementMove);
VX_LAYER_BUILTIN(F_LayerInstanceGetInstance);

// Background elements.
VX_LAYER_BUILTIN(F_LayerBackgroundGetId);
VX_LAYER_BUILTIN(F_LayerBackgroundExists);
VX_LAYER_BUILTIN(F_LayerBackgroundCreate);
VX_LAYER_BUILTIN(F_LayerBackgroundDestroy);
VX_LAYER_BUILTIN(F_LayerBackgroundVisible);
VX_LAYER_BUILTIN(F_LayerBackgroundHTiled);
VX_LAYER_BUILTIN(F_LayerBackgroundVTiled);
VX_LAYER_BUILTIN(F_LayerBackgroundXScale);
VX_LAYER_BUILTIN(F_LayerBackgroundYScale);
// A stretched background is drawn at the room's size divided by the sprite's size, in place of its
// own scales, when the sprite has a nonzero width and height.
VX_LAYER_BUILTIN(F_LayerBackgroundStretch);
VX_LAYER_BUILTIN(F_LayerBackgroundBlend);
VX_LAYER_BUILTIN(F_LayerBackgroundAlpha);
VX_LAYER_BUILTIN(F_LayerBackgroundIndex);
VX_LAYER_BUILTIN(F_LayerBackgroundSpeed);
// A background whose sprite index finds no sprite fills the whole target with its blend and alpha.
// A nine-slice sprite raises an error and draws nothing.
VX_LAYER_BUILTIN(F_LayerBackgroundSprite);
VX_LAYER_BUILTIN(F_LayerBackgroundGetVisible);
VX_LAYER_BUILTIN(F_LayerBackgroundGetSprite);
VX_LAYER_BUILTIN(F_LayerBackgroundGetHTiled);
VX_LAYER_BUILTIN(F_LayerBackgroundGetVTiled);
VX_LAYER_BUILTIN(F_LayerBackgroundGetXScale);
VX_LAYER_BUILTIN(F_LayerBackgroundGetYScale);
VX_LAYER_BUILTIN(F_LayerBackgroundGetStretch);
VX_LAYER_BUILTIN(F_LayerBackgroundGetBlend);
VX_LAYER_BUILTIN(F_LayerBackgroundGetAlpha);
VX_LAYER_BUILTIN(F_LayerBackgroundGetIndex);
VX_LAYER_BUILTIN(F_LayerBackgroundGetSpeed);

// Sprite elements.
VX_LAYER_BUILTIN(F_LayerSpriteGetId);
VX_LAYER_BUILTIN(F_LayerSpriteExists);
VX_LAYER_BUILTIN(F_LayerSpriteCreate);
VX_LAYER_BUILTIN(F_LayerSpriteDestroy);
VX_LAYER_BUILTIN(F_LayerSpriteChange);
VX_LAYER_BUILTIN(F_LayerSpriteIndex);
VX_LAYER_BUILTIN(F_LayerSpriteSpeed);
VX_LAYER_BUILTIN(F_LayerSpriteXScale);
VX_LAYER_BUILTIN(F_LayerSpriteYScale);
VX_LAYER_BUILTIN(F_LayerSpriteAngle);
VX_LAYER_BUILTIN(F_LayerSpriteBlend);
VX_LAYER_BUILTIN(F_LayerSpriteAlpha);
// Sprite elements draw at their own position plus the layer's offsets.
VX_LAYER_BUILTIN(F_LayerSpriteX);
VX_LAYER_BUILTIN(F_LayerSpriteY);
VX_LAYER_BUILTIN(F_LayerSpriteGetSprite);
VX_LAYER_BUILTIN(F_LayerSpriteGetIndex);
VX_LAYER_BUILTIN(F_LayerSpriteGetSpeed);
VX_LAYER_BUILTIN(F_LayerSpriteGetXScale);
VX_LAYER_BUILTIN(F_LayerSpriteGetYScale);
VX_LAYER_BUILTIN(F_LayerSpriteGetAngle);
VX_LAYER_BUILTIN(F_LayerSpriteGetBlend);
VX_LAYER_BUILTIN(F_LayerSpriteGetAlpha);
VX_LAYER_BUILTIN(F_LayerSpriteGetX);
VX_LAYER_BUILTIN(F_LayerSpriteGetY);

// Tile elements.
VX_LAYER_BUILTIN(F_LayerTileExists);
VX_LAYER_BUILTIN(F_LayerTileCreate);
VX_LAYER_BUILTIN(F_LayerTileDestroy);
VX_LAYER_BUILTIN(F_LayerTileChange);
VX_LAYER_BUILTIN(F_LayerTileXScale);
VX_LAYER_BUILTIN(F_LayerTileYScale);
VX_LAYER_BUILTIN(F_LayerTileBlend);
VX_LAYER_BUILTIN(F_LayerTileAlpha);
VX_LAYER_BUILTIN(F_LayerTileX);
VX_LAYER_BUILTIN(F_LayerTileY);
VX_LAYER_BUILTIN(F_LayerTileRegion);
// Tile elements draw only when visible and when their scaled box touches the view rectangle.
VX_LAYER_BUILTIN(F_LayerTileVisible);
VX_LAYER_BUILTIN(F_LayerTileGetSprite);
VX_LAYER_BUILTIN(F_LayerTileGetXScale);
VX_LAYER_BUILTIN(F_LayerTileGetYScale);
VX_LAYER_BUILTIN(F_LayerTileGetBlend);
VX_LAYER_BUILTIN(F_LayerTileGetAlpha);
VX_LAYER_BUILTIN(F_LayerTileGetX);
VX_LAYER_BUILTIN(F_LayerTileGetY);
VX_LAYER_BUILTIN(F_LayerTileGetRegion);
VX_LAYER_BUILTIN(F_LayerTileGetVisible);

#undef VX_LAYER_BUILTIN
