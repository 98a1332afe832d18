// Shader compilation: the context a failed compilation leaves for the error report.
#pragma once

// Name of the shader whose compilation failed (not owned); null when none failed.
extern const char* g_ShaderErrorName;
// Set when the failed stage is the fragment shader, clear for the vertex shader.
extern bool g_ShaderVorP;
