// Game shaders: the shader assets of the data file and the one in force. Only what the shader
// manager reads and fills is here so far.
#pragma once

struct Shader {
    int index = -1;
    // GLSL sources and attribute names point into the data file.
    const char* glslVertex = nullptr;
    const char* glslFragment = nullptr;
    int attributeCount = 0;
    char** attributeNames = nullptr;
    // Compile or link log of a failed build (memory-manager block); null while the shader is fine.
    char* error = nullptr;
    bool fragmentFailed = false;  // the failing stage was the fragment stage
    int programIndex = -1;        // in the shader manager's table
    int baseTextureStage = -1;    // stage of qs_BaseTexture, -1 when the program has none
    // Uniform handles of the built-in inputs a game shader may declare; -1 when absent.
    int matricesHandle = -1;
    int lightsDirectionHandle = -1;
    int lightsPosRangeHandle = -1;
    int lightsColourHandle = -1;
    int ambientColourHandle = -1;
    int lightingEnabledHandle = -1;
};

// The game shader in force; null for none. The uniform setters act on its program.
extern Shader* g_ActiveUserShader;
