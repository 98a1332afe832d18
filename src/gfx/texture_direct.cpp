/*
 * Makes a table texture from a 32-bit bitmap, and gives each texture format its script name.
 */
#include "gfx/texture_direct.h"

#include "gfx/texture_table.h"
#include "image/bitmap32.h"

namespace {
constexpr int kFormatRGBA8 = 6;
}

int GR_Texture_Create_Direct(CBitmap32* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    int length = 0;
    uint32_t* pixels = bitmap->GetData(&length);
    if (pixels == nullptr || length <= 0) return -1;
    return GR_Texture_Create_And_Fill(bitmap->GetWidth(), bitmap->GetHeight(), pixels, length, kFormatRGBA8);
}

// Cases 6 and 9 to 15 are the eTextureFormat values; any other number, such as 7 or 8, gives the
// unknown name.
const char* GetSurfaceFormatName(int format)
{
    switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
    }
}
