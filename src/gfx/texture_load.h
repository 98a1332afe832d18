// Loading texture pages that live in external page files. A page is read from the data file's own
// folder only, by a name built from its group; the read texture is decoded at its first bind.
#pragma once

#include <cstddef>
#include <string>

struct TextureTableEntry;

class TextureLoadManager {
public:
    // Reads the page file of a table entry and gives the entry its own texture; false (the entry
    // marked failed) when the file cannot be named, found or read.
    bool LoadPage(int id);

    bool m_implicitLoading = true;   // drawing a page that is not loaded starts its load
    bool m_debug = false;
    bool m_asynchronous = true;
    int m_placeholderSprite = -1;    // whose first frame is lent to pages not loaded yet
};
extern TextureLoadManager* g_pTexLoadMan;

// The page file name of an entry: "<directory>/<group>_<index><extension>" with a group directory,
// "<group>_<index><extension>" without, "texture_<page>.vxtex" without a group. False when the
// name does not fit in size bytes.
bool TexturePage_FileName(const TextureTableEntry& entry, char* out, size_t size);
// The path of a page file below folder, or empty when the name is absolute, climbs with "..", or
// leads (through links) out of the folder.
std::string TexturePage_ResolvePath(const std::string& folder, const std::string& name);
