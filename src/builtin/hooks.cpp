/*
 * Connects the runner's hook slots to the built-in layer. Runner_InstallHooks runs first, then
 * function pointers and lambdas go into the global slots so that lower code can call upward. The
 * lambdas read built-in state, such as vertex buffers and the light globals, each time they are
 * called, not when they are installed.
 */
#include "builtin/hooks.h"

#include "builtin/buffer_builtins.h"
#include "builtin/file_builtins.h"
#include "builtin/matrix_builtins.h"
#include "builtin/method.h"
#include "builtin/registration.h"
#include "builtin/sprite_builtins.h"
#include "camera/camera_manager.h"
#include "draw/graphics_perf.h"
#include "draw/texture_group_display.h"
#include "gfx/shader_resource.h"
#include "gfx/texture.h"
#include "gfx/vertex_buffers.h"
#include "room/room_lifecycle.h"
#include "runner/hooks.h"
#include "runner/startup.h"
#include "script/registrar_hooks.h"
#include "sequence/sequence.h"
#include "sprite/sprite_runtime.h"
#include "sprite/texture_builtins.h"

void Builtin_InstallHooks()
{
    Runner_InstallHooks();
    g_pFinalizeFunctionFile = &FINALIZE_Function_File;
    g_pEndGameBuiltins = &Buffer_AsyncReset;
    // Looks up a vertex buffer by index. When no buffer has that index it returns false and leaves
    // the out pointers untouched; otherwise it writes the data pointer, vertex count, format and
    // frozen flag through them.
    g_BufferVertexSource.get = [](int index, const unsigned char** bytes, int* count, int* format, bool* frozen) {
        const Buffer_Vertex* vb = GetBufferVertex(index);
        if (vb == nullptr) return false;
        *bytes = vb->m_pData;
        *count = vb->m_VertexCount;
        *format = vb->m_DataFormat;
        *frozen = vb->m_Frozen;
        return true;
    };
    // Packs the script light state for shaders on each call. Ambient channels come from the
    // colour's bytes, lowest byte first: 0x00FF0000 gives 0, 0, 1, 0. Each light colour is
    // multiplied by its enable value, so a light whose value is 0 contributes nothing.
    g_pShaderScriptLights = [](ShaderScriptLights& out) {
        for (int c = 0; c < 4; ++c)
            out.ambient[c] = static_cast<float>((static_cast<unsigned>(g_AmbientColour) >> (8 * c)) & 0xFFu) / 255.0f;
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 4; ++c) {
                out.direction[i][c] = g_Light_Direction[i][c];
                out.colour[i][c] = g_Light_Colours[i][c] * g_Light_Enable[i];
                out.posRange[i][c] = g_Light_Point[i][c];
            }
        out.lightingEnabled = g_LightingEnabled ? 1 : 0;
    };
    GraphicsPerf::ms_Hooks.textureGroupDisplay = &TextureGroupInfo_DrawDebugDisplay;
    g_TextureDebugHooks.ready = &TextureDebugReady;
    g_TextureDebugHooks.flushed = &TextureDebugFlushed;
    Sequence_SetMethodMaker(&F_Method);
    Sprite_SetInstancesDirtyHook(&MarkInstancesAsDirty);
    Registration_SetHooks(&CCameraManager::SetupQSLFunctions, &InitQSLFunctions);
}
