// The calls that lower floors make upward (the error report, the memory manager's context, ...)
// are hooks; this installs the runner's own into every one of them.
#pragma once

// Installs every upward hook. Called once at start-up, before anything can raise an error; the
// tests, benchmarks and fuzz targets call it the same way.
void Runner_InstallHooks();
