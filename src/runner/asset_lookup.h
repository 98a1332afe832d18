// Assets by name and names by asset, over every asset table. The script floor's
// ResourceGetTypeIndex asks AssetLookup_FindIndex once start-up has installed it.
#pragma once

#include "script/resource.h"

// Objects, sprites, sounds, backgrounds (9, tileset, for a newer-generation data file, else 4),
// paths, fonts, timelines, scripts (their ids), rooms, shaders, sequences, animation curves and
// particle systems, in that order: the first table that knows the name gives the index and type.
// -1 with type untouched when none does. Shaders, sequences, animation curves and particle
// systems are not loaded by this runner yet: their tables are empty.
int AssetLookup_FindIndex(const char* name, eAssetType& type);
// The asset's name, or null for a type above 13 or a missing asset.
const char* ResourceGetName(int index, int type);
