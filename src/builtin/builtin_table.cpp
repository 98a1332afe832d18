// The registration table of every built-in function.
//
// One row per registration: script name, native, registered argument count (-1: any number) and
// the condition under which the registrar adds it (kOstrelOnly: only for a data file of the newer
// generation, g_isOstrel; kNoSteamWorkshop: only while g_SteamWorkshop is clear). The rows are in
// id order, grouped by registrar; each group names its registrar. A row whose native is
// nullptr is a built-in not built yet: its registrar registers F_NotAvailable, which
// raises "<name> is not available in this runner yet". Binding a built-in is replacing nullptr in
// its row; where the future native has a known name, a comment after the row says so.
//
// A built-in's id is its position in the function table. With a newer-generation data file and
// without "-steam" every row is registered and the id is the row index (the "rows" of the group
// comments); otherwise the rows left out close up. The platform stub names (and the
// Windows-store names) have no registered count of their own: they are registered with -1.
#include "builtin/builtin_table.h"

#include "builtin/array_builtins.h"
#include "builtin/array_walks.h"
#include "builtin/audio_builtins.h"
#include "builtin/buffer_builtins.h"
#include "builtin/collision_builtins.h"
#include "builtin/debug_message.h"
#include "builtin/device_builtins.h"
#include "builtin/dialog_builtins.h"
#include "builtin/file_builtins.h"
#include "builtin/game_control.h"
#include "builtin/gc_builtins.h"
#include "builtin/geometry_builtins.h"
#include "builtin/instance_builtins.h"
#include "builtin/maths.h"
#include "builtin/matrix_builtins.h"
#include "builtin/method.h"
#include "builtin/motion_builtins.h"
#include "builtin/path_builtins.h"
#include "builtin/random.h"
#include "builtin/script_object_builtins.h"
#include "builtin/sprite_builtins.h"
#include "builtin/sprite_draw_builtins.h"
#include "builtin/string_builtins.h"
#include "builtin/string_format.h"
#include "builtin/struct_new.h"
#include "builtin/type_tests.h"
#include "builtin/variable_builtins.h"
#include "builtin/window_builtins.h"
#include "builtin/zip_builtins.h"
#include "camera/camera_builtins.h"
#include "draw/colour_builtins.h"
#include "draw/draw_builtins.h"
#include "draw/surface_builtins.h"
#include "draw/text_builtins.h"
#include "buffer/ini_builtins.h"
#include "ds/ds_builtins.h"
#include "ds/ds_grid.h"
#include "ds/json_conversion.h"
#include "ds/ds_list.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "gfx/gpu_state_builtins.h"
#include "gfx/vertex_buffers.h"
#include "input/input_builtins.h"
#include "input/input_sink.h"
#include "input/virtual_keys.h"
#include "instance/motion_grid.h"
#include "instance/target_instance.h"
#include "net/http_builtins.h"
#include "room/layer_draw_builtins.h"
#include "room/room_builtins.h"
#include "room/tilemap.h"
#include "script/date_time.h"
#include "script/error.h"
#include "script/exception.h"
#include "script/script_statics.h"
#include "script/struct_natives.h"
#include "script/vxasm.h"
#include "sprite/render_switches.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"

namespace {
// Rows marked kAlways are registered whatever the data file generation and whatever
// g_SteamWorkshop holds, so they never close up and never shift later ids. A kAlways row whose
// native is still nullptr keeps its id too, because its registrar registers F_NotAvailable in its
// place. All rows from 0 through 699 are kAlways. With any combination of data file and flag,
// those 700 built-ins therefore keep ids equal to their row index. These three aliases sit in an
// anonymous namespace, so only this file sees them.
constexpr BuiltinCondition kAlways = BuiltinCondition::Always;
// A kOstrelOnly row is left out entirely with an older data file, even when its native is nullptr.
// Every row after it then gets an id one lower. The first such rows are sprite_set_speed,
// sprite_get_speed_type and sprite_get_speed at rows 700 to 702, and no row before them is
// conditional. With an older data file, sprite_get_nineslice at row 703 is therefore registered as
// id 700. Moving a row into or out of kOstrelOnly changes the ids of every later built-in under an
// older data file.
constexpr BuiltinCondition kOstrelOnly = BuiltinCondition::OstrelOnly;
// A kNoSteamWorkshop row is registered only while g_SteamWorkshop is clear. The rows using it are
// external_define, external_call and external_free, at rows 1110 to 1112 of InitMiscFunctions.
// When the flag is set, those three close up, and window_handle at row 1113 drops by three ids.
// That drop comes on top of whatever kOstrelOnly rows an older data file has already removed. The
// two conditions act independently, so a row's id depends on both the data file generation and the
// flag.
constexpr BuiltinCondition kNoSteamWorkshop = BuiltinCondition::NoSteamWorkshop;
}  // namespace

// clang-format off
const BuiltinRegistration g_BuiltinTable[kBuiltinTableSize] = {
    // CCameraManager::SetupQSLFunctions: 48 names, rows 0 to 47
    {"camera_create", F_CameraCreate, 0, kAlways},
    {"camera_create_view", F_CameraCreateView, 4, kAlways},
    {"camera_destroy", F_CameraDestroy, 1, kAlways},
    {"camera_apply", F_CameraApply, 1, kAlways},
    {"camera_copy_transforms", F_CameraCopyTransforms, 2, kAlways},
    {"camera_get_active", F_CameraGetActive, 0, kAlways},
    {"camera_get_default", F_CameraGetDefault, 0, kAlways},
    {"camera_set_default", F_CameraSetDefault, 1, kAlways},
    {"camera_set_view_mat", F_CameraSetViewMat, 2, kAlways},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2, kAlways},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2, kAlways},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2, kAlways},
    {"camera_set_end_script", F_CameraSetEndScript, 2, kAlways},
    {"camera_set_view_pos", F_CameraSetViewPos, 3, kAlways},
    {"camera_set_view_size", F_CameraSetViewSize, 3, kAlways},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3, kAlways},
    {"camera_set_view_border", F_CameraSetViewBorder, 3, kAlways},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2, kAlways},
    {"camera_set_view_target", F_CameraSetViewTarget, 2, kAlways},
    {"view_set_camera", F_ViewSetCamera, 2, kAlways},
    {"view_set_visible", F_ViewSetVisible, 2, kAlways},
    {"view_set_xport", F_ViewSetXport, 2, kAlways},
    {"view_set_yport", F_ViewSetYport, 2, kAlways},
    {"view_set_hport", F_ViewSetHport, 2, kAlways},
    {"camera_get_view_mat", F_CameraGetViewMat, 1, kAlways},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1, kAlways},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1, kAlways},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1, kAlways},
    {"camera_get_end_script", F_CameraGetEndScript, 1, kAlways},
    {"camera_get_view_x", F_CameraGetViewX, 1, kAlways},
    {"camera_get_view_y", F_CameraGetViewY, 1, kAlways},
    {"camera_get_view_width", F_CameraGetViewWidth, 1, kAlways},
    {"camera_get_view_height", F_CameraGetViewHeight, 1, kAlways},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, kAlways},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, kAlways},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1, kAlways},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1, kAlways},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1, kAlways},
    {"camera_get_view_target", F_CameraGetViewTarget, 1, kAlways},
    {"view_get_camera", F_ViewGetCamera, 1, kAlways},
    {"view_get_visible", F_ViewGetVisible, 1, kAlways},
    {"view_get_xport", F_ViewGetXport, 1, kAlways},
    {"view_get_yport", F_ViewGetYport, 1, kAlways},
    {"view_get_wport", F_ViewGetWport, 1, kAlways},
    {"view_get_hport", F_ViewGetHport, 1, kAlways},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1, kAlways},
    {"view_set_wport", F_ViewSetWport, 2, kAlways},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2, kAlways},
    // InitGameFunctions: 101 names, rows 48 to 148
    {"move_random", F_MoveRandom, 2, kAlways},
    {"place_free", F_PlaceFree, 2, kAlways},
    {"place_empty", F_PlaceEmpty, 2, kAlways},
    {"place_meeting", F_PlaceMeeting, 3, kAlways},
    {"place_snapped", F_PlaceSnapped, 2, kAlways},
    {"move_snap", F_MoveSnap, 2, kAlways},
    {"move_towards_point", F_MoveTowardsPoint, 3, kAlways},
    {"move_contact_solid", F_MoveContactSolid, 2, kAlways},
    {"move_contact_all", F_MoveContactAll, 2, kAlways},
    {"move_outside_solid", F_MoveOutsideSolid, 2, kAlways},
    {"move_outside_all", F_MoveOutsideAll, 2, kAlways},
    {"move_and_collide", F_MoveAndCollide, 5, kAlways},
    {"move_bounce_solid", F_MoveBounceSolid, 1, kAlways},
    {"move_bounce_all", F_MoveBounceAll, 1, kAlways},
    {"move_wrap", F_MoveWrap, 3, kAlways},
    {"motion_set", F_MotionSet, 2, kAlways},
    {"motion_add", F_MotionAdd, 2, kAlways},
    {"distance_to_point", F_DistanceToPoint, 2, kAlways},
    {"distance_to_object", F_DistanceToObject, 1, kAlways},
    {"path_start", F_PathStart, 4, kAlways},
    {"path_end", F_PathEnd, 0, kAlways},
    {"mp_linear_step", F_MpLinearStep, 4, kAlways},
    {"mp_linear_path", F_MpLinearPath, 5, kAlways},
    {"mp_linear_step_object", F_MpLinearStepObject, 4, kAlways},
    {"mp_linear_path_object", F_MpLinearPathObject, 5, kAlways},
    {"mp_potential_settings", F_MpPotentialSettings, 4, kAlways},
    {"mp_potential_step", F_MpPotentialStep, 4, kAlways},
    {"mp_potential_path", F_MpPotentialPath, 6, kAlways},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4, kAlways},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6, kAlways},
    {"mp_grid_create", F_MpGridCreate, 6, kAlways},
    {"mp_grid_destroy", F_MpGridDestroy, 1, kAlways},
    {"mp_grid_clear_all", F_MpGridClearAll, 1, kAlways},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3, kAlways},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, kAlways},
    {"mp_grid_add_cell", F_MpGridAddCell, 3, kAlways},
    {"mp_grid_get_cell", F_MpGridGetCell, 3, kAlways},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5, kAlways},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3, kAlways},
    {"mp_grid_path", F_MpGridPath, 7, kAlways},
    {"mp_grid_draw", F_MpGridDraw, 1, kAlways},
    {"mp_grid_to_ds_grid", F_MpGrid_to_DSGrid, 1, kAlways},
    {"collision_point", F_CollisionPoint, 5, kAlways},
    {"collision_point_list", F_CollisionPointList, 7, kAlways},
    {"collision_rectangle", F_CollisionRectangle, 7, kAlways},
    {"collision_rectangle_list", F_CollisionRectangleList, 9, kAlways},
    {"collision_circle", F_CollisionCircle, 6, kAlways},
    {"collision_circle_list", F_CollisionCircleList, 8, kAlways},
    {"collision_ellipse", F_CollisionEllipse, 7, kAlways},
    {"collision_ellipse_list", F_CollisionEllipseList, 9, kAlways},
    {"collision_line", F_CollisionLine, 7, kAlways},
    {"collision_line_list", F_CollisionLineList, 9, kAlways},
    {"instance_find", F_InstanceFind, 2, kAlways},
    {"instance_exists", F_InstanceExists, 1, kAlways},
    {"instance_number", F_InstanceNumber, 1, kAlways},
    {"instance_position", F_InstancePosition, 3, kAlways},
    {"instance_position_list", F_InstancePositionList, 4, kAlways},
    {"instance_nearest", F_InstanceNearest, 3, kAlways},
    {"instance_furthest", F_InstanceFurthest, 3, kAlways},
    {"instance_place", F_InstancePlace, 3, kAlways},
    {"instance_place_list", F_InstancePlaceList, 5, kAlways},
    {"instance_create_depth", F_InstanceCreateDepth, 4, kAlways},
    {"instance_create_layer", F_InstanceCreateLayer, 4, kAlways},
    {"instance_copy", F_InstanceCopy, 1, kAlways},
    {"instance_change", F_InstanceChange, 2, kAlways},
    {"instance_destroy", F_InstanceDestroy, -1, kAlways},
    {"position_empty", F_PositionEmpty, 2, kAlways},
    {"position_meeting", F_PositionMeeting, 3, kAlways},
    {"position_destroy", F_PositionDestroy, 2, kAlways},
    {"position_change", F_PositionChange, 4, kAlways},
    {"instance_id_get", F_InstanceIdGet, 1, kAlways},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1, kAlways},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1, kAlways},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6, kAlways},
    {"instance_activate_all", F_InstanceActivateAll, 0, kAlways},
    {"instance_activate_object", F_InstanceActivateObject, 1, kAlways},
    {"instance_activate_region", F_InstanceActivateRegion, 5, kAlways},
    {"room_goto", F_RoomGoto, 1, kAlways},
    {"room_goto_previous", F_RoomGotoPrevious, 0, kAlways},
    {"room_goto_next", F_RoomGotoNext, 0, kAlways},
    {"room_previous", F_RoomPrevious, 1, kAlways},
    {"room_next", F_RoomNext, 1, kAlways},
    {"room_restart", F_RoomRestart, 0, kAlways},
    {"game_end", F_GameEnd, -1, kAlways},
    {"game_restart", F_GameRestart, 0, kAlways},
    {"game_load", F_GameLoad, 1, kAlways},
    {"game_save", F_GameSave, 1, kAlways},
    {"game_save_buffer", F_GameSaveBuffer, 1, kAlways},
    {"game_load_buffer", F_GameLoadBuffer, 1, kAlways},
    {"game_change", F_GameChange, 2, kAlways},
    {"transition_define", F_TransitionDefine, 2, kAlways},
    {"transition_exists", F_TransitionExists, 1, kAlways},
    {"sleep", F_Sleep, 1, kAlways},
    {"scheduler_resolution_set", F_SchedulerResolutionSet, 1, kAlways},
    {"scheduler_resolution_get", F_SchedulerResolutionGet, 0, kAlways},
    {"point_in_rectangle", F_Point_In_Rectangle, 6, kAlways},
    {"point_in_triangle", F_Point_In_Triangle, 8, kAlways},
    {"point_in_circle", F_Point_In_Circle, 5, kAlways},
    {"rectangle_in_rectangle", F_Rectangle_In_Rectangle, 8, kAlways},
    {"rectangle_in_triangle", F_Rectangle_In_Triangle, 10, kAlways},
    {"rectangle_in_circle", F_Rectangle_In_Circle, 7, kAlways},
    // InitMathFunctions: 177 names, rows 149 to 325
    {"is_bool", F_IsBool, 1, kAlways},
    {"is_real", F_IsReal, 1, kAlways},
    {"is_numeric", F_IsNumeric, 1, kAlways},
    {"is_string", F_IsString, 1, kAlways},
    {"is_array", F_IsArray, 1, kAlways},
    {"is_undefined", F_IsUndefined, 1, kAlways},
    {"is_int32", F_IsInt32, 1, kAlways},
    {"is_int64", F_IsInt64, 1, kAlways},
    {"is_ptr", F_IsPtr, 1, kAlways},
    {"is_struct", F_IsStruct, 1, kAlways},
    {"is_callable", F_IsCallable, 1, kAlways},
    {"vxAsm", F_VXAsm, 1, kAlways},
    {"method", F_Method, 2, kAlways},
    {"method_get_index", F_MethodGetIndex, 1, kAlways},
    {"method_get_self", F_MethodGetSelf, 1, kAlways},
    {"method_call", F_MethodCall, -1, kAlways},
    {"is_method", F_IsMethod, 1, kAlways},
    {"is_nan", F_IsNan, 1, kAlways},
    {"is_infinity", F_IsInfinity, 1, kAlways},
    {"typeof", F_Typeof, 1, kAlways},
    {"instanceof", F_Instanceof, 1, kAlways},
    {"is_instanceof", F_IsInstanceof, 2, kAlways},
    {"array_length", F_ArrayLength, 1, kAlways},
    {"array_length_1d", F_ArrayLength, 1, kAlways},
    {"array_length_2d", F_ArrayLength2D, 2, kAlways},
    {"array_height_2d", F_ArrayHeight2D, 1, kAlways},
    {"array_get", F_ArrayGet, 2, kAlways},
    {"array_set", F_ArraySet, 3, kAlways},
    {"array_set_pre", F_ArraySetPre, 3, kAlways},
    {"array_set_post", F_ArraySetPost, 3, kAlways},
    {"array_get_2D", F_ArrayGet2D, 2, kAlways},
    {"array_set_2D", F_ArraySet2D, 3, kAlways},
    {"array_set_2D_pre", F_ArraySet2DPre, 3, kAlways},
    {"array_set_2D_post", F_ArraySet2DPost, 3, kAlways},
    {"array_equals", F_ArrayEquals, 2, kAlways},
    {"array_create", F_ArrayCreate, -1, kAlways},
    {"array_copy", F_ArrayCopy, 5, kAlways},
    {"array_resize", F_ArrayResize, 2, kAlways},
    {"array_push", F_ArrayPush, -1, kAlways},
    {"array_pop", F_ArrayPop, 1, kAlways},
    {"array_shift", F_ArrayShift, 1, kAlways},
    {"array_insert", F_ArrayInsert, -1, kAlways},
    {"array_delete", F_ArrayDelete, 3, kAlways},
    {"array_sort", F_ArraySort, 2, kAlways},
    {"array_shuffle", F_ArrayShuffle, -1, kAlways},
    {"array_shuffle_ext", F_ArrayShuffleExt, -1, kAlways},
    {"array_first", F_ArrayFirst, 1, kAlways},
    {"array_last", F_ArrayLast, 1, kAlways},
    {"array_create_ext", F_ArrayCreateExt, 2, kAlways},
    {"@@array_set_owner@@", F_ArraySetOwner, 1, kAlways},
    {"array_find_index", F_ArrayFindIndex, -1, kAlways},
    {"array_get_index", F_ArrayGetIndex, -1, kAlways},
    {"array_contains", F_ArrayContains, -1, kAlways},
    {"array_contains_ext", F_ArrayContainsExt, -1, kAlways},
    {"array_any", F_ArrayAny, -1, kAlways},
    {"array_all", F_ArrayAll, -1, kAlways},
    {"array_foreach", F_ArrayForeach, -1, kAlways},
    {"array_reduce", F_ArrayReduce, -1, kAlways},
    {"array_filter", F_ArrayFilter, -1, kAlways},
    {"array_filter_ext", F_ArrayFilterExt, -1, kAlways},
    {"array_map", F_ArrayMap, -1, kAlways},
    {"array_map_ext", F_ArrayMapExt, -1, kAlways},
    {"array_copy_while", F_ArrayCopyWhile, -1, kAlways},
    {"array_unique", F_ArrayUnique, -1, kAlways},
    {"array_unique_ext", F_ArrayUniqueExt, -1, kAlways},
    {"array_reverse", F_ArrayReverse, -1, kAlways},
    {"array_reverse_ext", F_ArrayReverseExt, -1, kAlways},
    {"array_concat", F_ArrayConcat, -1, kAlways},
    {"array_union", F_ArrayUnion, -1, kAlways},
    {"array_intersection", F_ArrayIntersection, -1, kAlways},
    {"random", F_Random, 1, kAlways},
    {"random_range", F_RandomRange, 2, kAlways},
    {"irandom", F_Irandom, 1, kAlways},
    {"irandom_range", F_IrandomRange, 2, kAlways},
    {"random_set_seed", F_RandomSetSeed, 1, kAlways},
    {"random_get_seed", F_RandomGetSeed, 0, kAlways},
    {"randomize", F_Randomize, 0, kAlways},
    {"randomise", F_Randomize, 0, kAlways},
    {"abs", F_Abs, 1, kAlways},
    {"round", F_Round, 1, kAlways},
    {"floor", F_Floor, 1, kAlways},
    {"ceil", F_Ceil, 1, kAlways},
    {"sign", F_Sign, 1, kAlways},
    {"frac", F_Frac, 1, kAlways},
    {"sqrt", F_Sqrt, 1, kAlways},
    {"sqr", F_Sqr, 1, kAlways},
    {"exp", F_Exp, 1, kAlways},
    {"ln", F_Ln, 1, kAlways},
    {"log2", F_Log2, 1, kAlways},
    {"log10", F_Log10, 1, kAlways},
    {"sin", F_Sin, 1, kAlways},
    {"cos", F_Cos, 1, kAlways},
    {"tan", F_Tan, 1, kAlways},
    {"arcsin", F_Arcsin, 1, kAlways},
    {"arccos", F_Arccos, 1, kAlways},
    {"arctan", F_Arctan, 1, kAlways},
    {"arctan2", F_Arctan2, 2, kAlways},
    {"dsin", F_Dsin, 1, kAlways},
    {"dcos", F_Dcos, 1, kAlways},
    {"dtan", F_Dtan, 1, kAlways},
    {"darcsin", F_Darcsin, 1, kAlways},
    {"darccos", F_Darccos, 1, kAlways},
    {"darctan", F_Darctan, 1, kAlways},
    {"darctan2", F_Darctan2, 2, kAlways},
    {"degtorad", F_Degtorad, 1, kAlways},
    {"radtodeg", F_Radtodeg, 1, kAlways},
    {"power", F_Power, 2, kAlways},
    {"logn", F_Logn, 2, kAlways},
    {"min", F_Min, -1, kAlways},
    {"max", F_Max, -1, kAlways},
    {"mean", F_Mean, -1, kAlways},
    {"median", F_Median, -1, kAlways},
    {"choose", F_Choose, -1, kAlways},
    {"clamp", F_Clamp, 3, kAlways},
    {"lerp", F_Lerp, 3, kAlways},
    {"real", F_Real, 1, kAlways},
    {"bool", F_Bool, 1, kAlways},
    {"string", F_String, -1, kAlways},
    {"int64", F_Int64, 1, kAlways},
    {"ptr", F_Ptr, 1, kAlways},
    {"string_format", F_StringFormat, 3, kAlways},
    {"chr", F_Chr, 1, kAlways},
    {"ansi_char", F_AnsiChar, 1, kAlways},
    {"ord", F_Ord, 1, kAlways},
    {"string_length", F_StringLength, 1, kAlways},
    {"string_pos", F_StringPos, 2, kAlways},
    {"string_pos_ext", F_StringPosExt, 3, kAlways},
    {"string_last_pos", F_StringLastPos, 2, kAlways},
    {"string_last_pos_ext", F_StringLastPosExt, 3, kAlways},
    {"string_copy", F_StringCopy, 3, kAlways},
    {"string_char_at", F_StringCharAt, 2, kAlways},
    {"string_ord_at", F_StringOrdAt, 2, kAlways},
    {"string_byte_length", F_StringByteLength, 1, kAlways},
    {"string_byte_at", F_StringByteAt, 2, kAlways},
    {"string_set_byte_at", F_StringSetByteAt, 3, kAlways},
    {"string_delete", F_StringDelete, 3, kAlways},
    {"string_insert", F_StringInsert, 3, kAlways},
    {"string_lower", F_StringLower, 1, kAlways},
    {"string_upper", F_StringUpper, 1, kAlways},
    {"string_repeat", F_StringRepeat, 2, kAlways},
    {"string_letters", F_StringLetters, 1, kAlways},
    {"string_digits", F_StringDigits, 1, kAlways},
    {"string_lettersdigits", F_StringLettersdigits, 1, kAlways},
    {"string_replace", F_StringReplace, 3, kAlways},
    {"string_replace_all", F_StringReplaceAll, 3, kAlways},
    {"string_count", F_StringCount, 2, kAlways},
    {"string_hash_to_newline", F_StringHashToNewline, 1, kAlways},
    {"string_ext", F_StringExt, 2, kAlways},
    {"string_trim_start", F_StringTrimStart, 1, kAlways},
    {"string_trim_end", F_StringTrimEnd, 1, kAlways},
    {"string_trim", F_StringTrim, 1, kAlways},
    {"string_starts_with", F_StringStartsWith, 2, kAlways},
    {"string_ends_with", F_StringEndsWith, 2, kAlways},
    {"string_split", F_StringSplit, -1, kAlways},
    {"string_split_ext", F_StringSplitExt, -1, kAlways},
    {"string_join", F_StringJoin, -1, kAlways},
    {"string_join_ext", F_StringJoinExt, -1, kAlways},
    {"string_concat", F_StringConcat, -1, kAlways},
    {"string_concat_ext", F_StringConcatExt, -1, kAlways},
    {"string_foreach", F_StringForeach, -1, kAlways},
    {"point_distance", F_PointDistance, 4, kAlways},
    {"point_direction", F_PointDirection, 4, kAlways},
    {"lengthdir_x", F_LengthdirX, 2, kAlways},
    {"lengthdir_y", F_LengthdirY, 2, kAlways},
    {"point_distance_3d", F_PointDistance3D, 6, kAlways},
    {"dot_product", F_DotProduct, 4, kAlways},
    {"dot_product_normalised", F_DotProductNormalised, 4, kAlways},
    {"dot_product_normalized", F_DotProductNormalised, 4, kAlways},
    {"dot_product_3d", F_DotProduct3D, 6, kAlways},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6, kAlways},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6, kAlways},
    {"math_set_epsilon", F_MathSetEpsilon, 1, kAlways},
    {"math_get_epsilon", F_MathGetEpsilon, 0, kAlways},
    {"angle_difference", F_AngleDifference, 2, kAlways},
    {"weak_ref_create", F_WeakRefCreate, 1, kAlways},
    {"weak_ref_alive", F_WeakRefAlive, 1, kAlways},
    {"weak_ref_any_alive", F_WeakRefAnyAlive, -1, kAlways},
    // InitGraphicFunctions: 270 names, rows 326 to 595
    {"display_get_width", F_DisplayGetWidth, 0, kAlways},
    {"display_get_height", F_DisplayGetHeight, 0, kAlways},
    {"display_get_frequency", F_DisplayGetFrequency, 0, kAlways},
    {"display_get_orientation", F_DisplayGetOrientation, 0, kAlways},
    {"display_reset", F_DisplayReset, 1, kAlways},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0, kAlways},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0, kAlways},
    {"display_mouse_set", F_DisplayMouseSet, 2, kAlways},
    {"draw_enable_drawevent", F_DrawEnableDrawevent, 1, kAlways},
    {"display_set_windows_alternate_sync", F_ReturnZero, 1, kAlways},
    {"display_set_ui_visibility", F_ReturnZero, 1, kAlways},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1, kAlways},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0, kAlways},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1, kAlways},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0, kAlways},
    {"window_set_visible", F_NoEffect, 1, kAlways},
    {"window_get_visible", F_ReturnOne, 0, kAlways},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1, kAlways},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0, kAlways},
    {"window_set_showicons", F_NoEffect, 1, kAlways},
    {"window_get_showicons", F_ReturnZero, 0, kAlways},
    {"window_set_stayontop", F_NoEffect, 1, kAlways},
    {"window_get_stayontop", F_ReturnZero, 0, kAlways},
    {"window_set_sizeable", F_NoEffect, 1, kAlways},
    {"window_get_sizeable", F_ReturnZero, 0, kAlways},
    {"window_set_showborder", F_WindowSetShowborder, 1, kAlways},
    {"window_get_showborder", F_ReturnOne, 0, kAlways},
    {"window_set_caption", F_WindowSetCaption, 1, kAlways},
    {"window_get_caption", F_WindowGetCaption, 0, kAlways},
    {"window_set_cursor", F_WindowSetCursor, 1, kAlways},
    {"window_get_cursor", F_WindowGetCursor, 0, kAlways},
    {"window_set_color", F_WindowSetColour, 1, kAlways},
    {"window_set_colour", F_WindowSetColour, 1, kAlways},
    {"window_get_color", F_WindowGetColour, 0, kAlways},
    {"window_get_colour", F_WindowGetColour, 0, kAlways},
    {"window_set_min_width", F_WindowSetMinWidth, 1, kAlways},
    {"window_set_max_width", F_WindowSetMaxWidth, 1, kAlways},
    {"window_set_min_height", F_WindowSetMinHeight, 1, kAlways},
    {"window_set_max_height", F_WindowSetMaxHeight, 1, kAlways},
    {"window_set_position", F_WindowSetPosition, 2, kAlways},
    {"window_set_size", F_WindowSetSize, 2, kAlways},
    {"window_set_rectangle", F_WindowSetRectangle, 4, kAlways},
    {"window_center", F_WindowCenter, 0, kAlways},
    {"window_default", F_NoEffect, 0, kAlways},
    {"window_get_x", F_WindowGetX, 0, kAlways},
    {"window_get_y", F_WindowGetY, 0, kAlways},
    {"window_get_width", F_WindowGetWidth, 0, kAlways},
    {"window_get_height", F_WindowGetHeight, 0, kAlways},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4, kAlways},
    {"window_mouse_get_x", F_WindowMouseGetX, 0, kAlways},
    {"window_mouse_get_y", F_WindowMouseGetY, 0, kAlways},
    {"window_mouse_set", F_WindowMouseSet, 2, kAlways},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1, kAlways},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1, kAlways},
    {"window_view_mouse_set", F_NoEffect, 3, kAlways},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0, kAlways},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0, kAlways},
    {"window_views_mouse_set", F_NoEffect, 2, kAlways},
    {"screen_save", F_ScreenSave, 1, kAlways},
    {"screen_save_part", F_ScreenSavePart, 5, kAlways},
    {"draw_getpixel", F_DrawGetPixel, 2, kAlways},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2, kAlways},
    {"draw_set_color", F_DrawSetColour, 1, kAlways},
    {"draw_set_colour", F_DrawSetColour, 1, kAlways},
    {"draw_set_alpha", F_DrawSetAlpha, 1, kAlways},
    {"draw_get_color", F_DrawGetColour, 0, kAlways},
    {"draw_get_colour", F_DrawGetColour, 0, kAlways},
    {"draw_get_alpha", F_DrawGetAlpha, 0, kAlways},
    {"make_color_rgb", F_MakeColourRGB, 3, kAlways},
    {"make_colour_rgb", F_MakeColourRGB, 3, kAlways},
    {"make_color_hsv", F_MakeColourHSV, 3, kAlways},
    {"make_colour_hsv", F_MakeColourHSV, 3, kAlways},
    {"color_get_red", F_ColourGetRed, 1, kAlways},
    {"colour_get_red", F_ColourGetRed, 1, kAlways},
    {"color_get_green", F_ColourGetGreen, 1, kAlways},
    {"colour_get_green", F_ColourGetGreen, 1, kAlways},
    {"color_get_blue", F_ColourGetBlue, 1, kAlways},
    {"colour_get_blue", F_ColourGetBlue, 1, kAlways},
    {"color_get_hue", F_ColourGetHue, 1, kAlways},
    {"colour_get_hue", F_ColourGetHue, 1, kAlways},
    {"color_get_saturation", F_ColourGetSaturation, 1, kAlways},
    {"colour_get_saturation", F_ColourGetSaturation, 1, kAlways},
    {"color_get_value", F_ColourGetValue, 1, kAlways},
    {"colour_get_value", F_ColourGetValue, 1, kAlways},
    {"merge_color", F_MergeColour, 3, kAlways},
    {"merge_colour", F_MergeColour, 3, kAlways},
    {"draw_clear", F_DrawClear, 1, kAlways},
    {"draw_clear_alpha", F_DrawClearAlpha, 2, kAlways},
    {"draw_point", F_DrawPoint, 2, kAlways},
    {"draw_line", F_DrawLine, 4, kAlways},
    {"draw_line_width", F_DrawLineWidth, 5, kAlways},
    {"draw_rectangle", F_DrawRectangle, 5, kAlways},
    {"draw_roundrect", F_DrawRoundrect, 5, kAlways},
    {"draw_roundrect_ext", F_DrawRoundrectExt, 7, kAlways},
    {"draw_triangle", F_DrawTriangle, 7, kAlways},
    {"draw_circle", F_DrawCircle, 4, kAlways},
    {"draw_ellipse", F_DrawEllipse, 5, kAlways},
    {"draw_arrow", F_DrawArrow, 5, kAlways},
    {"draw_button", F_DrawButton, 5, kAlways},
    {"draw_healthbar", F_DrawHealthbar, 11, kAlways},
    {"draw_path", F_DrawPath, 4, kAlways},
    {"draw_point_color", F_DrawPointColour, 3, kAlways},
    {"draw_point_colour", F_DrawPointColour, 3, kAlways},
    {"draw_line_color", F_DrawLineColour, 6, kAlways},
    {"draw_line_colour", F_DrawLineColour, 6, kAlways},
    {"draw_line_width_color", F_DrawLineWidthColour, 7, kAlways},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7, kAlways},
    {"draw_rectangle_color", F_DrawRectangleColour, 9, kAlways},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9, kAlways},
    {"draw_roundrect_color", F_DrawRoundrectColour, 7, kAlways},
    {"draw_roundrect_colour", F_DrawRoundrectColour, 7, kAlways},
    {"draw_roundrect_color_ext", F_DrawRoundrectColourExt, 9, kAlways},
    {"draw_roundrect_colour_ext", F_DrawRoundrectColourExt, 9, kAlways},
    {"draw_triangle_color", F_DrawTriangleColour, 10, kAlways},
    {"draw_triangle_colour", F_DrawTriangleColour, 10, kAlways},
    {"draw_circle_color", F_DrawCircleColour, 6, kAlways},
    {"draw_circle_colour", F_DrawCircleColour, 6, kAlways},
    {"draw_ellipse_color", F_DrawEllipseColour, 7, kAlways},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7, kAlways},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0, kAlways},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1, kAlways},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1, kAlways},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2, kAlways},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0, kAlways},
    {"draw_vertex", F_DrawVertex, 2, kAlways},
    {"draw_vertex_color", F_DrawVertexColour, 4, kAlways},
    {"draw_vertex_colour", F_DrawVertexColour, 4, kAlways},
    {"draw_vertex_texture", F_DrawVertexTexture, 4, kAlways},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6, kAlways},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6, kAlways},
    {"sprite_get_uvs", F_SpriteGetUVs, 2, kAlways},
    {"font_get_uvs", F_FontGetUVs, 2, kAlways},
    {"font_get_info", F_FontGetInfo, 1, kAlways},
    {"font_cache_glyph", F_FontCacheGlyph, 2, kAlways},
    {"sprite_get_texture", F_SpriteGetTexture, 2, kAlways},
    {"sprite_get_info", F_SpriteGetInfo, 1, kAlways},
    {"font_get_texture", F_FontGetTexture, 1, kAlways},
    {"font_enable_sdf", F_FontEnableSDF, 2, kAlways},
    {"font_get_sdf_enabled", F_FontGetSDFEnabled, 1, kAlways},
    {"font_sdf_spread", F_FontSDFSpread, 2, kAlways},
    {"font_get_sdf_spread", F_FontGetSDFSpread, 1, kAlways},
    {"texture_get_width", nullptr, 1, kAlways},
    {"texture_get_height", nullptr, 1, kAlways},
    {"texture_preload", nullptr, 1, kAlways},
    {"texture_set_priority", nullptr, 2, kAlways},
    {"texture_global_scale", nullptr, 1, kAlways},
    {"texture_get_uvs", nullptr, 1, kAlways},
    {"draw_get_font", F_DrawGetFont, 0, kAlways},
    {"draw_set_font", F_DrawSetFont, 1, kAlways},
    {"draw_get_halign", F_DrawGetHAlign, 0, kAlways},
    {"draw_set_halign", F_DrawSetHAlign, 1, kAlways},
    {"draw_get_valign", F_DrawGetVAlign, 0, kAlways},
    {"draw_set_valign", F_DrawSetVAlign, 1, kAlways},
    {"string_width", F_StringWidth, 1, kAlways},
    {"string_height", F_StringHeight, 1, kAlways},
    {"string_width_ext", F_StringWidthExt, 3, kAlways},
    {"string_height_ext", F_StringHeightExt, 3, kAlways},
    {"draw_text", F_DrawText, 3, kAlways},
    {"draw_text_ext", F_DrawTextExt, 5, kAlways},
    {"draw_text_transformed", F_DrawTextTransformed, 6, kAlways},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8, kAlways},
    {"draw_text_color", F_DrawTextColour, 8, kAlways},
    {"draw_text_colour", F_DrawTextColour, 8, kAlways},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11, kAlways},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11, kAlways},
    {"draw_text_ext_color", F_DrawTextExtColour, 10, kAlways},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10, kAlways},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, kAlways},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, kAlways},
    {"draw_self", F_DrawSelf, 0, kAlways},
    {"draw_sprite", F_DrawSprite, 4, kAlways},
    {"draw_sprite_ext", F_DrawSpriteExt, 9, kAlways},
    {"draw_sprite_pos", F_DrawSpritePos, 11, kAlways},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6, kAlways},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, kAlways},
    {"draw_sprite_part", F_DrawSpritePart, 8, kAlways},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12, kAlways},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16, kAlways},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4, kAlways},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, kAlways},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1, kAlways},
    {"surface_create", F_SurfaceCreate, -1, kAlways},
    {"surface_create_ext", F_SurfaceCreateExt, 3, kAlways},
    {"surface_format_is_supported", F_SurfaceFormatIsSupported, 1, kAlways},
    {"surface_get_format", F_SurfaceGetFormat, 1, kAlways},
    {"surface_resize", F_SurfaceResize, 3, kAlways},
    {"surface_free", F_SurfaceFree, 1, kAlways},
    {"surface_exists", F_SurfaceExists, 1, kAlways},
    {"surface_get_width", F_SurfaceGetWidth, 1, kAlways},
    {"surface_get_height", F_SurfaceGetHeight, 1, kAlways},
    {"surface_get_texture", F_SurfaceGetTexture, 1, kAlways},
    {"surface_get_target", F_SurfaceGetTarget, 0, kAlways},
    {"surface_set_target", F_SurfaceSetTarget, 1, kAlways},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1, kAlways},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2, kAlways},
    {"surface_reset_target", F_SurfaceResetTarget, 0, kAlways},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1, kAlways},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0, kAlways},
    {"draw_surface", F_DrawSurface, 3, kAlways},
    {"draw_surface_ext", F_DrawSurfaceExt, 8, kAlways},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5, kAlways},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7, kAlways},
    {"draw_surface_part", F_DrawSurfacePart, 7, kAlways},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11, kAlways},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15, kAlways},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3, kAlways},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7, kAlways},
    {"surface_save", F_SurfaceSave, 2, kAlways},
    {"surface_save_part", F_SurfaceSavePart, 6, kAlways},
    {"surface_getpixel", F_SurfaceGetPixel, 3, kAlways},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3, kAlways},
    {"surface_copy", F_SurfaceCopy, 4, kAlways},
    {"surface_copy_part", F_SurfaceCopyPart, 8, kAlways},
    {"skeleton_animation_set", nullptr, 1, kAlways},
    {"skeleton_animation_get", nullptr, 0, kAlways},
    {"skeleton_animation_mix", nullptr, 3, kAlways},
    {"skeleton_animation_set_ext", nullptr, 2, kAlways},
    {"skeleton_animation_get_ext", nullptr, 1, kAlways},
    {"skeleton_animation_get_duration", nullptr, 1, kAlways},
    {"skeleton_animation_get_frames", nullptr, 1, kAlways},
    {"skeleton_animation_clear", nullptr, 1, kAlways},
    {"skeleton_skin_set", nullptr, 2, kAlways},
    {"skeleton_skin_get", nullptr, 2, kAlways},
    {"skeleton_skin_create", nullptr, 2, kAlways},
    {"skeleton_attachment_set", nullptr, 2, kAlways},
    {"skeleton_attachment_get", nullptr, 2, kAlways},
    {"skeleton_attachment_create", nullptr, 8, kAlways},
    {"skeleton_attachment_create_colour", nullptr, 10, kAlways},
    {"skeleton_attachment_create_color", nullptr, 10, kAlways},
    {"skeleton_attachment_replace", nullptr, 8, kAlways},
    {"skeleton_attachment_replace_colour", nullptr, 10, kAlways},
    {"skeleton_attachment_replace_color", nullptr, 10, kAlways},
    {"skeleton_attachment_destroy", nullptr, 1, kAlways},
    {"skeleton_attachment_exists", nullptr, 1, kAlways},
    {"skeleton_collision_draw_set", nullptr, 1, kAlways},
    {"skeleton_bone_data_get", nullptr, 2, kAlways},
    {"skeleton_bone_data_set", nullptr, 2, kAlways},
    {"skeleton_bone_state_get", nullptr, 2, kAlways},
    {"skeleton_bone_state_set", nullptr, 2, kAlways},
    {"draw_skeleton", nullptr, 11, kAlways},
    {"draw_skeleton_time", nullptr, 11, kAlways},
    {"draw_skeleton_instance", nullptr, 4, kAlways},
    {"draw_skeleton_collision", nullptr, 9, kAlways},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1, kAlways},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0, kAlways},
    {"skeleton_animation_list", nullptr, 2, kAlways},
    {"skeleton_skin_list", nullptr, 2, kAlways},
    {"skeleton_bone_list", nullptr, 2, kAlways},
    {"skeleton_slot_list", nullptr, 2, kAlways},
    {"skeleton_slot_data", nullptr, 2, kAlways},
    {"skeleton_slot_data_instance", nullptr, 1, kAlways},
    {"skeleton_slot_colour_set", nullptr, 3, kAlways},
    {"skeleton_slot_color_set", nullptr, 3, kAlways},
    {"skeleton_slot_colour_get", nullptr, 1, kAlways},
    {"skeleton_slot_color_get", nullptr, 1, kAlways},
    {"skeleton_slot_alpha_get", nullptr, 1, kAlways},
    {"skeleton_animation_get_frame", nullptr, 1, kAlways},
    {"skeleton_animation_set_frame", nullptr, 2, kAlways},
    {"skeleton_animation_is_looping", nullptr, 1, kAlways},
    {"skeleton_animation_is_finished", nullptr, 1, kAlways},
    {"skeleton_animation_get_position", nullptr, 1, kAlways},
    {"skeleton_animation_set_position", nullptr, 2, kAlways},
    {"skeleton_animation_get_event_frames", nullptr, 2, kAlways},
    {"skeleton_get_minmax", nullptr, 0, kAlways},
    {"skeleton_get_num_bounds", nullptr, 0, kAlways},
    {"skeleton_get_bounds", nullptr, 1, kAlways},
    {"skeleton_find_slot", nullptr, 3, kAlways},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1, kAlways},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1, kAlways},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0, kAlways},
    // InitActionFunctions: registers nothing
    // InitFileFunctions: 68 names, rows 596 to 663
    {"file_bin_open", F_FileBinOpen, 2, kAlways},
    {"file_bin_rewrite", F_FileBinRewrite, 1, kAlways},
    {"file_bin_close", F_FileBinClose, 1, kAlways},
    {"file_bin_position", F_FileBinPosition, 1, kAlways},
    {"file_bin_size", F_FileBinSize, 1, kAlways},
    {"file_bin_seek", F_FileBinSeek, 2, kAlways},
    {"file_bin_read_byte", F_FileBinReadByte, 1, kAlways},
    {"file_bin_write_byte", F_FileBinWriteByte, 2, kAlways},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1, kAlways},
    {"file_text_open_read", F_FileTextOpenRead, 1, kAlways},
    {"file_text_open_write", F_FileTextOpenWrite, 1, kAlways},
    {"file_text_open_append", F_FileTextOpenAppend, 1, kAlways},
    {"file_text_close", F_FileTextClose, 1, kAlways},
    {"file_text_read_string", F_FileTextReadString, 1, kAlways},
    {"file_text_read_real", F_FileTextReadReal, 1, kAlways},
    {"file_text_readln", F_FileTextReadln, 1, kAlways},
    {"file_text_eof", F_FileTextEof, 1, kAlways},
    {"file_text_eoln", F_FileTextEoln, 1, kAlways},
    {"file_text_write_string", F_FileTextWriteString, 2, kAlways},
    {"file_text_write_real", F_FileTextWriteReal, 2, kAlways},
    {"file_text_writeln", F_FileTextWriteln, 1, kAlways},
    {"file_exists", F_FileExists, 1, kAlways},
    {"file_delete", F_FileDelete, 1, kAlways},
    {"file_rename", F_FileRename, 2, kAlways},
    {"file_copy", F_FileCopy, 2, kAlways},
    {"directory_exists", F_DirectoryExists, 1, kAlways},
    {"directory_create", F_DirectoryCreate, 1, kAlways},
    {"directory_destroy", F_DirectoryDestroy, 1, kAlways},
    {"file_find_first", F_FileFindFirst, 2, kAlways},
    {"file_find_next", F_FileFindNext, 0, kAlways},
    {"file_find_close", F_FileFindClose, 0, kAlways},
    {"file_attributes", F_FileAttributes, 2, kAlways},
    {"filename_name", F_FilenameName, 1, kAlways},
    {"filename_path", F_FilenamePath, 1, kAlways},
    {"filename_dir", F_FilenameDir, 1, kAlways},
    {"filename_drive", F_FilenameDrive, 1, kAlways},
    {"filename_ext", F_FilenameExt, 1, kAlways},
    {"filename_change_ext", F_FilenameChangeExt, 2, kAlways},
    {"parameter_count", F_ParameterCount, 0, kAlways},
    {"parameter_string", F_ParameterString, 1, kAlways},
    {"environment_get_variable", F_EnvironmentGetVariable, 1, kAlways},
    {"ini_open_from_string", F_IniOpenFromString, 1, kAlways},
    {"ini_open", F_IniOpen, 1, kAlways},
    {"ini_close", F_IniClose, 0, kAlways},
    {"ini_read_string", F_IniReadString, 3, kAlways},
    {"ini_read_real", F_IniReadReal, 3, kAlways},
    {"ini_write_string", F_IniWriteString, 3, kAlways},
    {"ini_write_real", F_IniWriteReal, 3, kAlways},
    {"ini_key_exists", F_IniKeyExists, 2, kAlways},
    {"ini_section_exists", F_IniSectionExists, 1, kAlways},
    {"ini_key_delete", F_IniKeyDelete, 2, kAlways},
    {"ini_section_delete", F_IniSectionDelete, 1, kAlways},
    {"http_post_string", F_HttpPostString, 2, kAlways},
    {"http_get", F_HttpGet, 1, kAlways},
    {"http_get_file", F_HttpGetFile, 2, kAlways},
    {"http_request", F_HttpRequest, 4, kAlways},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossOrigin, 0, kAlways},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossOrigin, 1, kAlways},
    {"json_encode", F_JsonEncode, -1, kAlways},
    {"json_decode", F_JsonDecode, 1, kAlways},
    {"json_stringify", F_JsonStringify, -1, kAlways},
    {"json_parse", F_JsonParse, 1, kAlways},
    {"zip_unzip", F_ZipUnzip, 2, kAlways},
    {"zip_unzip_async", F_ZipUnzipAsync, 2, kAlways},
    {"zip_create", F_ZipCreate, -1, kAlways},
    {"zip_add_file", F_ZipAddFile, 3, kAlways},
    {"zip_save", F_ZipSave, 2, kAlways},
    {"load_csv", F_LoadCSV, 1, kAlways},
    // InitResourceFunctions: 211 names, rows 664 to 874
    {"sprite_exists", F_SpriteExists, 1, kAlways},
    {"sprite_get_name", F_SpriteGetName, 1, kAlways},
    {"sprite_get_number", F_SpriteGetNumber, 1, kAlways},
    {"sprite_get_width", F_SpriteGetWidth, 1, kAlways},
    {"sprite_get_height", F_SpriteGetHeight, 1, kAlways},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1, kAlways},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1, kAlways},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1, kAlways},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1, kAlways},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1, kAlways},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1, kAlways},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1, kAlways},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9, kAlways},
    {"sprite_set_cache_size", F_SpriteSetCacheSize, 2, kAlways},
    {"sprite_set_cache_size_ext", F_SpriteSetCacheSizeExt, 3, kAlways},
    {"font_set_cache_size", F_FontSetCacheSize, 2, kAlways},
    {"sprite_get_tpe", F_SpriteGetTPE, 2, kAlways},
    {"sprite_set_offset", F_SpriteSetOffset, 3, kAlways},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode, 2, kAlways},
    {"sprite_set_bbox", F_SpriteSetBbox, 5, kAlways},
    {"sprite_set_alpha_from_sprite", nullptr, 2, kAlways},
    {"sprite_add", nullptr, 6, kAlways},
    {"sprite_add_ext", nullptr, 5, kAlways},
    {"sprite_create_from_surface", nullptr, 9, kAlways},
    {"sprite_add_from_surface", nullptr, 8, kAlways},
    {"sprite_replace", nullptr, 7, kAlways},
    {"sprite_save_strip", nullptr, 2, kAlways},
    {"sprite_delete", nullptr, 1, kAlways},
    {"sprite_duplicate", nullptr, 1, kAlways},
    {"sprite_assign", nullptr, 2, kAlways},
    {"sprite_merge", nullptr, 2, kAlways},
    {"sprite_save", nullptr, 3, kAlways},
    {"sprite_prefetch", F_SpritePrefetch, 1, kAlways},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1, kAlways},
    {"sprite_flush", F_SpriteFlush, 1, kAlways},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1, kAlways},
    {"sprite_set_speed", F_SpriteSetSpeed, 3, kOstrelOnly},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1, kOstrelOnly},
    {"sprite_get_speed", F_SpriteGetSpeed, 1, kOstrelOnly},
    {"sprite_get_nineslice", nullptr, 1, kAlways},
    {"sprite_set_nineslice", nullptr, 2, kAlways},
    {"sprite_nineslice_create", nullptr, 0, kAlways},
    {"texture_is_ready", nullptr, 1, kOstrelOnly},
    {"texture_prefetch", nullptr, 1, kOstrelOnly},
    {"texture_flush", nullptr, 1, kOstrelOnly},
    {"texturegroup_get_textures", nullptr, 1, kOstrelOnly},
    {"texturegroup_get_sprites", nullptr, 1, kOstrelOnly},
    {"texturegroup_get_fonts", nullptr, 1, kOstrelOnly},
    {"texturegroup_get_tilesets", nullptr, 1, kOstrelOnly},
    {"texturegroup_load", nullptr, -1, kOstrelOnly},
    {"texturegroup_unload", nullptr, 1, kOstrelOnly},
    {"texturegroup_get_status", nullptr, 1, kOstrelOnly},
    {"texturegroup_set_mode", nullptr, -1, kOstrelOnly},
    {"texture_debug_messages", nullptr, 1, kOstrelOnly},
    {"font_exists", F_FontExists, 1, kAlways},
    {"font_get_name", F_FontGetName, 1, kAlways},
    {"font_get_fontname", F_FontGetFontName, 1, kAlways},
    {"font_get_size", F_FontGetSize, 1, kAlways},
    {"font_get_bold", F_FontGetBold, 1, kAlways},
    {"font_get_italic", F_FontGetItalic, 1, kAlways},
    {"font_get_first", F_FontGetFirst, 1, kAlways},
    {"font_get_last", F_FontGetLast, 1, kAlways},
    {"font_add_enable_aa", F_FontAddEnableAA, 1, kAlways},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0, kAlways},
    {"font_add", F_FontAdd, 6, kAlways},
    {"font_add_sprite", F_FontAddSprite, 4, kAlways},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4, kAlways},
    {"font_replace_sprite", F_FontReplaceSprite, 5, kAlways},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, kAlways},
    {"font_delete", F_FontDelete, 1, kAlways},
    {"script_exists", F_ScriptExists, 1, kAlways},
    {"script_get_name", F_ScriptGetName, 1, kAlways},
    {"script_execute", F_ScriptExecute, -1, kAlways},
    {"script_execute_ext", F_ScriptExecuteExt, -1, kAlways},
    {"path_exists", F_PathExists, 1, kAlways},
    {"path_get_name", F_PathGetName, 1, kAlways},
    {"path_get_length", F_PathGetLength, 1, kAlways},
    {"path_get_kind", F_PathGetKind, 1, kAlways},
    {"path_get_closed", F_PathGetClosed, 1, kAlways},
    {"path_get_precision", F_PathGetPrecision, 1, kAlways},
    {"path_get_number", F_PathGetNumber, 1, kAlways},
    {"path_get_point_x", F_PathGetPointX, 2, kAlways},
    {"path_get_point_y", F_PathGetPointY, 2, kAlways},
    {"path_get_point_speed", F_PathGetPointSpeed, 2, kAlways},
    {"path_get_x", F_PathGetX, 2, kAlways},
    {"path_get_y", F_PathGetY, 2, kAlways},
    {"path_get_speed", F_PathGetSpeed, 2, kAlways},
    {"path_set_kind", F_PathSetKind, 2, kAlways},
    {"path_set_closed", F_PathSetClosed, 2, kAlways},
    {"path_set_precision", F_PathSetPrecision, 2, kAlways},
    {"path_add", F_PathAdd, 0, kAlways},
    {"path_duplicate", F_PathDuplicate, 1, kAlways},
    {"path_assign", F_PathAssign, 2, kAlways},
    {"path_append", F_PathAppend, 2, kAlways},
    {"path_delete", F_PathDelete, 1, kAlways},
    {"path_add_point", F_PathAddPoint, 4, kAlways},
    {"path_insert_point", F_PathInsertPoint, 5, kAlways},
    {"path_change_point", F_PathChangePoint, 5, kAlways},
    {"path_delete_point", F_PathDeletePoint, 2, kAlways},
    {"path_clear_points", F_PathClearPoints, 1, kAlways},
    {"path_reverse", F_PathReverse, 1, kAlways},
    {"path_mirror", F_PathMirror, 1, kAlways},
    {"path_flip", F_PathFlip, 1, kAlways},
    {"path_rotate", F_PathRotate, 2, kAlways},
    {"path_rescale", F_PathReScale, 3, kAlways},
    {"path_shift", F_PathShift, 3, kAlways},
    {"timeline_exists", nullptr, 1, kAlways},
    {"timeline_get_name", nullptr, 1, kAlways},
    {"timeline_add", nullptr, 0, kAlways},
    {"timeline_delete", nullptr, 1, kAlways},
    {"timeline_moment_clear", nullptr, 2, kAlways},
    {"timeline_clear", nullptr, 1, kAlways},
    {"timeline_moment_add", nullptr, 3, kAlways},
    {"timeline_moment_add_script", nullptr, 3, kAlways},
    {"timeline_size", nullptr, 1, kAlways},
    {"timeline_max_moment", nullptr, 1, kAlways},
    {"object_exists", F_ObjectExists, 1, kAlways},
    {"object_get_name", F_ObjectGetName, 1, kAlways},
    {"object_get_sprite", F_ObjectGetSprite, 1, kAlways},
    {"object_get_solid", F_ObjectGetSolid, 1, kAlways},
    {"object_get_visible", F_ObjectGetVisible, 1, kAlways},
    {"object_get_persistent", F_ObjectGetPersistent, 1, kAlways},
    {"object_get_mask", F_ObjectGetMask, 1, kAlways},
    {"object_get_parent", F_ObjectGetParent, 1, kAlways},
    {"object_get_physics", F_ObjectGetPhysics, 1, kAlways},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, kAlways},
    {"object_set_sprite", F_ObjectSetSprite, 2, kAlways},
    {"object_set_solid", F_ObjectSetSolid, 2, kAlways},
    {"object_set_visible", F_ObjectSetVisible, 2, kAlways},
    {"object_set_persistent", F_ObjectSetPersistent, 2, kAlways},
    {"object_set_mask", F_ObjectSetMask, 2, kAlways},
    {"object_set_parent", F_ObjectSetParent, 2, kAlways},
    {"object_add", F_ObjectAdd, 0, kAlways},
    {"object_delete", F_ObjectDelete, 1, kAlways},
    {"object_event_clear", F_ObjectEventClear, 3, kAlways},
    {"object_event_add", F_ObjectEventAdd, 4, kAlways},
    {"room_exists", F_RoomExists, 1, kAlways},
    {"room_get_name", F_RoomGetName, 1, kAlways},
    {"room_set_width", F_RoomSetWidth, 2, kAlways},
    {"room_set_height", F_RoomSetHeight, 2, kAlways},
    {"room_set_caption", F_RoomSetCaption, 2, kAlways},
    {"room_set_persistent", F_RoomSetPersistent, 2, kAlways},
    {"room_set_background_color", F_RoomSetBackgroundColor, 3, kAlways},
    {"room_set_background_colour", F_RoomSetBackgroundColor, 3, kAlways},
    {"room_set_viewport", F_RoomSetViewport, 7, kOstrelOnly},
    {"room_get_viewport", F_RoomGetViewport, 2, kOstrelOnly},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2, kAlways},
    {"room_add", F_RoomAdd, 0, kAlways},
    {"room_duplicate", F_RoomDuplicate, 1, kAlways},
    {"room_assign", F_RoomAssign, 2, kAlways},
    {"room_instance_add", F_RoomInstanceAdd, 4, kAlways},
    {"room_instance_clear", F_RoomInstanceClear, 1, kAlways},
    {"room_get_camera", F_RoomGetCamera, 2, kOstrelOnly},
    {"room_set_camera", F_RoomSetCamera, 3, kOstrelOnly},
    {"asset_get_index", nullptr, 1, kAlways},
    {"asset_get_type", nullptr, 1, kAlways},
    {"sequence_length", nullptr, 2, kOstrelOnly},
    {"sequence_fps", nullptr, 2, kOstrelOnly},
    {"sequence_loopmode", nullptr, 2, kOstrelOnly},
    {"sequence_name", nullptr, 2, kOstrelOnly},
    {"sequence_get_length", nullptr, 1, kOstrelOnly},
    {"sequence_get_fps", nullptr, 1, kOstrelOnly},
    {"sequence_get_loopmode", nullptr, 1, kOstrelOnly},
    {"sequence_get_name", nullptr, 1, kOstrelOnly},
    {"sequence_get_tracks", nullptr, 1, kOstrelOnly},
    {"sequence_track_get_name", nullptr, 1, kOstrelOnly},
    {"sequence_track_get_type", nullptr, 1, kOstrelOnly},
    {"sequence_track_get_animcurves", nullptr, 1, kOstrelOnly},
    {"sequence_track_get_numkeyframes", nullptr, 1, kOstrelOnly},
    {"sequence_track_get_keyframe", nullptr, 2, kOstrelOnly},
    {"sequence_track_get_tracks", nullptr, 1, kOstrelOnly},
    {"animcurve_get", nullptr, 1, kOstrelOnly},
    {"animcurve_get_channel", nullptr, 2, kOstrelOnly},
    {"animcurve_get_channel_index", nullptr, 2, kOstrelOnly},
    {"animcurve_channel_evaluate", nullptr, 2, kOstrelOnly},
    {"sequence_create", nullptr, 0, kOstrelOnly},
    {"sequence_destroy", nullptr, 1, kOstrelOnly},
    {"sequence_get", nullptr, 1, kOstrelOnly},
    {"sequence_exists", nullptr, 1, kOstrelOnly},
    {"animcurve_create", nullptr, 0, kOstrelOnly},
    {"animcurve_destroy", nullptr, 1, kOstrelOnly},
    {"animcurve_exists", nullptr, 1, kOstrelOnly},
    {"animcurve_channel_new", nullptr, 0, kOstrelOnly},
    {"animcurve_point_new", nullptr, 0, kOstrelOnly},
    {"sequence_keyframe_new", nullptr, 1, kOstrelOnly},
    {"sequence_keyframedata_new", nullptr, 1, kOstrelOnly},
    {"sequence_track_new", nullptr, 1, kOstrelOnly},
    {"sequence_get_objects", nullptr, 1, kOstrelOnly},
    {"sequence_instance_override_object", nullptr, 3, kOstrelOnly},
    {"fx_create", nullptr, 1, kOstrelOnly},
    {"fx_get_name", nullptr, 1, kOstrelOnly},
    {"fx_get_parameter_names", nullptr, 1, kOstrelOnly},
    {"fx_get_parameter", nullptr, 2, kOstrelOnly},
    {"fx_get_parameters", nullptr, 1, kOstrelOnly},
    {"fx_get_single_layer", nullptr, 1, kOstrelOnly},
    {"fx_set_parameter", nullptr, -1, kOstrelOnly},
    {"fx_set_parameters", nullptr, 2, kOstrelOnly},
    {"fx_set_single_layer", nullptr, 2, kOstrelOnly},
    {"layer_set_fx", nullptr, 2, kOstrelOnly},
    {"layer_get_fx", nullptr, 1, kOstrelOnly},
    {"layer_clear_fx", nullptr, 1, kOstrelOnly},
    {"layer_enable_fx", nullptr, 2, kOstrelOnly},
    {"layer_fx_is_enabled", nullptr, 1, kOstrelOnly},
    {"tag_get_asset_ids", nullptr, 2, kAlways},
    {"tag_get_assets", nullptr, 1, kAlways},
    {"asset_get_tags", nullptr, 1, kAlways},
    {"asset_add_tags", nullptr, 2, kAlways},
    {"asset_remove_tags", nullptr, 2, kAlways},
    {"asset_has_tags", nullptr, 2, kAlways},
    {"asset_has_any_tag", nullptr, 2, kAlways},
    {"asset_clear_tags", nullptr, 1, kAlways},
    // InitInteractionFunctions: 46 names, rows 875 to 920
    {"show_message", F_ShowMessage, 1, kAlways},
    {"show_question", F_ShowQuestion, 1, kAlways},
    {"show_message_async", F_ShowMessageASync, 1, kAlways},
    {"show_question_async", F_ShowQuestionASync, 1, kAlways},
    {"show_error", F_ShowError, 2, kAlways},
    {"show_info", F_ShowInfo, 0, kAlways},
    {"load_info", F_LoadInfo, 1, kAlways},
    {"highscore_clear", nullptr, 0, kAlways},
    {"highscore_add", nullptr, 2, kAlways},
    {"highscore_value", nullptr, 1, kAlways},
    {"highscore_name", nullptr, 1, kAlways},
    {"draw_highscore", nullptr, 4, kAlways},
    {"get_integer", F_GetInteger, 2, kAlways},
    {"get_integer_async", F_GetIntegerAsync, 2, kAlways},
    {"get_string", F_GetString, 2, kAlways},
    {"get_string_async", F_GetStringAsync, 2, kAlways},
    {"get_login_async", F_GetLoginAsync, 2, kAlways},
    {"get_open_filename", F_GetOpenFileName, 2, kAlways},
    {"get_save_filename", F_GetSaveFileName, 2, kAlways},
    {"get_open_filename_ext", F_GetOpenFileNameExt, 4, kAlways},
    {"get_save_filename_ext", F_GetSaveFileNameExt, 4, kAlways},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0, kAlways},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1, kAlways},
    {"keyboard_key_press", F_KeyboardKeyPress, 1, kAlways},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1, kAlways},
    {"keyboard_set_map", F_KeyboardSetMap, 2, kAlways},
    {"keyboard_get_map", F_KeyboardGetMap, 1, kAlways},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0, kAlways},
    {"keyboard_check", F_CheckKey, 1, kAlways},
    {"keyboard_check_pressed", F_CheckKeyPressed, 1, kAlways},
    {"keyboard_check_released", F_CheckKeyReleased, 1, kAlways},
    {"keyboard_check_direct", F_CheckKeyDirect, 1, kAlways},
    {"mouse_check_button", F_CheckMouseButton, 1, kAlways},
    {"mouse_check_button_pressed", F_CheckMouseButtonPressed, 1, kAlways},
    {"mouse_check_button_released", F_CheckMouseButtonReleased, 1, kAlways},
    {"mouse_wheel_up", F_MouseWheelUp, 0, kAlways},
    {"mouse_wheel_down", F_MouseWheelDown, 0, kAlways},
    {"keyboard_virtual_show", F_KeyboardVirtualShow, 4, kOstrelOnly},
    {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0, kOstrelOnly},
    {"keyboard_virtual_status", F_KeyboardVirtualGetStatus, 0, kOstrelOnly},
    {"keyboard_virtual_height", F_KeyboardVirtualGetHeight, 0, kOstrelOnly},
    {"keyboard_clear", F_KeyboardClear, 1, kAlways},
    {"mouse_clear", F_MouseClear, 1, kAlways},
    {"io_clear", F_IoClear, 0, kAlways},
    {"device_mouse_dbclick_enable", nullptr, 0, kAlways},
    {"browser_input_capture", nullptr, 1, kAlways},
    // AddGestureFunctions: 22 names, rows 921 to 942
    {"gesture_drag_time", nullptr, 1, kOstrelOnly},
    {"gesture_drag_distance", nullptr, 1, kOstrelOnly},
    {"gesture_flick_speed", nullptr, 1, kOstrelOnly},
    {"gesture_double_tap_time", nullptr, 1, kOstrelOnly},
    {"gesture_double_tap_distance", nullptr, 1, kOstrelOnly},
    {"gesture_pinch_distance", nullptr, 1, kOstrelOnly},
    {"gesture_pinch_angle_towards", nullptr, 1, kOstrelOnly},
    {"gesture_pinch_angle_away", nullptr, 1, kOstrelOnly},
    {"gesture_rotate_time", nullptr, 1, kOstrelOnly},
    {"gesture_rotate_angle", nullptr, 1, kOstrelOnly},
    {"gesture_tap_count", nullptr, 1, kOstrelOnly},
    {"gesture_get_drag_time", nullptr, 0, kOstrelOnly},
    {"gesture_get_drag_distance", nullptr, 0, kOstrelOnly},
    {"gesture_get_flick_speed", nullptr, 0, kOstrelOnly},
    {"gesture_get_double_tap_time", nullptr, 0, kOstrelOnly},
    {"gesture_get_double_tap_distance", nullptr, 0, kOstrelOnly},
    {"gesture_get_pinch_distance", nullptr, 0, kOstrelOnly},
    {"gesture_get_pinch_angle_towards", nullptr, 0, kOstrelOnly},
    {"gesture_get_pinch_angle_away", nullptr, 0, kOstrelOnly},
    {"gesture_get_rotate_time", nullptr, 0, kOstrelOnly},
    {"gesture_get_rotate_angle", nullptr, 0, kOstrelOnly},
    {"gesture_get_tap_count", nullptr, 0, kOstrelOnly},
    // Init3DFunctions: 100 names, rows 943 to 1042
    {"matrix_get", F_MatrixGet, 1, kAlways},
    {"matrix_set", F_MatrixSet, 2, kAlways},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0, kAlways},
    {"matrix_build", F_MatrixBuild, 9, kAlways},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9, kAlways},
    {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4, kAlways},
    {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4, kAlways},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4, kAlways},
    {"matrix_multiply", F_MatrixMultiply, 2, kAlways},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4, kAlways},
    {"draw_texture_flush", F_DrawTextureFlush, 0, kAlways},
    {"draw_flush", F_DrawFlush, 0, kAlways},
    {"matrix_stack_push", F_MatrixStackPush, 0, kOstrelOnly},
    {"matrix_stack_pop", F_MatrixStackPop, 0, kOstrelOnly},
    {"matrix_stack_set", F_MatrixStackSet, 1, kOstrelOnly},
    {"matrix_stack_clear", F_MatrixStackClear, 0, kOstrelOnly},
    {"matrix_stack_top", F_MatrixStackTop, 0, kOstrelOnly},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0, kOstrelOnly},
    {"gpu_set_blendenable", F_GPUSetBlendEnable, 1, kOstrelOnly},
    {"gpu_set_ztestenable", F_GPUSetZTestEnable, 1, kOstrelOnly},
    {"gpu_set_zfunc", F_GPUSetZFunc, 1, kOstrelOnly},
    {"gpu_set_zwriteenable", F_GPUSetZWriteEnable, 1, kOstrelOnly},
    {"gpu_set_fog", F_GPUSetFog, -1, kOstrelOnly},
    {"gpu_set_cullmode", F_GPUSetCullMode, 1, kOstrelOnly},
    {"gpu_set_blendmode", F_GPUSetBlendMode, 1, kOstrelOnly},
    {"gpu_set_blendmode_ext", F_GPUSetBlendModeExt, -1, kOstrelOnly},
    {"gpu_set_blendmode_ext_sepalpha", F_GPUSetBlendModeExtSepAlpha, -1, kOstrelOnly},
    {"gpu_set_colorwriteenable", F_GPUSetColourWriteEnable, -1, kOstrelOnly},
    {"gpu_set_colourwriteenable", F_GPUSetColourWriteEnable, -1, kOstrelOnly},
    {"gpu_set_alphatestenable", F_GPUSetAlphaTestEnable, 1, kOstrelOnly},
    {"gpu_set_alphatestref", F_GPUSetAlphaTestRef, 1, kOstrelOnly},
    {"gpu_set_texfilter", F_GPUSetTexFilter, 1, kOstrelOnly},
    {"gpu_set_texfilter_ext", F_GPUSetTexFilterExt, 2, kOstrelOnly},
    {"gpu_set_texrepeat", F_GPUSetTexRepeat, 1, kOstrelOnly},
    {"gpu_set_texrepeat_ext", F_GPUSetTexRepeatExt, 2, kOstrelOnly},
    {"gpu_set_tex_filter", F_GPUSetTexFilter, 1, kOstrelOnly},
    {"gpu_set_tex_filter_ext", F_GPUSetTexFilterExt, 2, kOstrelOnly},
    {"gpu_set_tex_repeat", F_GPUSetTexRepeat, 1, kOstrelOnly},
    {"gpu_set_tex_repeat_ext", F_GPUSetTexRepeatExt, 2, kOstrelOnly},
    {"gpu_set_tex_mip_filter", F_GPUSetTexMipFilter, 1, kOstrelOnly},
    {"gpu_set_tex_mip_filter_ext", F_GPUSetTexMipFilterExt, 2, kOstrelOnly},
    {"gpu_set_tex_mip_bias", F_GPUSetTexMipBias, 1, kOstrelOnly},
    {"gpu_set_tex_mip_bias_ext", F_GPUSetTexMipBiasExt, 2, kOstrelOnly},
    {"gpu_set_tex_min_mip", F_GPUSetTexMinMip, 1, kOstrelOnly},
    {"gpu_set_tex_min_mip_ext", F_GPUSetTexMinMipExt, 2, kOstrelOnly},
    {"gpu_set_tex_max_mip", F_GPUSetTexMaxMip, 1, kOstrelOnly},
    {"gpu_set_tex_max_mip_ext", F_GPUSetTexMaxMipExt, 2, kOstrelOnly},
    {"gpu_set_tex_max_aniso", F_GPUSetTexMaxAniso, 1, kOstrelOnly},
    {"gpu_set_tex_max_aniso_ext", F_GPUSetTexMaxAnisoExt, 2, kOstrelOnly},
    {"gpu_set_tex_mip_enable", F_GPUSetTexMipEnable, 1, kOstrelOnly},
    {"gpu_set_tex_mip_enable_ext", F_GPUSetTexMipEnableExt, 2, kOstrelOnly},
    {"gpu_get_blendenable", F_GPUGetBlendEnable, 0, kOstrelOnly},
    {"gpu_get_ztestenable", F_GPUGetZTestEnable, 0, kOstrelOnly},
    {"gpu_get_zfunc", F_GPUGetZFunc, 0, kOstrelOnly},
    {"gpu_get_zwriteenable", F_GPUGetZWriteEnable, 0, kOstrelOnly},
    {"gpu_get_fog", F_GPUGetFog, 0, kOstrelOnly},
    {"gpu_get_cullmode", F_GPUGetCullMode, 0, kOstrelOnly},
    {"gpu_get_blendmode", F_GPUGetBlendMode, 0, kOstrelOnly},
    {"gpu_get_blendmode_ext", F_GPUGetBlendModeExt, 0, kOstrelOnly},
    {"gpu_get_blendmode_ext_sepalpha", F_GPUGetBlendModeExtSepAlpha, 0, kOstrelOnly},
    {"gpu_get_blendmode_src", F_GPUGetBlendModeSrc, 0, kOstrelOnly},
    {"gpu_get_blendmode_dest", F_GPUGetBlendModeDest, 0, kOstrelOnly},
    {"gpu_get_blendmode_srcalpha", F_GPUGetBlendModeSrcAlpha, 0, kOstrelOnly},
    {"gpu_get_blendmode_destalpha", F_GPUGetBlendModeDestAlpha, 0, kOstrelOnly},
    {"gpu_get_colorwriteenable", F_GPUGetColourWriteEnable, 0, kOstrelOnly},
    {"gpu_get_colourwriteenable", F_GPUGetColourWriteEnable, 0, kOstrelOnly},
    {"gpu_get_alphatestenable", F_GPUGetAlphaTestEnable, 0, kOstrelOnly},
    {"gpu_get_alphatestref", F_GPUGetAlphaTestRef, 0, kOstrelOnly},
    {"gpu_get_texfilter", F_GPUGetTexFilter, 0, kOstrelOnly},
    {"gpu_get_texfilter_ext", F_GPUGetTexFilterExt, 1, kOstrelOnly},
    {"gpu_get_texrepeat", F_GPUGetTexRepeat, 0, kOstrelOnly},
    {"gpu_get_texrepeat_ext", F_GPUGetTexRepeatExt, 1, kOstrelOnly},
    {"gpu_get_tex_filter", F_GPUGetTexFilter, 0, kOstrelOnly},
    {"gpu_get_tex_filter_ext", F_GPUGetTexFilterExt, 1, kOstrelOnly},
    {"gpu_get_tex_repeat", F_GPUGetTexRepeat, 0, kOstrelOnly},
    {"gpu_get_tex_repeat_ext", F_GPUGetTexRepeatExt, 1, kOstrelOnly},
    {"gpu_get_tex_mip_filter", F_GPUGetTexMipFilter, 0, kOstrelOnly},
    {"gpu_get_tex_mip_filter_ext", F_GPUGetTexMipFilterExt, 1, kOstrelOnly},
    {"gpu_get_tex_mip_bias", F_GPUGetTexMipBias, 0, kOstrelOnly},
    {"gpu_get_tex_mip_bias_ext", F_GPUGetTexMipBiasExt, 1, kOstrelOnly},
    {"gpu_get_tex_min_mip", F_GPUGetTexMinMip, 0, kOstrelOnly},
    {"gpu_get_tex_min_mip_ext", F_GPUGetTexMinMipExt, 1, kOstrelOnly},
    {"gpu_get_tex_max_mip", F_GPUGetTexMaxMip, 0, kOstrelOnly},
    {"gpu_get_tex_max_mip_ext", F_GPUGetTexMaxMipExt, 1, kOstrelOnly},
    {"gpu_get_tex_max_aniso", F_GPUGetTexMaxAniso, 1, kOstrelOnly},
    {"gpu_get_tex_max_aniso_ext", F_GPUGetTexMaxAnisoExt, 2, kOstrelOnly},
    {"gpu_get_tex_mip_enable", F_GPUGetTexMipEnable, 0, kOstrelOnly},
    {"gpu_get_tex_mip_enable_ext", F_GPUGetTexMipEnableExt, 1, kOstrelOnly},
    {"gpu_push_state", F_GPUPushState, 0, kOstrelOnly},
    {"gpu_pop_state", F_GPUPopState, 0, kOstrelOnly},
    {"gpu_get_state", F_GPUGetState, 0, kOstrelOnly},
    {"gpu_set_state", F_GPUSetState, 1, kOstrelOnly},
    {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1, kOstrelOnly},
    {"draw_light_define_direction", F_DrawLightDefineDirection, 5, kOstrelOnly},
    {"draw_light_define_point", F_DrawLightDefinePoint, 6, kOstrelOnly},
    {"draw_light_enable", F_DrawLightEnable, 2, kOstrelOnly},
    {"draw_set_lighting", F_DrawSetLighting, 1, kOstrelOnly},
    {"draw_light_get_ambient", F_DrawLightGetAmbient, 0, kOstrelOnly},
    {"draw_light_get", F_DrawLightGet, 1, kOstrelOnly},
    {"draw_get_lighting", F_DrawGetLighting, 0, kOstrelOnly},
    // InitParticlesFunctions: 62 names, rows 1043 to 1104
    {"part_type_create", nullptr, 0, kAlways},
    {"part_type_destroy", nullptr, 1, kAlways},
    {"part_type_exists", nullptr, 1, kAlways},
    {"part_type_clear", nullptr, 1, kAlways},
    {"part_type_shape", nullptr, 2, kAlways},
    {"part_type_sprite", nullptr, 5, kAlways},
    {"part_type_size", nullptr, 5, kAlways},
    {"part_type_scale", nullptr, 3, kAlways},
    {"part_type_life", nullptr, 3, kAlways},
    {"part_type_step", nullptr, 3, kAlways},
    {"part_type_death", nullptr, 3, kAlways},
    {"part_type_speed", nullptr, 5, kAlways},
    {"part_type_direction", nullptr, 5, kAlways},
    {"part_type_orientation", nullptr, 6, kAlways},
    {"part_type_gravity", nullptr, 3, kAlways},
    {"part_type_color_mix", nullptr, 3, kAlways},
    {"part_type_color_rgb", nullptr, 7, kAlways},
    {"part_type_color_hsv", nullptr, 7, kAlways},
    {"part_type_color1", nullptr, 2, kAlways},
    {"part_type_color2", nullptr, 3, kAlways},
    {"part_type_color3", nullptr, 4, kAlways},
    {"part_type_colour_mix", nullptr, 3, kAlways},
    {"part_type_colour_rgb", nullptr, 3, kAlways},
    {"part_type_colour_hsv", nullptr, 3, kAlways},
    {"part_type_colour1", nullptr, 3, kAlways},
    {"part_type_colour2", nullptr, 3, kAlways},
    {"part_type_colour3", nullptr, 3, kAlways},
    {"part_type_alpha1", nullptr, 2, kAlways},
    {"part_type_alpha2", nullptr, 3, kAlways},
    {"part_type_alpha3", nullptr, 4, kAlways},
    {"part_type_blend", nullptr, 2, kAlways},
    {"particle_get_info", nullptr, 1, kAlways},
    {"part_system_create", nullptr, -1, kAlways},
    {"part_system_destroy", nullptr, 1, kAlways},
    {"part_system_exists", nullptr, 1, kAlways},
    {"part_system_clear", nullptr, 1, kAlways},
    {"part_system_draw_order", nullptr, 2, kAlways},
    {"part_system_depth", nullptr, 2, kAlways},
    {"part_system_position", nullptr, 3, kAlways},
    {"part_system_automatic_update", nullptr, 2, kAlways},
    {"part_system_automatic_draw", nullptr, 2, kAlways},
    {"part_system_update", nullptr, 1, kAlways},
    {"part_system_drawit", nullptr, 1, kAlways},
    {"part_system_create_layer", nullptr, -1, kOstrelOnly},
    {"part_system_get_layer", nullptr, 1, kOstrelOnly},
    {"part_system_layer", nullptr, 2, kOstrelOnly},
    {"part_particles_create", nullptr, 5, kAlways},
    {"part_particles_create_color", nullptr, 6, kAlways},
    {"part_particles_create_colour", nullptr, 6, kAlways},
    {"part_particles_clear", nullptr, 1, kAlways},
    {"part_particles_count", nullptr, 1, kAlways},
    {"part_emitter_create", nullptr, 1, kAlways},
    {"part_emitter_destroy", nullptr, 2, kAlways},
    {"part_emitter_destroy_all", nullptr, 1, kAlways},
    {"part_emitter_exists", nullptr, 2, kAlways},
    {"part_emitter_clear", nullptr, 2, kAlways},
    {"part_emitter_region", nullptr, 8, kAlways},
    {"part_emitter_burst", nullptr, 4, kAlways},
    {"part_emitter_stream", nullptr, 4, kAlways},
    {"effect_create_below", nullptr, 5, kAlways},
    {"effect_create_above", nullptr, 5, kAlways},
    {"effect_clear", nullptr, 0, kAlways},
    // InitMiscFunctions: 110 names, rows 1105 to 1214
    {"event_inherited", F_EventInherited, 0, kAlways},
    {"event_perform", F_EventPerform, 2, kAlways},
    {"event_perform_async", F_EventPerformAsync, 2, kAlways},
    {"event_user", F_EventUser, 1, kAlways},
    {"event_perform_object", F_EventObject, 3, kAlways},
    {"external_define", nullptr, -1, kNoSteamWorkshop},
    {"external_call", nullptr, -1, kNoSteamWorkshop},
    {"external_free", nullptr, 1, kNoSteamWorkshop},
    {"window_handle", F_WindowHandle, 0, kAlways},
    {"window_device", F_WindowDevice, 0, kAlways},
    {"show_debug_message", F_ShowDebugMessage, -1, kAlways},
    {"show_debug_message_ext", F_ShowDebugMessageExt, 2, kAlways},
    {"show_debug_overlay", nullptr, 1, kAlways},
    {"debug_event", nullptr, -1, kAlways},
    {"debug_get_callstack", F_VMGetCallStack, 0, kAlways},
    {"gif_add_surface", nullptr, 3, kOstrelOnly},
    {"gif_save", nullptr, 2, kOstrelOnly},
    {"gif_save_buffer", nullptr, 1, kOstrelOnly},
    {"gif_open", nullptr, -1, kOstrelOnly},
    {"alarm_set", nullptr, 2, kAlways},
    {"alarm_get", nullptr, 1, kAlways},
    {"variable_global_exists", F_VariableGlobalExists, 1, kAlways},
    {"variable_global_get", F_VariableGlobalGet, 1, kAlways},
    {"variable_global_set", F_VariableGlobalSet, 2, kAlways},
    {"variable_instance_exists", F_VariableInstanceExists, 2, kAlways},
    {"variable_instance_get", F_VariableInstanceGet, 2, kAlways},
    {"variable_instance_set", F_VariableInstanceSet, 3, kAlways},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1, kAlways},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1, kAlways},
    {"variable_struct_exists", F_VariableInstanceExists, 2, kAlways},
    {"variable_struct_get", F_VariableInstanceGet, 2, kAlways},
    {"variable_struct_set", F_VariableInstanceSet, 3, kAlways},
    {"variable_struct_set_pre", F_VariableInstanceSetPre, 3, kAlways},
    {"variable_struct_set_post", F_VariableInstanceSetPost, 3, kAlways},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1, kAlways},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1, kAlways},
    {"variable_struct_remove", F_VariableInstanceRemove, 2, kAlways},
    {"variable_clone", F_VariableClone, -1, kAlways},
    {"variable_get_hash", F_VariableGetHash, 1, kAlways},
    {"struct_exists", F_VariableInstanceExists, 2, kAlways},
    {"struct_get", F_VariableInstanceGet, 2, kAlways},
    {"struct_get_from_hash", F_VariableInstanceGetFromHash, 2, kAlways},
    {"struct_set", F_VariableInstanceSet, 3, kAlways},
    {"struct_set_from_hash", F_VariableInstanceSetFromHash, 3, kAlways},
    {"struct_get_names", F_VariableInstanceGetNames, 1, kAlways},
    {"struct_names_count", F_VariableInstanceNamesCount, 1, kAlways},
    {"struct_remove", F_VariableInstanceRemove, 2, kAlways},
    {"struct_foreach", F_VariableInstanceForeach, 2, kAlways},
    {"static_get", F_StaticGet, 1, kAlways},
    {"static_set", F_StaticSet, 2, kAlways},
    {"gc_collect", F_GCCollect, 0, kOstrelOnly},
    {"gc_enable", F_GCEnable, 1, kOstrelOnly},
    {"gc_is_enabled", F_GCIsEnabled, 0, kOstrelOnly},
    {"gc_get_stats", F_GCGetStats, 0, kOstrelOnly},
    {"gc_target_frame_time", F_GCTargetFrameTime, 1, kOstrelOnly},
    {"gc_get_target_frame_time", F_GCGetTargetFrameTime, 1, kOstrelOnly},
    {"clipboard_has_text", F_ClipboardHasText, 0, kAlways},
    {"clipboard_set_text", F_ClipboardSetText, 1, kAlways},
    {"clipboard_get_text", F_ClipboardGetText, 0, kAlways},
    {"date_current_datetime", nullptr, 0, kAlways},
    {"date_create_datetime", nullptr, 6, kAlways},
    {"date_valid_datetime", nullptr, 6, kAlways},
    {"date_inc_year", nullptr, 2, kAlways},
    {"date_inc_month", nullptr, 2, kAlways},
    {"date_inc_week", nullptr, 2, kAlways},
    {"date_inc_day", nullptr, 2, kAlways},
    {"date_inc_hour", nullptr, 2, kAlways},
    {"date_inc_minute", nullptr, 2, kAlways},
    {"date_inc_second", nullptr, 2, kAlways},
    {"date_get_year", nullptr, 1, kAlways},
    {"date_get_month", nullptr, 1, kAlways},
    {"date_get_week", nullptr, 1, kAlways},
    {"date_get_day", nullptr, 1, kAlways},
    {"date_get_hour", nullptr, 1, kAlways},
    {"date_get_minute", nullptr, 1, kAlways},
    {"date_get_second", nullptr, 1, kAlways},
    {"date_get_weekday", nullptr, 1, kAlways},
    {"date_get_day_of_year", nullptr, 1, kAlways},
    {"date_get_hour_of_year", nullptr, 1, kAlways},
    {"date_get_minute_of_year", nullptr, 1, kAlways},
    {"date_get_second_of_year", nullptr, 1, kAlways},
    {"date_year_span", nullptr, 2, kAlways},
    {"date_month_span", nullptr, 2, kAlways},
    {"date_week_span", nullptr, 2, kAlways},
    {"date_day_span", nullptr, 2, kAlways},
    {"date_hour_span", nullptr, 2, kAlways},
    {"date_minute_span", nullptr, 2, kAlways},
    {"date_second_span", nullptr, 2, kAlways},
    {"date_compare_datetime", nullptr, 2, kAlways},
    {"date_compare_date", nullptr, 2, kAlways},
    {"date_compare_time", nullptr, 2, kAlways},
    {"date_date_of", nullptr, 1, kAlways},
    {"date_time_of", nullptr, 1, kAlways},
    {"date_datetime_string", nullptr, 1, kAlways},
    {"date_date_string", nullptr, 1, kAlways},
    {"date_time_string", nullptr, 1, kAlways},
    {"date_days_in_month", nullptr, 1, kAlways},
    {"date_days_in_year", nullptr, 1, kAlways},
    {"date_leap_year", nullptr, 1, kAlways},
    {"date_is_today", nullptr, 1, kAlways},
    {"date_set_timezone", F_DateSetTimezone, 1, kAlways},
    {"date_get_timezone", F_DateGetTimezone, 0, kAlways},
    {"game_set_speed", nullptr, 2, kAlways},
    {"game_get_speed", nullptr, 2, kAlways},
    {"extension_exists", nullptr, 1, kAlways},
    {"extension_get_version", nullptr, 1, kAlways},
    {"extension_get_options", nullptr, 1, kAlways},
    {"extension_get_option_count", nullptr, 1, kAlways},
    {"extension_get_option_names", nullptr, 1, kAlways},
    {"extension_get_option_value", nullptr, 2, kAlways},
    // InitTimeFunctions: 21 names, rows 1215 to 1235
    {"time_source_create", nullptr, -1, kAlways},
    {"time_source_destroy", nullptr, -1, kAlways},
    {"time_source_start", nullptr, 1, kAlways},
    {"time_source_stop", nullptr, 1, kAlways},
    {"time_source_pause", nullptr, 1, kAlways},
    {"time_source_resume", nullptr, 1, kAlways},
    {"time_source_reset", nullptr, 1, kAlways},
    {"time_source_reconfigure", nullptr, -1, kAlways},
    {"time_source_get_period", nullptr, 1, kAlways},
    {"time_source_get_reps_completed", nullptr, 1, kAlways},
    {"time_source_get_reps_remaining", nullptr, 1, kAlways},
    {"time_source_get_units", nullptr, 1, kAlways},
    {"time_source_get_time_remaining", nullptr, 1, kAlways},
    {"time_source_get_state", nullptr, 1, kAlways},
    {"time_source_get_parent", nullptr, 1, kAlways},
    {"time_source_get_children", nullptr, 1, kAlways},
    {"time_source_exists", nullptr, 1, kAlways},
    {"time_seconds_to_bpm", nullptr, 1, kAlways},
    {"time_bpm_to_seconds", nullptr, 1, kAlways},
    {"call_later", nullptr, -1, kAlways},
    {"call_cancel", nullptr, 1, kAlways},
    // InitDataStructuresFunctions: 137 names, rows 1236 to 1372
    {"ds_set_precision", F_DsSetPrecision, 1, kAlways},
    {"ds_exists", F_DsExists, 2, kAlways},
    {"ds_stack_create", F_DsStackCreate, 0, kAlways},
    {"ds_stack_destroy", F_DsStackDestroy, 1, kAlways},
    {"ds_stack_clear", F_DsStackClear, 1, kAlways},
    {"ds_stack_copy", F_DsStackCopy, 2, kAlways},
    {"ds_stack_size", F_DsStackSize, 1, kAlways},
    {"ds_stack_empty", F_DsStackEmpty, 1, kAlways},
    {"ds_stack_push", F_DsStackPush, -1, kAlways},
    {"ds_stack_pop", F_DsStackPop, 1, kAlways},
    {"ds_stack_top", F_DsStackTop, 1, kAlways},
    {"ds_stack_write", F_DsStackWrite, 1, kAlways},
    {"ds_stack_read", F_DsStackRead, 2, kAlways},
    {"ds_queue_create", F_DsQueueCreate, 0, kAlways},
    {"ds_queue_destroy", F_DsQueueDestroy, 1, kAlways},
    {"ds_queue_clear", F_DsQueueClear, 1, kAlways},
    {"ds_queue_copy", F_DsQueueCopy, 2, kAlways},
    {"ds_queue_size", F_DsQueueSize, 1, kAlways},
    {"ds_queue_empty", F_DsQueueEmpty, 1, kAlways},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1, kAlways},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1, kAlways},
    {"ds_queue_head", F_DsQueueHead, 1, kAlways},
    {"ds_queue_tail", F_DsQueueTail, 1, kAlways},
    {"ds_queue_write", F_DsQueueWrite, 1, kAlways},
    {"ds_queue_read", F_DsQueueRead, 2, kAlways},
    {"ds_list_create", F_DsListCreate, 0, kAlways},
    {"ds_list_destroy", F_DsListDestroy, 1, kAlways},
    {"ds_list_clear", F_DsListClear, 1, kAlways},
    {"ds_list_copy", F_DsListCopy, 2, kAlways},
    {"ds_list_size", F_DsListSize, 1, kAlways},
    {"ds_list_empty", F_DsListEmpty, 1, kAlways},
    {"ds_list_add", F_DsListAdd, -1, kAlways},
    {"ds_list_insert", F_DsListInsert, 3, kAlways},
    {"ds_list_replace", F_DsListReplace, 3, kAlways},
    {"ds_list_delete", F_DsListDelete, 2, kAlways},
    {"ds_list_find_index", F_DsListFindIndex, 2, kAlways},
    {"ds_list_find_value", F_DsListFindValue, 2, kAlways},
    {"ds_list_is_map", F_DsListIsMap, 2, kAlways},
    {"ds_list_is_list", F_DsListIsList, 2, kAlways},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2, kAlways},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2, kAlways},
    {"ds_list_sort", F_DsListSort, 2, kAlways},
    {"ds_list_shuffle", F_DsListShuffle, 1, kAlways},
    {"ds_list_write", F_DsListWrite, 1, kAlways},
    {"ds_list_read", F_DsListRead, 2, kAlways},
    {"ds_list_set", F_DsListSet, 3, kAlways},
    {"ds_list_set_post", F_DsListSetPost, 3, kAlways},
    {"ds_list_set_pre", F_DsListSetPre, 3, kAlways},
    {"ds_map_create", F_DsMapCreate, 0, kAlways},
    {"ds_map_destroy", F_DsMapDestroy, 1, kAlways},
    {"ds_map_clear", F_DsMapClear, 1, kAlways},
    {"ds_map_copy", F_DsMapCopy, 2, kAlways},
    {"ds_map_size", F_DsMapSize, 1, kAlways},
    {"ds_map_empty", F_DsMapEmpty, 1, kAlways},
    {"ds_map_add", F_DsMapAdd, 3, kAlways},
    {"ds_map_set", F_DsMapSet, 3, kAlways},
    {"ds_map_set_pre", F_DsMapSetPre, 3, kAlways},
    {"ds_map_set_post", F_DsMapSetPost, 3, kAlways},
    {"ds_map_add_list", F_DsMapAddList, 3, kAlways},
    {"ds_map_add_map", F_DsMapAddMap, 3, kAlways},
    {"ds_map_replace", F_DsMapReplace, 3, kAlways},
    {"ds_map_replace_list", F_DsMapReplaceList, 3, kAlways},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3, kAlways},
    {"ds_map_delete", F_DsMapDelete, 2, kAlways},
    {"ds_map_exists", F_DsMapExists, 2, kAlways},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1, kAlways},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1, kAlways},
    {"ds_map_find_value", F_DsMapFindValue, 2, kAlways},
    {"ds_map_is_map", F_DsMapIsMap, 2, kAlways},
    {"ds_map_is_list", F_DsMapIsList, 2, kAlways},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2, kAlways},
    {"ds_map_find_next", F_DsMapFindNext, 2, kAlways},
    {"ds_map_find_first", F_DsMapFindFirst, 1, kAlways},
    {"ds_map_find_last", F_DsMapFindLast, 1, kAlways},
    {"ds_map_write", F_DsMapWrite, 1, kAlways},
    {"ds_map_read", F_DsMapRead, 2, kAlways},
    {"ds_map_secure_save", F_DsMapSecureSave, 2, kAlways},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1, kAlways},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1, kAlways},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2, kAlways},
    {"ds_priority_create", F_DsPriorityCreate, 0, kAlways},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1, kAlways},
    {"ds_priority_clear", F_DsPriorityClear, 1, kAlways},
    {"ds_priority_copy", F_DsPriorityCopy, 2, kAlways},
    {"ds_priority_size", F_DsPrioritySize, 1, kAlways},
    {"ds_priority_empty", F_DsPriorityEmpty, 1, kAlways},
    {"ds_priority_add", F_DsPriorityAdd, 3, kAlways},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3, kAlways},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2, kAlways},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2, kAlways},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1, kAlways},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1, kAlways},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1, kAlways},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1, kAlways},
    {"ds_priority_write", F_DsPriorityWrite, 1, kAlways},
    {"ds_priority_read", F_DsPriorityRead, 2, kAlways},
    {"ds_grid_create", F_DsGridCreate, 2, kAlways},
    {"ds_grid_destroy", F_DsGridDestroy, 1, kAlways},
    {"ds_grid_copy", F_DsGridCopy, 2, kAlways},
    {"ds_grid_resize", F_DsGridResize, 3, kAlways},
    {"ds_grid_width", F_DsGridWidth, 1, kAlways},
    {"ds_grid_height", F_DsGridHeight, 1, kAlways},
    {"ds_grid_clear", F_DsGridClear, 2, kAlways},
    {"ds_grid_set", F_DsGridSet_debug, 4, kAlways},
    {"ds_grid_set_pre", F_DsGridSetPre, 4, kAlways},
    {"ds_grid_set_post", F_DsGridSetPost, 4, kAlways},
    {"ds_grid_add", F_DsGridAdd, 4, kAlways},
    {"ds_grid_multiply", F_DsGridMultiply, 4, kAlways},
    {"ds_grid_set_region", F_DsGridSetRegion, 6, kAlways},
    {"ds_grid_add_region", F_DsGridAddRegion, 6, kAlways},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6, kAlways},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5, kAlways},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5, kAlways},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5, kAlways},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8, kAlways},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8, kAlways},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8, kAlways},
    {"ds_grid_get", F_DsGridGet_debug, 3, kAlways},
    {"ds_grid_get_sum", F_DsGridGetSum, 5, kAlways},
    {"ds_grid_get_max", F_DsGridGetMax, 5, kAlways},
    {"ds_grid_get_min", F_DsGridGetMin, 5, kAlways},
    {"ds_grid_get_mean", F_DsGridGetMean, 5, kAlways},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4, kAlways},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4, kAlways},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4, kAlways},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4, kAlways},
    {"ds_grid_value_exists", F_DsGridValueExists, 6, kAlways},
    {"ds_grid_value_x", F_DsGridValueX, 6, kAlways},
    {"ds_grid_value_y", F_DsGridValueY, 6, kAlways},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5, kAlways},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5, kAlways},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5, kAlways},
    {"ds_grid_shuffle", F_DsGridShuffle, 1, kAlways},
    {"ds_grid_write", F_DsGridWrite, 1, kAlways},
    {"ds_grid_read", F_DsGridRead, 2, kAlways},
    {"ds_grid_sort", F_DsGridSort, 3, kAlways},
    {"ds_grid_to_mp_grid", F_DsGridToMpGrid, -1, kAlways},
    // InitSoundFunctions: 116 names, rows 1373 to 1488
    {"MCI_command", F_MCI_command, 1, kAlways},
    {"audio_listener_position", F_AudioListenerPosition, 3, kAlways},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3, kAlways},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6, kAlways},
    {"audio_emitter_create", F_AudioEmitterCreate, 0, kAlways},
    {"audio_emitter_free", F_AudioEmitterFree, 1, kAlways},
    {"audio_emitter_exists", F_AudioEmitterExists, 1, kAlways},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1, kAlways},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1, kAlways},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1, kAlways},
    {"audio_emitter_position", F_AudioEmitterPosition, 4, kAlways},
    {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1, kAlways},
    {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1, kAlways},
    {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1, kAlways},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4, kAlways},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4, kAlways},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1, kAlways},
    {"audio_emitter_gain", F_AudioEmitterGain, 2, kAlways},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1, kAlways},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2, kAlways},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, kAlways},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, kAlways},
    {"audio_emitter_get_bus", F_AudioEmitterGetBus, 1, kAlways},
    {"audio_emitter_bus", F_AudioEmitterBus, 2, kAlways},
    {"audio_system", F_AudioSystem, 0, kAlways},
    {"audio_play_sound", F_AudioPlaySound, -1, kAlways},
    {"audio_play_sound_on", F_AudioPlaySoundOn, -1, kAlways},
    {"audio_play_sound_at", F_AudioPlaySoundAt, -1, kAlways},
    {"audio_play_sound_ext", F_AudioPlaySoundExt, 1, kAlways},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1, kAlways},
    {"audio_stop_sound", F_AudioStopSound, 1, kAlways},
    {"audio_pause_sound", F_AudioPauseSound, 1, kAlways},
    {"audio_resume_sound", F_AudioResumeSound, 1, kAlways},
    {"audio_pause_all", F_AudioPauseAll, 0, kAlways},
    {"audio_resume_all", F_AudioResumeAll, 0, kAlways},
    {"audio_is_playing", F_AudioIsPlaying, 1, kAlways},
    {"audio_is_paused", F_AudioIsPaused, 1, kAlways},
    {"audio_exists", F_AudioExists, 1, kAlways},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0, kAlways},
    {"audio_system_is_initialised", F_AudioSystemIsInitialised, 0, kAlways},
    {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1, kAlways},
    {"audio_master_gain", F_AudioMasterGain, 1, kAlways},
    {"audio_get_type", F_AudioGetType, 1, kAlways},
    {"audio_channel_num", F_AudioChannelNum, 1, kAlways},
    {"audio_play_music", F_AudioPlayMusic, 2, kAlways},
    {"audio_stop_music", F_AudioStopMusic, 0, kAlways},
    {"audio_pause_music", F_AudioPauseMusic, 0, kAlways},
    {"audio_resume_music", F_AudioResumeMusic, 0, kAlways},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0, kAlways},
    {"audio_music_gain", F_AudioMusicGain, 2, kAlways},
    {"audio_sound_gain", F_AudioSoundGain, 3, kAlways},
    {"audio_sound_pitch", F_AudioSoundPitch, 2, kAlways},
    {"audio_stop_all", F_AudioStopAll, 0, kAlways},
    {"audio_sound_length", F_AudioSoundLength, 1, kAlways},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4, kAlways},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4, kAlways},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7, kAlways},
    {"audio_listener_get_data", F_AudioListenerGetData, 1, kAlways},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2, kAlways},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1, kAlways},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1, kAlways},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, kAlways},
    {"audio_get_name", F_AudioGetName, 1, kAlways},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, kAlways},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, kAlways},
    {"audio_sound_loop", F_AudioSoundLoop, 2, kAlways},
    {"audio_sound_get_loop", F_AudioSoundGetLoop, 1, kAlways},
    {"audio_sound_loop_start", F_AudioSoundLoopStart, 2, kAlways},
    {"audio_sound_get_loop_start", F_AudioSoundGetLoopStart, 1, kAlways},
    {"audio_sound_loop_end", F_AudioSoundLoopEnd, 2, kAlways},
    {"audio_sound_get_loop_end", F_AudioSoundGetLoopEnd, 1, kAlways},
    {"audio_group_load", F_AudioGroupLoad, 1, kAlways},
    {"audio_group_unload", F_AudioGroupUnload, 1, kAlways},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1, kAlways},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1, kAlways},
    {"audio_group_name", F_AudioGroupName, 1, kAlways},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1, kAlways},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3, kAlways},
    {"audio_group_get_gain", F_AudioGroupGetGain, 1, kAlways},
    {"audio_group_get_assets", F_AudioGroupGetAssets, 1, kAlways},
    {"audio_sound_get_audio_group", F_AudioSoundGetAudioGroup, 1, kAlways},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6, kAlways},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1, kAlways},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3, kAlways},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 0, kAlways},
    {"audio_queue_sound", F_AudioQueueSound, 4, kAlways},
    {"audio_start_recording", F_AudioStartRecording, 1, kAlways},
    {"audio_stop_recording", F_AudioStopRecording, 1, kAlways},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0, kAlways},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1, kAlways},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, kAlways},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, kAlways},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0, kAlways},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1, kAlways},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 0, kAlways},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0, kAlways},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1, kAlways},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1, kAlways},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4, kAlways},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1, kAlways},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1, kAlways},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1, kAlways},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1, kAlways},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1, kAlways},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1, kAlways},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1, kAlways},
    {"audio_sync_group_is_paused", F_AudioSyncGroupIsPaused, 1, kAlways},
    {"audio_create_stream", F_AudioCreateStream, 1, kAlways},
    {"audio_destroy_stream", F_AudioDestroyStream, 1, kAlways},
    {"audio_bus_create", F_AudioBusCreate, 0, kAlways},
    {"audio_effect_create", F_AudioEffectCreate, -1, kAlways},
    {"audio_bus_get_emitters", F_AudioBusGetEmitters, 1, kAlways},
    {"audio_bus_clear_emitters", F_AudioBusClearEmitters, 1, kAlways},
    {"audio_debug", F_AudioDebug, 1, kAlways},
    {"lin_to_db", F_LinToDb, 1, kAlways},
    {"db_to_lin", F_DbToLin, 1, kAlways},
    // InitPhysicsFunctions: 98 names, rows 1489 to 1586
    {"physics_world_create", nullptr, 1, kAlways},
    {"physics_world_gravity", nullptr, 2, kAlways},
    {"physics_world_update_speed", nullptr, 1, kAlways},
    {"physics_world_update_iterations", nullptr, 1, kAlways},
    {"physics_world_draw_debug", nullptr, 1, kAlways},
    {"physics_pause_enable", nullptr, 1, kAlways},
    {"physics_fixture_create", nullptr, 0, kAlways},
    {"physics_fixture_set_kinematic", nullptr, 1, kAlways},
    {"physics_fixture_set_awake", nullptr, 2, kAlways},
    {"physics_fixture_set_density", nullptr, 2, kAlways},
    {"physics_fixture_set_restitution", nullptr, 2, kAlways},
    {"physics_fixture_set_friction", nullptr, 2, kAlways},
    {"physics_fixture_set_collision_group", nullptr, 2, kAlways},
    {"physics_fixture_set_sensor", nullptr, 2, kAlways},
    {"physics_fixture_set_linear_damping", nullptr, 2, kAlways},
    {"physics_fixture_set_angular_damping", nullptr, 2, kAlways},
    {"physics_fixture_set_circle_shape", nullptr, 2, kAlways},
    {"physics_fixture_set_box_shape", nullptr, 3, kAlways},
    {"physics_fixture_set_edge_shape", nullptr, 5, kAlways},
    {"physics_fixture_set_polygon_shape", nullptr, 1, kAlways},
    {"physics_fixture_set_chain_shape", nullptr, 2, kAlways},
    {"physics_fixture_add_point", nullptr, 3, kAlways},
    {"physics_fixture_bind", nullptr, 2, kAlways},
    {"physics_fixture_bind_ext", nullptr, 4, kAlways},
    {"physics_fixture_delete", nullptr, 1, kAlways},
    {"physics_apply_force", nullptr, 4, kAlways},
    {"physics_apply_impulse", nullptr, 4, kAlways},
    {"physics_apply_angular_impulse", nullptr, 1, kAlways},
    {"physics_apply_local_force", nullptr, 4, kAlways},
    {"physics_apply_local_impulse", nullptr, 4, kAlways},
    {"physics_apply_torque", nullptr, 1, kAlways},
    {"physics_mass_properties", nullptr, 4, kAlways},
    {"physics_draw_debug", nullptr, 0, kAlways},
    {"physics_test_overlap", nullptr, 4, kAlways},
    {"physics_remove_fixture", nullptr, 2, kAlways},
    {"physics_get_friction", nullptr, 1, kAlways},
    {"physics_get_density", nullptr, 1, kAlways},
    {"physics_get_restitution", nullptr, 1, kAlways},
    {"physics_set_friction", nullptr, 2, kAlways},
    {"physics_set_density", nullptr, 2, kAlways},
    {"physics_set_restitution", nullptr, 2, kAlways},
    {"physics_joint_distance_create", nullptr, 7, kAlways},
    {"physics_joint_rope_create", nullptr, 8, kAlways},
    {"physics_joint_revolute_create", nullptr, 11, kAlways},
    {"physics_joint_prismatic_create", nullptr, 13, kAlways},
    {"physics_joint_pulley_create", nullptr, 12, kAlways},
    {"physics_joint_wheel_create", nullptr, 12, kAlways},
    {"physics_joint_gear_create", nullptr, 5, kAlways},
    {"physics_joint_weld_create", nullptr, 8, kAlways},
    {"physics_joint_friction_create", nullptr, 7, kAlways},
    {"physics_joint_enable_motor", nullptr, 2, kAlways},
    {"physics_joint_get_value", nullptr, 2, kAlways},
    {"physics_joint_set_value", nullptr, 3, kAlways},
    {"physics_joint_delete", nullptr, 1, kAlways},
    {"physics_particle_create", nullptr, 8, kAlways},
    {"physics_particle_delete", nullptr, 1, kAlways},
    {"physics_particle_delete_region_circle", nullptr, 3, kAlways},
    {"physics_particle_delete_region_box", nullptr, 4, kAlways},
    {"physics_particle_delete_region_poly", nullptr, 1, kAlways},
    {"physics_particle_set_flags", nullptr, 2, kAlways},
    {"physics_particle_set_category_flags", nullptr, 2, kAlways},
    {"physics_particle_draw", nullptr, 4, kAlways},
    {"physics_particle_draw_ext", nullptr, 9, kAlways},
    {"physics_particle_count", nullptr, 0, kAlways},
    {"physics_particle_get_data", nullptr, 2, kAlways},
    {"physics_particle_get_data_particle", nullptr, 2, kAlways},
    {"physics_particle_group_begin", nullptr, 12, kAlways},
    {"physics_particle_group_circle", nullptr, 2, kAlways},
    {"physics_particle_group_box", nullptr, 3, kAlways},
    {"physics_particle_group_polygon", nullptr, 1, kAlways},
    {"physics_particle_group_add_point", nullptr, 3, kAlways},
    {"physics_particle_group_end", nullptr, 0, kAlways},
    {"physics_particle_group_join", nullptr, 2, kAlways},
    {"physics_particle_group_delete", nullptr, 1, kAlways},
    {"physics_particle_group_count", nullptr, 1, kAlways},
    {"physics_particle_group_get_data", nullptr, 3, kAlways},
    {"physics_particle_group_get_mass", nullptr, 1, kAlways},
    {"physics_particle_group_get_inertia", nullptr, 1, kAlways},
    {"physics_particle_group_get_centre_x", nullptr, 1, kAlways},
    {"physics_particle_group_get_centre_y", nullptr, 1, kAlways},
    {"physics_particle_group_get_vel_x", nullptr, 1, kAlways},
    {"physics_particle_group_get_vel_y", nullptr, 1, kAlways},
    {"physics_particle_group_get_ang_vel", nullptr, 1, kAlways},
    {"physics_particle_group_get_x", nullptr, 1, kAlways},
    {"physics_particle_group_get_y", nullptr, 1, kAlways},
    {"physics_particle_group_get_angle", nullptr, 1, kAlways},
    {"physics_particle_set_group_flags", nullptr, 2, kAlways},
    {"physics_particle_get_group_flags", nullptr, 1, kAlways},
    {"physics_particle_get_max_count", nullptr, 0, kAlways},
    {"physics_particle_get_radius", nullptr, 0, kAlways},
    {"physics_particle_get_density", nullptr, 0, kAlways},
    {"physics_particle_get_damping", nullptr, 0, kAlways},
    {"physics_particle_get_gravity_scale", nullptr, 0, kAlways},
    {"physics_particle_set_max_count", nullptr, 1, kAlways},
    {"physics_particle_set_radius", nullptr, 1, kAlways},
    {"physics_particle_set_density", nullptr, 1, kAlways},
    {"physics_particle_set_damping", nullptr, 1, kAlways},
    {"physics_particle_set_gravity_scale", nullptr, 1, kAlways},
    // InitGamepadFunctions: 29 names, rows 1587 to 1615
    {"gamepad_is_supported", nullptr, 0, kAlways},
    {"gamepad_get_device_count", nullptr, 0, kAlways},
    {"gamepad_is_connected", nullptr, 1, kAlways},
    {"gamepad_get_description", nullptr, 1, kAlways},
    {"gamepad_get_button_threshold", nullptr, 1, kAlways},
    {"gamepad_set_button_threshold", nullptr, 2, kAlways},
    {"gamepad_get_axis_deadzone", nullptr, 1, kAlways},
    {"gamepad_set_axis_deadzone", nullptr, 2, kAlways},
    {"gamepad_button_count", nullptr, 1, kAlways},
    {"gamepad_button_check", nullptr, 2, kAlways},
    {"gamepad_button_check_pressed", nullptr, 2, kAlways},
    {"gamepad_button_check_released", nullptr, 2, kAlways},
    {"gamepad_button_value", nullptr, 2, kAlways},
    {"gamepad_axis_count", nullptr, 1, kAlways},
    {"gamepad_axis_value", nullptr, 2, kAlways},
    {"gamepad_hat_value", nullptr, 2, kAlways},
    {"gamepad_hat_count", nullptr, 1, kAlways},
    {"gamepad_remove_mapping", nullptr, 1, kAlways},
    {"gamepad_test_mapping", nullptr, 2, kAlways},
    {"gamepad_get_mapping", nullptr, 1, kAlways},
    {"gamepad_get_guid", nullptr, 1, kAlways},
    {"gamepad_set_vibration", nullptr, 3, kAlways},
    {"gamepad_add_hardware_mapping_from_string", nullptr, 1, kAlways},
    {"gamepad_add_hardware_mapping_from_file", nullptr, 1, kAlways},
    {"gamepad_get_hardware_mappings", nullptr, 0, kAlways},
    {"gamepad_set_color", nullptr, 2, kAlways},
    {"gamepad_set_colour", nullptr, 2, kAlways},
    {"gamepad_set_option", nullptr, 3, kAlways},
    {"gamepad_get_option", nullptr, 2, kAlways},
    // InitBufferFunctions: 41 names, rows 1616 to 1656
    {"buffer_create", F_BUFFER_Create, 3, kAlways},
    {"buffer_delete", F_BUFFER_Delete, 1, kAlways},
    {"buffer_write", F_BUFFER_Write, 3, kAlways},
    {"buffer_read", F_BUFFER_Read, 2, kAlways},
    {"buffer_poke", F_BUFFER_Poke, 4, kAlways},
    {"buffer_peek", F_BUFFER_Peek, 3, kAlways},
    {"buffer_seek", F_BUFFER_Seek, 3, kAlways},
    {"buffer_save", F_BUFFER_Save, 2, kAlways},
    {"buffer_save_ext", F_BUFFER_Save_Ext, 4, kAlways},
    {"buffer_load", F_BUFFER_Load, 1, kAlways},
    {"buffer_load_ext", F_BUFFER_Load_Ext, 3, kAlways},
    {"buffer_load_partial", F_BUFFER_Load_Partial, 5, kAlways},
    {"buffer_save_async", F_BUFFER_Save_Async, 4, kAlways},
    {"buffer_load_async", F_BUFFER_Load_Async, 4, kAlways},
    {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1, kAlways},
    {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0, kAlways},
    {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2, kAlways},
    {"buffer_copy", F_BUFFER_Copy, 5, kAlways},
    {"buffer_exists", F_BUFFER_Exists, 1, kAlways},
    {"buffer_get_type", F_BUFFER_Get_Type, 1, kAlways},
    {"buffer_get_alignment", F_BUFFER_Get_Alignment, 1, kAlways},
    {"buffer_fill", F_BUFFER_Fill, 5, kAlways},
    {"buffer_get_size", F_BUFFER_Get_Size, 1, kAlways},
    {"buffer_tell", F_BUFFER_Tell, 1, kAlways},
    {"buffer_resize", F_BUFFER_Resize, 2, kAlways},
    {"buffer_md5", F_BUFFER_MD5, 3, kAlways},
    {"buffer_sha1", F_BUFFER_SHA1, 3, kAlways},
    {"buffer_crc32", F_BUFFER_CRC32, 3, kAlways},
    {"buffer_base64_encode", F_BUFFER_Base64_Encode, 3, kAlways},
    {"buffer_base64_decode", F_BUFFER_Base64_Decode, 1, kAlways},
    {"buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3, kAlways},
    {"buffer_sizeof", F_BUFFER_Sizeof, 1, kAlways},
    {"buffer_get_address", F_BUFFER_Get_Address, 1, kAlways},
    {"buffer_get_surface", F_BUFFER_Get_Surface, 3, kAlways},
    {"buffer_set_surface", F_BUFFER_Set_Surface, 3, kAlways},
    {"buffer_set_used_size", F_BUFFER_Set_Used_Size, 2, kAlways},
    {"buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3, kAlways},
    {"buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5, kAlways},
    {"buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5, kAlways},
    {"buffer_compress", F_BUFFER_Compress, 3, kAlways},
    {"buffer_decompress", F_BUFFER_Decompress, 1, kAlways},
    // InitBufferVertexFunctions: 23 names, rows 1657 to 1679
    {"vertex_create_buffer", F_VertexCreateBuffer, 0, kAlways},
    {"vertex_create_buffer_ext", F_VertexCreateBufferExt, 1, kAlways},
    {"vertex_delete_buffer", F_VertexDeleteBuffer, 1, kAlways},
    {"vertex_begin", F_VertexBegin, 2, kAlways},
    {"vertex_end", F_VertexEnd, 1, kAlways},
    {"vertex_position", F_VertexPosition, 3, kAlways},
    {"vertex_position_3d", F_VertexPosition3D, 4, kAlways},
    {"vertex_colour", F_VertexColour, 3, kAlways},
    {"vertex_color", F_VertexColour, 3, kAlways},
    {"vertex_argb", F_VertexArgb, 2, kAlways},
    {"vertex_texcoord", F_VertexTexcoord, 3, kAlways},
    {"vertex_normal", F_VertexNormal, 4, kAlways},
    {"vertex_float1", F_VertexFloat1, 2, kAlways},
    {"vertex_float2", F_VertexFloat2, 3, kAlways},
    {"vertex_float3", F_VertexFloat3, 4, kAlways},
    {"vertex_float4", F_VertexFloat4, 5, kAlways},
    {"vertex_ubyte4", F_VertexUByte4, 5, kAlways},
    {"vertex_submit", F_VertexSubmit, 3, kAlways},
    {"vertex_freeze", F_VertexFreeze, 1, kAlways},
    {"vertex_get_number", F_VertexGetNumber, 1, kAlways},
    {"vertex_get_buffer_size", F_VertexGetBufferSize, 1, kAlways},
    {"vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2, kAlways},
    {"vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4, kAlways},
    // InitNetworkingFunctions: 17 names, rows 1680 to 1696
    {"network_create_socket", nullptr, 1, kAlways},
    {"network_create_socket_ext", nullptr, 2, kAlways},
    {"network_create_server", nullptr, 3, kAlways},
    {"network_create_server_raw", nullptr, 3, kAlways},
    {"network_connect", nullptr, 3, kAlways},
    {"network_connect_raw", nullptr, 3, kAlways},
    {"network_connect_async", nullptr, 3, kAlways},
    {"network_connect_raw_async", nullptr, 3, kAlways},
    {"network_send_packet", nullptr, 3, kAlways},
    {"network_send_raw", nullptr, 3, kAlways},
    {"network_send_broadcast", nullptr, 3, kAlways},
    {"network_send_udp", nullptr, 5, kAlways},
    {"network_send_udp_raw", nullptr, 5, kAlways},
    {"network_resolve", nullptr, 1, kAlways},
    {"network_destroy", nullptr, 1, kAlways},
    {"network_set_timeout", nullptr, 3, kAlways},
    {"network_set_config", nullptr, -1, kAlways},
    // InitShaderFunctions: 18 names, rows 1697 to 1714
    {"shader_set", nullptr, 1, kAlways},
    {"shader_get_name", nullptr, 1, kAlways},
    {"shader_reset", nullptr, 1, kAlways},
    {"shader_current", nullptr, 0, kAlways},
    {"shader_get_uniform", nullptr, 2, kAlways},
    {"shader_get_sampler_index", nullptr, 2, kAlways},
    {"shader_set_uniform_i", nullptr, -1, kAlways},
    {"shader_set_uniform_i_array", nullptr, 2, kAlways},
    {"shader_set_uniform_f", nullptr, -1, kAlways},
    {"shader_set_uniform_f_array", nullptr, 2, kAlways},
    {"shader_set_uniform_f_buffer", nullptr, 4, kAlways},
    {"shader_set_uniform_matrix", nullptr, 1, kAlways},
    {"shader_set_uniform_matrix_array", nullptr, 2, kAlways},
    {"shader_is_compiled", nullptr, 1, kAlways},
    {"shaders_are_supported", nullptr, 0, kAlways},
    {"texture_set_stage", nullptr, 2, kAlways},
    {"texture_get_texel_width", nullptr, 1, kAlways},
    {"texture_get_texel_height", nullptr, 1, kAlways},
    // InitVertexFormats: 11 names, rows 1715 to 1725
    {"vertex_format_begin", F_VertexFormatBegin, 0, kAlways},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0, kAlways},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0, kAlways},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0, kAlways},
    {"vertex_format_add_color", F_VertexFormatAddColour, 0, kAlways},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0, kAlways},
    {"vertex_format_add_textcoord", F_VertexFormatAddTextcoord, 0, kAlways},
    {"vertex_format_add_texcoord", F_VertexFormatAddTextcoord, 0, kAlways},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2, kAlways},
    {"vertex_format_end", F_VertexFormatEnd, 0, kAlways},
    {"vertex_format_delete", F_VertexFormatDelete, 1, kAlways},
    // InitVexloFunctions: 541 names, rows 1726 to 2266
    {"Vexlo_AddVirtualKey", F_IO_AddVirtualKey, 5, kAlways},
    {"Vexlo_DeleteVirtualKey", F_IO_DeleteVirtualKey, 1, kAlways},
    {"Vexlo_ShowVirtualKey", F_IO_ShowVirtualKey, 1, kAlways},
    {"Vexlo_HideVirtualKey", F_IO_HideVirtualKey, 1, kAlways},
    {"virtual_key_add", F_IO_AddVirtualKey, 5, kAlways},
    {"virtual_key_delete", F_IO_DeleteVirtualKey, 1, kAlways},
    {"virtual_key_show", F_IO_ShowVirtualKey, 1, kAlways},
    {"virtual_key_hide", F_IO_HideVirtualKey, 1, kAlways},
    {"push_local_notification", nullptr, -1, kAlways},  // F_StubFuncReal
    {"push_get_first_local_notification", nullptr, -1, kAlways},  // F_StubFuncReal
    {"push_get_next_local_notification", nullptr, -1, kAlways},  // F_StubFuncReal
    {"push_cancel_local_notification", nullptr, -1, kAlways},  // F_StubFuncReal
    {"push_get_application_badge_number", nullptr, -1, kAlways},  // F_StubFuncReal
    {"push_set_application_badge_number", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_available", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_post_score", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_post", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_increment", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_event", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_login", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_logout", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_reset", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_show_achievements", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_show", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_show_leaderboards", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_load_friends", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_load_leaderboard", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_get_pic", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_get_info", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_load_progress", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_send_challenge", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_get_challenges", nullptr, -1, kAlways},  // F_StubFuncReal
    {"achievement_show_challenge_notifications", nullptr, -1, kAlways},  // F_StubFuncReal
    {"cloud_file_save", nullptr, 2, kAlways},
    {"cloud_string_save", nullptr, 2, kAlways},
    {"cloud_synchronise", nullptr, 0, kAlways},
    {"Vexlo_OpenURL", F_Vexlo_OpenURL, 1, kAlways},
    {"Vexlo_OpenURL_ext", F_Vexlo_OpenURL_ext, 2, kAlways},
    {"Vexlo_OpenURL_full", F_Vexlo_OpenURL_full, 3, kAlways},
    {"url_open", F_Vexlo_OpenURL, 1, kAlways},
    {"url_open_ext", F_Vexlo_OpenURL_ext, 2, kAlways},
    {"url_open_full", F_Vexlo_OpenURL_full, 3, kAlways},
    {"url_get_domain", nullptr, 1, kAlways},
    {"clickable_add", nullptr, -1, kAlways},  // F_StubFuncReal
    {"clickable_add_ext", nullptr, -1, kAlways},  // F_StubFuncReal
    {"clickable_change", nullptr, -1, kAlways},  // F_StubFuncReal
    {"clickable_change_ext", nullptr, -1, kAlways},  // F_StubFuncReal
    {"clickable_delete", nullptr, -1, kAlways},  // F_StubFuncReal
    {"clickable_exists", nullptr, -1, kAlways},  // F_StubFuncReal
    {"clickable_set_style", nullptr, -1, kAlways},  // F_StubFuncReal
    {"shop_leave_rating", nullptr, 4, kAlways},
    {"Vexlo_GetTimer", nullptr, 0, kAlways},
    {"Vexlo_GetPlatform", nullptr, 0, kAlways},
    {"Vexlo_GetDevice", nullptr, 0, kAlways},
    {"Vexlo_GetCPUDetails", nullptr, 0, kAlways},
    {"Vexlo_GetConfig", F_Vexlo_GetConfig, 0, kAlways},
    {"get_timer", nullptr, 0, kAlways},
    {"os_get_config", F_Vexlo_GetConfig, 0, kAlways},
    {"os_get_info", F_Vexlo_OsGetInfo, 0, kAlways},
    {"os_get_language", F_Vexlo_GetLanguage, 0, kAlways},
    {"os_get_region", F_Vexlo_GetRegion, 0, kAlways},
    {"os_request_permission", F_Vexlo_RequestPermission, 1, kAlways},
    {"os_check_permission", F_Vexlo_CheckPermission, 1, kAlways},
    {"code_is_compiled", nullptr, 0, kAlways},
    {"display_get_dpi_x", F_Vexlo_GetDPIX, 0, kAlways},
    {"display_get_dpi_y", F_Vexlo_GetDPIY, 0, kAlways},
    {"display_set_gui_size", nullptr, 2, kAlways},
    {"display_get_gui_width", nullptr, 0, kAlways},
    {"display_get_gui_height", nullptr, 0, kAlways},
    {"display_set_gui_maximise", nullptr, 2, kAlways},
    {"display_set_gui_maximize", nullptr, 2, kAlways},
    {"achievement_login_status", nullptr, -1, kAlways},  // F_StubFuncReal
    {"Vexlo_MouseCheckButton", F_Vexlo_MouseCheckButton, 2, kAlways},
    {"Vexlo_MouseCheckButtonPressed", F_Vexlo_MouseCheckButtonPressed, 2, kAlways},
    {"Vexlo_MouseCheckButtonReleased", F_Vexlo_MouseCheckButtonReleased, 2, kAlways},
    {"Vexlo_MouseX", nullptr, 1, kAlways},
    {"Vexlo_MouseY", nullptr, 1, kAlways},
    {"Vexlo_MouseXRaw", F_Vexlo_MouseXRaw, 1, kAlways},
    {"Vexlo_MouseYRaw", F_Vexlo_MouseYRaw, 1, kAlways},
    {"Vexlo_GetTiltX", nullptr, 0, kAlways},
    {"Vexlo_GetTiltY", nullptr, 0, kAlways},
    {"Vexlo_GetTiltZ", nullptr, 0, kAlways},
    {"Vexlo_IsKeypadOpen", nullptr, 0, kAlways},
    {"device_mouse_check_button", F_Vexlo_MouseCheckButton, 2, kAlways},
    {"device_mouse_check_button_pressed", F_Vexlo_MouseCheckButtonPressed, 2, kAlways},
    {"device_mouse_check_button_released", F_Vexlo_MouseCheckButtonReleased, 2, kAlways},
    {"device_mouse_x", nullptr, 1, kAlways},
    {"device_mouse_y", nullptr, 1, kAlways},
    {"device_mouse_raw_x", F_Vexlo_MouseXRaw, 1, kAlways},
    {"device_mouse_raw_y", F_Vexlo_MouseYRaw, 1, kAlways},
    {"device_mouse_x_to_gui", F_MouseXToGUI, 1, kAlways},
    {"device_mouse_y_to_gui", F_MouseYToGUI, 1, kAlways},
    {"device_get_tilt_x", nullptr, 0, kAlways},
    {"device_get_tilt_y", nullptr, 0, kAlways},
    {"device_get_tilt_z", nullptr, 0, kAlways},
    {"device_is_keypad_open", nullptr, 0, kAlways},
    {"os_is_paused", F_Vexlo_OSPauseEvent, 0, kAlways},
    {"window_has_focus", F_Vexlo_OSHasFocus, 0, kAlways},
    {"base64_encode", nullptr, 1, kAlways},
    {"base64_decode", nullptr, 1, kAlways},
    {"md5_string_unicode", nullptr, 1, kAlways},
    {"md5_string_utf8", nullptr, 1, kAlways},
    {"md5_file", nullptr, 1, kAlways},
    {"sha1_string_unicode", nullptr, 1, kAlways},
    {"sha1_string_utf8", nullptr, 1, kAlways},
    {"sha1_file", nullptr, 1, kAlways},
    {"os_is_network_connected", F_Vexlo_IsNetworkConnected, 0, kAlways},
    {"os_powersave_enable", F_Vexlo_PowersaveEnable, 1, kAlways},
    {"os_lock_orientation", F_Vexlo_LockOrientation, 1, kAlways},
    {"os_set_orientation_lock", F_Vexlo_SetLockOrientation, 2, kAlways},
    {"analytics_event", nullptr, 1, kAlways},
    {"analytics_event_ext", nullptr, -1, kAlways},
    {"winphone_tile_title", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_count", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_back_title", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_back_content", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_back_content_wide", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_front_image", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_front_image_small", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_front_image_wide", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_back_image", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_back_image_wide", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_background_color", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_background_colour", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_icon_image", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_small_icon_image", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_wide_content", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_cycle_images", nullptr, -1, kAlways},  // F_StubFuncReal
    {"winphone_tile_small_background_image", nullptr, -1, kAlways},  // F_StubFuncReal
    {"qsl_release_mode", F_QSLReleaseMode, 1, kAlways},
    {"application_surface_draw_enable", F_QSLApplicationSurfaceDrawEnable, 1, kAlways},
    {"application_get_position", nullptr, 0, kAlways},
    {"application_surface_enable", F_AppSurfaceEnable, 1, kAlways},
    {"application_surface_is_enabled", F_AppSurfaceIsEnabled, 0, kAlways},
    {"extension_stubfunc_real", nullptr, -1, kAlways},  // F_StubFuncReal
    {"extension_stubfunc_string", nullptr, -1, kAlways},  // F_StubFuncString
    {"ps4_share_screenshot_enable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps4_share_video_enable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps4_touchpad_mouse_enable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_get_user_count", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_get_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_get_activating_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_user_is_active", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_user_is_guest", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_user_is_signed_in", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_user_is_remote", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_gamedisplayname_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_appdisplayname_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_user_id_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_agegroup_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_gamerscore_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_reputation_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_user_for_pad", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_pad_count_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_pad_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_sponsor_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_show_account_picker", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_sprite_add_from_gamerpicture", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_show_profile_card_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_verify_string_async", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_find_controller_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_generate_player_session_id", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_set_savedata_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_get_savedata_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_get_file_error", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_set_savedata_uwp_compatibility", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_was_terminated", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_is_suspending", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_is_constrained", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_suspend", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_show_help", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_check_privilege", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_fire_event", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_get_stats_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_setup", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_set_stat_real", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_set_stat_int", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_set_stat_string", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_delete_stat", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_get_stat", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_get_stat_names", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_add_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_remove_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_flush_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_get_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_stats_get_social_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_achievements_set_progress", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_get_achievement", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxseriesxs_set_high_frame_rate", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxseriesxs_get_high_frame_rate", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxseriesxs_supports_high_frame_rate", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_streaming_is_enabled", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_streaming_set_show_controls", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_streaming_get_show_controls", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_streaming_get_info", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_set_rich_presence", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_update_recent_players", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_create", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_find", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_start", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_stop", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_session_get_users", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_session_leave", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_send_invites", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_set_joinable_session", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_join_invite", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_join_session", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_matchmaking_set_find_timeout", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_chat_add_user_to_channel", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_chat_remove_user_from_channel", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_chat_set_muted", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_chat_get_muted", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_chat_add_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_chat_remove_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_chat_set_communication_relationship", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_set_service_configuration_id", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxone_read_player_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_get_user_count", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_get_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_get_activating_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_user_is_active", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_user_is_guest", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_user_is_signed_in", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_user_is_signing_in", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_user_is_remote", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_gamedisplayname_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_appdisplayname_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_gamertag_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_user_id_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_agegroup_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_gamerscore_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_reputation_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_user_for_pad", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_pad_count_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_pad_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_sponsor_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_show_account_picker", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_sprite_add_from_gamerpicture", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_show_profile_card_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_verify_string_async", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_get_token_and_signature", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_generate_player_session_id", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_read_player_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_achievement_show_achievements", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_achievement_load_friends", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_achievement_load_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_set_savedata_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_get_savedata_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_get_file_error", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"uwp_was_terminated", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"uwp_is_suspending", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"uwp_is_constrained", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"uwp_suspend", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"uwp_show_help", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"uwp_check_privilege", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_fire_event", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_get_stats_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_setup", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_set_stat_real", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_set_stat_int", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_set_stat_string", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_delete_stat", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_get_stat", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_get_stat_names", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_add_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_remove_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_flush_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_get_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_stats_get_social_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_achievements_set_progress", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_set_rich_presence", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_create", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_find", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_start", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_stop", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_session_get_users", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_session_leave", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_send_invites", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_set_joinable_session", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_join_invite", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_join_session", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_matchmaking_set_find_timeout", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_chat_add_user_to_channel", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_chat_remove_user_from_channel", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_chat_set_muted", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_chat_get_muted", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_chat_add_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_chat_remove_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_chat_set_communication_relationship", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"xboxlive_set_service_configuration_id", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_save_data_backup", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_get_leaderboard_score_range", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_default_user_name", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_name_for_pad", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_age_level_for_pad", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_account_id_for_pad", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_unlock_trophy", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_get_trophy_unlock_state", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_init_np_libs", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_exit_np_libs", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_get_leaderboard_score", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_post_leaderboard_score", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_post_leaderboard_score_comment", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_check_np_availability", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_tick_error_dialog", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_get_friends_scores", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_name_for_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_default_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_user_for_pad", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_reset_create_params", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_add_create_param", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_create", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_get_users", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_get_owner", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_set_closed", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_set_open", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_set_hidden", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_reset_find_params", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_add_find_param", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_find", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_join", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_leave", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_update", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_start", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_stop", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_session_invite_start", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_send_invites_no_ui", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_send_invites", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_tick_invites", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"matchmaking_join_invite", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_matchmaking_create_game_session", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_set_content_restriction", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_load_modules", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_get_avatar_url", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_get_tus_data", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_set_tus_data", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_get_tus_variable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_set_tus_variable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_delete_tus_data", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_content_restriction_add", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_mask_profanity", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_tick", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_init_trophy", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_init_leaderboard", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_np_status", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_show_error_dialog", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps4_gamepad_reset_color", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps4_gamepad_reset_colour", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"qvk_start_movie_recording", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"qvk_stop_movie_recording", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"qvk_pause_movie_recording", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"qvk_resume_movie_recording", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"qvk_rewarded_ad", nullptr, -1, kAlways},  // F_StubFuncReal
    {"qvk_record_input_playback", F_RecordInputPlayback, 1, kAlways},
    {"qvk_save_input_playback", F_SaveInputPlayback, 1, kAlways},
    {"qvk_input_playback", F_InputPlayback, 1, kAlways},
    {"ps5_share_features_enable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_share_features_disable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_reset_color", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_reset_colour", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_set_vibration_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_set_trigger_effect_off", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_set_trigger_effect_feedback", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_set_trigger_effect_weapon", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_set_trigger_effect_vibration", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_gamepad_get_trigger_effect_state", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"ps5_set_high_frame_rate", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_account_id_for_pad", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_communication_restriction_status", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"psn_post_uds_event", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"video_open", nullptr, 1, kAlways},
    {"video_close", nullptr, 0, kAlways},
    {"video_draw", nullptr, 0, kAlways},
    {"video_set_volume", nullptr, 1, kAlways},
    {"video_pause", nullptr, 0, kAlways},
    {"video_resume", nullptr, 0, kAlways},
    {"video_enable_loop", nullptr, 1, kAlways},
    {"video_seek_to", nullptr, 1, kAlways},
    {"video_get_duration", nullptr, 0, kAlways},
    {"video_get_position", nullptr, 0, kAlways},
    {"video_get_status", nullptr, 0, kAlways},
    {"video_get_format", nullptr, 0, kAlways},
    {"video_is_looping", nullptr, 0, kAlways},
    {"video_get_volume", nullptr, 0, kAlways},
    {"switch_get_operation_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_get_performance_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_set_performance_config", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_set_cpu_boost_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_get_performance_config", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_language_get_desired_language", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_set_local_network_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_vibration_permitted", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_show_strap_guide", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_show", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_defaults", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_all", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_identification_color", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_identification_colour", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_show_explain_text", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_show_identification_colors", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_show_identification_colours", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_left_justify", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_permit_joycon_dual", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_singleplayer_only", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_maintain_connections", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_player_min", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_player_max", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_set_explain_text", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_get_player_count", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_support_get_selected_id", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_joycon_set_holdtype", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_joycon_get_holdtype", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_joycon_left_connected", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_joycon_right_connected", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_set_supported_styles", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_get_supported_styles", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_set_handheld_activation_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_get_handheld_activation_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_vibrate_hd", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_acceleration", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_angular_velocity", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_direction", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_angle", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_is_at_rest", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_get_sixaxis_handle_count", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_set_gyro_zero_drift_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_get_gyro_zero_drift_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_is_sensor_fusion_enabled", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_enable_sensor_fusion", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_set_sensor_fusion_params", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_get_sensor_fusion_params", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_reset_sensor_fusion_params", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_screenshot_disable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_screenshot_enable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_screenshot_set_orientation", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_recording_enable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_recording_disable", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_save_data_mount", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_save_data_commit", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_save_data_unmount", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_theme_set", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_add_ssl_certificate", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_set_net_autoconnect", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_get_accounts", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_get_nickname", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_get_handle", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_open_preselected_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_open_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_close_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_login_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_is_user_open", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_is_user_online", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_select_account", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_get_online_token", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_network_service_available", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_get_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_set_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_accounts_get_netid", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_common_config_set_all", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_common_config_set_exposure_time", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_common_config_set_light_target", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_common_config_set_gain", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_common_config_is_negative_image_used", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_cluster_config_set_defaults", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_cluster_config_set_window_of_interest", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_cluster_config_set_object_intensity_min", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_cluster_config_set_external_light_filtering", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_cluster_create_state_buffer", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_moment_config_set_defaults", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_moment_config_set_window_of_interest", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_moment_config_set_preprocess", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_moment_create_state_buffer", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_image_config_set_defaults", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_image_config_set_format", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_image_config_set_orig_format", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_image_config_set_trimming_format", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_image_config_set_trimming_start", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_image_config_set_external_light_filtering", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_image_create_state_buffers", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_hand_config_set_mode", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_irsensor_hand_create_state_buffers", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_load", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_unload", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_get_value", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_is_looping", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_get_loop_end_position", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_get_loop_interval", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_get_loop_start_position", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_get_length", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_bnvib_get_sampling_rate", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_start", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_stop", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_create", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_leave", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_find", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_join", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_autojoin", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_close_participation", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_open_participation", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_matchmaking_session_update_description", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_gameserver_login_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_gameserver_logout_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_get_default_joycon_assignment", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_set_default_joycon_assignment", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_start_lr_assignment", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_controller_stop_lr_assignment", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_leaderboard_get_scores", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_leaderboard_post_score", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_leaderboard_post_common_data", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_login_prearranged_user", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_leaderboard_set_user_data", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_leaderboard_get_user_data", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_leaderboard_set_score", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_leaderboard_delete_score", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_leaderboard_get_scores_range", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_leaderboard_get_scores_near", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_create", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_join", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_join_alias", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_find", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_matchmake", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_destroy", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_update", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_create_alias", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_npln_session_send_data", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_show_os_code", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_get_os_code_info", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_begin", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_end", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_set_application_code", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_set_dialog_message", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_set_fullscreen_message", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_error_set_language_code", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_free_communication_start", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_free_communication_end", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_free_communication_available", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_check_profanity", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    {"switch_mask_profanity", nullptr, -1, kAlways},  // F_Platform_Function_Not_Supported
    // InitJavaScriptFunctions: 27 names, rows 2267 to 2293
    {"@@NewQSLObject@@", F_JSNewQSLObject, 0, kAlways},
    {"@@NewQSLArray@@", F_NewQSLArray, 0, kAlways},
    {"@@This@@", F_JSThis, 0, kAlways},
    {"@@Global@@", F_JSGlobal, 0, kAlways},
    {"@@try_hook@@", nullptr, 2, kAlways},
    {"@@try_unhook@@", nullptr, 0, kAlways},
    {"@@throw@@", nullptr, 1, kAlways},
    {"@@finish_catch@@", nullptr, 0, kAlways},
    {"@@finish_finally@@", nullptr, 0, kAlways},
    {"$PRINT", F_JSPrint, 1, kAlways},
    {"$FAIL", F_JSError, 1, kAlways},
    {"$ERROR", F_JSError, 1, kAlways},
    {"ERROR", F_JSError, 1, kAlways},
    {"testFailed", F_JSError, 1, kAlways},
    {"@@typeof@@", F_JSTypeof, 1, kAlways},
    {"@@new@@", F_JSNew, 1, kAlways},
    {"@@delete@@", F_JSDelete, 1, kAlways},
    {"exception_unhandled_handler", F_ExceptionUnhandledHandler, 1, kAlways},
    {"@@instanceof@@", F_JSInstanceOf, 2, kAlways},
    {"@@Null@@", F_JSNull, 0, kAlways},
    {"@@NullObject@@", F_JSNullObject, 0, kAlways},
    {"@@Other@@", F_JSOther, 0, kAlways},
    {"@@GetInstance@@", F_JSGetInstance, 1, kAlways},
    {"@@GlobalScope@@", F_JSGlobalScope, 0, kAlways},
    {"@@NewObject@@", F_JSNewObject, 0, kAlways},
    {"@@NewProperty@@", F_JSNewProperty, 0, kAlways},
    {"@@CopyStatic@@", F_CopyStatic, 1, kAlways},
    // InitMetroFunctions: 54 names, rows 2294 to 2347
    {"win8_livetile_tile_notification", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_tile_clear", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_badge_notification", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_badge_clear", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_queue_enable", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_appbar_enable", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_appbar_add_element", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_appbar_remove_element", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_share_image", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_share_screenshot", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_share_file", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_share_url", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_share_text", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_settingscharm_add_entry", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_settingscharm_add_html_entry", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_settingscharm_add_xaml_entry", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_settingscharm_set_xaml_property", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_settingscharm_get_xaml_property", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_settingscharm_remove_entry", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_search_enable", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_search_disable", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_search_add_suggestions", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_device_touchscreen_available", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_secondarytile_pin", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_secondarytile_delete", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_secondarytile_badge_notification", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_notification_begin", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_notification_secondary_begin", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_notification_expiry", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_notification_tag", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_notification_text_add", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_notification_image_add", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"win8_livetile_notification_end", nullptr, -1, kAlways},  // F_Vexlo_Win8_NULL
    {"uwp_livetile_tile_clear", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_badge_notification", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_badge_clear", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_queue_enable", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_secondarytile_pin", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_secondarytile_delete", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_secondarytile_badge_notification", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_secondarytile_tile_clear", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_secondarytile_badge_clear", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_begin", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_secondary_begin", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_expiry", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_tag", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_text_add", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_image_add", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_end", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_livetile_notification_template_add", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_appbar_enable", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_appbar_add_element", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_appbar_remove_element", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    {"uwp_device_touchscreen_available", nullptr, -1, kAlways},  // F_Vexlo_WinUWP_NULL
    // CLayerManager::InitLayerFunctions: 184 names, rows 2348 to 2531
    {"layer_get_id", nullptr, 1, kAlways},
    {"layer_get_id_at_depth", nullptr, 1, kAlways},
    {"layer_get_depth", nullptr, 1, kAlways},
    {"layer_create", nullptr, 2, kAlways},
    {"layer_destroy", nullptr, 1, kAlways},
    {"layer_destroy_instances", nullptr, 1, kAlways},
    {"layer_add_instance", nullptr, 2, kAlways},
    {"layer_has_instance", nullptr, 2, kAlways},
    {"layer_set_visible", nullptr, 2, kAlways},
    {"layer_get_visible", nullptr, 1, kAlways},
    {"layer_exists", nullptr, 1, kAlways},
    {"layer_x", nullptr, 2, kAlways},
    {"layer_y", nullptr, 2, kAlways},
    {"layer_get_x", nullptr, 1, kAlways},
    {"layer_get_y", nullptr, 1, kAlways},
    {"layer_hspeed", nullptr, 2, kAlways},
    {"layer_vspeed", nullptr, 2, kAlways},
    {"layer_get_hspeed", nullptr, 1, kAlways},
    {"layer_get_vspeed", nullptr, 1, kAlways},
    {"layer_script_begin", nullptr, 2, kAlways},
    {"layer_script_end", nullptr, 2, kAlways},
    {"layer_shader", nullptr, 2, kAlways},
    {"layer_get_script_begin", nullptr, 1, kAlways},
    {"layer_get_script_end", nullptr, 1, kAlways},
    {"layer_get_shader", nullptr, 1, kAlways},
    {"layer_set_target_room", nullptr, 1, kAlways},
    {"layer_get_target_room", nullptr, 0, kAlways},
    {"layer_reset_target_room", nullptr, 0, kAlways},
    {"layer_get_all", nullptr, 0, kAlways},
    {"layer_get_all_elements", nullptr, 1, kAlways},
    {"layer_get_name", nullptr, 1, kAlways},
    {"layer_depth", nullptr, 2, kAlways},
    {"layer_get_element_layer", nullptr, 1, kAlways},
    {"layer_get_element_type", nullptr, 1, kAlways},
    {"layer_element_move", nullptr, 2, kAlways},
    {"layer_force_draw_depth", nullptr, 2, kAlways},
    {"layer_is_draw_depth_forced", nullptr, 0, kAlways},
    {"layer_get_forced_depth", nullptr, 0, kAlways},
    {"layer_background_get_id", nullptr, 1, kAlways},
    {"layer_background_exists", nullptr, 2, kAlways},
    {"layer_background_create", nullptr, 2, kAlways},
    {"layer_background_destroy", nullptr, 1, kAlways},
    {"layer_background_visible", nullptr, 2, kAlways},
    {"layer_background_htiled", nullptr, 2, kAlways},
    {"layer_background_vtiled", nullptr, 2, kAlways},
    {"layer_background_xscale", nullptr, 2, kAlways},
    {"layer_background_yscale", nullptr, 2, kAlways},
    {"layer_background_stretch", nullptr, 2, kAlways},
    {"layer_background_blend", nullptr, 2, kAlways},
    {"layer_background_alpha", nullptr, 2, kAlways},
    {"layer_background_index", nullptr, 2, kAlways},
    {"layer_background_speed", nullptr, 2, kAlways},
    {"layer_background_sprite", nullptr, 2, kAlways},
    {"layer_background_change", nullptr, 2, kAlways},
    {"layer_background_get_visible", nullptr, 1, kAlways},
    {"layer_background_get_sprite", nullptr, 1, kAlways},
    {"layer_background_get_htiled", nullptr, 1, kAlways},
    {"layer_background_get_vtiled", nullptr, 1, kAlways},
    {"layer_background_get_xscale", nullptr, 1, kAlways},
    {"layer_background_get_yscale", nullptr, 1, kAlways},
    {"layer_background_get_stretch", nullptr, 1, kAlways},
    {"layer_background_get_blend", nullptr, 1, kAlways},
    {"layer_background_get_alpha", nullptr, 1, kAlways},
    {"layer_background_get_index", nullptr, 1, kAlways},
    {"layer_background_get_speed", nullptr, 1, kAlways},
    {"layer_sprite_get_id", nullptr, 2, kAlways},
    {"layer_sprite_exists", nullptr, 2, kAlways},
    {"layer_sprite_create", nullptr, 4, kAlways},
    {"layer_sprite_destroy", nullptr, 1, kAlways},
    {"layer_sprite_change", nullptr, 2, kAlways},
    {"layer_sprite_index", nullptr, 2, kAlways},
    {"layer_sprite_speed", nullptr, 2, kAlways},
    {"layer_sprite_xscale", nullptr, 2, kAlways},
    {"layer_sprite_yscale", nullptr, 2, kAlways},
    {"layer_sprite_angle", nullptr, 2, kAlways},
    {"layer_sprite_blend", nullptr, 2, kAlways},
    {"layer_sprite_alpha", nullptr, 2, kAlways},
    {"layer_sprite_x", nullptr, 2, kAlways},
    {"layer_sprite_y", nullptr, 2, kAlways},
    {"layer_sprite_get_sprite", nullptr, 1, kAlways},
    {"layer_sprite_get_index", nullptr, 1, kAlways},
    {"layer_sprite_get_speed", nullptr, 1, kAlways},
    {"layer_sprite_get_xscale", nullptr, 1, kAlways},
    {"layer_sprite_get_yscale", nullptr, 1, kAlways},
    {"layer_sprite_get_angle", nullptr, 1, kAlways},
    {"layer_sprite_get_blend", nullptr, 1, kAlways},
    {"layer_sprite_get_alpha", nullptr, 1, kAlways},
    {"layer_sprite_get_x", nullptr, 1, kAlways},
    {"layer_sprite_get_y", nullptr, 1, kAlways},
    {"instance_activate_layer", nullptr, 1, kAlways},
    {"instance_deactivate_layer", nullptr, 1, kAlways},
    {"layer_tilemap_get_id", F_LayerTilemapGetID, 1, kAlways},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2, kAlways},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6, kAlways},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1, kAlways},
    {"tilemap_tileset", F_TilemapTileset, 2, kAlways},
    {"tilemap_x", F_TilemapX, 2, kAlways},
    {"tilemap_y", F_TilemapY, 2, kAlways},
    {"tilemap_set", F_TilemapSet, 4, kAlways},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4, kAlways},
    {"tileset_get_texture", F_TilesetGetTexture, 1, kAlways},
    {"tileset_get_uvs", F_TilesetGetBaseUV, 1, kAlways},
    {"tileset_get_name", F_TilesetGetName, 1, kAlways},
    {"tileset_get_info", F_TilesetGetInfo, 1, kAlways},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1, kAlways},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1, kAlways},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1, kAlways},
    {"tilemap_get_width", F_TilemapGetWidth, 1, kAlways},
    {"tilemap_get_height", F_TilemapGetHeight, 1, kAlways},
    {"tilemap_set_width", F_TilemapSetWidth, 1, kAlways},
    {"tilemap_set_height", F_TilemapSetHeight, 1, kAlways},
    {"tilemap_get_x", F_TilemapGetX, 1, kAlways},
    {"tilemap_get_y", F_TilemapGetY, 1, kAlways},
    {"tilemap_get", F_TilemapGet, 3, kAlways},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3, kAlways},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3, kAlways},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3, kAlways},
    {"tilemap_clear", F_TilemapClear, 2, kAlways},
    {"draw_tilemap", F_DrawTilemap, 3, kAlways},
    {"draw_tile", F_DrawTile, 5, kAlways},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1, kAlways},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0, kAlways},
    {"tilemap_set_mask", F_TilemapSetMask, 2, kAlways},
    {"tilemap_get_mask", F_TilemapGetMask, 1, kAlways},
    {"tilemap_get_frame", F_TilemapGetFrame, 1, kAlways},
    {"tile_set_empty", F_TileSetEmpty, 1, kAlways},
    {"tile_set_index", F_TileSetIndex, 2, kAlways},
    {"tile_set_flip", F_TileSetFlip, 2, kAlways},
    {"tile_set_mirror", F_TileSetMirror, 2, kAlways},
    {"tile_set_rotate", F_TileSetRotate, 2, kAlways},
    {"tile_get_empty", F_TilemapTileGetEmpty, 1, kAlways},
    {"tile_get_index", F_TilemapTileGetIndex, 1, kAlways},
    {"tile_get_flip", F_TilemapTileGetFlip, 1, kAlways},
    {"tile_get_mirror", F_TilemapTileGetMirror, 1, kAlways},
    {"tile_get_rotate", F_TilemapTileGetRotate, 1, kAlways},
    {"layer_tile_exists", nullptr, 2, kAlways},
    {"layer_tile_create", nullptr, 8, kAlways},
    {"layer_tile_destroy", nullptr, 1, kAlways},
    {"layer_tile_change", nullptr, 2, kAlways},
    {"layer_tile_xscale", nullptr, 2, kAlways},
    {"layer_tile_yscale", nullptr, 2, kAlways},
    {"layer_tile_blend", nullptr, 2, kAlways},
    {"layer_tile_alpha", nullptr, 2, kAlways},
    {"layer_tile_x", nullptr, 2, kAlways},
    {"layer_tile_y", nullptr, 2, kAlways},
    {"layer_tile_region", nullptr, 5, kAlways},
    {"layer_tile_visible", nullptr, 2, kAlways},
    {"layer_tile_get_sprite", nullptr, 1, kAlways},
    {"layer_tile_get_xscale", nullptr, 1, kAlways},
    {"layer_tile_get_yscale", nullptr, 1, kAlways},
    {"layer_tile_get_blend", nullptr, 1, kAlways},
    {"layer_tile_get_alpha", nullptr, 1, kAlways},
    {"layer_tile_get_x", nullptr, 1, kAlways},
    {"layer_tile_get_y", nullptr, 1, kAlways},
    {"layer_tile_get_region", nullptr, 1, kAlways},
    {"layer_tile_get_visible", nullptr, 1, kAlways},
    {"layer_instance_get_instance", nullptr, 1, kAlways},
    {"layer_sequence_create", nullptr, 4, kAlways},
    {"layer_sequence_destroy", nullptr, 1, kAlways},
    {"layer_sequence_exists", nullptr, 2, kAlways},
    {"layer_sequence_x", nullptr, 2, kAlways},
    {"layer_sequence_y", nullptr, 2, kAlways},
    {"layer_sequence_angle", nullptr, 2, kAlways},
    {"layer_sequence_xscale", nullptr, 2, kAlways},
    {"layer_sequence_yscale", nullptr, 2, kAlways},
    {"layer_sequence_headpos", nullptr, 2, kAlways},
    {"layer_sequence_headdir", nullptr, 2, kAlways},
    {"layer_sequence_pause", nullptr, 1, kAlways},
    {"layer_sequence_play", nullptr, 1, kAlways},
    {"layer_sequence_speedscale", nullptr, 2, kAlways},
    {"layer_sequence_get_x", nullptr, 1, kAlways},
    {"layer_sequence_get_y", nullptr, 1, kAlways},
    {"layer_sequence_get_angle", nullptr, 1, kAlways},
    {"layer_sequence_get_xscale", nullptr, 1, kAlways},
    {"layer_sequence_get_yscale", nullptr, 1, kAlways},
    {"layer_sequence_get_headpos", nullptr, 1, kAlways},
    {"layer_sequence_get_headdir", nullptr, 1, kAlways},
    {"layer_sequence_get_sequence", nullptr, 1, kAlways},
    {"layer_sequence_get_instance", nullptr, 1, kAlways},
    {"layer_sequence_is_paused", nullptr, 1, kAlways},
    {"layer_sequence_is_finished", nullptr, 1, kAlways},
    {"layer_sequence_get_speedscale", nullptr, 1, kAlways},
    {"layer_sequence_get_length", nullptr, 1, kAlways},
    {"sequence_instance_exists", nullptr, 1, kAlways},
    // Rollback::InitMultiplayerFunctions: 20 names, rows 2532 to 2551
    {"rollback_use_manual_start", nullptr, 0, kAlways},
    {"rollback_use_late_join", nullptr, 0, kAlways},
    {"rollback_chat", nullptr, 2, kAlways},
    {"rollback_use_player_prefs", nullptr, 1, kAlways},
    {"rollback_set_player_prefs", nullptr, 1, kAlways},
    {"rollback_get_player_prefs", nullptr, 1, kAlways},
    {"rollback_define_player", nullptr, 1, kAlways},
    {"rollback_define_input", nullptr, 1, kAlways},
    {"rollback_define_mock_input", nullptr, 1, kAlways},
    {"rollback_define_input_frame_delay", nullptr, 1, kAlways},
    {"rollback_define_extra_network_latency", nullptr, 1, kAlways},
    {"rollback_create_game", nullptr, 1, kAlways},
    {"rollback_join_game", nullptr, 1, kAlways},
    {"rollback_start_game", nullptr, 1, kAlways},
    {"rollback_leave_game", nullptr, 1, kAlways},
    {"rollback_get_input", nullptr, 1, kAlways},
    {"rollback_get_info", nullptr, 1, kAlways},
    {"rollback_use_random_input", nullptr, 1, kAlways},
    {"rollback_display_events", nullptr, 1, kAlways},
    {"rollback_sync_on_frame", nullptr, 1, kAlways},
    // Wallpaper::InitWallpaperFunctions: 1 name, rows 2552 to 2552
    {"wallpaper_set_config", nullptr, 1, kAlways},
};
// clang-format on

const BuiltinGroupSlice g_BuiltinGroups[static_cast<int>(BuiltinGroup::Count)] = {
    {"CCameraManager::SetupQSLFunctions", 0, 48},
    {"InitGameFunctions", 48, 101},
    {"InitMathFunctions", 149, 177},
    {"InitGraphicFunctions", 326, 270},
    {"InitActionFunctions", 596, 0},
    {"InitFileFunctions", 596, 68},
    {"InitResourceFunctions", 664, 211},
    {"InitInteractionFunctions", 875, 46},
    {"AddGestureFunctions", 921, 22},
    {"Init3DFunctions", 943, 100},
    {"InitParticlesFunctions", 1043, 62},
    {"InitMiscFunctions", 1105, 110},
    {"InitTimeFunctions", 1215, 21},
    {"InitDataStructuresFunctions", 1236, 137},
    {"InitSoundFunctions", 1373, 116},
    {"InitPhysicsFunctions", 1489, 98},
    {"InitGamepadFunctions", 1587, 29},
    {"InitBufferFunctions", 1616, 41},
    {"InitBufferVertexFunctions", 1657, 23},
    {"InitNetworkingFunctions", 1680, 17},
    {"InitShaderFunctions", 1697, 18},
    {"InitVertexFormats", 1715, 11},
    {"InitVexloFunctions", 1726, 541},
    {"InitJavaScriptFunctions", 2267, 27},
    {"InitMetroFunctions", 2294, 54},
    {"CLayerManager::InitLayerFunctions", 2348, 184},
    {"Rollback::InitMultiplayerFunctions", 2532, 20},
    {"Wallpaper::InitWallpaperFunctions", 2552, 1},
};
