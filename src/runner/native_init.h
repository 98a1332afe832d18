// Calling one initialisation function of a native library that ships with the game.
#pragma once

// Opens library (resolved in the resource folder; when that fails and the name has an extension,
// its stem + ".so", then "lib" + stem + ".so") and calls function(argument). 0, or -1 when the
// library or the function is not found.
int DLL_CallInitFunction(const char* library, const char* function, const char* argument);
// files: library names separated by '|'. Calls the function in the first that exists in the
// resource folder; the result of that call, or -1 (with a console line) when none exists.
int DLL_CallInitFunctionMulti(const char* files, const char* function, const char* argument);
