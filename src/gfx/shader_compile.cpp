/*
 * Holds which shader failed to compile and whether its fragment stage failed.
 */
#include "gfx/shader_compile.h"

const char* g_ShaderErrorName = nullptr;
bool g_ShaderVorP = false;
