#include "gfx/texture_load.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "buffer/load_save.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_table.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"

namespace {
TextureLoadManager g_TexLoadMan;

bool Failed(int id, TextureTableEntry* entry)
{
    entry->loadFailed = -1;
    GR_Refresh_Texture_Status(id);
    return false;
}
}  // namespace

TextureLoadManager* g_pTexLoadMan = &g_TexLoadMan;

bool TexturePage_FileName(const TextureTableEntry& entry, char* out, size_t size)
{
    const TextureGroupInfo* group = TextureGroupInfo_GetFromIndex(entry.groupIndex);
    int n = 0;
    if (group == nullptr) {
        n = std::snprintf(out, size, "texture_%d.vxtex", entry.pageNumber);
    } else {
        const char* name = group->name != nullptr ? group->name : "";
        const char* extension = group->extension != nullptr ? group->extension : "";
        if (group->directory != nullptr && group->directory[0] != '\0')
            n = std::snprintf(out, size, "%s/%s_%d%s", group->directory, name, entry.pageIndexInGroup, extension);
        else
            n = std::snprintf(out, size, "%s_%d%s", name, entry.pageIndexInGroup, extension);
    }
    return n >= 0 && static_cast<size_t>(n) < size;
}

std::string TexturePage_ResolvePath(const std::string& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\') c = '/';
    if (relative.empty() || relative[0] == '/' || folder.empty()) return {};
    for (const fs::path& part : fs::path(relative))
        if (part == "..") return {};
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(folder), error);
    if (error) return {};
    // Links inside the folder may still point out of it: compare where the path really leads.
    const fs::path target = fs::weakly_canonical(root / relative, error);
    if (error) return {};
    const std::string rootText = root.string();
    const std::string targetText = target.string();
    const std::string prefix = rootText.ends_with('/') ? rootText : rootText + "/";
    if (targetText.size() <= prefix.size() || targetText.compare(0, prefix.size(), prefix) != 0) return {};
    return targetText;
}

bool TextureLoadManager::LoadPage(int id)
{
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    if (entry == nullptr) return false;
    if (entry->texture != nullptr && !entry->lent) return true;
    char name[260];
    if (!TexturePage_FileName(*entry, name, sizeof name)) return Failed(id, entry);
    const std::string folder = sysGetFilePrePend();
    // Without a data file there is no folder that page files could belong to.
    const std::string path = folder == "/" ? std::string() : TexturePage_ResolvePath(folder, name);
    if (path.empty()) {
        dbg_csol->Output("Texture page file \"%s\" lies outside the game's folder; it is not read\n", name);
        return Failed(id, entry);
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return Failed(id, entry);
    int length = 0;
    uint8_t* data = LoadSave::_ReadFile(path.c_str(), &length);
    if (data == nullptr || length <= 0) {
        VX_MM_FREE(data);
        return Failed(id, entry);
    }
    rel_csol->Output("Loaded texture - %s - %d(%08x)\n", name, length, static_cast<unsigned>(length));
    ImageInfo info;
    Texture* texture = Graphics::CreateTextureFromFile(data, length, &info, eTextureFormat_A8R8G8B8, false);
    if (texture == nullptr) {
        VX_MM_FREE(data);
        return Failed(id, entry);
    }
    GR_Texture_TakePageTexture(id, texture, info.width, info.height);
    return true;
}
