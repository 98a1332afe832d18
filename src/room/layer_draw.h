// Drawing the running room's layers for one view: each visible layer, deepest first, bracketed by
// its effect calls, shader and begin and end scripts, its elements drawn in list order by kind.
// The tilemap and single-tile drawing also serve draw_tilemap and draw_tile.
#pragma once

#include <cstdint>
#include "gfx/view_extents.h"

class CBackground;
class CInstance;
class CLayer;
class CLayerBackgroundElement;
class CLayerElementBase;
class CLayerInstanceElement;
class CLayerOldTilemapElement;
class CLayerSpriteElement;
class CLayerTileElement;
class CLayerParticleElement;
class CLayerTilemapElement;
struct RValue;
struct Texture;

// A visible rectangle of room space: left, top, right, bottom.
using tagVXRECT = RoomExtents;

// Every visible layer of the running room, highest depth first; the batch is flushed after.
void DrawRoomLayers(const tagVXRECT* rect);

// ---- The bracket around a layer (also used by the draw-event walk) ----
// Effect "layer_begin", layer shader, begin script; with this event type and number current.
void LayerOpen(CLayer* layer, int eventType, int eventNumber);
// End script, shader reset, effect "layer_end".
void LayerClose(CLayer* layer, int eventType, int eventNumber);
// The forced depth when set, else the layer's depth.
void SetLayerDepth(const CLayer* layer);
// A script id (-1 none) runs on the layer script instance; a method on the camera manager's.
void ExecuteLayerScript(int layerId, const RValue* script, int eventType, int eventNumber);
// Calls the named method of the layer's effect with the layer id; nothing without an enabled
// effect or such a method.
void ExecuteEffectFunction(CLayer* layer, const char* name, int eventType, int eventNumber);
void SetLayerShader(int shader);
void ResetLayerShader(int shader);
// The instance layer scripts given as ids run on, made on first need.
CInstance* LayerScriptInstance();
// Drops the instance layer scripts given as ids run on (made again on first need).
void FreeLayerScriptInstance();

// ---- Elements ----
void DrawLayerBackgroundElement(const tagVXRECT* rect, CLayer* layer, CLayerBackgroundElement* element);
void DrawLayerInstanceElement(const tagVXRECT* rect, CLayer* layer, CLayerInstanceElement* element);
void DrawLayerOldTilemapElement(const tagVXRECT* rect, CLayer* layer, CLayerOldTilemapElement* element);
void DrawLayerSpriteElement(const tagVXRECT* rect, CLayer* layer, CLayerSpriteElement* element);
void DrawLayerTileElement(const tagVXRECT* rect, CLayer* layer, CLayerTileElement* element);
// The element's live particle system, under its transform, colour and alpha, when it draws automatically.
void DrawLayerParticleElement(const tagVXRECT* rect, CLayer* layer, CLayerParticleElement* element);
// With a null layer draws at (x, y) and depth (draw_tilemap); with one, at the element's place
// plus the layer offset and the current drawing depth.
void DrawLayerTilemapElement(const tagVXRECT* rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth);
// One tile of a tile set at (x, y) in the current draw colour and alpha.
void DrawTile(const tagVXRECT* rect, CBackground* tileSet, uint32_t tileData, int frame, float x, float y,
              float depth);

// Where a tile set's tiles lie in its texture. batched: every tile is a fixed-stride cell of one
// texture (false for a trimmed page entry). A null tile set gives a null texture.
void CalcLayerTilemapParams(CBackground* tileSet, Texture** texture, float& uBase, float& vBase, float& tileU,
                            float& tileV, float& strideU, float& strideV, float& scaleX, float& scaleY,
                            bool& batched);

// The image corner (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) shown at each
// screen corner of a cell, in the same order, for a tile word's mirror, flip and rotate bits.
const uint8_t* TileCornerOrder(uint32_t tileData);
