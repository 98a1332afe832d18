// The sprite script functions: queries and changes of a sprite's size, origin, box, frames and
// playback speed, texture prefetch and flush, and the information and texture queries
// (sprite_get_info, sprite_get_uvs, sprite_get_texture). They reach the calling instance and the
// running room, so they live with the built-in table.
#pragma once

struct RValue;
class CInstance;

// Changing a sprite's origin, box or frames moves the boxes of the running room's instances that show it.
void MarkInstancesAsDirty(int sprite);

#define VX_SPRITE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_SPRITE_BUILTIN(F_SpriteExists);
VX_SPRITE_BUILTIN(F_SpriteGetName);
VX_SPRITE_BUILTIN(F_SpriteGetNumber);
VX_SPRITE_BUILTIN(F_SpriteGetWidth);
VX_SPRITE_BUILTIN(F_SpriteGetHeight);
VX_SPRITE_BUILTIN(F_SpriteGetXOffset);
VX_SPRITE_BUILTIN(F_SpriteGetYOffset);
VX_SPRITE_BUILTIN(F_SpriteGetBBoxMode);
VX_SPRITE_BUILTIN(F_SpriteGetBBoxLeft);
VX_SPRITE_BUILTIN(F_SpriteGetBBoxRight);
VX_SPRITE_BUILTIN(F_SpriteGetBBoxTop);
VX_SPRITE_BUILTIN(F_SpriteGetBBoxBottom);
// Caching and page-entry queries kept for old scripts: they do nothing and answer 0.
VX_SPRITE_BUILTIN(F_SpriteSetCacheSize);
VX_SPRITE_BUILTIN(F_SpriteSetCacheSizeExt);
VX_SPRITE_BUILTIN(F_SpriteGetTPE);
VX_SPRITE_BUILTIN(F_SpriteSetOffset);
// "sprite_set_bbox_mode"(sprite, mode), "sprite_set_bbox"(sprite, left, top, right, bottom): the box
// mode or the manual box, then the sprite's instances recompute their boxes; nothing when missing.
VX_SPRITE_BUILTIN(F_SpriteSetBboxMode);
VX_SPRITE_BUILTIN(F_SpriteSetBbox);
VX_SPRITE_BUILTIN(F_SpriteCollisionMask);
VX_SPRITE_BUILTIN(F_SpritePrefetch);
VX_SPRITE_BUILTIN(F_SpritePrefetchMulti);
VX_SPRITE_BUILTIN(F_SpriteFlush);
VX_SPRITE_BUILTIN(F_SpriteFlushMulti);
VX_SPRITE_BUILTIN(F_SpriteSetSpeed);
VX_SPRITE_BUILTIN(F_SpriteGetSpeedType);
VX_SPRITE_BUILTIN(F_SpriteGetSpeed);
VX_SPRITE_BUILTIN(F_SpriteGetUVs);
VX_SPRITE_BUILTIN(F_SpriteGetTexture);
VX_SPRITE_BUILTIN(F_SpriteGetInfo);
#undef VX_SPRITE_BUILTIN

// Makes value an array of count elements from count (double, const char*) argument pairs: the
// text when it is not null, else the number.
void CreateArrayValOrString(RValue* value, int count, ...);

// The compiled game's entry for sprite_set_cache_size: does nothing.
void VXQSL_sprite_set_cache_size(int sprite, int size);
