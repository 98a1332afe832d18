// Game shaders for the layer-effect tests: a filter that inverts what it is given and declares
// every input a filter receives, and one that passes its input through.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <utility>
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"

namespace effecttest {

inline const char* const kVertex = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
uniform mat4 qs_Matrices[5];
varying vec2 v_uv;
void main()
{
    gl_Position = qs_Matrices[4] * vec4(in_Position, 1.0);
    v_uv = in_TextureCoord;
}
)";

// Inverts the colour of what it is given (pre-multiplied: alpha minus colour). The inputs are
// folded in at a weight too small to show, so that none is left out of the program.
inline const char* const kInvert = R"(#version 120
varying vec2 v_uv;
uniform sampler2D qs_BaseTexture;
uniform float qs_vTime;
uniform float qs_pTime;
uniform vec2 qs_pSurfaceDimensions;
uniform vec2 qs_pSurfaceTexelSize;
uniform vec2 qs_pCamOffset;
uniform float qs_pPreMultiplyAlpha;
uniform vec4 tint;
uniform int steps;
uniform sampler2D pattern;
uniform vec2 patternDimensions;
uniform vec2 patternTexelSize;
void main()
{
    vec4 c = texture2D(qs_BaseTexture, v_uv);
    float unseen = qs_vTime + qs_pTime + qs_pSurfaceDimensions.x + qs_pSurfaceTexelSize.x + qs_pCamOffset.x +
                   qs_pPreMultiplyAlpha + tint.x + float(steps) + patternDimensions.x + patternTexelSize.x +
                   texture2D(pattern, v_uv).x;
    gl_FragColor = vec4(c.a - c.rgb, c.a) + vec4(unseen * 1e-9);
}
)";

inline const char* const kPass = R"(#version 120
varying vec2 v_uv;
uniform sampler2D qs_BaseTexture;
void main() { gl_FragColor = texture2D(qs_BaseTexture, v_uv); }
)";

// Fills the shader table with the named shaders, each compiled from the vertex text and its
// fragment text; false, with the compiler's text printed, when one does not build.
inline bool MakeShaders(std::initializer_list<std::pair<const char*, const char*>> named)
{
    g_ShaderArray = new Shader*[named.size()];
    g_ShaderTotal = 0;
    for (const auto& [name, fragment] : named) {
        auto* s = new Shader;
        s->index = g_ShaderTotal;
        s->name = name;
        s->glslVertex = kVertex;
        s->glslFragment = fragment;
        g_ShaderArray[g_ShaderTotal++] = s;
        if (!Shader_Load(s)) {
            std::fprintf(stderr, "%s: %s\n", name, s->error != nullptr ? s->error : "");
            return false;
        }
    }
    return true;
}

// The filter's description: a colour, an int, and a sampler with a default sprite name.
inline const char* const kInvertInfo = R"({"name":"_filter_invert","type":"filter","parameters":[
    {"name":"tint","type":"float","elements":4,"defaults":[0.5,0.25,0.125,1]},
    {"name":"steps","type":"int","elements":1,"default":3},
    {"name":"pattern","type":"sampler","elements":1,"default":"no_such_sprite","options":"repeat|filter"}]})";

}  // namespace effecttest
