// The script face of game shaders: choosing one, names, uniform handles and sampler stages,
// uniform setters, textures on sampler stages and texel sizes.
#pragma once

struct RValue;
class CInstance;

#define SHADER_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
SHADER_NATIVE(F_Shader_Set);
SHADER_NATIVE(F_Shader_Get_Name);
SHADER_NATIVE(F_Shader_Reset);
SHADER_NATIVE(F_Shader_Current);
SHADER_NATIVE(F_Shader_Get_Uniform);
SHADER_NATIVE(F_Shader_Get_Sampler_Index);
SHADER_NATIVE(F_Shader_Set_Uniform_I);
SHADER_NATIVE(F_Shader_Set_Uniform_I_Array);
SHADER_NATIVE(F_Shader_Set_Uniform_F);
SHADER_NATIVE(F_Shader_Set_Uniform_F_Array);
SHADER_NATIVE(F_Shader_Set_Uniform_F_Buffer);
SHADER_NATIVE(F_Shader_Set_Uniform_Matrix);
SHADER_NATIVE(F_Shader_Set_Uniform_Matrix_Array);
SHADER_NATIVE(F_Shader_Is_Compiled);
SHADER_NATIVE(F_Shaders_Are_Supported);
SHADER_NATIVE(F_Shader_Set_Texture);
SHADER_NATIVE(F_Texture_Get_Texel_Width);
SHADER_NATIVE(F_Texture_Get_Texel_Height);
#undef SHADER_NATIVE

// Compiled code's direct entries of shader_set_uniform_i and shader_set_uniform_f: the arguments
// as an array of pointers to values.
class VXRValue;
void VXQSL_shader_set_uniform_i(int argc, VXRValue** args);
void VXQSL_shader_set_uniform_f(int argc, VXRValue** args);
