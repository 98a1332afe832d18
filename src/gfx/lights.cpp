/*
 * Keeps the device light arrays and derives from them the counts of enabled lights per kind.
 */
#include "gfx/lights.h"

uint32_t g_LightFlags = 0;
int g_LightTypes[kMaxLights];
float g_LightPos[kMaxLights][3];
float g_LightRange[kMaxLights];
float g_LightColour[kMaxLights][4];
float g_LightAmbient[4];
int g_LightMaxIndex = 0;
int g_NumUsedDirectionalLights = 0;
int g_NumUsedPointLights = 0;
int g_MaxUsedLights = 0;

void GR_Lights_Count()
{
    int directional = 0;
    int point = 0;
    g_LightMaxIndex = 0;
    // Lights are scanned upward, so g_LightMaxIndex ends at the highest set bit; bits 0 and 5 with
    // kinds 0 and 1 give index 5, one light of each kind, and a maximum of 1.
    for (int i = 0; i < kMaxLights; ++i) {
        if ((g_LightFlags & (1u << i)) == 0) continue;
        g_LightMaxIndex = i;
        if (g_LightTypes[i] == 0) ++directional;
        else if (g_LightTypes[i] == 1) ++point;
    }
    g_NumUsedDirectionalLights = directional;
    g_NumUsedPointLights = point;
    g_MaxUsedLights = directional > point ? directional : point;
}
