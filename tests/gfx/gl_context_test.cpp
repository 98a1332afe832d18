// The GL context's start: entry table, driver probe, capability flags and the scene bracket.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "ds/ds_map.h"
#include "value/ref_string.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "support/gl_context.h"

namespace {

// ProbeCase holds one driver report: the version and extension strings fed to the probe, and the
// version numbers and flags it should derive.
struct ProbeCase {
    const char* version;
    const char* extensions;
    int major, minor;
    bool floatSurfaces;
    bool aniso;
};

TEST(GLProbe, VersionAndExtensionsGiveTheCapabilityFlags)
{
    VX_REQUIRE_GL();  // the anisotropy check asks the context
    // Parsing starts at the first digits, so an ES prefix is skipped and "1.4 (2.1 Mesa 7.0.4)"
    // reads as 1.4, not the inner 2.1.
    const ProbeCase cases[] = {
        {"2.1 Mesa 22.3.6", "GL_ARB_multitexture GL_EXT_framebuffer_object", 2, 1, false, false},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "GL_EXT_texture_filter_anisotropic GL_ARB_ES2_compatibility", 4, 5,
         true, true},
        {"3.0 Mesa 10.1", "", 3, 0, true, false},
        {"OpenGL ES 2.0 Mesa 22.3.6", "", 2, 0, false, false},
        {"1.4 (2.1 Mesa 7.0.4)", "", 1, 4, false, false},
    };
    // For each case the probe prints the detected version; float, half-float, sub-four-channel and
    // sized-format flags share one expectation, true here from 3.0 up, and anisotropy is on only
    // when its extension is listed.
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.version);
        testing::internal::CaptureStdout();
        ProbeOpenGLCapabilities(c.version, c.extensions);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_GLVersionMajor, c.major);
        EXPECT_EQ(g_GLVersionMinor, c.minor);
        EXPECT_NE(out.find("OpenGL version - detected " + std::to_string(c.major) + "." + std::to_string(c.minor)),
                  std::string::npos);
        EXPECT_TRUE(g_SupportVBOs);
        EXPECT_EQ(g_SupportNPOT, true);  // 2.0 and later, and assumed before the probe
        EXPECT_EQ(g_SupportFloatSurfs, c.floatSurfaces);
        EXPECT_EQ(g_SupportHalfFloatSurfs, c.floatSurfaces);
        EXPECT_EQ(g_SupportSubFourChannelIntSurfs, c.floatSurfaces);
        EXPECT_EQ(g_FloatSurfsUseSizedFormats, c.floatSurfaces);
        // Formats 15, 9 and 12 follow the float-surface flag, while 6 and 11 are accepted and 7
        // refused in every case.
        EXPECT_EQ(Graphics::IsTextureFormatSupported(15), c.floatSurfaces);
        EXPECT_EQ(Graphics::IsTextureFormatSupported(9), c.floatSurfaces);
        EXPECT_EQ(Graphics::IsTextureFormatSupported(12), c.floatSurfaces);
        EXPECT_TRUE(Graphics::IsTextureFormatSupported(6));
        EXPECT_TRUE(Graphics::IsTextureFormatSupported(11));
        EXPECT_FALSE(Graphics::IsTextureFormatSupported(7));
        EXPECT_EQ(g_SupportAniso, c.aniso);
        if (c.aniso) EXPECT_GE(g_MaxAniso, 1);
        // The LOD bias limit is 16 when the version is above 1.3 and 4 otherwise; 1.4 gives 16
        // because its minor exceeds 3.
        EXPECT_EQ(g_MaxLODBias, c.major > 1 || c.minor > 3 ? 16.0f : 4.0f);
    }
    // Restore the flags of the real context for the other tests.
    testing::internal::CaptureStdout();
    // Probing the live context again puts its real flags back, discarding the printed lines.
    GetOpenGLInfo();
    testing::internal::GetCapturedStdout();
}

TEST(GLProbe, UnreadableVersionsFallBackToTheEmbeddedNamesOrStayUnknown)
{
    testing::internal::CaptureStdout();
    // A null or empty string fails like text without digits, and "7" fails because both numbers
    // are needed; each failure prints the could-not-detect line.
    EXPECT_FALSE(ParseVersionString("no digits here"));
    EXPECT_FALSE(ParseVersionString(""));
    EXPECT_FALSE(ParseVersionString(nullptr));
    EXPECT_FALSE(ParseVersionString("7"));  // the text ends before a minor number
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("OpenGL version - could not detect\n"), std::string::npos);
    // A successful parse sets both version globals.
    EXPECT_TRUE(ParseVersionString("OpenGL ES 3.2"));
    EXPECT_EQ(g_GLVersionMajor, 3);
    EXPECT_EQ(g_GLVersionMinor, 2);
}

TEST(GLProbe, TheContextsOwnVersionParsesAsTheDriverReportsIt)
{
    VX_REQUIRE_GL();
    testing::internal::CaptureStdout();
    GetOpenGLInfo();
    testing::internal::GetCapturedStdout();
    GLint major = 0, minor = 0;
    // The driver's own integer queries are the reference for what the parser read from the version
    // string.
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_EQ(g_GLVersionMajor, major);
    EXPECT_EQ(g_GLVersionMinor, minor);
    EXPECT_TRUE(CheckGLVersion(2, 1)) << "the runner needs OpenGL 2.1";
    ASSERT_NE(g_GLSLVersionString, nullptr);
    EXPECT_STRNE(g_GLSLVersionString, "0");
    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // MAX_TEXTURE_SIZE is expected to equal the driver's limit after the info pass.
    EXPECT_EQ(MAX_TEXTURE_SIZE, maxSize);
    EXPECT_TRUE(g_GraphicsInitialised);
}

TEST(GLProbe, ExtensionNamesMatchOnlyWhole)
{
    // A name counts only when bounded by the list's start or a space and by a space or the end, so
    // longer names sharing the prefix are rejected and the search goes on past them.
    struct {
        const char* list;
        bool found;
    } cases[] = {
        {"GL_OES_stencil8", true},
        {"GL_A GL_OES_stencil8 GL_B", true},
        {"GL_A GL_OES_stencil8", true},
        {"GL_OES_stencil8_extra", false},
        {"GL_OES_stencil80", false},
        {"GL_OES_stencil8x GL_OES_stencil8", true},  // the first occurrence is skipped, the second counts
        {"GL_OES_stencil", false},
        {"", false},
    };
    // A null list or a null name answers false.
    for (const auto& c : cases) EXPECT_EQ(HasExtension(c.list, "GL_OES_stencil8"), c.found) << c.list;
    EXPECT_FALSE(HasExtension(nullptr, "GL_X"));
    EXPECT_FALSE(HasExtension("GL_X", nullptr));
}

TEST(GLContext, OpenWindowSetsTheDefaultDeviceState)
{
    VX_REQUIRE_GL();
    testing::internal::CaptureStdout();
    // The flags argument is a bit mask; with these two bits set, both the interpolation and
    // aspect-ratio flags read true afterwards.
    Graphics::OpenWindow(nullptr, 64, 64, 0x08 | 0x10);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("OpenGL: version string "), std::string::npos);
    EXPECT_NE(out.find("OpenGL GLSL: version string "), std::string::npos);
    // No error-check line may appear, meaning opening the window raised no GL error.
    EXPECT_EQ(out.find("OpenGL Error Check"), std::string::npos) << out;
    EXPECT_TRUE(g_InterpolatePixels);
    EXPECT_TRUE(g_KeepAspectRatio);
    // The default state expected: scissor on, dither off, depth test passing on less-or-equal, and
    // rows unpacked at 1-byte alignment.
    EXPECT_TRUE(gl.IsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(gl.IsEnabled(GL_DITHER));
    GLint func = 0, align = 0;
    gl.GetIntegerv(GL_DEPTH_FUNC, &func);
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(align, 1);
    Graphics::OpenWindow(nullptr, 64, 64, 0);
}

TEST(GLContext, ASecondSceneBeginChangesNothing)
{
    VX_REQUIRE_GL();
    // Only a begin with no scene open counts a scene and clears g_fFlip; a begin while begin_end
    // is set changes neither.
    Graphics::SceneBegin();
    const int scenes = g_SceneBegin;
    g_fFlip = true;  // as the platform leaves it after presenting
    Graphics::SceneBegin();
    EXPECT_EQ(g_SceneBegin, scenes);
    EXPECT_TRUE(g_fFlip);
    EXPECT_TRUE(begin_end);
    Graphics::SceneEnd();
    EXPECT_FALSE(begin_end);
    Graphics::SceneEnd();  // no scene open: nothing
    Graphics::Flip();
    EXPECT_TRUE(g_fFlip);
    // After the flip leaves g_fFlip set, the next begin counts one more scene and clears it.
    Graphics::SceneBegin();
    EXPECT_EQ(g_SceneBegin, scenes + 1);
    EXPECT_FALSE(g_fFlip);
    Graphics::SceneEnd();
}

TEST(GLContext, GraphicsInfoGoesIntoAMap)
{
    VX_REQUIRE_GL();
    CDS_Map map;
    AddGraphicsInfo(&map);
    // Each of the five GL strings is stored under its enum name as the key.
    for (const char* key : {"GL_VERSION", "GL_VENDOR", "GL_RENDERER", "GL_EXTENSIONS", "GL_SHADING_LANGUAGE_VERSION"}) {
        RValue k;
        VXCreateString(&k, key);
        MapStore* entry = map.Find(&k);
        ASSERT_NE(entry, nullptr) << key;
        FREE_RValue(&k);
    }
    // A null map is accepted without a crash.
    AddGraphicsInfo(nullptr);
}

TEST(GLContext, ErrorsAndMissingEntriesGiveAConsoleLineNotACrash)
{
    VX_REQUIRE_GL();
    testing::internal::CaptureStdout();
    // GLErrorCheck returns the pending code and prints it with its label in hex; GLError prints
    // its own line for the second error, so the queue is empty and the "clean" check returns 0 and
    // prints nothing.
    gl.Enable(0xFFFF);  // an enum no driver knows
    EXPECT_EQ(GLErrorCheck("probe step"), static_cast<unsigned>(GL_INVALID_ENUM));
    gl.Enable(0xFFFF);
    GLError("labelled");
    EXPECT_EQ(GLErrorCheck("clean"), 0u);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("OpenGL Error Check: probe step: 0x0500\n"), std::string::npos) << out;
    EXPECT_NE(out.find("OpenGL Error: labelled  -  0x0500\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("clean"), std::string::npos);

    // Without a loaded table every entry is a stand-in that reports itself once.
    GL_UnloadFunctions();
    testing::internal::CaptureStdout();
    // While unloaded, entries that return a value give null or 0, and a missing entry prints its
    // name only once however often it is called, as the matching first and last positions show.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gl.GetString(GL_VERSION), nullptr);
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), 0u);
    out = testing::internal::GetCapturedStdout();
    // Reloading before the output checks keeps a failed expectation from leaving later tests
    // without GL.
    ASSERT_TRUE(GL_LoadFunctions(&SDL_GL_GetProcAddress));
    EXPECT_NE(out.find("glClear is not available"), std::string::npos) << out;
    EXPECT_EQ(out.find("glClear is not available"), out.rfind("glClear is not available"));
    EXPECT_STREQ(GL_FunctionName(VXGL_Clear), "glClear");

    // A run without a device keeps them quiet until a table is loaded again.
    GL_UnloadFunctions();
    GL_QuietStandIns(true);
    testing::internal::CaptureStdout();
    gl.Clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(GL_LoadFunctions(&SDL_GL_GetProcAddress));
    // Quiet mode lasts only until a load: after reloading and unloading again, the flush prints
    // its missing line while the quiet clear printed nothing.
    GL_UnloadFunctions();
    gl.Flush();
    out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(GL_LoadFunctions(&SDL_GL_GetProcAddress));
    EXPECT_EQ(out.find("glClear"), std::string::npos) << out;
    EXPECT_NE(out.find("glFlush is not available"), std::string::npos) << out;
}

// Replacement reset-status entry that always reports a guilty context reset.
GLenum LostStatus()
{
    return GL_GUILTY_CONTEXT_RESET;
}

TEST(GLContext, ALostContextStopsDrawingWithAConsoleLine)
{
    VX_REQUIRE_GL();
    // A driver without the entry cannot report a reset, so the test is skipped there.
    if (!GL_HasFunction(VXGL_GetGraphicsResetStatus)) GTEST_SKIP() << "driver has no reset status";
    const auto real = gl.GetGraphicsResetStatus;
    // Swapping the entry pointer makes the next scene begin see a lost context; the real pointer
    // is put back straight after the capture.
    gl.GetGraphicsResetStatus = &LostStatus;
    testing::internal::CaptureStdout();
    // Two begins print the loss only once, and neither opens a scene.
    Graphics::SceneBegin();
    Graphics::SceneBegin();
    const std::string out = testing::internal::GetCapturedStdout();
    gl.GetGraphicsResetStatus = real;
    EXPECT_NE(out.find("OpenGL: the context was lost"), std::string::npos) << out;
    EXPECT_EQ(out.find("context was lost"), out.rfind("context was lost"));
    EXPECT_FALSE(begin_end);
    EXPECT_FALSE(g_GraphicsInitialised);
    Graphics::SceneEnd();
    testing::internal::CaptureStdout();
    Graphics::OpenWindow(nullptr, 64, 64, 0);  // a new context: drawing resumes
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_GraphicsInitialised);
    EXPECT_FALSE(Graphics::ContextLost());
}

}  // namespace
