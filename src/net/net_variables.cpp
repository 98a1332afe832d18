/*
 * Registers async_load as a built-in variable whose getter reports g_HTTP_AsyncLoad as a real.
 */
#include "net/net_variables.h"

#include "net/async_request.h"
#include "script/builtin_variable_rows.h"

namespace {

using namespace BuiltinRow;

bool GV_AsyncLoad(CInstance*, int, RValue* out)
{
    SetReal(out, g_HTTP_AsyncLoad);
    return true;
}

}  // namespace

void InitNetVariables()
{
    Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr, false);
}
