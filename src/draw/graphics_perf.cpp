#include "draw/graphics_perf.h"

uint32_t GraphicsPerf::ms_DisplayFlags = 0;
uint32_t GraphicsPerf::ms_frameCount = 0;
