// The camera_* and view_* built-ins: cameras named by id, the running room's views by index.
#pragma once

#include "value/rvalue.h"

class CInstance;

#define CAMERA_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

CAMERA_NATIVE(F_CameraCreate);
CAMERA_NATIVE(F_CameraCreateView);
CAMERA_NATIVE(F_CameraDestroy);
CAMERA_NATIVE(F_CameraApply);
CAMERA_NATIVE(F_CameraCopyTransforms);
CAMERA_NATIVE(F_CameraGetActive);
CAMERA_NATIVE(F_CameraGetDefault);
CAMERA_NATIVE(F_CameraSetDefault);
CAMERA_NATIVE(F_CameraSetViewMat);
CAMERA_NATIVE(F_CameraSetProjMat);
CAMERA_NATIVE(F_CameraSetUpdateScript);
CAMERA_NATIVE(F_CameraSetBeginScript);
CAMERA_NATIVE(F_CameraSetEndScript);
CAMERA_NATIVE(F_CameraSetViewPos);
CAMERA_NATIVE(F_CameraSetViewSize);
CAMERA_NATIVE(F_CameraSetViewSpeed);
CAMERA_NATIVE(F_CameraSetViewBorder);
CAMERA_NATIVE(F_CameraSetViewAngle);
CAMERA_NATIVE(F_CameraSetViewTarget);
// Every field at once: camera, x, y, width, height, speeds, borders, angle, target. Not
// registered under a script name.
CAMERA_NATIVE(F_CameraSetView);
CAMERA_NATIVE(F_CameraGetViewMat);
CAMERA_NATIVE(F_CameraGetProjMat);
CAMERA_NATIVE(F_CameraGetUpdateScript);
CAMERA_NATIVE(F_CameraGetBeginScript);
CAMERA_NATIVE(F_CameraGetEndScript);
CAMERA_NATIVE(F_CameraGetViewX);
CAMERA_NATIVE(F_CameraGetViewY);
CAMERA_NATIVE(F_CameraGetViewWidth);
CAMERA_NATIVE(F_CameraGetViewHeight);
CAMERA_NATIVE(F_CameraGetViewSpeedX);
CAMERA_NATIVE(F_CameraGetViewSpeedY);
CAMERA_NATIVE(F_CameraGetViewBorderX);
CAMERA_NATIVE(F_CameraGetViewBorderY);
CAMERA_NATIVE(F_CameraGetViewAngle);
CAMERA_NATIVE(F_CameraGetViewTarget);

// Through the view_* built-in variables of the running room; an index outside 0..7 is view 0.
CAMERA_NATIVE(F_ViewGetCamera);
CAMERA_NATIVE(F_ViewGetVisible);
CAMERA_NATIVE(F_ViewGetXport);
CAMERA_NATIVE(F_ViewGetYport);
CAMERA_NATIVE(F_ViewGetWport);
CAMERA_NATIVE(F_ViewGetHport);
CAMERA_NATIVE(F_ViewGetSurfaceId);
CAMERA_NATIVE(F_ViewSetCamera);
CAMERA_NATIVE(F_ViewSetVisible);
CAMERA_NATIVE(F_ViewSetXport);
CAMERA_NATIVE(F_ViewSetYport);
CAMERA_NATIVE(F_ViewSetWport);
CAMERA_NATIVE(F_ViewSetHport);
CAMERA_NATIVE(F_ViewSetSurfaceId);

#undef CAMERA_NATIVE
