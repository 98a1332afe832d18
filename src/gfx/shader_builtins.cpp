/*
 * Script builtins for shaders and texture stages: choosing the shader, reading names, uniform
 * handles and sampler indices, sending uniform values, binding textures to stages and reporting
 * texel sizes. After any argument checks, each uniform setter runs UniformPrologue, so queued
 * draws keep the old values and a pending shader change is applied before the new values are sent.
 * Bad arrays, buffer ranges and shader indices raise a script error and return without sending
 * anything.
 */
#include "gfx/shader_builtins.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

namespace {

// The shader an argument names; raises "Illegal shader handle" for any index outside the table.
Shader* ShaderArg(const RValue* args, int i)
{
    // GetShader gives null outside the table; callers still test for null and stop.
    Shader* shader = GetShader(VXGetInt32(args, i));
    if (shader == nullptr) VXError("Illegal shader handle");
    return shader;
}

// Values reach the shader the following draws use: what is batched is drawn, a pending change
// applied.
void UniformPrologue()
{
    // Queued geometry is drawn before the values change, so it keeps the values it was batched
    // with.
    Graphics::Flush();
    if (g_ShaderDirty) FlushShader();
}

// The array argument, or null with "Illegal argument type" raised.
RefDynamicArrayOfRValue* ArrayArg(const RValue* args, int i)
{
    const RValue& v = args[i];
    if (KIND_RValue(&v) != VALUE_ARRAY || v.pArray == nullptr) {
        VXError("Illegal argument type");
        return nullptr;
    }
    return v.pArray;
}

// The texture id a texture argument names, or -1: an id as it is, an issued texture-page handle
// through its page; -1 and any other value name nothing (never read as an entry).
int TextureArg(const RValue* args, int i)
{
    const RValue& v = args[i];
    // A pointer value never names a texture.
    if (KIND_RValue(&v) == VALUE_PTR) return -1;
    return GR_Texture_IdOfValue(VXGetInt64(args, i));
}

void SetUniformVector(int argc, RValue* args, bool floats)
{
    const int handle = VXGetInt32(args, 0);
    UniformPrologue();
    double v[4] = {0, 0, 0, 0};
    // At most four components: three arguments after the handle give count 3 and leave v[3] at 0;
    // a fifth and later are ignored.
    const int count = std::min(argc - 1, 4);
    for (int i = 0; i < count; ++i) v[i] = VXGetReal(args, i + 1);
    if (floats) Shader_Set_Uniform_F(handle, count, v[0], v[1], v[2], v[3]);
    else Shader_Set_Uniform_I(handle, count, v[0], v[1], v[2], v[3]);
}

// The array's elements as 32-bit integers or floats, sent by the array setter of their kind.
template <typename T>
void SetUniformArray(RValue* args)
{
    const int handle = VXGetInt32(args, 0);
    RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
    // ArrayArg has already raised the error.
    if (array == nullptr) return;
    // Runs only once the array argument is good, so a bad argument leaves the batch untouched; an
    // empty array still flushes before its error.
    UniformPrologue();
    const int n = Array_GetLength(array);
    if (n <= 0) {
        VXError("Illegal array count");
        return;
    }
    std::vector<T> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, int>) values[static_cast<size_t>(i)] = VXGetInt32(array->m_Array, i);
        else values[static_cast<size_t>(i)] = VXGetFloat(array->m_Array, i);
    }
    if constexpr (std::is_same_v<T, int>) Shader_Set_Uniform_IA(handle, n, values.data());
    else Shader_Set_Uniform_FA(handle, n, values.data());
}

}  // namespace

void F_Shader_Set(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    VXQSL_shader_set(VXGetInt32(args, 0));
}

void F_Shader_Get_Name(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0);
    // The index is checked before the name is read, so a bad index gives an error and no result.
    if (GetShader(index) == nullptr) {
        VXError("Illegal shader index %d", index);
        return;
    }
    VXCreateString(&result, Shader_Name(index));
}

void F_Shader_Reset(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VXQSL_shader_reset();
}

void F_Shader_Current(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // -1 when no user shader is queued.
    SetResultReal(result, g_NextActiveUserShader != nullptr ? g_NextActiveUserShader->index : -1);
}

void F_Shader_Get_Uniform(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Shader* shader = ShaderArg(args, 0);
    if (shader == nullptr) return;
    SetResultReal(result, Shader_Get_Uniform_Handle(shader, VXGetString(args, 1)));
}

void F_Shader_Get_Sampler_Index(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Shader* shader = ShaderArg(args, 0);
    if (shader == nullptr) return;
    SetResultReal(result, Shader_Get_Sampler_Index(shader, VXGetString(args, 1)));
}

void F_Shader_Set_Uniform_I(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUniformVector(argc, args, false);
}

void F_Shader_Set_Uniform_F(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUniformVector(argc, args, true);
}

void F_Shader_Set_Uniform_I_Array(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetUniformArray<int>(args);
}

void F_Shader_Set_Uniform_F_Array(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    SetUniformArray<float>(args);
}

void F_Shader_Set_Uniform_F_Buffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int handle = VXGetInt32(args, 0);
    const int index = VXGetInt32(args, 1);
    // The offset is in bytes and the count in floats.
    const int offset = VXGetInt32(args, 2);
    const int count = VXGetInt32(args, 3);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        VXError("Illegal Buffer Index %d", index);
        return;
    }
    if (offset < 0) {
        VXError("Illegal Buffer Offset %d", offset);
        return;
    }
    // Each float takes 4 bytes: offset 8 with count 3 reads bytes 8 to 19, so m_Size must be at
    // least 20; 64-bit arithmetic keeps a huge count from wrapping past the check.
    if (count < 1 || static_cast<int64_t>(offset) + 4 * static_cast<int64_t>(count) > buffer->m_Size) {
        VXError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
        return;
    }
    UniformPrologue();
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        RValue v;
        // Each value is read as a 32-bit float at offset + 4·i and narrowed from the result's
        // real.
        buffer->Peek(offset + 4 * i, eBuffer_F32, &v);
        values[static_cast<size_t>(i)] = static_cast<float>(REAL_RValue(&v));
    }
    Shader_Set_Uniform_FA(handle, count, values.data());
}

void F_Shader_Set_Uniform_Matrix(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int handle = VXGetInt32(args, 0);
    UniformPrologue();
    // The uniform gets the current world matrix; no matrix comes from the arguments.
    Shader_Set_Uniform_Matrix_N(handle, 1, m_CurrentMatrix[eMatrix_World].m);
}

void F_Shader_Set_Uniform_Matrix_Array(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int handle = VXGetInt32(args, 0);
    RefDynamicArrayOfRValue* array = ArrayArg(args, 1);
    if (array == nullptr) return;
    UniformPrologue();
    // Whole 16-float matrices only: 40 elements give 2 matrices and the last 8 are ignored; fewer
    // than 16 is an error.
    const int matrices = Array_GetLength(array) / 16;
    if (matrices < 1) {
        VXError("Illegal array count");
        return;
    }
    std::vector<float> values(static_cast<size_t>(matrices) * 16);
    for (int i = 0; i < matrices * 16; ++i) values[static_cast<size_t>(i)] = VXGetFloat(array->m_Array, i);
    Shader_Set_Uniform_Matrix_N(handle, matrices, values.data());
}

void F_Shader_Is_Compiled(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const Shader* shader = ShaderArg(args, 0);
    if (shader == nullptr) return;
    // Compiled means no error text was recorded.
    SetResultReal(result, shader->error == nullptr ? 1.0 : 0.0);
}

void F_Shaders_Are_Supported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 1.0);  // the programmable pipeline is all this platform has
}

void F_Shader_Set_Texture(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Draws already batched keep the old stage texture.
    Graphics::Flush();
    const int stage = VXGetInt32(args, 0);
    // Bound as drawing binds it (a page not loaded yet lends its stand-in); -1 and numbers naming
    // no texture unbind the stage.
    const TextureTableEntry* entry = GR_Texture_Get(TextureArg(args, 1));
    Graphics::SetTexture(stage, entry != nullptr ? entry->texture : nullptr);
}

void F_Texture_Get_Texel_Width(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(TextureArg(args, 0));
    // 1.0 when the argument names no texture.
    SetResultReal(result, entry != nullptr ? entry->texelWidth : 1.0);
}

void F_Texture_Get_Texel_Height(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(TextureArg(args, 0));
    SetResultReal(result, entry != nullptr ? entry->texelHeight : 1.0);
}

namespace {
void SetUniformFromPointers(int argc, VXRValue** args, bool floats)
{
    // The pointed-to values are copied into one contiguous array because SetUniformVector reads
    // its arguments by index; a negative argc gives an empty array.
    std::vector<RValue> values(static_cast<size_t>(std::max(argc, 0)));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = *args[i];
    SetUniformVector(argc, values.data(), floats);
}
}  // namespace

void VXQSL_shader_set_uniform_i(int argc, VXRValue** args)
{
    SetUniformFromPointers(argc, args, false);
}

void VXQSL_shader_set_uniform_f(int argc, VXRValue** args)
{
    SetUniformFromPointers(argc, args, true);
}
