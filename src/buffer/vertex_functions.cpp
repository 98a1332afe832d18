/*
 * Rebinds each vertex-writing built-in to a not-available native, the debug or release one as the
 * flag picks.
 */
#include "buffer/vertex_functions.h"

#include "builtin/registration.h"
#include "script/function_table.h"

namespace {
// Both colour and color spellings are listed, so either name is rebound.
const char* const kSwappable[] = {"vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color",
                                  "vertex_argb",     "vertex_texcoord",    "vertex_normal", "vertex_float1",
                                  "vertex_float2",   "vertex_float3",      "vertex_float4", "vertex_ubyte4",
                                  "vertex_submit",   "vertex_freeze"};
}  // namespace

void Setup_VertexBufferFunctions(bool debug)
{
    for (const char* name : kSwappable) Function_Replace(name, debug ? F_NotAvailable : F_NotAvailable_release);
}
