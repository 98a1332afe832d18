// The built-ins' debug/release switch ("qsl_release_mode"). Not the debug mode asked for at launch.
#pragma once

// True at start: the swappable names have their validating (debug) natives, and the compiled-code
// accessors that share their checks print their messages.
extern bool g_DebugMode;
