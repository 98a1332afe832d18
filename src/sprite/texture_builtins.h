// The script built-ins that query textures and control texture groups, and the texture debug
// lines.
#pragma once

struct RValue;
class CInstance;
struct Texture;

// The debug level "texture_debug_messages" sets; 0 prints nothing.
extern int g_TextureDebugMessages;

// Printed while the debug level is above 0, as a texture becomes ready and as it is flushed.
void TextureDebugReady(Texture* texture);
void TextureDebugFlushed(Texture* texture);

#define TEXTURE_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TEXTURE_NATIVE(F_TextureGetWidth);
TEXTURE_NATIVE(F_TextureGetHeight);
TEXTURE_NATIVE(F_TexturePreload);
TEXTURE_NATIVE(F_TextureSetPriority);
TEXTURE_NATIVE(F_TextureGlobalScale);
TEXTURE_NATIVE(F_TextureGetUVs);
TEXTURE_NATIVE(F_TextureIsReady);
TEXTURE_NATIVE(F_TexturePrefetch);
TEXTURE_NATIVE(F_TextureFlush);
TEXTURE_NATIVE(F_TextureGroupGetTextures);
TEXTURE_NATIVE(F_TextureGroupGetSprites);
TEXTURE_NATIVE(F_TextureGroupGetFonts);
TEXTURE_NATIVE(F_TextureGroupGetTilesets);
TEXTURE_NATIVE(F_TextureGroupLoad);
TEXTURE_NATIVE(F_TextureGroupUnload);
TEXTURE_NATIVE(F_TextureGroupGetStatus);
TEXTURE_NATIVE(F_TextureGroupSetMode);
TEXTURE_NATIVE(F_TextureDebugMessages);
#undef TEXTURE_NATIVE
