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
