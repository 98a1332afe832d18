// A real OpenGL context for tests: SDL's offscreen driver on Mesa, no display needed. One context
// for the whole test process, opened on first use, with the graphics layer's window state made.
#pragma once

#include <SDL2/SDL.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "platform/display.h"
#include "platform/sdl_window.h"

namespace testsupport {

inline SDL_Window*& GLWindow()
{
    static SDL_Window* window = nullptr;
    return window;
}

// Opens the context (once) at 64 x 64 and runs the graphics layer's OpenWindow on it; false, with
// the reason printed, when no context can be made.
inline bool OpenGLContext()
{
    static int state = 0;  // 0 not tried, 1 open, -1 failed
    if (state != 0) return state > 0;
    state = -1;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SdlWindow::KeepDriverDrawingExact();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const int width = 64, height = 64;
    GLWindow() = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (GLWindow() == nullptr || SDL_GL_CreateContext(GLWindow()) == nullptr) {
        std::fprintf(stderr, "OpenGL context: %s\n", SDL_GetError());
        return false;
    }
    if (!GL_LoadFunctions(&SDL_GL_GetProcAddress)) return false;
    g_DeviceWidth = width;
    g_DeviceHeight = height;
    Graphics::OpenWindow(GLWindow(), width, height, 0);
    state = 1;
    return true;
}

// RGBA bytes of the window's framebuffer, top row first (y down, as the room sees it).
inline std::vector<uint8_t> ReadPixels(int x, int y, int w, int h)
{
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, g_DeviceHeight - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<uint8_t> flipped(rows.size());
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int r = 0; r < h; ++r) std::copy_n(&rows[(h - 1 - r) * stride], stride, &flipped[r * stride]);
    return flipped;
}

// One pixel as 0xAABBGGRR (window coordinates, y down).
inline uint32_t PixelAt(int x, int y)
{
    const std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Saves RGBA rows (top first) as a PNG, for a person to look at.
inline bool SavePNG(const char* path, const std::vector<uint8_t>& rgba, int w, int h)
{
    std::vector<uint8_t> raw;
    for (int r = 0; r < h; ++r) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + r * w * 4, rgba.begin() + (r + 1) * w * 4);
    }
    uLongf packedSize = compressBound(raw.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), raw.size()) != Z_OK) return false;
    packed.resize(packedSize);
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
    };
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> out;
        be32(out, static_cast<uint32_t>(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        for (uint8_t byte : data) body.push_back(byte);
        for (uint8_t byte : body) out.push_back(byte);
        be32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
        std::fwrite(out.data(), 1, out.size(), f);
    };
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    std::fwrite(kSignature, 1, 8, f);
    std::vector<uint8_t> header;
    be32(header, static_cast<uint32_t>(w));
    be32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return std::fclose(f) == 0;
}

}  // namespace testsupport

// Every GL test needs the context; a machine that cannot make one fails them, never skips them.
#define VX_REQUIRE_GL() ASSERT_TRUE(testsupport::OpenGLContext()) << "no OpenGL context"
