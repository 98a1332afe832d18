// The font table: every font by index, first those of the data file's FONT chunk in chunk order,
// then those added while the game runs (from font files and sprites). Main thread only.
#pragma once

#include <cstdint>

class CFontQS;

// The table itself: `number` slots in use of `capacity`; a slot may be empty (a deleted font, or
// no record in the chunk). Names are the resource names of data-file fonts and "__newfont<index>"
// for the others.
struct Font_Main {
    static int number;
    static int capacity;
    static CFontQS** items;
    static char** names;
};

// ---- Loading and lifetime ----
// "FONT": one font per non-empty record. A damaged chunk fails the load with a LoadError naming
// the font and leaves the table as it was.
bool Font_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// Starts the rasteriser (Font_InitFreeType) and empties the table; run before the chunks are read.
void Font_Init();
// Deletes every font, frees every name and both arrays; number and capacity become 0.
void Font_EmptyTable();
// Frees the texture of its own of every font.
void Font_FreeTextures();
void FINALIZE_Font_Main();

// ---- Lookup ----
int Font_Number();
bool Font_Exists(int index);
// Font slots in use.
int CountFonts();
// The font of a slot, or null for an index outside the table or an empty slot.
CFontQS* Font_Data(int index);
// The table name, or "<undefined>" when the font does not exist; never null.
const char* Font_Name(int index);
// The first slot holding a font whose table name is exactly `name`, or -1.
int Font_Find(const char* name);

// ---- Fonts made at run time: each answers the new index, or -1 (the table is unchanged) ----
// Rasterised from a font file.
int Font_Add(const char* name, float size, bool bold, bool italic, int first, int last);
// Characters first, first + 1, ..., one per frame of the sprite.
int Font_AddSprite(int sprite, int first, bool proportional, int separation);
// The characters of a UTF-8 text, in frame order.
int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation);
// A new sprite font in an existing slot, which keeps its name; false (the old font stays) for an
// index outside the table or a font that cannot be made.
bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation);
bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation);
// Deletes a font; its index is never given out again. False when there is no font there.
bool Font_Delete(int index);

bool CheckAttrib(int value);
