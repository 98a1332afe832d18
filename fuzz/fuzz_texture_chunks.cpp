// The texture-group, embedded-image and shader chunks from any bytes. The first byte chooses the
// reader ('T' TGIN, 'E' EMBI, else SHDR); the rest is the chunk's data, placed in a data file
// right after the FORM header and the chunk header (so file offsets in the data start at 16).
// Nothing crashes or reads out of bounds; what a reader accepts lies inside the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "gfx/gl_api.h"
#include "gfx/shader_resource.h"
#include "gfx/texture_group.h"
#include "platform/console.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

struct Setup {
    Setup()
    {
        dbg_csol->m_silent = true;
        rel_csol->m_silent = true;
        GL_QuietStandIns(true);
    }
};

// True when `p` is not before the file start and the span accepts `bytes` bytes starting at p's
// offset from the base.
bool Inside(const WadSpan& file, const void* p, uint64_t bytes)
{
    const auto* at = static_cast<const uint8_t*>(p);
    return at >= file.base && file.Contains(static_cast<uint64_t>(at - file.base), bytes);
}

bool TextInside(const WadSpan& file, const char* text)
{
    // Null passes. Otherwise the first byte must be in the file and a NUL must appear before the
    // file's end, so reading the whole string stays inside.
    return text == nullptr || (Inside(file, text, 1) && std::memchr(text, 0, file.base + file.length - reinterpret_cast<const uint8_t*>(text)));
}

void CheckGroups(const WadSpan& file)
{
    // For each group: the name texts, the non-negative counts and the 4-byte-per-entry lists must
    // all lie in the file. Every texture id and sprite list item is then actually read.
    for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
        const TextureGroupInfo& info = g_TextureGroupInfo[g];
        CHECK(TextInside(file, info.name) && TextInside(file, info.directory) && TextInside(file, info.extension));
        CHECK(info.numTextures >= 0 && info.numSprites >= 0 && info.numFonts >= 0 && info.numTilesets >= 0);
        CHECK(Inside(file, info.sprites, 4ull * info.numSprites));
        CHECK(Inside(file, info.fonts, 4ull * info.numFonts));
        CHECK(Inside(file, info.tilesets, 4ull * info.numTilesets));
        int64_t sum = 0;
        for (int i = 0; i < info.numTextures; ++i) sum += info.textureIDs[i];
        for (int i = 0; i < info.numSprites; ++i) sum += TextureGroupInfo_ListItem(info.sprites, i);
        (void)sum;
    }
}

void CheckImages(const WadSpan& file)
{
    for (int i = 0; i < g_NumEmbeddedImages; ++i) {
        CHECK(TextInside(file, g_EmbeddedImages[i].name));
        // Each image's page entry must have 22 bytes inside the file.
        CHECK(Inside(file, g_EmbeddedImages[i].tpe, 22));
    }
    // Then the fallback texture is set up and a lookup by name runs against the loaded table.
    SetupFallbackTexture();
    (void)EmbeddedImage_Find("pt_shape_disk", true);
}

void CheckShaders(const WadSpan& file)
{
    for (int i = 0; i < g_ShaderTotal; ++i) {
        const Shader* s = g_ShaderArray[i];
        CHECK(TextInside(file, s->name));
        for (const char* source : s->sources) CHECK(TextInside(file, source));
        for (int a = 0; a < s->attributeCount; ++a) CHECK(TextInside(file, s->attributeNames[a]));
        (void)Shader_Name(i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    // Capped at 1 MiB. An empty input has no selector byte.
    if (size < 1 || size > (1u << 20)) return 0;
    const char kind = static_cast<char>(data[0]);
    const char* tag = kind == 'T' ? "TGIN" : kind == 'E' ? "EMBI" : "SHDR";
    const uint32_t chunkSize = static_cast<uint32_t>(size - 1);
    // Layout: "FORM" at 0, then the size after this header at 4 (8 + chunkSize: chunk header plus
    // data), the tag at 8, the chunk size at 12, and the data at 16. A 5-byte input gives
    // chunkSize 4, a 20-byte file and formSize 12.
    std::vector<uint8_t> file(16 + chunkSize);
    std::memcpy(file.data(), "FORM", 4);
    const uint32_t formSize = 8 + chunkSize;
    std::memcpy(file.data() + 4, &formSize, 4);
    std::memcpy(file.data() + 8, tag, 4);
    std::memcpy(file.data() + 12, &chunkSize, 4);
    std::memcpy(file.data() + 16, data + 1, chunkSize);
    const WadSpan span{file.data(), file.size()};
    // The global file bounds are set to this file before loading and cleared afterwards, so no
    // reader sees a stale span.
    g_pWADBaseAddress = file.data();
    g_pWADEndAddress = file.data() + file.size();
    LoadError_Clear();
    uint8_t* chunk = file.data() + 16;
    if (kind == 'T') {
        // Each reader either passes its checks or, when it refuses, must leave its count at zero.
        if (TextureGroupInfo_Load(chunk, chunkSize, file.data())) CheckGroups(span);
        else CHECK(g_NumTextureGroupInfo == 0);
    } else if (kind == 'E') {
        if (EmbeddedImages_Load(chunk, chunkSize, file.data())) CheckImages(span);
        else CHECK(g_NumEmbeddedImages == 0);
    } else {
        if (Shader_Load(chunk, chunkSize, file.data())) CheckShaders(span);
        else CHECK(g_ShaderTotal == 0);
    }
    // The tables are freed and errors cleared, so the next input starts empty.
    TextureGroupInfo_Free();
    Shader_FreeTable();
    g_pWADBaseAddress = g_pWADEndAddress = nullptr;
    LoadError_Clear();
    return 0;
}
