// OpenGL entry points. Every call goes through the table `gl`, filled once from the context's
// loader, so no code links against a GL library and tests can observe or replace any entry.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// Every entry the runner calls, by name without the "gl" prefix.
#define VX_GL_FUNCTIONS(X)                                                                         \
    X(Clear) X(ClearColor) X(ClearDepth) X(ClearStencil) X(Enable) X(Disable) X(IsEnabled)        \
    X(GetError) X(GetString) X(GetIntegerv) X(GetFloatv) X(GetBooleanv) X(Viewport) X(Scissor)    \
    X(DepthRange) X(DepthFunc) X(DepthMask) X(ColorMask) X(CullFace) X(FrontFace) X(StencilFunc)  \
    X(StencilOp) X(StencilMask) X(PixelStorei) X(ReadPixels) X(DrawArrays) X(GenTextures)         \
    X(DeleteTextures) X(BindTexture) X(TexImage2D) X(TexSubImage2D) X(TexParameteri)              \
    X(TexParameterf) X(GetTexParameteriv) X(GetTexParameterfv) X(GetTexImage) X(IsTexture)        \
    X(CopyTexSubImage2D) X(Finish) X(Flush) X(Hint) X(ActiveTexture) X(BlendFuncSeparate)        \
    X(BlendEquation) X(GenBuffers) X(DeleteBuffers) X(BindBuffer) X(BufferData) X(BufferSubData) \
    X(IsBuffer) X(CreateShader) X(ShaderSource) X(CompileShader) X(GetShaderiv)                   \
    X(GetShaderInfoLog) X(DeleteShader) X(CreateProgram) X(AttachShader) X(DetachShader)          \
    X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog) X(DeleteProgram) X(UseProgram)            \
    X(GetAttribLocation) X(GetUniformLocation) X(GetActiveUniform) X(GetActiveAttrib)             \
    X(Uniform1i) X(Uniform2i) X(Uniform3i) X(Uniform4i) X(Uniform1iv) X(Uniform2iv)               \
    X(Uniform3iv) X(Uniform4iv) X(Uniform1f) X(Uniform2f) X(Uniform3f) X(Uniform4f)               \
    X(Uniform1fv) X(Uniform2fv) X(Uniform3fv) X(Uniform4fv) X(UniformMatrix2fv)                   \
    X(UniformMatrix3fv) X(UniformMatrix4fv) X(GetUniformfv) X(GetUniformiv)                       \
    X(EnableVertexAttribArray) X(DisableVertexAttribArray) X(VertexAttribPointer)                 \
    X(GetVertexAttribiv) X(IsProgram) X(GenFramebuffers) X(DeleteFramebuffers)                    \
    X(BindFramebuffer) X(FramebufferTexture2D) X(CheckFramebufferStatus) X(GenRenderbuffers)      \
    X(DeleteRenderbuffers) X(BindRenderbuffer) X(RenderbufferStorage)                             \
    X(FramebufferRenderbuffer) X(GenerateMipmap) X(BlitFramebuffer) X(DrawBuffers) X(DrawBuffer)  \
    X(GetGraphicsResetStatus) X(GetTexLevelParameteriv) X(BufferStorage) X(MapBufferRange)          \
    X(UnmapBuffer)

enum VXGLFunction {
#define VX_GL_ENUM(name) VXGL_##name,
    VX_GL_FUNCTIONS(VX_GL_ENUM)
#undef VX_GL_ENUM
    VXGL_COUNT
};

struct VXGLApi {
#define VX_GL_MEMBER(name) decltype(&::gl##name) name;
    VX_GL_FUNCTIONS(VX_GL_MEMBER)
#undef VX_GL_MEMBER
};

// The table the runner calls through. Before loading, and for an entry the driver lacks, each
// entry is a stand-in that prints one console line naming the function and does nothing.
extern VXGLApi gl;

// Fills the table from a loader (SDL_GL_GetProcAddress or the like) for the context now current.
// False, with a console line, when an entry that drawing needs is missing.
bool GL_LoadFunctions(void* (*getProc)(const char* name));
// Puts every entry back to its stand-in (the context is gone).
void GL_UnloadFunctions();
// For a run without a graphics device, which has said once that nothing is drawn: the stand-ins
// take the calls that drawing still makes without a line each. Loading a table ends it.
void GL_QuietStandIns(bool quiet);
// How many times the table has been filled: objects made under an earlier count belong to a
// context that is gone.
int GL_LoadGeneration();
// Whether the driver supplied the entry (false for a stand-in).
bool GL_HasFunction(VXGLFunction function);
// Whether GL_DEPTH_TEST or GL_STENCIL_TEST is enabled, as switched through the loaded table.
bool GL_DepthOrStencilTestOn();
// "glClear" for VXGL_Clear.
const char* GL_FunctionName(VXGLFunction function);

// Prints "OpenGL Error Check: <label>: 0x%04X" when the driver has an error pending; returns it.
unsigned GLErrorCheck(const char* label);
// Debug runs read errors after every batch and render-target change even when the driver runs its
// own GL thread, where each read waits for all the work queued before it.
extern bool g_GLDrawErrorChecks;
