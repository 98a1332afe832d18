// Fonts rasterised at run time by FreeType: library start-up, the SDF drawing bracket and the
// face lookup. The glyph cache itself is VXFTGlyphCache (draw/font.h).
#pragma once

#include <cstdint>

class CFontQS;
struct Shader;
struct FT_LibraryRec_;

// The FreeType library every font face is opened in; null until Font_InitFreeType succeeds.
extern FT_LibraryRec_* g_FreeTypeLibrary;

// Starts FreeType (once; later calls keep the library) and reads its default SDF spread into
// g_Font_SDF_Spread.
void Font_InitFreeType();
// Looks up the SDF shader ("__vx_sdf_shader") in the shader table; run after the game's shaders
// are loaded.
void Font_Setup_SDF_Shader();
// The bracket around an SDF font's glyph quads: sets FreeType's spread to the font's, and unless
// a game shader is in force, switches to the SDF shader with linear filtering.
void Font_Start_Rendering_SDF(CFontQS* font);
void Font_End_Rendering_SDF();
// Whether SDF drawing is switched on by the bracket.
bool Font_SDF_Rendering_Active();

// Index of the first face of an in-memory font file whose style flags (bit 0 italic, bit 1 bold)
// equal style; -1 when none does or the file cannot be opened.
int FindFaceIndex(const uint8_t* data, int size, int style);

// FreeType bitmap pixel modes the glyph cache converts.
enum eFontPixelMode : int {
    eFontPixel_Mono = 1,
    eFontPixel_Gray = 2,
    eFontPixel_Gray2 = 3,
    eFontPixel_Gray4 = 4,
    eFontPixel_LCD = 5,
    eFontPixel_LCD_V = 6,
};
// One bitmap row of count pixels in a FreeType pixel mode to white texels (4 bytes each, alpha
// the coverage); false, with nothing written, for a mode that is not converted.
bool Font_BitmapRowToTexels(const uint8_t* row, int pixelMode, int count, uint8_t* texels);
