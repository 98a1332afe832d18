// The built-in variables of the data file's header: the debug mode, the game's id and names.
#pragma once

// Binds their rows to the built-in variable table.
void InitHeaderVariables();
