#include "gfx/gl_api.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include "platform/console.h"

namespace {

// Built from the same list as the VXGLFunction enum, so an enum value indexes its own name, e.g.
// VXGL_Clear gives "glClear".
const char* const kNames[VXGL_COUNT] = {
#define VX_GL_NAME(name) "gl" #name,
    VX_GL_FUNCTIONS(VX_GL_NAME)
#undef VX_GL_NAME
};

bool g_present[VXGL_COUNT];
bool g_reported[VXGL_COUNT];
bool g_quietStandIns = false;

// Entries a context may lack and still draw.
bool Optional(int id)
{
    return id == VXGL_GetGraphicsResetStatus || id == VXGL_BlitFramebuffer || id == VXGL_BufferStorage ||
           id == VXGL_MapBufferRange || id == VXGL_UnmapBuffer;
}

void ReportMissing(int id)
{
    // Quiet mode returns before marking the entry, so a call made after quiet mode ends still
    // prints its one line.
    if (g_reported[id] || g_quietStandIns) return;
    g_reported[id] = true;
    dbg_csol->Output("OpenGL: %s is not available (no context, or the driver lacks it)\n", kNames[id]);
}

// The stand-in of one entry: a call reports itself once and does nothing.
template <int I, class F>
struct StandIn;
// Matches the function-pointer type of the table member, so Call has exactly that entry's
// parameters; a non-void result is value-initialised, i.e. 0 or nullptr.
template <int I, class R, class... A>
struct StandIn<I, R (*)(A...)> {
    static R Call(A...)
    {
        ReportMissing(I);
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

VXGLApi StandIns()
{
    VXGLApi api{};
#define VX_GL_STAND_IN(name) api.name = &StandIn<VXGL_##name, decltype(api.name)>::Call;
    VX_GL_FUNCTIONS(VX_GL_STAND_IN)
#undef VX_GL_STAND_IN
    return api;
}

}  // namespace

VXGLApi gl = StandIns();
bool g_GLDrawErrorChecks = false;

namespace {
int g_loadGeneration = 0;

// Whether the depth and stencil tests are on, whoever switched them: the driver's own entries
// behind a pair that notes the two switches on their way.
bool g_depthTestOn = false;
bool g_stencilTestOn = false;
// The driver's own entries, which the noting wrappers forward to.
decltype(gl.Enable) g_driverEnable = nullptr;
decltype(gl.Disable) g_driverDisable = nullptr;

void NoteSwitch(GLenum cap, bool on)
{
    if (cap == GL_DEPTH_TEST) g_depthTestOn = on;
    else if (cap == GL_STENCIL_TEST) g_stencilTestOn = on;
}

void APIENTRY NotedEnable(GLenum cap)
{
    NoteSwitch(cap, true);
    g_driverEnable(cap);
}

void APIENTRY NotedDisable(GLenum cap)
{
    NoteSwitch(cap, false);
    g_driverDisable(cap);
}
}  // namespace

bool GL_LoadFunctions(void* (*getProc)(const char* name))
{
    // Unloading first clears presence, report and test flags, so a failed or partial load never
    // keeps pointers from an earlier context.
    GL_UnloadFunctions();
    ++g_loadGeneration;
    g_quietStandIns = false;
    if (getProc == nullptr) return false;
    bool complete = true;
    // Older drivers offer the framebuffer and robustness entries under their extension names.
    static const char* const kSuffixes[] = {"", "ARB", "EXT", "KHR"};
    // The empty suffix comes first, so for BlitFramebuffer it tries glBlitFramebuffer, then
    // glBlitFramebufferARB, glBlitFramebufferEXT and glBlitFramebufferKHR.
    auto find = [&](int id) -> void* {
        for (const char* suffix : kSuffixes) {
            const std::string name = std::string(kNames[id]) + suffix;
            if (void* p = getProc(name.c_str())) return p;
        }
        return nullptr;
    };
// Loading carries on after a required entry is missing, so every missing name gets its own line
// before false is returned.
#define VX_GL_LOAD(name)                                                                           \
    if (void* p = find(VXGL_##name)) {                                                            \
        gl.name = reinterpret_cast<decltype(gl.name)>(p);                                         \
        g_present[VXGL_##name] = true;                                                            \
    } else if (!Optional(VXGL_##name)) {                                                          \
        dbg_csol->Output("OpenGL: the driver lacks %s\n", kNames[VXGL_##name]);                   \
        complete = false;                                                                         \
    }
    VX_GL_FUNCTIONS(VX_GL_LOAD)
#undef VX_GL_LOAD
    if (g_present[VXGL_Enable] && g_present[VXGL_Disable]) {
        g_driverEnable = gl.Enable;
        g_driverDisable = gl.Disable;
        gl.Enable = &NotedEnable;
        gl.Disable = &NotedDisable;
    }
    return complete;
}

void GL_UnloadFunctions()
{
    gl = StandIns();
    for (int i = 0; i < VXGL_COUNT; ++i) g_present[i] = g_reported[i] = false;
    g_depthTestOn = g_stencilTestOn = false;
}

void GL_QuietStandIns(bool quiet)
{
    g_quietStandIns = quiet;
}

bool GL_DepthOrStencilTestOn()
{
    return g_depthTestOn || g_stencilTestOn;
}

int GL_LoadGeneration()
{
    return g_loadGeneration;
}

bool GL_HasFunction(VXGLFunction function)
{
    return function >= 0 && function < VXGL_COUNT && g_present[function];
}

const char* GL_FunctionName(VXGLFunction function)
{
    return function >= 0 && function < VXGL_COUNT ? kNames[function] : "";
}

unsigned GLErrorCheck(const char* label)
{
    // Reads a single pending error; any others stay queued for the next read.
    const GLenum error = gl.GetError();
    if (error != GL_NO_ERROR) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", label, error);
    return error;
}
