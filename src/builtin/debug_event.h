// The overlay switch and the diagnostics command channel of scripts: "show_debug_overlay" shows
// or hides the frame-time window, "debug_event" switches interpreter and runner diagnostics,
// dumps the heap figures and counts the live resources of every kind.
#pragma once

#include "value/rvalue.h"

class CInstance;

void F_ShowDebugOverlay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
