#include "draw/surface_variables.h"

#include "draw/surface.h"
#include "script/builtin_variable_rows.h"

namespace {

// Read-only; the marker of "no application surface" reads as the negative number it is.
bool GV_ApplicationSurface(CInstance*, int, RValue* out)
{
    BuiltinRow::SetReal(out, g_ApplicationSurface);
    return true;
}

}  // namespace

void InitSurfaceVariables()
{
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr, false);
}
