// draw_tilemap and draw_tile: a tilemap or one tile drawn outside the layer walk, at the forced
// layer depth or the calling instance's depth.
#pragma once

class CInstance;
struct RValue;

void F_DrawTilemap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DrawTile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
