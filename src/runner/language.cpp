/*
 * Reads the LANG chunk into CLangMan's static tables and picks the active language. The chunk is a
 * 12-byte head (language count at offset 4, string count at 8), then one 4-byte text reference per
 * string id, then per language a name reference, a region reference and one text reference per id.
 * A load fills local vectors and swaps them in only when every reference resolves, so a failed
 * load leaves no languages and an active index of -1.
 */
#include "runner/language.h"

#include <cstring>
#include "datafile/data_file.h"
#include "datafile/load_error.h"

int CLangMan::m_NumLanguages = 0;
int CLangMan::m_NumStrings = 0;
std::vector<const char*> CLangMan::m_StringIDs;
std::vector<CLangMan::Language> CLangMan::m_pLanguages;
int CLangMan::m_nActiveLanguage = -1;

namespace {

// The text a reference names: null for 0; false when it does not end inside the image.
bool TextAt(const WadSpan& image, uint32_t ref, const char*& out)
{
    // A reference of 0 is not a failure: it gives null and counts as inside.
    out = ref == 0 ? nullptr : image.Text(ref);
    return ref == 0 || out != nullptr;
}

}  // namespace

void CLangMan::Clear()
{
    m_NumLanguages = m_NumStrings = 0;
    m_StringIDs.clear();
    m_pLanguages.clear();
    m_nActiveLanguage = -1;
}

int CLangMan::Language_Load(uint8_t* data, uint32_t size, uint8_t*)
{
    return LoadFrom(data, size, Wad());
}

int CLangMan::LoadFrom(const uint8_t* data, uint32_t size, const WadSpan& image)
{
    Clear();
    if (size < 12) {
        LoadError("LANG chunk holds %u bytes, less than its 12-byte head", size);
        return -1;
    }
    const int32_t languages = WadS32(data + 4);
    const int32_t strings = WadS32(data + 8);
    // Zero or negative counts fail without a load error.
    if (languages <= 0 || strings <= 0) return -1;
    // Computed in 64 bits so no 32-bit counts can overflow; 2 languages of 3 strings need 12 + 12
    // + 2 * (8 + 12) = 64 bytes.
    const uint64_t need = 12 + 4ull * static_cast<uint64_t>(strings) +
                          static_cast<uint64_t>(languages) * (8 + 4ull * static_cast<uint64_t>(strings));
    if (need > size) {
        LoadError("LANG chunk lists %d languages of %d strings but holds %u bytes", languages, strings, size);
        return -1;
    }
    std::vector<const char*> ids(static_cast<size_t>(strings));
    std::vector<Language> records(static_cast<size_t>(languages));
    const uint8_t* p = data + 12;
    bool inside = true;
    for (const char*& id : ids) {
        // The call comes first, so every reference is still read after a bad one and the error is
        // reported once.
        inside = TextAt(image, WadU32(p), id) && inside;
        p += 4;
    }
    for (Language& l : records) {
        inside = TextAt(image, WadU32(p), l.name) && inside;
        inside = TextAt(image, WadU32(p + 4), l.region) && inside;
        p += 8;
        l.texts.resize(static_cast<size_t>(strings));
        for (const char*& text : l.texts) {
            inside = TextAt(image, WadU32(p), text) && inside;
            p += 4;
        }
    }
    if (!inside) {
        LoadError("LANG chunk: a text lies outside the data file");
        return -1;
    }
    m_NumLanguages = languages;
    m_NumStrings = strings;
    m_StringIDs.swap(ids);
    m_pLanguages.swap(records);
    m_nActiveLanguage = 0;
    return 0;
}

void CLangMan::SetActiveLanguage(const char* name, const char* region)
{
    if (name == nullptr || region == nullptr || m_NumLanguages <= 0) return;
    // A null stored name or region never matches.
    auto same = [](const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; };
    int candidate = -1;
    for (int i = 0; i < m_NumLanguages; ++i) {
        const Language& l = m_pLanguages[static_cast<size_t>(i)];
        if (!same(l.name, name)) continue;
        if (same(l.region, region)) {
            m_nActiveLanguage = i;
            return;
        }
        // For ("en", "US") and ("en", "") searched with "en", "GB": index 0 becomes the candidate,
        // then index 1 replaces it because its region is empty.
        if (candidate < 0 || l.region == nullptr || l.region[0] == '\0') candidate = i;
    }
    m_nActiveLanguage = candidate >= 0 ? candidate : 0;
}

void CLangMan::GetActiveLanguage(std::optional<std::string>& name, std::optional<std::string>& region)
{
    name.reset();
    region.reset();
    // Also covers -1 before any load.
    if (m_nActiveLanguage < 0 || m_nActiveLanguage >= m_NumLanguages) return;
    const Language& l = m_pLanguages[static_cast<size_t>(m_nActiveLanguage)];
    if (l.name != nullptr) name = l.name;
    if (l.region != nullptr) region = l.region;
}
