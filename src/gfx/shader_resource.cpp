#include "gfx/shader_resource.h"

Shader* g_ActiveUserShader = nullptr;
