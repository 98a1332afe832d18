// The path built-ins: queries of a path resource (answering -1, 0 or "<undefined>" for a path that
// does not exist), its settings and points, the shape edits, and adding, copying, assigning,
// appending and deleting paths. Setters and edits of a missing path do nothing.
#pragma once

struct RValue;
class CInstance;

#define VX_PATH_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_PATH_BUILTIN(F_PathExists);
VX_PATH_BUILTIN(F_PathGetName);
VX_PATH_BUILTIN(F_PathGetLength);
VX_PATH_BUILTIN(F_PathGetKind);
VX_PATH_BUILTIN(F_PathGetClosed);
VX_PATH_BUILTIN(F_PathGetPrecision);
VX_PATH_BUILTIN(F_PathGetNumber);
VX_PATH_BUILTIN(F_PathGetPointX);
VX_PATH_BUILTIN(F_PathGetPointY);
VX_PATH_BUILTIN(F_PathGetPointSpeed);
VX_PATH_BUILTIN(F_PathGetX);
VX_PATH_BUILTIN(F_PathGetY);
VX_PATH_BUILTIN(F_PathGetSpeed);
VX_PATH_BUILTIN(F_PathSetKind);
VX_PATH_BUILTIN(F_PathSetClosed);
VX_PATH_BUILTIN(F_PathSetPrecision);
VX_PATH_BUILTIN(F_PathAdd);
VX_PATH_BUILTIN(F_PathDuplicate);
VX_PATH_BUILTIN(F_PathAssign);
VX_PATH_BUILTIN(F_PathAppend);
VX_PATH_BUILTIN(F_PathDelete);
VX_PATH_BUILTIN(F_PathAddPoint);
VX_PATH_BUILTIN(F_PathInsertPoint);
VX_PATH_BUILTIN(F_PathChangePoint);
VX_PATH_BUILTIN(F_PathDeletePoint);
VX_PATH_BUILTIN(F_PathClearPoints);
VX_PATH_BUILTIN(F_PathReverse);
VX_PATH_BUILTIN(F_PathMirror);
VX_PATH_BUILTIN(F_PathFlip);
VX_PATH_BUILTIN(F_PathRotate);
VX_PATH_BUILTIN(F_PathReScale);
VX_PATH_BUILTIN(F_PathShift);
// draw_path(path, x, y, absolute): a line strip along the path in the draw colour, where it lies or
// with its start moved onto (x, y).
VX_PATH_BUILTIN(F_DrawPath);
#undef VX_PATH_BUILTIN
