/*
 * Each path built-in turns the index in its first argument into a path with Path_Data and then
 * reads from it or changes it. PathQuery and PathEdit hold the shared handling of a missing path:
 * a query answers the default it is given, and an edit does nothing. Two macros stamp out the
 * point and position queries. Adding, duplicating, assigning, appending and deleting go through
 * the Path_* functions and raise a script error when a path is missing. draw_path chooses between
 * absolute and moved drawing from its fourth argument.
 */
#include "builtin/path_builtins.h"

#include "instance/path.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace {

// A query of the path named by the first argument; missing answers the given default.
template <typename Query>
void PathQuery(RValue& result, RValue* args, double missing, Query query)
{
    // Path_Data gives null for an index with no path, so the query runs only on a real path. Its
    // answer is widened to double, which lets int, float and 0/1 answers share one result setter.
    const CPath* path = Path_Data(VXGetInt32(args, 0));
    SetResultReal(result, path != nullptr ? static_cast<double>(query(*path)) : missing);
}

// An edit of the path named by the first argument; nothing for a missing one.
template <typename Edit>
void PathEdit(RValue* args, Edit edit)
{
    // Arguments past the first are read inside the edit lambdas. For a missing path they are
    // therefore never read, so a bad second argument raises nothing.
    if (CPath* path = Path_Data(VXGetInt32(args, 0))) edit(*path);
}

}  // namespace

void F_PathExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Answers the real 1 or 0, never a bool.
    SetResultReal(result, Path_Exists(VXGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = Path_Name(VXGetInt32(args, 0));
    // The result is reset to undefined before VXCreateString writes the name into it.
    SetResult(result, VALUE_UNDEFINED, 0);
    VXCreateString(&result, name);
}

void F_PathGetLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PathQuery(result, args, -1.0, [](const CPath& p) { return p.GetPathLength(); });
}

void F_PathGetKind(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PathQuery(result, args, -1.0, [](const CPath& p) { return p.GetKind(); });
}

void F_PathGetClosed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A missing path answers 0, the same as an open path, so callers cannot tell the two apart
    // here.
    PathQuery(result, args, 0.0, [](const CPath& p) { return p.GetClosed() ? 1 : 0; });
}

void F_PathGetPrecision(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PathQuery(result, args, -1.0, [](const CPath& p) { return p.GetPrecision(); });
}

void F_PathGetNumber(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PathQuery(result, args, -1.0, [](const CPath& p) { return p.GetCount(); });
}

// The point index is read before PathQuery looks up the path. The -1 a missing path answers is
// also a valid coordinate. Example: path_get_point_x(p, 2) answers GetPoint(2).x.
#define VX_PATH_POINT_QUERY(native, field)                                                          \
    void native(RValue& result, CInstance*, CInstance*, int, RValue* args)                          \
    {                                                                                               \
        const int n = VXGetInt32(args, 1);                                                          \
        PathQuery(result, args, -1.0, [n](const CPath& p) { return p.GetPoint(n).field; });         \
    }
// Each expansion defines one native. The position queries below follow the same pattern with a
// float t passed to XPosition, YPosition or Speed.
VX_PATH_POINT_QUERY(F_PathGetPointX, x)
VX_PATH_POINT_QUERY(F_PathGetPointY, y)
VX_PATH_POINT_QUERY(F_PathGetPointSpeed, speed)
#undef VX_PATH_POINT_QUERY

#define VX_PATH_POSITION_QUERY(native, method)                                                      \
    void native(RValue& result, CInstance*, CInstance*, int, RValue* args)                          \
    {                                                                                               \
        const float t = VXGetFloat(args, 1);                                                        \
        PathQuery(result, args, -1.0, [t](const CPath& p) { return p.method(t); });                 \
    }
VX_PATH_POSITION_QUERY(F_PathGetX, XPosition)
VX_PATH_POSITION_QUERY(F_PathGetY, YPosition)
VX_PATH_POSITION_QUERY(F_PathGetSpeed, Speed)
#undef VX_PATH_POSITION_QUERY

void F_PathSetKind(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The kind in argument 1 is read only once the path is known to exist.
    PathEdit(args, [&](CPath& p) { p.SetKind(VXGetInt32(args, 1)); });
}

void F_PathSetClosed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [&](CPath& p) { p.SetClosed(VXGetBool(args, 1)); });
}

void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [&](CPath& p) { p.SetPrecision(VXGetInt32(args, 1)); });
}

void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Path_Add's new index is returned as a real.
    SetResultReal(result, Path_Add());
}

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0);
    // The result is 0 before the check, so the error branch still leaves a defined real.
    SetResultReal(result, 0.0);
    if (!Path_Exists(index)) {
        VXErrorC("Trying to duplicate non-existing path.");
        return;
    }
    SetResultReal(result, Path_Duplicate(index));
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Every error case goes through Path_Assign's false answer, with one message for any failure.
    if (!Path_Assign(VXGetInt32(args, 0), VXGetInt32(args, 1))) VXErrorC("Error assigning a path.");
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The target is checked before the source is read, so with both missing only the first message
    // appears.
    CPath* target = Path_Data(VXGetInt32(args, 0));
    if (target == nullptr) {
        VXErrorC("Appending to non-existing path.");
        return;
    }
    const CPath* source = Path_Data(VXGetInt32(args, 1));
    if (source == nullptr) {
        VXErrorC("Appending a non-existing path.");
        return;
    }
    target->Append(source);
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = VXGetInt32(args, 0);
    // As with duplicating, 0 is preset. Path_Delete's outcome then becomes 1 or 0.
    SetResultReal(result, 0.0);
    if (!Path_Exists(index)) {
        VXErrorC("Trying to delete non-existing path.");
        return;
    }
    SetResultReal(result, Path_Delete(index) ? 1.0 : 0.0);
}

void F_PathAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The three floats in arguments 1 to 3 go straight to AddPoint in order.
    PathEdit(args, [&](CPath& p) { p.AddPoint(VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3)); });
}

void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Argument 1 is the point index and arguments 2 to 4 are floats, read in that order.
    PathEdit(args, [&](CPath& p) {
        p.InsertPoint(VXGetInt32(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4));
    });
}

void F_PathChangePoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [&](CPath& p) {
        // Same argument layout as inserting: index, then three floats.
        p.ChangePoint(VXGetInt32(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3), VXGetFloat(args, 4));
    });
}

void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [&](CPath& p) { p.DeletePoint(VXGetInt32(args, 1)); });
}

void F_PathClearPoints(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Clear, Reverse, Mirror and Flip take no further arguments, so their lambdas capture nothing.
    PathEdit(args, [](CPath& p) { p.Clear(); });
}

void F_PathReverse(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [](CPath& p) { p.Reverse(); });
}

void F_PathMirror(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [](CPath& p) { p.Mirror(); });
}

void F_PathFlip(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [](CPath& p) { p.Flip(); });
}

void F_PathRotate(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    PathEdit(args, [&](CPath& p) { p.Rotate(VXGetFloat(args, 1)); });
}

void F_PathReScale(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Arguments 1 and 2 are the two scale factors handed to Scale.
    PathEdit(args, [&](CPath& p) { p.Scale(VXGetFloat(args, 1), VXGetFloat(args, 2)); });
}

void F_PathShift(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Shift takes the two offsets from arguments 1 and 2.
    PathEdit(args, [&](CPath& p) { p.Shift(VXGetFloat(args, 1), VXGetFloat(args, 2)); });
}

void F_DrawPath(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CPath* path = Path_Data(VXGetInt32(args, 0));
    if (path == nullptr) {
        VXErrorC("Trying to drawn non-existing path.");
        return;
    }
    // The absolute flag in argument 3 is read first. When it is set, x and y are never read and
    // Draw gets (0, 0) with true. Otherwise the path is drawn moved to (x, y).
    if (VXGetBool(args, 3))
        path->Draw(0.0f, 0.0f, true);
    else
        path->Draw(VXGetFloat(args, 1), VXGetFloat(args, 2), false);
}
