#include "builtin/hooks.h"

#include "builtin/buffer_builtins.h"
#include "builtin/file_builtins.h"
#include "builtin/method.h"
#include "builtin/registration.h"
#include "builtin/sprite_builtins.h"
#include "camera/camera_manager.h"
#include "gfx/vertex_buffers.h"
#include "room/room_lifecycle.h"
#include "runner/hooks.h"
#include "runner/startup.h"
#include "script/registrar_hooks.h"
#include "sequence/sequence.h"
#include "sprite/sprite_runtime.h"

void Builtin_InstallHooks()
{
    Runner_InstallHooks();
    g_pFinalizeFunctionFile = &FINALIZE_Function_File;
    g_pEndGameBuiltins = &Buffer_AsyncReset;
    g_BufferVertexSource.get = [](int index, const unsigned char** bytes, int* count, int* format, bool* frozen) {
        const Buffer_Vertex* vb = GetBufferVertex(index);
        if (vb == nullptr) return false;
        *bytes = vb->m_pData;
        *count = vb->m_VertexCount;
        *format = vb->m_DataFormat;
        *frozen = vb->m_Frozen;
        return true;
    };
    Sequence_SetMethodMaker(&F_Method);
    Sprite_SetInstancesDirtyHook(&MarkInstancesAsDirty);
    Registration_SetHooks(&CCameraManager::SetupQSLFunctions, &InitQSLFunctions);
}
