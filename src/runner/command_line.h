// Switches set from the runner's command line.
#pragma once

// Set by "-headless": the error window is never shown.
extern bool g_fNoErrorWindow;
