// The built-in variables of the asynchronous requests: the map of the asynchronous event running.
#pragma once

// Binds their rows to the built-in variable table.
void InitNetVariables();
