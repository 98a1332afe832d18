// Assets named by string at run time: name to index and type, and the asset tag built-ins over
// the tag store.
#pragma once

#include "value/rvalue.h"

class CInstance;

#define VX_ASSET_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
VX_ASSET_NATIVE(F_ResourceGetIndex)
VX_ASSET_NATIVE(F_ResourceGetType)
VX_ASSET_NATIVE(F_AssetGetTags)
VX_ASSET_NATIVE(F_AssetAddTags)
VX_ASSET_NATIVE(F_AssetRemoveTags)
VX_ASSET_NATIVE(F_AssetHasTags)
VX_ASSET_NATIVE(F_AssetHasAnyTag)
VX_ASSET_NATIVE(F_AssetClearTags)
#undef VX_ASSET_NATIVE
