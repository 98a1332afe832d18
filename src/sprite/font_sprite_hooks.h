// Sprite fonts reach their sprites through g_FontSpriteHooks (fonts stand on a lower floor).
#pragma once

// Installs the sprite layer's answers into g_FontSpriteHooks.
void Sprite_InstallFontHooks();
