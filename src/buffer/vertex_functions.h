// The vertex-writing built-ins of vertex buffers; only their debug/release
// rebinding is built so far.
#pragma once

// Binds "vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color", "vertex_argb",
// "vertex_texcoord", "vertex_normal", "vertex_float1" to "vertex_float4", "vertex_ubyte4",
// "vertex_submit" and "vertex_freeze" to their debug or release natives. They are not built yet:
// the debug natives are F_NotAvailable, the release natives F_NotAvailable_release.
void Setup_VertexBufferFunctions(bool debug);
