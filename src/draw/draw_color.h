// The drawing colour.
#pragma once

#include <cstdint>

// The current drawing colour (alpha in the top byte).
extern uint32_t Draw_Color;
// The colour that game preparation and the text reset restore.
extern uint32_t g_InitialDrawColor;
