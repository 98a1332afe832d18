/*
 * Keeps the font table in Font_Main's four static members and fills it from the data file's FONT
 * chunk or with fonts made while the game runs. Font_Load makes two passes: RecordCheck validates
 * every record first, and only then is the old table emptied, sized to the record count and each
 * font built with LoadFromChunk, so a bad chunk leaves the table as it was. Run-time fonts go
 * through AddFont, which always appends, so the slots of deleted fonts stay empty. Lookups go
 * through Font_Data, which checks the index and answers null for an empty slot.
 */
#include "draw/font_table.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "draw/font.h"
#include "draw/font_freetype.h"
#include "platform/memory_manager.h"
#include "value/str_builder.h"
#include "value/utf8.h"
#include "platform/slot_count.h"

int Font_Main::number = 0;
int Font_Main::capacity = 0;
CFontQS** Font_Main::items = nullptr;
char** Font_Main::names = nullptr;

namespace {

// A record is this header, whose last four bytes hold the glyph count, followed by one 4-byte
// glyph offset per glyph; data files of version 16 or lower use the shorter header.
constexpr uint32_t kNewerHeader = 60;  // bytes before the glyph offsets
constexpr uint32_t kOlderHeader = 44;
constexpr uint32_t kPageEntrySize = 22;

// Copies text with its terminator into engine-allocated memory; Font_EmptyTable and Font_Delete
// release it with VX_MM_FREE.
char* CopyName(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(copy, text, n);
    return copy;
}

// Both arrays at `capacity` entries, new entries empty.
void Resize(int capacity)
{
    // At least one entry is allocated so the allocator is never asked for zero bytes, while
    // capacity records the count asked for, so Resize(0) leaves capacity 0. Only entries from the
    // old capacity upward are nulled; existing slots keep their fonts and names.
    const size_t n = static_cast<size_t>(capacity > 0 ? capacity : 1);
    Font_Main::items = static_cast<CFontQS**>(VX_MM_REALLOC(Font_Main::items, n * sizeof(CFontQS*)));
    Font_Main::names = static_cast<char**>(VX_MM_REALLOC(Font_Main::names, n * sizeof(char*)));
    for (int i = Font_Main::capacity; i < capacity; ++i) {
        Font_Main::items[i] = nullptr;
        Font_Main::names[i] = nullptr;
    }
    Font_Main::capacity = capacity;
}

// One record of the FONT chunk and everything it refers to, checked before any of it is read; each
// complaint names the font.
class RecordCheck {
public:
    RecordCheck(const WadSpan& wad, uint32_t index) : m_wad(wad), m_index(index) {}

    bool Check(uint32_t offset)
    {
        // The record must be 4-byte aligned with its whole header inside the data; the 64-bit
        // Contains arguments keep offset + header and 4 * count from wrapping.
        const uint32_t header = g_wadVersion <= 16 ? kOlderHeader : kNewerHeader;
        if ((offset & 3) != 0 || !m_wad.Contains(offset, header)) {
            LoadError("FONT chunk: the record of font %u at offset %u lies outside the data file", m_index, offset);
            return false;
        }
        const uint8_t* record = m_wad.base + offset;
        const uint32_t name = WadU32(record);
        // A name offset of 0 means no name, and the font is listed under the empty string. This
        // complaint calls LoadError directly because m_name is not set yet, so Fail could not name
        // the font.
        if (name != 0 && m_wad.Text(name) == nullptr) {
            LoadError("FONT chunk: the name of font %u lies outside the data file", m_index);
            return false;
        }
        m_name = name != 0 ? m_wad.Text(name) : "";
        const uint32_t family = WadU32(record + 4);
        if (family != 0 && m_wad.Text(family) == nullptr) return Fail("its family name lies outside the data file");

        // The texture-page entry is optional; when present it must be 2-byte aligned and whole,
        // and its size bounds every glyph checked below.
        const uint32_t entryOffset = WadU32(record + 28);
        const VXTPageEntry* entry = nullptr;
        if (entryOffset != 0) {
            if ((entryOffset & 1) != 0 || !m_wad.Contains(entryOffset, kPageEntrySize))
                return Fail("its texture-page entry at offset %u lies outside the data file", entryOffset);
            entry = reinterpret_cast<const VXTPageEntry*>(m_wad.base + entryOffset);
        }

        // With the newer header the count is read at record + 56. A negative count is rejected
        // before it is widened.
        const int32_t count = WadS32(record + header - 4);
        if (count < 0 || !m_wad.Contains(static_cast<uint64_t>(offset) + header, 4 * static_cast<uint64_t>(count)))
            return Fail("its glyph list of %d glyphs runs past the end of the data file", count);
        for (int32_t i = 0; i < count; ++i)
            if (!CheckGlyph(i, WadU32(record + header + 4 * static_cast<size_t>(i)), entry)) return false;
        return true;
    }

    const char* Name() const { return m_name; }

private:
    bool CheckGlyph(int32_t i, uint32_t at, const VXTPageEntry* entry)
    {
        // Each glyph offset must be nonzero, 2-byte aligned and leave room for a whole VXGlyph2;
        // its kerning pairs follow it directly. Example: in a 64x32 entry, a glyph at x 60 with w
        // 8 ends at 68 and fails.
        if (at == 0 || (at & 1) != 0 || !m_wad.Contains(at, sizeof(VXGlyph2)))
            return Fail("glyph %d at offset %u lies outside the data file", i, at);
        const auto* g = reinterpret_cast<const VXGlyph2*>(m_wad.base + at);
        if (g->kerningCount > 0 && !m_wad.Contains(static_cast<uint64_t>(at) + sizeof(VXGlyph2),
                                                   sizeof(VXKerningPair) * static_cast<uint64_t>(g->kerningCount)))
            return Fail("glyph %d's %d kerning pairs run past the end of the data file", i, g->kerningCount);
        if (entry != nullptr && (g->x < 0 || g->y < 0 || g->w < 0 || g->h < 0 || g->x + g->w > entry->w ||
                                 g->y + g->h > entry->h))
            return Fail("glyph %d (character %u) at %d,%d sized %dx%d lies outside its texture-page entry's %dx%d image", i,
                        static_cast<unsigned>(g->ch), g->x, g->y, g->w, g->h, entry->w, entry->h);
        return true;
    }

    bool Fail(const char* what, ...) __attribute__((format(printf, 2, 3)))
    {
        // vsnprintf cuts the detail to 255 characters; the format attribute counts the implicit
        // this as argument 1.
        char detail[256];
        va_list args;
        va_start(args, what);
        std::vsnprintf(detail, sizeof detail, what, args);
        va_end(args);
        LoadError("FONT chunk: font %u (%s): %s", m_index, m_name, detail);
        return false;
    }

    // Held by reference, so a RecordCheck must not outlive the span it was built from.
    const WadSpan& m_wad;
    uint32_t m_index;
    const char* m_name = "";
};

// Takes a newly made font into a new slot at the end, or deletes it when it could not be made.
int AddFont(CFontQS* font)
{
    // The arrays grow by five slots before validity is known, so a failed font can still enlarge
    // them. number only rises, so each index is given out once.
    if (Font_Main::number == Font_Main::capacity) Resize(Font_Main::capacity + 5);
    if (!font->m_valid) {
        delete font;
        return -1;
    }
    const int index = Font_Main::number++;
    Font_Main::items[index] = font;
    char name[256];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    Font_Main::names[index] = CopyName(name);
    return index;
}

// The characters first, first + 1, ... for every frame of the sprite, as UTF-8.
std::string SpriteCharacters(int sprite, int first)
{
    // When the info hook is absent or fails, frames stays 0 and the text is empty. Example: first
    // 65 with three frames gives code points 65, 66 and 67.
    int frames = 0, width = 0, height = 0, xorigin = 0, yorigin = 0;
    const FontSpriteHooks& hooks = g_FontSpriteHooks;
    if (hooks.info == nullptr || !hooks.info(sprite, &frames, &width, &height, &xorigin, &yorigin)) frames = 0;
    VXStrBuilder text;
    for (int i = 0; i < frames; ++i) utf8_add_char(text, static_cast<uint32_t>(first + i));
    return text.c_str();
}

bool ReplaceFont(int index, CFontQS* font)
{
    // An invalid replacement is deleted and the old font stays; a valid one takes the slot under
    // its existing name.
    if (index < 0 || index >= Font_Main::number || !font->m_valid) {
        delete font;
        return false;
    }
    delete Font_Main::items[index];
    Font_Main::items[index] = font;
    return true;
}

}  // namespace

bool Font_Load(uint8_t* chunk, uint32_t size, uint8_t* base)
{
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "FONT", "fonts", count)) return false;
    const WadSpan wad = Wad();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        // Every record is checked before anything is freed, so a failure returns with the old
        // table intact.
        if (offset != 0 && !RecordCheck(wad, i).Check(offset)) return false;
    }
    Font_EmptyTable();
    // After emptying, capacity is 0, so Resize nulls every slot and records with offset 0 stay
    // empty.
    Resize(static_cast<int>(count));
    Font_Main::number = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        // The check runs again only to recover the font's name; it passed in the first loop, so it
        // raises no error here.
        RecordCheck check(wad, i);
        check.Check(offset);
        auto* font = new CFontQS();
        font->LoadFromChunk(base + offset, base);
        Font_Main::items[i] = font;
        Font_Main::names[i] = CopyName(check.Name());
    }
    return true;
}

void Font_Init()
{
    Font_InitFreeType();
    Font_EmptyTable();
}

void Font_EmptyTable()
{
    for (int i = 0; i < Font_Main::number; ++i) {
        delete Font_Main::items[i];
        VX_MM_FREE(Font_Main::names[i]);
    }
    VX_MM_FREE(Font_Main::items);
    VX_MM_FREE(Font_Main::names);
    Font_Main::items = nullptr;
    Font_Main::names = nullptr;
    Font_Main::number = 0;
    Font_Main::capacity = 0;
}

void Font_FreeTextures()
{
    for (int i = 0; i < Font_Main::number; ++i)
        if (Font_Main::items[i] != nullptr) Font_Main::items[i]->FreeTexture();
}

void FINALIZE_Font_Main()
{
    // Textures are freed while the fonts still exist; Font_Init then deletes the fonts, and
    // FreeType keeps its already started library.
    Font_FreeTextures();
    Font_Init();
}

int Font_Number()
{
    return Font_Main::number;
}

bool Font_Exists(int index)
{
    return Font_Data(index) != nullptr;
}

CFontQS* Font_Data(int index)
{
    return index >= 0 && index < Font_Main::number ? Font_Main::items[index] : nullptr;
}

const char* Font_Name(int index)
{
    // An empty slot, or one whose name is null, also gives "<undefined>".
    return Font_Exists(index) && Font_Main::names[index] != nullptr ? Font_Main::names[index] : "<undefined>";
}

int Font_Find(const char* name)
{
    if (name == nullptr) return -1;
    // Empty slots are passed over, so a deleted font's name never matches.
    for (int i = 0; i < Font_Main::number; ++i)
        if (Font_Main::items[i] != nullptr && Font_Main::names[i] != nullptr && std::strcmp(Font_Main::names[i], name) == 0)
            return i;
    return -1;
}

int Font_Add(const char* name, float size, bool bold, bool italic, int first, int last)
{
    return AddFont(new CFontQS(name, size, bold, italic, first, last));
}

int Font_AddSprite(int sprite, int first, bool proportional, int separation)
{
    // The std::string temporary lives until the end of this full expression, so its c_str stays
    // valid through the call.
    return Font_AddSpriteExt(sprite, SpriteCharacters(sprite, first).c_str(), proportional, separation);
}

int Font_AddSpriteExt(int sprite, const char* characters, bool proportional, int separation)
{
    return AddFont(new CFontQS(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int index, int sprite, int first, bool proportional, int separation)
{
    return Font_ReplaceSpriteExt(index, sprite, SpriteCharacters(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int index, int sprite, const char* characters, bool proportional, int separation)
{
    // The index is checked before the replacement is built, so no font is made for a slot outside
    // the table.
    if (index < 0 || index >= Font_Main::number) return false;
    return ReplaceFont(index, new CFontQS(sprite, characters, proportional, separation));
}

bool Font_Delete(int index)
{
    if (!Font_Exists(index)) return false;
    delete Font_Main::items[index];
    // The slot is nulled rather than removed, so later fonts keep their indexes.
    Font_Main::items[index] = nullptr;
    VX_MM_FREE(Font_Main::names[index]);
    Font_Main::names[index] = nullptr;
    return true;
}

bool CheckAttrib(int /*value*/)
{
    return true;
}

int CountFonts()
{
    // Font_Exists is the test applied across the Font_Number slots, so empty slots are not
    // counted.
    return CountLiveSlots(Font_Number(), [](int i) { return Font_Exists(i); });
}
