// The live-wallpaper configuration of the platform shell.
#pragma once

namespace Wallpaper {
// Registers the read-only built-in variable wallpaper_config.
void InitWallpaperVariables();
// Registers the built-in "wallpaper_set_config".
void InitWallpaperFunctions();
}  // namespace Wallpaper
