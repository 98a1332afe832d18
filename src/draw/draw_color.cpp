#include "draw/draw_color.h"

uint32_t Draw_Color = 0xFF000000u;
uint32_t g_InitialDrawColor = 0xFFFFFFFFu;
