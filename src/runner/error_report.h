// The runner's part of the error report: the opening that names where an error happened, and
// showing a report under the game's options. Start-up installs both into the script error report.
#pragma once

#include <string>

// The opening by the event being performed: its action, event and object; the time step and time
// line; the shader that failed to compile; or the room whose creation code failed.
std::string Runner_DescribeError(const char* message);
// The error window (unless headless, and only when the game displays errors), then the input
// cleared and the report noted; an aborting report, or any one with every error aborting or whose
// window asked for it, stops the game.
void Runner_ShowError(const char* text, bool abort);
