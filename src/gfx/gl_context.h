// The OpenGL wrapper's start: the window's GL state, the driver probe into capability flags, the
// graphics resources' lifecycle and the scene bracket of every frame.
#pragma once

#include <cstdint>

class CDS_Map;

extern bool g_GraphicsInitialised;
extern int g_UsingGL2;
extern bool g_IsGLES;
extern int g_GLVersionMajor;
extern int g_GLVersionMinor;
extern char* g_GLSLVersionString;

extern bool g_SupportVBOs;
extern bool g_SupportNPOT;
extern bool g_Support24bitDepth;
extern bool g_SupportPackedDepthStencil;
extern bool g_SupportMinMaxLOD;
extern bool g_SupportLODBias;
extern bool g_SupportSeparate8bitStencil;
extern bool g_SupportLODBiasExt;
extern float g_MaxLODBias;
extern bool g_SupportAniso;
extern int g_MaxAniso;
extern bool g_SupportHalfFloatSurfs;
extern bool g_SupportFloatSurfs;
extern bool g_SupportSubFourChannelHalfFloatSurfs;
extern bool g_SupportSubFourChannelFloatSurfs;
extern bool g_SupportSubFourChannelIntSurfs;
extern bool g_HalfFloatSurfsUseSizedFormats;
extern bool g_FloatSurfsUseSizedFormats;
extern bool g_IntSurfsUseSizedFormats;
extern bool g_AppendDerivativesExtToShader;
// Shaders may ask for linear (noperspective) interpolation of their varyings.
extern bool g_SupportNoPerspective;
// Buffers may have immutable storage that stays mapped while the driver draws from it.
extern bool g_SupportBufferStorage;
extern int MAX_TEXTURE_SIZE;
// The driver runs its own GL thread (Mesa with mesa_glthread=true): calls only queue work there.
extern bool g_DriverGLThread;
// Whether errors are read after every batch and render-target change: without a driver GL thread
// (a read is cheap) or in debug runs; otherwise once per frame, at its end.
bool GL_ErrorChecksEachDraw();

extern bool g_InterpolatePixels;
extern bool g_KeepAspectRatio;

// Scene state.
extern bool begin_end;
extern int g_SceneBegin;
extern bool g_fFlip;
extern uint8_t g_Sync;  // vertical sync wanted (the swap interval floor)

namespace Graphics {
// The anti-aliasing (multisample) levels offered to the game, as a bit per level; none here,
// since the device takes no multisample level (SetMultiSample does nothing).
extern int32_t m_MultisampleAvail;

bool OpenWindow(void* view, int width, int height, int flags);
bool SceneBegin();
bool SceneEnd();
bool Flip();
void Init();
bool GraphicsReset();
void SetVSync(bool sync);
bool ShadersSupported();
bool IsTextureFormatSupported(int format);
// True (with one console line) once the driver reports the context lost; drawing stops then.
bool ContextLost();

void EndInit();
void UpdateWindowSize();
void Quit();
void SetMultiSample(int samples);
void GetTiming();
void DrawNumber(int x, int y, int number);
void DrawChar(int x, int y, int c);
int CheckDoFrameFirst();
int PickResolution();
int GetTimer();
int GetTimerFreq();
}  // namespace Graphics

void DisplayReset();
int Graphics_DisplayWidth();
int Graphics_DisplayHeight();

bool ParseVersionString(const char* version);
bool CheckGLVersion(int major, int minor);
bool HasExtension(const char* list, const char* name);
void GetOpenGLInfo();
void GLError(const char* label);
void AddGraphicsInfo(CDS_Map* map);

void InitOGLResources();
void InvalidateOGLResources();
void DeleteOGLResources();
void FINALIZE_Graphics_Display();

// Calls that go up to the drawing floor (the performance overlay) and the platform shell,
// installed at start-up; each is optional.
struct GraphicsHooks {
    void (*perfInit)() = nullptr;
    void (*perfBeginFrame)() = nullptr;
    void (*perfEndFrame)() = nullptr;
    void (*perfPushBlock)(const char* name, unsigned colour) = nullptr;
    void (*perfPopBlock)() = nullptr;
    void (*platformReset)() = nullptr;  // re-applies full screen and vertical sync
};
extern GraphicsHooks g_GraphicsHooks;

// Derives the capability flags from a version string and an extension list (the probe's pure part;
// the anisotropy check asks the current context).
void ProbeOpenGLCapabilities(const char* version, const char* extensions);
