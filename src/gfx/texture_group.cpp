#include "gfx/texture_group.h"

#include <cstring>

#include "gfx/texture.h"
#include "gfx/texture_table.h"

TextureGroupInfo* g_TextureGroupInfo = nullptr;
int g_NumTextureGroupInfo = 0;
EmbeddedImage* g_pFallbackTexture = nullptr;

TextureGroupInfo* TextureGroupInfo_GetFromIndex(int index)
{
    if (g_TextureGroupInfo == nullptr || index < 0 || index >= g_NumTextureGroupInfo) return nullptr;
    return &g_TextureGroupInfo[index];
}

void TextureGroupInfo_RemapIndices(const int* pageIds, int pageCount)
{
    for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
        TextureGroupInfo& info = g_TextureGroupInfo[g];
        for (int i = 0; i < info.numTextures; ++i) {
            const int page = info.textureIDs[i];
            if (page >= 0 && page < pageCount) info.textureIDs[i] = pageIds[page];
        }
    }
}

void TextureGroupInfo_UpdateTextureGroupIDs()
{
    for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
        const TextureGroupInfo& info = g_TextureGroupInfo[g];
        const bool internal = info.name != nullptr && std::strncmp(info.name, "__VX__", 6) == 0;
        for (int i = 0; i < info.numTextures; ++i) {
            const int id = info.textureIDs[i];
            if (id < 0 || id >= tex_numb) continue;
            tex_textures.items[id]->groupIndex = g;
            tex_textures.items[id]->internalGroup = internal ? 1 : 0;
        }
    }
}

void TextureGroupInfo_RefreshTextureState(int index)
{
    TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(index);
    if (info == nullptr) return;
    info->loaded = 1;
    info->fetched = 1;
    info->failed = 0;
    for (int i = 0; i < info->numTextures; ++i) {
        const TextureTableEntry* entry = GR_Texture_Get_NoLoad(info->textureIDs[i]);
        if (entry != nullptr && entry->loadFailed != 0) info->failed = 1;
        if (entry == nullptr || entry->texture == nullptr || entry->lent) {
            info->loaded = 0;
            info->fetched = 0;
            break;
        }
        if ((entry->texture->flags & eTF_Ready) == 0) info->fetched = 0;
    }
}
