// The built-in variables read through the room's views: the mouse position in the room.
#pragma once

// Binds their rows to the built-in variable table.
void InitMouseVariables();
