/*
 * Fixed-answer natives for script functions this runner does not support. Each ignores its
 * arguments and writes the constant -1, 0 or an empty string, and the two store-app ones also
 * print a line to the debug console.
 */
#include "builtin/platform_stubs.h"

#include "platform/console.h"
#include "script/result.h"
#include "value/ref_string.h"

void F_Platform_Function_Not_Supported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, -1);
}

void F_StubFuncReal(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_StubFuncString(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The old contents of result are released before the empty string is written over them.
    FREE_RValue(&result);
    VXCreateString(&result, "");
}

void F_Vexlo_Win8_NULL(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("Windows8 functionality not supported\n");
    SetResultReal(result, 0);
}

void F_Vexlo_WinUWP_NULL(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("Windows UWP functionality not supported\n");
    SetResultReal(result, 0);
}

