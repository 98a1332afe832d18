/*
 * Registers the wallpaper built-in group with the shared built-in table.
 */
#include "builtin/wallpaper.h"

#include "builtin/builtin_table.h"

void Wallpaper::InitWallpaperFunctions()
{
    Builtin_Register(BuiltinGroup::InitWallpaperFunctions);
}
