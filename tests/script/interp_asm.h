// The tests' name for the interpreter's assembler (tools/vm_asm.h).
#pragma once

#include "vm_asm.h"

namespace interp_asm = vmasm;
