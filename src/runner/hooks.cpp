/*
 * Wires the runner's subsystems together at startup. Runner_InstallHooks hands each lower layer
 * the functions it calls back into the game: the interpreter, skeletons, extensions, sequences,
 * gestures, particles, the value and collector floor, surfaces, cameras and graphics timing. Most
 * hooks are small lambdas over Run_Room, New_Room, the camera manager g_CM and the surface table.
 * Several of them report false or a zero speed when no room runs.
 */
#include "runner/hooks.h"
#include "runner/startup.h"
#include "runner/command_line.h"

#include <algorithm>
#include <vector>
#include <cmath>

#include "audio/legacy_sound.h"
#include "buffer/buffer.h"
#include "gfx/pixel_transfer.h"
#include "gfx/texture_table.h"
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "draw/graphics_perf.h"
#include "draw/surface.h"
#include "draw/tpage_quads.h"
#include "ds/ds_pools.h"
#include "gfx/device_state.h"
#include "gfx/gl_context.h"
#include "gfx/texture.h"
#include "gfx/view_extents.h"
#include "instance/current_object_name.h"
#include "instance/instance.h"
#include "instance/sprite_frames_hook.h"
#include "instance/managed_write.h"
#include "instance/room_instances.h"
#include "physics/physics_hooks.h"
#include "platform/error_raise.h"
#include "particle/particle_draw.h"
#include "particle/particle_effects.h"
#include "particle/particle_layers.h"
#include "platform/memory_manager.h"
#include "room/legacy_backgrounds.h"
#include "instance/collision.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "room/room.h"
#include "sprite/sprite_table.h"
#include "room/room_draw.h"
#include "room/room_draw_views.h"
#include "room/room_lifecycle.h"
#include "room/window_views.h"
#include "runner/asset_lookup.h"
#include "runner/error_report.h"
#include "runner/extension/extension_package.h"
#include "runner/extension/native_call.h"
#include "runner/game_globals.h"
#include "instance/instance.h"
#include "instance/with_iterator.h"
#include "room/variable_targets.h"
#include "script/interp_targets.h"
#include "runner/command_line.h"
#include "runner/gesture_stage.h"
#include "runner/main_loop.h"
#include "runner/rom_disk.h"
#include "runner/run_state.h"
#include "runner/sequence_hooks.h"
#include "runner/variable_rows.h"
#include "sequence/seq_player.h"
#include "sequence/sequence.h"
#include "script/arg_getters.h"
#include "script/builtin_variables.h"
#include "script/error.h"
#include "script/native_call.h"
#include "script/profiler.h"
#include "script/script.h"
#include "script/variable_access.h"
#include "sequence/sequence.h"
#include "sprite/font_sprite_hooks.h"
#include "sprite/sprite.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "value/global_scope.h"
#include "value/js_array.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/struct_convert.h"
#include "value/variable_names.h"

namespace {

// A camera takes the view rectangle and angle (and, when given, the matrices saved with them)
// and sends its matrices to the device.
void PointCamera(CCamera* camera, float x, float y, float w, float h, float angle, const vxMatrix* view,
                 const vxMatrix* projection)
{
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    // The projection is set before BuildView and again after it, and a given view matrix replaces
    // the one BuildView made, so the given matrices are what ApplyMatrices sends.
    if (projection != nullptr) camera->SetProjMat(*projection);
    camera->BuildView();
    if (view != nullptr) camera->SetViewMat(*view);
    if (projection != nullptr) camera->SetProjMat(*projection);
    camera->ApplyMatrices();
}

}  // namespace

namespace {

// Keyframe trunc(index) of the sprite's frames track, the index wrapped over the keyframe count
// first; the position is that keyframe's key plus the fraction of its length.
bool SequenceSpriteIndex(const CSprite* sprite, float* index, float* position)
{
    const CSequenceSpriteFramesTrack* track = sprite->m_sequence->GetSpriteFramesTrack();
    if (track == nullptr) return false;
    IKeyframeStore* store = track->Keyframes();
    const int count = store->getKeyframeCount();
    // A track with no keyframes gives nothing, which also keeps the wrap below from using a zero
    // count.
    if (count == 0) return false;
    const float n = static_cast<float>(count);
    float v = *index;
    // Indices already in range are kept as they are; others wrap into 0 to count. With 4
    // keyframes, -1 becomes 3 and 5.5 becomes 1.5.
    if (!(v >= 0.0f && v < n)) v = std::fmod(std::fmod(v, n) + n, n);
    // The min keeps k below count should float rounding leave v equal to count.
    const int k = std::min(static_cast<int>(v), count - 1);
    const CKeyframeBase* key = store->KeyframeAt(k);
    *position = key->m_key + (v - std::trunc(v)) * key->m_length;
    *index = v;
    // With v at 1.5, keyframe 1 is taken and the position lies halfway through its length; *index
    // is rewritten to the wrapped value.
    return true;
}

// Skeleton instances raise their events on instances, read the room's speed, and serve as the
// collision shape of instances whose sprite collides by its skeleton.
void InstallSkeletonHooks()
{
    // An other event raised by a skeleton goes to its instance as both self and other.
    g_SkeletonInstanceHooks.raiseOther = [](CInstance* i, int n) { Perform_Event(i, i, EVENT_OTHER, n); };
    g_SkeletonInstanceHooks.instanceSprite = [](CInstance* i) { return Sprite_Data(i->i_spriteindex); };
    // With no running room the speed reads as 0.
    g_SkeletonInstanceHooks.roomSpeed = [] { return Run_Room != nullptr ? static_cast<float>(Run_Room->m_speed) : 0.0f; };
    g_SkeletonInstanceHooks.imageSpeed = [](CInstance* i) { return i->i_imagespeed; };
    g_SkeletonInstanceHooks.instanceSkeleton = [](CInstance* i) { return i->m_pSkeletonAnimation; };
    // A skeleton instance without a Spine skeleton is not used for collision.
    g_SkeletonCollision.usable = [](CSkeletonInstance* s) { return s->m_pSpineSkeleton != nullptr; };
    g_SkeletonCollision.point = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a, float px,
                                   float py) { return s->PointCollision(f, x, y, xs, ys, a, px, py); };
    g_SkeletonCollision.rectangle = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                       float x1, float y1, float x2, float y2) {
        return s->RectangleCollision(f, x, y, xs, ys, a, x1, y1, x2, y2);
    };
    g_SkeletonCollision.line = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a, float x1,
                                  float y1, float x2, float y2) { return s->LineCollision(f, x, y, xs, ys, a, x1, y1, x2, y2); };
    g_SkeletonCollision.skeleton = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                      CSkeletonInstance* o, float of, float ox, float oy, float oxs, float oys, float oa) {
        return s->SkeletonCollision(f, x, y, xs, ys, a, o, of, ox, oy, oxs, oys, oa);
    };
    g_SkeletonCollision.ellipse = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                     float x1, float y1, float x2, float y2) {
        // The ellipse hook's four bounds are packed into the array that EllipseCollision takes.
        const float rect[4] = {x1, y1, x2, y2};
        return s->EllipseCollision(f, x, y, xs, ys, a, rect);
    };
    g_SkeletonCollision.sprite = [](CSkeletonInstance* s, float f, float x, float y, float xs, float ys, float a,
                                    CSprite* o, const float box[4], int of, float ox, float oy, float oxs, float oys,
                                    float oa) { return s->SpriteCollision(f, x, y, xs, ys, a, o, box, of, ox, oy, oxs, oys, oa); };
}

}  // namespace

// The instances a with-block in bytecode runs on: each once, none marked, deactivated or dying.
static void InterpreterWithTargets(int target, VXObjectBase* self, VXObjectBase* other, std::vector<VXObjectBase*>& out)
{
    for (WithObjIterator it(target, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), false); *it;
         it.Next()) {
        CInstance* instance = it.Instance();
        // Target -5 yields no instances at all, and an instance with any of the bits 0x100003 set
        // in m_Instflags is left out.
        if (target == -5 || (instance->m_Instflags & 0x100003u) != 0) continue;
        // Duplicates are removed by a linear search of out, so each target appears once, in the
        // order first met.
        if (std::find(out.begin(), out.end(), *it) == out.end()) out.push_back(*it);
    }
}

// The one object a number names for the interpreter.
static VXObjectBase* InterpreterFindTarget(int target, VXObjectBase* self, VXObjectBase* other)
{
    // -1, -2 and -5 are answered directly as self, other and the global object; any other number
    // goes through the with-iterator.
    if (target == -1) return self;
    if (target == -2) return other;
    if (target == -5) return g_pGlobal;
    for (WithObjIterator it(target, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), false); *it;
         it.Next())
        if ((it.Instance()->m_Instflags & 0x100001u) == 0) return *it;
    // Null when no instance passes.
    return nullptr;
}

void Runner_InstallHooks()
{
    VM_SetTraceSwitches(&g_fVMTrace, &g_fVMDebug);
    // Reads and writes of variables on numbered targets go straight to Variable_GetValue and
    // Variable_SetValue with the same arguments.
    VM_SetTargetHooks([](int target, int id, int index, RValue* out, bool prepare, bool grow) {
        return Variable_GetValue(target, id, index, out, prepare, grow);
    }, [](int target, int id, int index, RValue* value) { return Variable_SetValue(target, id, index, value); },
                      &InterpreterWithTargets);
    VM_SetTargetLookup(&InterpreterFindTarget);
    InstallSkeletonHooks();
    Extension_InstallLookups();
    // Legacy music files lie beside the data file.
    LegacySound_SetGamePathSource([]() -> const char* { return g_pGameName; });
    g_pExtensionFinalize = &Extension_Finalize;
    // One function serves both pointers, since it fills the index and the position together.
    g_pfnSequenceSpriteIndex = &SequenceSpriteIndex;
    g_pfnSpriteFramesPosition = &SequenceSpriteIndex;
    SequencePlayer_Init();
    SequenceHooks_Install();
    Resource_SetFinder(&AssetLookup_FindIndex);
    GestureStage_InstallHooks();
    ErrorRaise_SetHandler(&Error_Show_Action);
    g_pMemoryInImageStore = &RomDisk::MemoryInRomDisk;
    g_pfnImageStoreTexture = &RomDisk::LoadTexture;
    // The measured fps is truncated to an int.
    g_pfnMeasuredFps = [] { return static_cast<int>(Fps); };
    Particle_InstallHooks();
    // Scripts see the game as ending while New_Room holds -100.
    Script_SetGameEndingHook([] { return New_Room == -100; });
    Variable_SetWriteGuard(&ManagedGuard_RefusesWrite);
    MemoryManager_SetObjectNameSource(&Current_Object_Name);
    Variable_BuiltIn_SetRowsHook(&Runner_AddVariableRows);
    Physics_InstallHooks();
    Error_SetWhereWriter(&Runner_DescribeError);
    Error_SetShower(&Runner_ShowError);
    // Instances see the running room, and a pending room change, through the room floor's globals.
    RunningRoom_SetSource({[]() -> CRoomInstances* { return Run_Room; }, [] { return New_Room != -1; }});
    // The camera manager's room table follows the running room's views.
    g_CameraManagerHooks.roomViewCameras = [](int32_t ids[8]) {
        // Fills all eight ids from the room's views; returns false, with the ids untouched, when
        // no room runs.
        if (Run_Room == nullptr) return false;
        for (int i = 0; i < 8; ++i) ids[i] = Run_Room->m_pViews[i]->camera;
        return true;
    };
    // A perspective view's extents cover the running room.
    g_ViewExtentsHooks.currentRoomSize = [](int& width, int& height) {
        if (Run_Room == nullptr) return false;
        width = Run_Room->m_width;
        height = Run_Room->m_height;
        return true;
    };
    g_ViewExtentsHooks.calcGUITransformMat = &CalcGUITransformMat;
    // The value floor's calls up: built-in variable names, the natives of method objects, the
    // argument reading of Array indices, instance ids, the data structures' held values, and
    // whether the game runs (disposal).
    Code_Variable_SetBuiltinTable({&Variable_BuiltIn_Find, &Variable_BuiltIn_Find_Name});
    MethodCall_SetNativeRunner(&Function_CallNative);
    JSArray_SetIndexReader(&VXGetInt32);
    StructConvert_SetInstanceIdReader(
        [](const VXObjectBase* instance) -> int { return static_cast<const CInstance*>(instance)->i_id; });
    GC_SetOutsideRootMarker(&DS_MarkAllForGC);
    // Disposal asks Run_Running whether the game is running.
    ObjectBase_SetGameRunning([] { return Run_Running; });
    // The device's frame bracket is timed as engine regions.
    g_DeviceStateHooks.profilerEnter = [](int region) {
        // Regions are pushed and popped only while g_bProfile is set, so enter and leave stay
        // paired only if it does not change between them.
        if (g_bProfile) g_Profiler.Push(PROFILE_KIND_ENGINE, region);
    };
    g_DeviceStateHooks.profilerLeave = [](int) {
        if (g_bProfile) g_Profiler.Pop();
    };
    // Surfaces: the device's calls into the surface table, and the surface stack's view of the
    // cameras, the sprite culling switch and the window.
    Surface_InstallDeviceHooks();
    g_BufferSurfaceHooks.exists = &GR_Surface_Exists;
    g_BufferSurfaceHooks.describe = [](int id, void** texture, int* width, int* height, int* format) {
        // A surface without a texture reports false and leaves the outputs untouched.
        Texture* t = TextureOf(GR_Surface_Get(id));
        if (t == nullptr) return false;
        *texture = t, *width = t->width, *height = t->height, *format = t->format;
        return true;
    };
    g_BufferSurfaceHooks.grab = [](void* texture, int width, int height) {
        // Grabs the whole texture, from 0,0 to its full size.
        return Graphics::Surface_GrabRect(texture, 0, 0, width, height);
    };
    g_BufferSurfaceHooks.upload = [](const void* pixels, void* texture, int width, int height) {
        // The pixels replace the whole texture, from 0,0 to its full size.
        Graphics::Surface_SetRect(const_cast<void*>(pixels), texture, 0, 0, width, height);
    };
    g_SurfaceHooks.activeCamera = [](SurfaceCameraView& out) {
        const CCamera* camera = g_CM.GetActiveCamera();
        if (camera == nullptr) return false;
        out = {camera->GetID(), camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(),
               camera->GetViewHeight(), camera->GetViewAngle(), camera->GetViewMat(), camera->GetProjMat()};
        return true;
    };
    g_SurfaceHooks.restoreCamera = [](int id, const vxMatrix& view, const vxMatrix& projection) {
        CCamera* camera = g_CM.GetCamera(id);
        if (camera == nullptr) return false;
        // The camera is made active before its matrices are set and sent; an unknown id changes
        // nothing.
        g_CM.SetActiveCamera(id);
        camera->SetViewMat(view);
        camera->SetProjMat(projection);
        camera->ApplyMatrices();
        return true;
    };
    g_SurfaceHooks.defaultCameraId = [] { return g_DefaultCameraID; };
    g_SurfaceHooks.updateDefaultCamera = [](float x, float y, float w, float h, float angle) {
        UpdateDefaultCamera(x, y, w, h, angle);
    };
    g_SurfaceHooks.inGUIZone = [] { return g_InGUI_Zone; };
    g_SurfaceHooks.setGuiView = &SetGuiView;
    g_SurfaceHooks.updateActiveCamera = [](float x, float y, float w, float h, float angle, const vxMatrix* view,
                                           const vxMatrix* projection) {
        // Nothing happens when no camera is active.
        if (CCamera* camera = g_CM.GetActiveCamera()) PointCamera(camera, x, y, w, h, angle, view, projection);
    };
    g_SurfaceHooks.getIgnoreCull = [] { return CSprite::ms_ignoreCull; };
    g_SurfaceHooks.setIgnoreCull = [](bool ignore) { CSprite::ms_ignoreCull = ignore; };
    g_SurfaceHooks.fullScreenOffset = &Get_FullScreenOffset;
    g_SurfaceHooks.roomToWindow = [](float x, float y, int& wx, int& wy) {
        // Always reports success, converting through Current_View.
        GR_Window_View_Convert_World(Current_View, x, y, wx, wy);
        return true;
    };
    g_pActiveCameraIsNot2D = [] {
        const CCamera* camera = g_CM.GetActiveCamera();
        // False when there is no active camera.
        return camera != nullptr && !camera->Is2D();
    };
    // Sprite fonts draw through the sprite layer.
    Sprite_InstallFontHooks();
    // Embedded sequences load through Sequence_LoadEmbedded. The free hook hands a sequence to
    // RemoveGlobalObject while garbage collection is on and deletes it otherwise. The origin hook
    // truncates the sequence's origin to integers.
    Sprite_SetSequenceHooks(
        &Sequence_LoadEmbedded,
        [](CSequence* sequence) {
            if (g_fGarbageCollection)
                RemoveGlobalObject(sequence);
            else
                delete sequence;
        },
        [](const CSequence* sequence, int32_t* x, int32_t* y) {
            *x = static_cast<int32_t>(sequence->m_xorigin);
            *y = static_cast<int32_t>(sequence->m_yorigin);
        });
    // Each drawn frame is timed for fps_real and the overlay's statistics, with its blocks.
    g_GraphicsHooks.perfInit = &GraphicsPerf::Init;
    g_GraphicsHooks.perfBeginFrame = &GraphicsPerf::BeginFrame;
    g_GraphicsHooks.perfEndFrame = &GraphicsPerf::EndFrame;
    g_GraphicsHooks.perfPushBlock = [](const char* name, unsigned colour) { GraphicsPerf::Push(colour, name); };
    g_GraphicsHooks.perfPopBlock = &GraphicsPerf::Pop;
    g_DeviceStateHooks.setTimingOverflow = [](double seconds) {
        // Seconds become whole microseconds; 0.25 becomes 250000.
        GraphicsPerf::ms_TimingOverflow = static_cast<int64_t>(seconds * 1000000.0);
    };
}

// Starts null; nothing in Runner_InstallHooks sets it.
void (*g_pFinalizeFunctionFile)() = nullptr;
