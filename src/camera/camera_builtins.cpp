/*
 * Script built-ins for cameras and views. Each reads its arguments, finds the camera by id through
 * g_CM and calls into CCamera. Most share CameraArg, which sets the result to -1, checks the
 * argument count and resolves the id, so a missing camera is ignored while a wrong count raises
 * the built-in's error. Setters of position, size and angle only mark the view dirty, which leaves
 * the rebuild to the next matrix read, apply or update, while camera_create_view builds at once.
 * The view_* built-ins do not touch cameras; they forward to the get and set routines of the
 * matching built-in variable row for views 0 to 7.
 */
#include "camera/camera_builtins.h"

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/builtin_variables.h"
#include "script/result.h"
#include "value/array.h"

namespace {

// The result starts as -1; a wrong count is the built-in's error; an id that names no camera
// gives null, with no error.
CCamera* CameraArg(RValue& result, int argc, RValue* args, int expected, const char* name)
{
    // Set before any check, so every early return leaves -1.
    SetResultReal(result, -1.0);
    if (argc != expected) {
        VXError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    // The id is read from argument 0 only after the count check.
    return g_CM.GetCamera(VXGetInt32(args, 0));
}

void SetResultMatrix(RValue& result, const vxMatrix& m)
{
    // Old contents are freed before the array replaces them.
    FREE_RValue(&result);
    CreateArray(&result, 0);
    // If no array was made, the result is left as CreateArray left it.
    if (KIND_RValue(&result) != VALUE_ARRAY || result.pArray == nullptr) return;
    Array_SetLength(result.pArray, 16);
    // Also bounded by the length, in case the resize gave fewer than 16 slots.
    for (int i = 0; i < 16 && i < result.pArray->length; ++i) result.pArray->m_Array[i] = RealRValue(m.m[i]);
}

// The 16 numbers of a script matrix, or false after the built-in's error.
bool MatrixArg(const RValue* args, int i, const char* name, vxMatrix& out)
{
    const RValue& v = args[i];
    if (KIND_RValue(&v) != VALUE_ARRAY || v.pArray == nullptr) {
        VXError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    if (v.pArray->length != 16) {
        VXError("%s() - must be 16 entries in array", name);
        return false;
    }
    // Each entry is read as a real and narrowed to float, in array order.
    for (int e = 0; e < 16; ++e) out.m[e] = static_cast<float>(REAL_RValue(&v.pArray->m_Array[e]));
    return true;
}

// camera_set_view_mat and camera_set_proj_mat: a dirty view is rebuilt before the matrix lands,
// so the rebuild cannot overwrite it.
void SetMatrixBuiltin(RValue& result, int argc, RValue* args, const char* name, void (CCamera::*set)(const vxMatrix&))
{
    // Two arguments: the camera id and the 16-entry array.
    CCamera* camera = CameraArg(result, argc, args, 2, name);
    if (camera == nullptr) return;
    vxMatrix m;
    if (!MatrixArg(args, 1, name, m)) return;
    if (camera->IsViewDirty()) camera->BuildView();
    (camera->*set)(m);
}

void GetMatrixBuiltin(RValue& result, int argc, RValue* args, const char* name, vxMatrix (CCamera::*get)() const)
{
    CCamera* camera = CameraArg(result, argc, args, 1, name);
    if (camera == nullptr) return;
    // A dirty view is rebuilt so the returned matrix matches the current rectangle and angle.
    if (camera->IsViewDirty()) camera->BuildView();
    SetResultMatrix(result, (camera->*get)());
}

void SetScriptBuiltin(RValue& result, int argc, RValue* args, const char* name,
                      void (CCamera::*set)(const RValue&))
{
    if (CCamera* camera = CameraArg(result, argc, args, 2, name)) (camera->*set)(args[1]);
}

void GetScriptBuiltin(RValue& result, int argc, RValue* args, const char* name,
                      const RValue& (CCamera::*get)() const)
{
    // An unset slot comes back as -1, the stored marker for none.
    if (CCamera* camera = CameraArg(result, argc, args, 1, name)) COPY_RValue(&result, &(camera->*get)());
}

void GetFloatBuiltin(RValue& result, int argc, RValue* args, const char* name, float (CCamera::*get)() const)
{
    // Returns the stored field as it is, with no rebuild.
    if (CCamera* camera = CameraArg(result, argc, args, 1, name)) SetResultReal(result, (camera->*get)());
}

// camera_set_view_pos, _size, _speed, _border: two floats after the camera.
void SetPairBuiltin(RValue& result, int argc, RValue* args, const char* name, void (CCamera::*setA)(float),
                    void (CCamera::*setB)(float), bool dirties)
{
    CCamera* camera = CameraArg(result, argc, args, 3, name);
    if (camera == nullptr) return;
    (camera->*setA)(VXGetFloat(args, 1));
    (camera->*setB)(VXGetFloat(args, 2));
    // Only position and size pass true; speed and border are read by each CameraUpdate and need no
    // rebuild.
    if (dirties) camera->SetViewDirty();
}

// The row of a view_* built-in variable, or -1 before the table is set up.
const BuiltinVariableEntry* ViewVariable(const char* name)
{
    const int id = Variable_BuiltIn_Find(name);
    // Unknown names and ids outside builtin_numb give null, and callers then do nothing.
    return id >= 0 && id < builtin_numb ? &builtin_variables[id] : nullptr;
}

int ViewIndex(const RValue* args)
{
    const int view = VXGetInt32(args, 0);
    // Views out of range fall back to view 0, so 9 or -1 both read view 0.
    return view >= 0 && view < 8 ? view : 0;
}

void ViewGet(RValue& result, CInstance* self, RValue* args, const char* variable)
{
    const int view = ViewIndex(args);
    const BuiltinVariableEntry* row = ViewVariable(variable);
    // With no row or no routine, the result keeps whatever it already held.
    if (row == nullptr || row->f_getroutine == nullptr) return;
    FREE_RValue(&result);
    SetUndefined(&result);
    row->f_getroutine(self, view, &result);
}

void ViewSet(CInstance* self, RValue* args, const char* variable)
{
    const int view = ViewIndex(args);
    // The new value is always passed on as a real, whatever kind argument 1 had.
    RValue value = RealRValue(VXGetReal(args, 1));
    const BuiltinVariableEntry* row = ViewVariable(variable);
    if (row != nullptr && row->f_setroutine != nullptr) row->f_setroutine(self, view, &value);
}

}  // namespace

void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    // The result stays -1 only when the argument count is wrong.
    SetResultReal(result, -1.0);
    if (argc != 0) {
        VXErrorC("camera_create() - doesn't take any arguments");
        return;
    }
    SetResultReal(result, g_CM.CreateCamera()->GetID());
}

void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc < 4) {
        VXErrorC("camera_create_view() - must have at least 4 arguments");
        return;
    }
    // Every argument is read before the camera exists, so a bad one leaves no camera behind.
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const float width = VXGetFloat(args, 2), height = VXGetFloat(args, 3);
    // Defaults: angle 0, target -1 for none, speeds -1 for unlimited and borders 0.
    const float angle = argc > 4 ? VXGetFloat(args, 4) : 0.0f;
    const int target = argc > 5 ? VXGetInt32(args, 5) : -1;
    const float speedX = argc > 6 ? VXGetFloat(args, 6) : -1.0f;
    const float speedY = argc > 7 ? VXGetFloat(args, 7) : -1.0f;
    const float borderX = argc > 8 ? VXGetFloat(args, 8) : 0.0f;
    const float borderY = argc > 9 ? VXGetFloat(args, 9) : 0.0f;
    CCamera* camera = g_CM.CreateCamera();
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->SetTargetInstance(target);
    camera->SetViewSpeedX(speedX);
    camera->SetViewSpeedY(speedY);
    camera->SetViewBorderX(borderX);
    camera->SetViewBorderY(borderY);
    // Built at once, so the new camera's matrices are valid before any apply or read.
    camera->BuildView();
    SetResultReal(result, camera->GetID());
}

void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result stays -1 whether or not a camera is destroyed.
    if (CCamera* camera = CameraArg(result, argc, args, 1, "camera_destroy")) g_CM.DestroyCamera(camera->GetID());
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A dirty view is rebuilt first, then the matrices go to the device.
    if (CCamera* camera = CameraArg(result, argc, args, 1, "camera_apply")) camera->ApplyMatrices();
}

void F_CameraCopyTransforms(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc != 2) {
        VXErrorC("camera_copy_transforms() - wrong number of arguments");
        return;
    }
    // Argument 0 is the destination and argument 1 the source, and each missing one has its own
    // error.
    CCamera* destination = g_CM.GetCamera(VXGetInt32(args, 0));
    if (destination == nullptr) {
        VXErrorC("camera_copy_transforms() - camera to copy to doesn't exist");
        return;
    }
    CCamera* source = g_CM.GetCamera(VXGetInt32(args, 1));
    if (source == nullptr) {
        VXErrorC("camera_copy_transforms() - camera to copy from doesn't exist");
        return;
    }
    if (source == destination) {
        VXErrorC("camera_copy_transforms() - source and destination cameras are the same");
        return;
    }
    // Target and scripts are not copied. The matrices go through SetViewMat and SetProjMat, so the
    // destination's inverses and products are recomputed.
    destination->SetViewX(source->GetViewX());
    destination->SetViewY(source->GetViewY());
    destination->SetViewWidth(source->GetViewWidth());
    destination->SetViewHeight(source->GetViewHeight());
    destination->SetViewSpeedX(source->GetViewSpeedX());
    destination->SetViewSpeedY(source->GetViewSpeedY());
    destination->SetViewBorderX(source->GetViewBorderX());
    destination->SetViewBorderY(source->GetViewBorderY());
    destination->SetViewAngle(source->GetViewAngle());
    destination->SetViewMat(source->GetViewMat());
    destination->SetProjMat(source->GetProjMat());
}

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    CCamera* camera = g_CM.GetActiveCamera();
    // -1 when no camera is active.
    SetResultReal(result, camera != nullptr ? camera->GetID() : -1.0);
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // A default id that no longer names a camera reads as -1.
    SetResultReal(result, g_CM.GetCamera(g_DefaultCameraID) != nullptr ? g_DefaultCameraID : -1.0);
}

void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = VXGetInt32(args, 0);
    // An id that names no camera leaves the default unchanged, with no error.
    if (g_CM.GetCamera(id) != nullptr) g_DefaultCameraID = id;
}

void F_CameraSetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrixBuiltin(result, argc, args, "camera_set_view_mat", &CCamera::SetViewMat);
}

void F_CameraSetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrixBuiltin(result, argc, args, "camera_set_proj_mat", &CCamera::SetProjMat);
}

void F_CameraSetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScriptBuiltin(result, argc, args, "camera_set_update_script", &CCamera::SetUpdateScript);
}

void F_CameraSetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScriptBuiltin(result, argc, args, "camera_set_begin_script", &CCamera::SetBeginScript);
}

void F_CameraSetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetScriptBuiltin(result, argc, args, "camera_set_end_script", &CCamera::SetEndScript);
}

void F_CameraSetViewPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPairBuiltin(result, argc, args, "camera_set_view_pos", &CCamera::SetViewX, &CCamera::SetViewY, true);
}

void F_CameraSetViewSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPairBuiltin(result, argc, args, "camera_set_view_size", &CCamera::SetViewWidth, &CCamera::SetViewHeight, true);
}

void F_CameraSetViewSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPairBuiltin(result, argc, args, "camera_set_view_speed", &CCamera::SetViewSpeedX, &CCamera::SetViewSpeedY,
                   false);
}

void F_CameraSetViewBorder(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPairBuiltin(result, argc, args, "camera_set_view_border", &CCamera::SetViewBorderX, &CCamera::SetViewBorderY,
                   false);
}

void F_CameraSetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg(result, argc, args, 2, "camera_set_view_angle");
    if (camera == nullptr) return;
    camera->SetViewAngle(VXGetFloat(args, 1));
    // The new angle takes effect at the next rebuild.
    camera->SetViewDirty();
}

void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The target is read on each CameraUpdate, so no rebuild is marked.
    if (CCamera* camera = CameraArg(result, argc, args, 2, "camera_set_view_target"))
        camera->SetTargetInstance(VXGetInt32(args, 1));
}

void F_CameraSetView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Eleven arguments in the order camera, x, y, width, height, speeds, borders, angle, target;
    // unlike camera_create_view, the angle and target come last.
    CCamera* camera = CameraArg(result, argc, args, 11, "camera_set_view");
    if (camera == nullptr) return;
    const float x = VXGetFloat(args, 1), y = VXGetFloat(args, 2);
    const float width = VXGetFloat(args, 3), height = VXGetFloat(args, 4);
    const float speedX = VXGetFloat(args, 5), speedY = VXGetFloat(args, 6);
    const float borderX = VXGetFloat(args, 7), borderY = VXGetFloat(args, 8);
    const float angle = VXGetFloat(args, 9);
    const int target = VXGetInt32(args, 10);
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewSpeedX(speedX);
    camera->SetViewSpeedY(speedY);
    camera->SetViewBorderX(borderX);
    camera->SetViewBorderY(borderY);
    camera->SetViewAngle(angle);
    camera->SetTargetInstance(target);
    // Only marked dirty; the matrices change at the next rebuild.
    camera->SetViewDirty();
}

void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetMatrixBuiltin(result, argc, args, "camera_get_view_mat", &CCamera::GetViewMat);
}

void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetMatrixBuiltin(result, argc, args, "camera_get_proj_mat", &CCamera::GetProjMat);
}

void F_CameraGetUpdateScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScriptBuiltin(result, argc, args, "camera_get_update_script", &CCamera::GetUpdateScript);
}

void F_CameraGetBeginScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScriptBuiltin(result, argc, args, "camera_get_begin_script", &CCamera::GetBeginScript);
}

void F_CameraGetEndScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScriptBuiltin(result, argc, args, "camera_get_end_script", &CCamera::GetEndScript);
}

// Each getter built-in takes one argument, the camera id, and returns one float field.
#define CAMERA_FLOAT_GETTER(native, name, getter)                                 \
    void native(RValue& result, CInstance*, CInstance*, int argc, RValue* args) \
    {                                                                           \
        GetFloatBuiltin(result, argc, args, name, &CCamera::getter);            \
    }

CAMERA_FLOAT_GETTER(F_CameraGetViewX, "camera_get_view_x", GetViewX)
CAMERA_FLOAT_GETTER(F_CameraGetViewY, "camera_get_view_y", GetViewY)
CAMERA_FLOAT_GETTER(F_CameraGetViewWidth, "camera_get_view_width", GetViewWidth)
CAMERA_FLOAT_GETTER(F_CameraGetViewHeight, "camera_get_view_height", GetViewHeight)
CAMERA_FLOAT_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", GetViewSpeedX)
CAMERA_FLOAT_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", GetViewSpeedY)
CAMERA_FLOAT_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", GetViewBorderX)
CAMERA_FLOAT_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", GetViewBorderY)
CAMERA_FLOAT_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", GetViewAngle)

#undef CAMERA_FLOAT_GETTER

void F_CameraGetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg(result, argc, args, 1, "camera_get_view_target");
    if (camera == nullptr) return;
    // Any target of 0 or more, object index or instance id alike, is returned as a reference
    // below.
    const int target = camera->GetTargetInstance();
    // Negative targets, such as -1, come back as plain numbers.
    if (target < 0) {
        SetResultReal(result, target);
        return;
    }
    // The form instance references take: the number under the quiet-NaN bits.
    SetResult(result, VALUE_REF, static_cast<int64_t>((uint64_t(0x7FF80000u) << 32) | static_cast<uint32_t>(target)));
}

// Each getter and setter reads the view index from argument 0, with out-of-range indices meaning
// view 0; the setter takes its value from argument 1, and neither reads the argument count.
#define VIEW_BUILTINS(getNative, setNative, variable)                                     \
    void getNative(RValue& result, CInstance* self, CInstance*, int, RValue* args)      \
    {                                                                                   \
        ViewGet(result, self, args, variable);                                          \
    }                                                                                   \
    void setNative(RValue&, CInstance* self, CInstance*, int, RValue* args)             \
    {                                                                                   \
        ViewSet(self, args, variable);                                                  \
    }

// Each variable name must match a row of the built-in variable table, or both built-ins do
// nothing.
VIEW_BUILTINS(F_ViewGetCamera, F_ViewSetCamera, "view_camera")
VIEW_BUILTINS(F_ViewGetVisible, F_ViewSetVisible, "view_visible")
VIEW_BUILTINS(F_ViewGetXport, F_ViewSetXport, "view_xport")
VIEW_BUILTINS(F_ViewGetYport, F_ViewSetYport, "view_yport")
VIEW_BUILTINS(F_ViewGetWport, F_ViewSetWport, "view_wport")
VIEW_BUILTINS(F_ViewGetHport, F_ViewSetHport, "view_hport")
VIEW_BUILTINS(F_ViewGetSurfaceId, F_ViewSetSurfaceId, "view_surface_id")

#undef VIEW_BUILTINS
