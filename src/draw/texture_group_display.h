// The texture-group table on the performance overlay: each group the game made and its status.
#pragma once

// Draws "Texture Group Info" and one line per group that is not internal, with its status name.
void TextureGroupInfo_DrawDebugDisplay();
