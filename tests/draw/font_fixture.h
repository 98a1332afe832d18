// Fonts for the font tests: a FONT chunk made with the data-file writer and read the way the full
// load hands it to its reader, fake sprites behind the font's sprite hooks, and the table emptied
// again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <vector>
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "draw/font.h"
#include "draw/font_table.h"
#include "font_writer.h"

namespace fonttest {

using Fonts = std::vector<std::optional<vxdf::FontRecord>>;

// A sprite the fake hooks answer for: frame count and size, and each frame's [left, right).
struct FakeSprite {
    const char* name = "sprLetters";
    int frames = 3;
    int width = 10;
    int height = 12;
    std::vector<std::pair<float, float>> extents;
};

inline std::map<int, FakeSprite>& Sprites()
{
    static std::map<int, FakeSprite> sprites;
    return sprites;
}

inline void InstallFakeSprites()
{
    g_FontSpriteHooks = FontSpriteHooks{};
    g_FontSpriteHooks.exists = [](int s) { return Sprites().count(s) != 0; };
    g_FontSpriteHooks.name = [](int s) { return Sprites().at(s).name; };
    g_FontSpriteHooks.info = [](int s, int* frames, int* w, int* h, int* xo, int* yo) {
        auto it = Sprites().find(s);
        if (it == Sprites().end() || it->second.frames < 1) return false;
        *frames = it->second.frames, *w = it->second.width, *h = it->second.height, *xo = 0, *yo = 0;
        return true;
    };
    g_FontSpriteHooks.frameExtent = [](int s, int frame, float* left, float* right) {
        const FakeSprite& sprite = Sprites().at(s);
        if (static_cast<size_t>(frame) >= sprite.extents.size()) return false;
        *left = sprite.extents[static_cast<size_t>(frame)].first;
        *right = sprite.extents[static_cast<size_t>(frame)].second;
        return true;
    };
}

class FontFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadError_Clear();
        g_wadVersion = 17;
        Font_EmptyTable();
        Sprites().clear();
        InstallFakeSprites();
    }

    void TearDown() override
    {
        Font_EmptyTable();
        g_FontSpriteHooks = FontSpriteHooks{};
        Sprites().clear();
        g_pWADBaseAddress = nullptr;
        g_pWADEndAddress = nullptr;
        g_wadVersion = 17;
        LoadError_Clear();
    }

public:
    // Page entries first (the fonts name them by position in `entries`), then the FONT chunk.
    void Write(const Fonts& fonts, const std::vector<vxdf::PageEntry>& entries = {{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, 0}},
               int version = 17)
    {
        vxdf::Writer w;
        std::vector<vxdf::Label> entryLabels;
        vxdf::WriteTexturePageEntries(w, entries, &entryLabels);
        Fonts placed = fonts;
        for (auto& f : placed)
            if (f && f->pageEntry.chunk == kFirstEntry) f->pageEntry = entryLabels[f->pageEntry.offset];
        std::vector<vxdf::FontLabels> labels;
        const vxdf::Chunk& chunk = vxdf::WriteFonts(w, placed, version, &labels);
        m_image = w.Finish();
        m_chunk = w.OffsetOf(vxdf::Label{chunk.Index(), 0});
        m_entries.clear();
        for (const vxdf::Label& l : entryLabels) m_entries.push_back(w.OffsetOf(l));
        m_records.clear();
        m_glyphs.clear();
        for (const vxdf::FontLabels& l : labels) {
            m_records.push_back(l.record.Valid() ? w.OffsetOf(l.record) : 0);
            std::vector<uint32_t> glyphs;
            for (const vxdf::Label& g : l.glyphs) glyphs.push_back(w.OffsetOf(g));
            m_glyphs.push_back(glyphs);
        }
        g_wadVersion = version;
    }

    bool Load()
    {
        g_pWADBaseAddress = m_image.data();
        g_pWADEndAddress = m_image.data() + m_image.size();
        return Font_Load(m_image.data() + m_chunk, U32(m_chunk - 4), m_image.data());
    }

    bool Load(const Fonts& fonts) { return Write(fonts), Load(); }

    uint32_t U32(size_t at) const
    {
        uint32_t v = 0;
        std::memcpy(&v, m_image.data() + at, 4);
        return v;
    }
    void Put(size_t at, uint32_t v) { std::memcpy(m_image.data() + at, &v, 4); }
    void Put16(size_t at, int16_t v) { std::memcpy(m_image.data() + at, &v, 2); }

    // A record's page entry by its position in the entries Write was given.
    static vxdf::Label Entry(uint32_t i) { return vxdf::Label{kFirstEntry, i}; }
    static constexpr int kFirstEntry = 1000;

    std::vector<uint8_t> m_image;
    size_t m_chunk = 0;                       // file offset of the FONT chunk's data
    std::vector<uint32_t> m_entries;          // file offset of each page entry
    std::vector<uint32_t> m_records;          // file offset of each record, 0 for an empty slot
    std::vector<std::vector<uint32_t>> m_glyphs;  // file offset of each record's glyphs
};

}  // namespace fonttest
