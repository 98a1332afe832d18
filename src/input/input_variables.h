// The built-in variables of the keys and mouse buttons: the current and last button and key, the
// last character and the typed text.
#pragma once

// Binds their rows to the built-in variable table.
void InitInputVariables();
