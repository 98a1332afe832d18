// The hooks that floors below the built-ins call up into them (the registrars); installed at
// start-up beside the runner's own (Runner_InstallHooks).
#pragma once

// Installs every hook into the built-ins. Called once at start-up, before any data file is read;
// the tests, benchmarks and fuzz targets call it the same way.
void Builtin_InstallHooks();
