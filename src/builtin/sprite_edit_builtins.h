// The sprite script functions that make, copy, edit, delete and save sprites at run time.
#pragma once

struct RValue;
class CInstance;

#define VX_SPRITE_EDIT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_SPRITE_EDIT_BUILTIN(F_SpriteAdd);
// Loads in the background: the index at once, asynchronous event 60 when the frames are there.
VX_SPRITE_EDIT_BUILTIN(F_SpriteAddExt);
VX_SPRITE_EDIT_BUILTIN(F_SpriteReplace);
VX_SPRITE_EDIT_BUILTIN(F_SpriteDelete);
VX_SPRITE_EDIT_BUILTIN(F_SpriteDuplicate);
VX_SPRITE_EDIT_BUILTIN(F_SpriteAssign);
VX_SPRITE_EDIT_BUILTIN(F_SpriteMerge);
VX_SPRITE_EDIT_BUILTIN(F_SpriteSetAlphaFromSprite);
VX_SPRITE_EDIT_BUILTIN(F_SpriteCreateFromSurface);
VX_SPRITE_EDIT_BUILTIN(F_SpriteAddFromSurface);
// Frame pixels as PNG files in the save area; a strip refuses sprites without frame bitmaps.
VX_SPRITE_EDIT_BUILTIN(F_SpriteSave);
VX_SPRITE_EDIT_BUILTIN(F_SpriteSaveStrip);
// Nine-slice objects: a new one, a sprite's own (made when it has none), or attached (-1 detaches).
VX_SPRITE_EDIT_BUILTIN(F_SpriteNineSliceCreate);
VX_SPRITE_EDIT_BUILTIN(F_SpriteGetNineSlice);
VX_SPRITE_EDIT_BUILTIN(F_SpriteSetNineSlice);
#undef VX_SPRITE_EDIT_BUILTIN
