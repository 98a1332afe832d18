// The built-in variables an instance holds (position, motion, flags, depth, sprite and image,
// path and timeline, sequence flags) and those of the running event.
#pragma once

// Binds their rows to the built-in variable table.
void InitInstanceVariables();
