// The cameras the frame drawing looks through: the default camera, a small cache of ready-built
// 2D cameras keyed by view rectangle and angle, updating a camera to a view, and the per-frame
// update of the running room's eight views.
#pragma once

#include <cstdint>

class CCamera;

// The 2D camera cache. A slot is free while its camera's target field holds -1; an occupied one
// holds there the frame number it was last stored or found at.
inline constexpr int kCachedCameraCount = 16;
extern CCamera CachedDefaultCameras[kCachedCameraCount];

// A new camera from the manager, its id kept as g_DefaultCameraID.
void CreateDefaultCamera();
// A cached camera showing that view (each component within the script epsilon), stamped with the
// current frame; null when none.
CCamera* FindCachedCamera(float x, float y, float width, float height, float angle);
// Copies the camera into the first free slot, else the least recently used one stamped no later
// than the current frame; nothing when every stamp lies ahead.
void CacheCamera(CCamera* camera);
// Sets the camera to the view and applies its matrices; 2D cameras come from or go to the cache.
void UpdateCamera(float x, float y, float width, float height, float angle, CCamera* camera);
// Updates the default camera (the manager's temporary camera without one) and makes it active;
// returns the camera that was active before.
CCamera* UpdateDefaultCamera(float x, float y, float width, float height, float angle);
// Frees every slot of the cache.
void ClearCachedCameras();

// Once per drawn frame: moves each visible view (its camera, or after its followed instance),
// declares the views to the window layer and sets the display scale from their ports. Nothing
// without a running room.
void UpdateViews();
