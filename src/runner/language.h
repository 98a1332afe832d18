// The game's translations from the data file's "LANG" chunk: string ids and, for each language, a
// name, a region and one text per id (all texts stay in the file image), and the active language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "datafile/wad_span.h"

class CLangMan {
public:
    struct Language {
        const char* name = nullptr;
        const char* region = nullptr;
        std::vector<const char*> texts;  // one per string id; null for a reference of 0
    };

    // The chunk reader: 0, or -1 when the chunk holds no languages or no strings (or is damaged,
    // which it reports as a load error).
    static int Language_Load(uint8_t* data, uint32_t size, uint8_t* base);
    // The same over a chunk of the given file image.
    static int LoadFrom(const uint8_t* data, uint32_t size, const WadSpan& image);
    // Exact name and region first; else the first language of that name, replaced by a later one
    // of that name with an empty region; else language 0. Nothing for a null text or no languages.
    static void SetActiveLanguage(const char* name, const char* region);
    // Copies of the active language's name and region; none when no language is active.
    static void GetActiveLanguage(std::optional<std::string>& name, std::optional<std::string>& region);
    // Back to no languages.
    static void Clear();

    static int m_NumLanguages;
    static int m_NumStrings;
    static std::vector<const char*> m_StringIDs;
    static std::vector<Language> m_pLanguages;
    static int m_nActiveLanguage;  // -1: none
};
