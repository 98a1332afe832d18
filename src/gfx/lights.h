// The device light set that the lit built-in shaders read; the 3D transforms and lights write it.
#pragma once

#include <cstdint>

constexpr int kMaxLights = 8;

extern uint32_t g_LightFlags;               // bit i: light i is on
extern int g_LightTypes[kMaxLights];        // 0 directional, 1 point
extern float g_LightPos[kMaxLights][3];     // direction of a directional light, position of a point light
extern float g_LightRange[kMaxLights];
extern float g_LightColour[kMaxLights][4];
extern float g_LightAmbient[4];
// The highest enabled light among 1 .. 7; 0 when only light 0 or none is on.
extern int g_LightMaxIndex;
extern int g_NumUsedDirectionalLights;
extern int g_NumUsedPointLights;
// The larger of the numbers of enabled directional and enabled point lights.
extern int g_MaxUsedLights;

// Recomputes the counts, the highest index and g_MaxUsedLights from the flags and kinds; a kind
// other than 0 or 1 counts for neither.
void GR_Lights_Count();
