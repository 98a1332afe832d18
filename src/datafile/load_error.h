// Errors found while reading the data file: the first is kept for the caller's report, every one
// goes to the console. Reading a damaged file never stops the process; start-up decides.
#pragma once

void LoadError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The first error since the last clear, or "".
const char* LoadError_Text();
bool LoadError_Occurred();
// Errors reported since the last clear.
int LoadError_Count();
void LoadError_Clear();
