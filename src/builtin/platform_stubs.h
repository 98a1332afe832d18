// The natives behind the other platforms' service names (consoles, phones, store apps,
// achievements, notifications): fixed answers, arguments never read.
#pragma once

#include "value/rvalue.h"

class CInstance;

// The real -1, silently.
void F_Platform_Function_Not_Supported(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The real 0.
void F_StubFuncReal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The empty string.
void F_StubFuncString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The real 0 and a debug-console line that the store app service is not here.
void F_Vexlo_Win8_NULL(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexlo_WinUWP_NULL(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

