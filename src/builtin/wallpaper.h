// The live-wallpaper configuration of the platform shell.
#pragma once

namespace Wallpaper {
// Registers the built-in "wallpaper_set_config".
void InitWallpaperFunctions();
}  // namespace Wallpaper
