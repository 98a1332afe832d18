// Ctrl-C (SIGINT) and SIGTERM end a run through the shut-down, as closing the window does, with
// a window or without one (-headless). A second signal ends the process at once, so a run stuck in
// a script can still be stopped.
#pragma once

// Installs the handlers for SIGINT and SIGTERM; the runner's entry point calls it first.
void QuitSignals_Install();
// True once either signal arrived; the frame loop then starts the shut-down.
bool QuitSignals_Received();
