// Every call that a lower floor makes upward is a hook; this installs them all: the runner's own
// (Runner_InstallHooks) and those into the built-ins (the registrars), which stand above the
// runner.
#pragma once

// Installs every upward hook. Called once at start-up, before anything can raise an error or a
// data file is read; the tests, benchmarks and fuzz targets call it the same way.
void Builtin_InstallHooks();
