// The built-in variables of the game globals: score, lives and health with their captions, the
// cursor sprite, the current view, and the frame timing.
#pragma once

// Binds their rows to the built-in variable table.
void InitGameVariables();
