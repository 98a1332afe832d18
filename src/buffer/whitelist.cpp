/*
 * Keeps the load and save whitelists as singly linked lists of owned path copies and answers
 * whether a path is covered. Directory entries match by a byte-for-byte prefix, so they are
 * case-sensitive, while file entries are compared after Unicode case folding of both sides.
 */
#include "buffer/whitelist.h"

#include <utf8proc.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "value/ref_string.h"

namespace {

// Case-folds through utf8proc; when mapping fails the text comes back unfolded, so that comparison
// falls back to exact bytes.
std::string Folded(const char* text)
{
    utf8proc_uint8_t* out = nullptr;
    if (utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text), 0, &out,
                     static_cast<utf8proc_option_t>(UTF8PROC_NULLTERM | UTF8PROC_STABLE | UTF8PROC_CASEFOLD)) < 0)
        return text;
    std::string s(reinterpret_cast<char*>(out));
    std::free(out);
    return s;
}

bool DirectoryMatch(const VXWhitelistFilename* e, const char* path)
{
    // A plain prefix test: an entry "saves/" matches "saves/a.txt".
    return e->m_bIsDirectory && std::strncmp(path, e->m_pPath, std::strlen(e->m_pPath)) == 0;
}

}  // namespace

VXWhitelistFilename* g_pLoadWhitelist = nullptr;
VXWhitelistFilename* g_pSaveWhitelist = nullptr;

void AddToWhiteList(VXWhitelistFilename** list, const char* path, bool isDirectory)
{
    if (list == nullptr || path == nullptr) return;
    *list = new VXWhitelistFilename{*list, VXStrDup(path), isDirectory};
}

bool IsDirectoryInWhitelist(const VXWhitelistFilename* list, const char* path)
{
    if (path == nullptr) return false;
    for (const VXWhitelistFilename* e = list; e != nullptr; e = e->m_pNext)
        if (DirectoryMatch(e, path)) return true;
    return false;
}

bool IsFilenameInWhiteList(const VXWhitelistFilename* list, const char* path)
{
    if (path == nullptr) return false;
    std::string folded;
    for (const VXWhitelistFilename* e = list; e != nullptr; e = e->m_pNext) {
        if (DirectoryMatch(e, path)) return true;
        if (e->m_bIsDirectory) continue;
        // The path is folded once, at the first file entry, and reused; each file entry's own path
        // is folded on every call.
        if (folded.empty()) folded = Folded(path);
        if (Folded(e->m_pPath) == folded) return true;
    }
    return false;
}
