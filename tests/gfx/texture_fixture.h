// Image files for texture tests, made in memory (memory-manager blocks, which a texture takes),
// and reading a texture's levels back from the GPU.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "platform/memory_manager.h"
#include "state_fixture.h"
#include "support/gl_context.h"

namespace texturetest {

struct FileBlock {
    void* data = nullptr;
    int size = 0;
};

inline FileBlock Block(const std::vector<uint8_t>& bytes)
{
    FileBlock block{VX_MM_ALLOC(bytes.size(), false), static_cast<int>(bytes.size())};
    std::memcpy(block.data, bytes.data(), bytes.size());
    return block;
}

inline std::vector<uint8_t> PNGBytes(const std::vector<uint8_t>& rgba, int w, int h)
{
    const std::string path = "/tmp/texture_test_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    EXPECT_TRUE(testsupport::SavePNG(path.c_str(), rgba, w, h));
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return bytes;
}

// A w x h image whose texel (x, y) is (x * 16, y * 16, 100, 255).
inline std::vector<uint8_t> Gradient(int w, int h)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rgba.insert(rgba.end(), {uint8_t(x * 16), uint8_t(y * 16), 100, 255});
    return rgba;
}

inline void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// "RAW " with the given header and texelBytes bytes of texels (value 0x80).
inline std::vector<uint8_t> RawBytes(int w, int h, int kind, size_t texelBytes)
{
    std::vector<uint8_t> bytes(16 + texelBytes, 0x80);
    std::memcpy(bytes.data(), "RAW ", 4);
    PutLE32(bytes, 4, static_cast<uint32_t>(w));
    PutLE32(bytes, 8, static_cast<uint32_t>(h));
    PutLE32(bytes, 12, static_cast<uint32_t>(kind));
    return bytes;
}

// A legacy PVR header (52 bytes) of the given size with some data behind it.
inline std::vector<uint8_t> PVRBytes(int w, int h)
{
    std::vector<uint8_t> bytes(52 + 64, 0);
    PutLE32(bytes, 0, 52);
    PutLE32(bytes, 4, static_cast<uint32_t>(h));
    PutLE32(bytes, 8, static_cast<uint32_t>(w));
    std::memcpy(bytes.data() + 44, "PVR!", 4);
    return bytes;
}

// RGBA bytes of one level of a texture's GPU copy, with that level's size.
inline std::vector<uint8_t> ReadLevel(const Texture* texture, int level, int* w = nullptr, int* h = nullptr)
{
    int width = texture->width, height = texture->height;
    for (int i = 0; i < level; ++i) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->textureName));
    SetLastTextureDirty();
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    gl.GetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (w != nullptr) *w = width;
    if (h != nullptr) *h = height;
    return rgba;
}

inline void SetMipEnable(int stage, unsigned value)
{
    g_States.SetSamplerState(stage, eSS_MipEnable, value);
    g_States.Flush();
}

// A real context with the states at their defaults and the stages forgotten, restored after.
class TextureFixture : public gfxtest::GLStates {
protected:
    void SetUp() override
    {
        gfxtest::GLStates::SetUp();
        InvalidateTextureBindings();
    }
    void TearDown() override
    {
        for (Texture* texture : m_made) Graphics::FreeTexture(texture);
        gfxtest::GLStates::TearDown();
    }
    Texture* Keep(Texture* texture)
    {
        m_made.push_back(texture);
        return texture;
    }
    Texture* FromFile(const std::vector<uint8_t>& bytes, ImageInfo* info = nullptr, bool scalable = true)
    {
        const FileBlock block = Block(bytes);
        return Keep(Graphics::CreateTextureFromFile(block.data, block.size, info, eTextureFormat_A8R8G8B8, scalable));
    }

    std::vector<Texture*> m_made;
};

}  // namespace texturetest
