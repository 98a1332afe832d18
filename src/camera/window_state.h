// State of the game window that the runner keeps for the window layer.
#pragma once

#include <cstdint>

// Colour drawn outside the views: red in the low byte, then green, blue; alpha always 255.
extern uint32_t g_OutsideViewColour;

// Stores the colour with alpha 255.
void GR_Window_Set_Color(uint32_t colour);
// The stored colour without its alpha byte.
uint32_t GR_Window_Get_Color();
