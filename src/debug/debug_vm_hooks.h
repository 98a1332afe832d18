// The debugger link's view of the bytecode interpreter: installs g_DebuggerVMHooks and the
// interpreter's break hooks over the interpreter's breakpoint table and activations.
#pragma once

void DebugVM_InstallHooks();
