/*
 * Holds the global draw state and packs colours into vertex colours. Draw_Color keeps the script
 * colour in bits 0-23 and the Draw_Alpha byte in bits 24-31; the colour and alpha setters each
 * rebuild it from the other, so the two stay in step. GetColourArray returns four corner colours
 * from static arrays. The all-white case is cached per alpha, and the corners are tagged in their
 * low red and blue bits while g_MarkVerts is set. GR_Color_Merge blends two colours per channel.
 */
#include "draw/draw_color.h"

#include <cmath>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Starts as opaque black, matching Draw_Alpha 255.
uint32_t Draw_Color = 0xFF000000u;
uint32_t g_InitialDrawColor = 0xFFFFFFFFu;
int32_t Draw_Alpha = 255;
float GR_Depth = 0.0f;
float g_CoordFixScaleX = 1.0f;
float g_CoordFixScaleY = 1.0f;
bool g_MarkVerts = false;

namespace {
// The white corner colours for alpha 1, which ColArrayAlpha records.
uint32_t UnMarkedColArray[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
// Corner tags come from cleared bits 0 and 16: corner 0 clears both, corner 1 clears bit 16,
// corner 2 clears bit 0 and corner 3 clears neither.
uint32_t MarkedColArray[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
float ColArrayAlpha = 1.0f;
uint32_t CustomColArray[4];

// alpha x 255 truncated, held inside -1..256 so that any float (NaN as 0) converts safely.
int ScaledAlpha(float alpha)
{
    const float v = alpha * 255.0f;
    // Only NaN fails a self-comparison.
    if (!(v == v)) return 0;
    // Clamping keeps the conversion to int defined for any float; e.g. 0.5 gives 127.5, which
    // becomes 127.
    return v <= -1.0f ? -1 : v >= 256.0f ? 256 : static_cast<int>(v);
}

void RebuildWhiteArrays(float alpha)
{
    const int b = ScaledAlpha(alpha);
    // Scaled values of 256 give full alpha and negative ones give alpha 0; alpha 1.0 scales to
    // 255, which also yields 0xFFFFFFFF.
    const uint32_t c = b >= 256 ? 0xFFFFFFFFu : b < 0 ? 0x00FFFFFFu : (static_cast<uint32_t>(b) << 24) | 0xFFFFFFu;
    for (uint32_t& v : UnMarkedColArray) v = c;
    // Applies the same corner tags as the initial marked array, now to the new alpha.
    MarkedColArray[0] = c & ~0x10001u;
    MarkedColArray[1] = c & ~0x10000u;
    MarkedColArray[2] = c & ~0x1u;
    MarkedColArray[3] = c;
    ColArrayAlpha = alpha;
}
}  // namespace

int ConvertAlpha(double alpha)
{
    // NaN fails the comparison and maps to 0, as do values of 0 and below.
    if (!(alpha > 0.0)) return 0;  // NaN too
    if (alpha > 1.0) alpha = 1.0;
    // Truncates rather than rounds; e.g. 0.5 gives 127.
    return static_cast<int>(alpha * 255.0);
}

void VXQSL_draw_set_colour(int colour)
{
    // Reuses the current alpha byte, so changing the colour keeps the alpha.
    Draw_Color = GR_Color_To_D3DColor(static_cast<uint32_t>(colour), Draw_Alpha);
}

void VXQSL_draw_set_alpha(double alpha)
{
    Draw_Alpha = ConvertAlpha(alpha);
    // Recomputes the alpha byte and rewrites only the top byte of the current colour.
    Draw_Color = GR_D3DColor_Change_Alpha(Draw_Color, Draw_Alpha);
}

void GR_Draw_Set_Color4(int a, int b, int c, double alpha)
{
    Draw_Alpha = ConvertAlpha(alpha);
    // The bytes land in the order given, so a reaches bits 16-23; script colours use the opposite
    // order.
    Draw_Color = (static_cast<uint32_t>(a & 0xFF) << 16) | (static_cast<uint32_t>(b & 0xFF) << 8) |
                 static_cast<uint32_t>(c & 0xFF) | (static_cast<uint32_t>(Draw_Alpha) << 24);
}

uint32_t GR_Draw_Get_Color() { return Draw_Color; }

float GR_Draw_Get_Alpha() { return static_cast<float>(Draw_Alpha) / 255.0f; }

uint32_t GR_Draw_Create_Color(int r, int g, int b)
{
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}

uint32_t GR_Color_To_D3DColor(uint32_t colour, int alphaByte)
{
    // Replaces the top byte; the alpha is expected in 0..255, the range ConvertAlpha produces.
    return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(alphaByte) << 24);
}

uint32_t GR_D3DColor_Change_Alpha(uint32_t packed, int alphaByte) { return GR_Color_To_D3DColor(packed, alphaByte); }

namespace {
// lrintf without the call: the conversion rounds half to even in the default mode too.
inline long RoundToInt(float v)
{
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return std::lrintf(v);
#endif
}
}  // namespace

uint32_t GR_Color_Merge(uint32_t c1, uint32_t c2, float t)
{
    uint32_t out = 0;
    // The fast path covers amounts in 0..1, where the whole mix fits in a byte.
    if (t >= 0.0f && t <= 1.0f) {
        // The common case: every mix lies in 0..255, so the wrap below is the identity.
        for (int shift = 0; shift <= 16; shift += 8) {
            const float a = static_cast<float>((c1 >> shift) & 0xFF);
            const float b = static_cast<float>((c2 >> shift) & 0xFF);
            // E.g. a 255, b 0 and t 0.5 give 127.5, which rounds half to even to 128.
            out |= (static_cast<uint32_t>(RoundToInt(b * t + a * (1.0f - t))) & 0xFFu) << shift;
        }
        return out;
    }
    // Amounts outside 0..1 keep the low byte of the mix. E.g. t 2, a 0 and b 200 give 400, whose
    // low byte is 144; t -1 gives -200, whose low byte is 56.
    for (int shift = 0; shift <= 16; shift += 8) {
        const float a = static_cast<float>((c1 >> shift) & 0xFF);
        const float b = static_cast<float>((c2 >> shift) & 0xFF);
        // lrintf rounds half to even in the default rounding mode; the low byte keeps wrapping.
        const float mixed = b * t + a * (1.0f - t);
        // Amounts far outside 0..1 would overflow the conversion; only the low byte matters.
        const long v = std::isfinite(mixed) ? std::lrintf(std::fmod(mixed, 65536.0f)) : 0;
        out |= (static_cast<uint32_t>(v) & 0xFFu) << shift;
    }
    return out;
}

namespace Graphics {
const uint32_t* GetColourArray(uint32_t colour, float alpha)
{
    // Any alpha byte on the input is discarded; the alpha comes from the argument.
    colour &= 0xFFFFFFu;
    if (colour == 0xFFFFFFu) {
        // The white arrays are rebuilt only when the alpha has changed by more than 0.0001, so
        // repeated calls reuse them.
        if (std::fabs(alpha - ColArrayAlpha) > 0.0001f) RebuildWhiteArrays(alpha);
        return g_MarkVerts ? MarkedColArray : UnMarkedColArray;
    }
    int b = ScaledAlpha(alpha);
    // Unlike the white path, here the byte is clamped to 0..255 before it is packed.
    b = b < 0 ? 0 : b > 255 ? 255 : b;
    const uint32_t a = colour | (static_cast<uint32_t>(b) << 24);
    if (g_MarkVerts) {
        // Same tags as the white arrays: corner 0 has both bits clear, corner 1 has bit 0 set,
        // corner 2 has bit 16 set and corner 3 has both set.
        const uint32_t base = a & ~0x10001u;
        CustomColArray[0] = base;
        CustomColArray[1] = base | 0x1u;
        CustomColArray[2] = base | 0x10000u;
        CustomColArray[3] = a | 0x10001u;
    } else {
        for (uint32_t& v : CustomColArray) v = a;
    }
    // The array is shared, so the next call overwrites what the caller holds.
    return CustomColArray;
}
}  // namespace Graphics
