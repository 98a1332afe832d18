#include "builtin/wallpaper.h"

#include "builtin/builtin_table.h"
#include "script/builtin_variables.h"

namespace {
bool GV_WallpaperConfig(CInstance*, int, RValue*)
{
    return Variable_BuiltIn_NotAvailable("wallpaper_config");
}
}  // namespace

void Wallpaper::InitWallpaperVariables()
{
    Variable_BuiltIn_Add("wallpaper_config", GV_WallpaperConfig, nullptr, false);
}

void Wallpaper::InitWallpaperFunctions()
{
    Builtin_Register(BuiltinGroup::InitWallpaperFunctions);
}
