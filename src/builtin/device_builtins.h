// Built-ins that reach the device and the system: web pages, the clipboard and device queries.
#pragma once

#include "value/rvalue.h"

// Only named here: each native takes the calling instances by pointer, so no definition is needed.
class CInstance;

// Expands to one declaration of the shared native signature: the native writes its answer through
// result, self and other are the calling instances, and args holds argc values. The macro is
// undefined at the end of the list, so it does not leak into files that include this header.
#define VX_DEVICE_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
VX_DEVICE_NATIVE(F_Vexlo_OpenURL)
VX_DEVICE_NATIVE(F_Vexlo_OpenURL_ext)
VX_DEVICE_NATIVE(F_Vexlo_OpenURL_full)
VX_DEVICE_NATIVE(F_ClipboardHasText)
VX_DEVICE_NATIVE(F_ClipboardGetText)
VX_DEVICE_NATIVE(F_ClipboardSetText)
VX_DEVICE_NATIVE(F_Vexlo_OsGetInfo)
VX_DEVICE_NATIVE(F_Vexlo_GetLanguage)
VX_DEVICE_NATIVE(F_Vexlo_GetConfig)
VX_DEVICE_NATIVE(F_Vexlo_OSPauseEvent)
VX_DEVICE_NATIVE(F_Vexlo_OSHasFocus)
VX_DEVICE_NATIVE(F_Vexlo_GetRegion)
VX_DEVICE_NATIVE(F_Vexlo_RequestPermission)
VX_DEVICE_NATIVE(F_Vexlo_CheckPermission)
VX_DEVICE_NATIVE(F_Vexlo_IsNetworkConnected)
VX_DEVICE_NATIVE(F_Vexlo_GetDPIX)
VX_DEVICE_NATIVE(F_Vexlo_GetDPIY)
VX_DEVICE_NATIVE(F_Vexlo_PowersaveEnable)
VX_DEVICE_NATIVE(F_Vexlo_LockOrientation)
VX_DEVICE_NATIVE(F_Vexlo_SetLockOrientation)
#undef VX_DEVICE_NATIVE
