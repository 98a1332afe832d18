// The surfaces' built-in variable: application_surface, the id the game is drawn into.
#pragma once

void InitSurfaceVariables();
