/*
 * Runs the draw_tilemap and draw_tile built-ins. Each one checks its argument count and finds its
 * target, which is a tilemap element of the target room or a tile set by id. It then hands the
 * target to the layer drawer, with a copy of the room extents and a depth from DrawDepth. The
 * result is -1 on every path, success included. A wrong count or a tilemap without tiles raises an
 * error, while a target that is not found is only logged.
 */
#include "room/layer_draw_builtins.h"

#include <algorithm>
#include <cstdio>

#include "gfx/view_extents.h"
#include "instance/instance.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "room/tilemap.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "sprite/background.h"

namespace {

bool ArgCountIs(int argc, int count, const char* name)
{
    if (argc == count) return true;
    char text[96];
    std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name);
    VXErrorC(text);
    return false;
}

// The forced layer depth, else the calling instance's depth within the drawable range.
float DrawDepth(const CInstance* self)
{
    // A forced depth is returned unclamped; otherwise a depth of 20000 becomes 16000, for example,
    // and no instance gives 0.
    if (CLayerManager::m_ForceDepth) return CLayerManager::m_ForcedDepth;
    const float depth = self != nullptr ? self->i_depth : 0.0f;
    return std::clamp(depth, -16000.0f, 16000.0f);
}

}  // namespace

void F_DrawTilemap(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgCountIs(argc, 3, "draw_tilemap")) return;
    CLayerTilemapElement* tilemap = Tilemap_Find(CLayerManager::GetTargetRoomObj(), VXGetInt32(args, 0));
    if (tilemap == nullptr) {
        dbg_csol->Write("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (tilemap->m_pTiles == nullptr) {
        VXErrorC("draw_tilemap() - tilemap element corrupted");
        return;
    }
    const tagVXRECT extents = g_roomExtents;
    // The null layer makes the element draw at the given x and y rather than at its own place plus
    // a layer offset.
    DrawLayerTilemapElement(&extents, nullptr, tilemap, static_cast<float>(VXGetReal(args, 1)),
                            static_cast<float>(VXGetReal(args, 2)), DrawDepth(self));
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!ArgCountIs(argc, 5, "draw_tile")) return;
    CBackground* set = Background_Data(VXGetInt32(args, 0));
    if (set == nullptr) {
        dbg_csol->Write("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const auto data = static_cast<uint32_t>(VXGetInt32(args, 1));
    // Indices run from 0 to count-1, so with 16 tiles an index of 16 is rejected.
    if (static_cast<int64_t>(TileData_Index(data)) >= set->m_TileCount) {
        dbg_csol->Write("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const tagVXRECT extents = g_roomExtents;
    DrawTile(&extents, set, data, VXGetInt32(args, 2), static_cast<float>(VXGetReal(args, 3)),
             static_cast<float>(VXGetReal(args, 4)), DrawDepth(self));
}
