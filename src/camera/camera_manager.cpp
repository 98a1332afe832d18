/*
 * Keeps every camera in a vector of slots whose index is the camera's id, growing the vector when
 * a new camera finds no empty slot. m_lastFound caches the slot of the last successful search so
 * that repeated lookups of one id skip the scan. The room table m_roomCameras holds entry 0 for
 * g_DefaultCameraID and entries 1..8 for the ids the roomViewCameras hook reports, and it is
 * rebuilt by StartRoom, DestroyCamera and ApplySaved. A saved game writes the whole slot vector
 * with a presence word per slot, and loading reads into a CSavedCameras first, replacing the live
 * cameras only after every field has read and every id fits. Destroying a camera clears each
 * pointer that can still name it before the camera is freed.
 */
#include "camera/camera_manager.h"

#include <cstring>

#include "buffer/buffer.h"
#include "camera/camera.h"
#include "draw/surface.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"

// With -1, BuildRoomCameraList leaves room table entry 0 as it was cleared, null.
int g_DefaultCameraID = -1;
CameraManagerHooks g_CameraManagerHooks;
CCameraManager g_CM;

namespace {

// Buffers write from an RValue, so each number is boxed as a real first; the eBuffer type passed
// decides its width in the buffer.
void WriteS32(IBuffer* buffer, int32_t n)
{
    RValue v = RealRValue(n);
    buffer->Write(eBuffer_S32, &v);
}

void WriteF32(IBuffer* buffer, float f)
{
    RValue v = RealRValue(f);
    buffer->Write(eBuffer_F32, &v);
}

// A value past the end reads as -3, never anything left over from before.
// Reads one number; past the end of the buffer ok is cleared and the number is 0.
double ReadNumber(IBuffer* buffer, eBuffer_Type type, bool& ok)
{
    // Starts as a real 0 so that FREE_RValue below always has a value to release.
    RValue v = RealRValue(0.0);
    // A nonzero return is a failed read; nothing here sets ok back to true, so a long run of reads
    // can be checked once at its end.
    if (buffer->Read(type, &v) != 0) ok = false;
    const double d = ok ? REAL_RValue(&v) : 0.0;
    FREE_RValue(&v);
    return d;
}

int32_t ReadS32(IBuffer* buffer, bool& ok)
{
    return static_cast<int32_t>(ReadNumber(buffer, eBuffer_S32, ok));
}

float ReadF32(IBuffer* buffer, bool& ok)
{
    return static_cast<float>(ReadNumber(buffer, eBuffer_F32, ok));
}

void WriteMatrix(IBuffer* buffer, const vxMatrix& m)
{
    // Elements go out in storage order; ReadMatrix takes them back in the same order, so the two
    // must change together.
    for (float f : m.m) WriteF32(buffer, f);
}

void ReadMatrix(IBuffer* buffer, vxMatrix& m, bool& ok)
{
    for (float& f : m.m) f = ReadF32(buffer, ok);
}

// A method object is not saved: its index is -1.
int32_t SavedScript(const RValue& script)
{
    // Any non-object value is taken as a script index and cut to 32 bits, so a stored 12.0 is
    // written as 12.
    return KIND_RValue(&script) == VALUE_OBJECT ? -1 : static_cast<int32_t>(REAL_RValue(&script));
}

void DeleteCamera(CCamera* camera)
{
    delete camera;
}

}  // namespace

CCameraManager::~CCameraManager()
{
    // The slots own their cameras; the room table, active and temporary pointers only alias them
    // and are not freed on their own.
    for (CCamera*& camera : m_cameras) {
        DeleteCamera(camera);
        camera = nullptr;
    }
}

// Scans from m_firstFree for a null slot; when every slot is full the vector doubles and the first
// new slot, the old capacity, is returned, so capacity 4 with slots 0..3 in use becomes 8 and
// gives slot 4.
int CCameraManager::TakeFreeSlot()
{
    const int capacity = GetCapacity();
    for (int i = m_firstFree; i < capacity; ++i) {
        if (m_cameras[static_cast<size_t>(i)] == nullptr) return i;
    }
    m_cameras.resize(static_cast<size_t>(capacity) * 2, nullptr);
    return capacity;
}

CCamera* CCameraManager::CreateCamera()
{
    CCamera* camera = new CCamera();
    // Id -1 asks for the first free slot, and that slot becomes the camera's id.
    AddCameraToList(camera, -1);
    return camera;
}

CCamera* CCameraManager::GetCamera(int id)
{
    // Fast path through the cached slot, checked against id because that slot may now hold another
    // camera or none.
    if (m_lastFound != -1) {
        CCamera* camera = m_cameras[static_cast<size_t>(m_lastFound)];
        if (camera != nullptr && camera->GetID() == id) return camera;
    }
    // This search does not move m_lastFound; only FindCameraInList updates it.
    for (CCamera* camera : m_roomCameras) {
        if (camera != nullptr && camera->GetID() == id) return camera;
    }
    const int slot = FindCameraInList(id);
    return slot >= 0 ? m_cameras[static_cast<size_t>(slot)] : nullptr;
}

int CCameraManager::FindCameraInList(int id)
{
    // -1 is the no-camera id; it is never searched and never moves the cache.
    if (id == -1) return -1;
    for (int i = 0; i < GetCapacity(); ++i) {
        CCamera* camera = m_cameras[static_cast<size_t>(i)];
        if (camera != nullptr && camera->GetID() == id) {
            m_lastFound = i;
            return i;
        }
    }
    return -1;
}

void CCameraManager::DestroyCamera(int id)
{
    int slot = -1;
    // The cached slot is used only when the camera there still carries this id.
    if (m_lastFound != -1 && m_cameras[static_cast<size_t>(m_lastFound)] != nullptr &&
        m_cameras[static_cast<size_t>(m_lastFound)]->GetID() == id) {
        slot = m_lastFound;
    } else {
        slot = FindCameraInList(id);
    }
    if (slot < 0) return;
    // Called while the camera is still in its slot, before any pointer to it is cleared.
    GR_handle_destroyed_camera(id);
    CCamera* camera = m_cameras[static_cast<size_t>(slot)];
    // The active and temporary pointers would otherwise dangle; GetTempCamera makes a new camera
    // the next time it is asked.
    if (camera == m_pActiveCamera) m_pActiveCamera = nullptr;
    if (camera == m_pTempCamera) m_pTempCamera = nullptr;
    // The room table must not keep the camera until it is rebuilt below, nor must any lookup.
    for (CCamera*& entry : m_roomCameras) {
        if (entry == camera) entry = nullptr;
    }
    m_cameras[static_cast<size_t>(slot)] = nullptr;
    if (m_lastFound == slot) m_lastFound = -1;
    DeleteCamera(camera);
    // Rebuilt from the hook so that entries naming other cameras come back.
    BuildRoomCameraList();
}

void CCameraManager::AddCameraToList(CCamera* camera, int id)
{
    if (camera == nullptr) return;
    if (id == -1) {
        const int slot = TakeFreeSlot();
        camera->SetID(slot);
        m_cameras[static_cast<size_t>(slot)] = camera;
        m_lastFound = slot;
        return;
    }
    const int capacity = GetCapacity();
    if (id >= capacity) {
        // Doubles when that reaches id, otherwise grows to id + 16: capacity 4 with id 5 gives 8,
        // with id 20 gives 36; the 64-bit arithmetic keeps the doubled capacity from overflowing
        // int.
        const int64_t grown = id < 2 * static_cast<int64_t>(capacity) ? 2 * static_cast<int64_t>(capacity)
                                                                      : static_cast<int64_t>(id) + 16;
        m_cameras.resize(static_cast<size_t>(grown), nullptr);
    }
    // A camera that cannot be stored is not kept either: nothing else owns it.
    if (id < 0 || id >= GetCapacity()) {
        DeleteCamera(camera);
        return;
    }
    // The old occupant goes through DestroyCamera, which also clears its aliases and rebuilds the
    // room table, before the new camera takes the slot.
    if (m_cameras[static_cast<size_t>(id)] != nullptr) DestroyCamera(id);
    camera->SetID(id);
    m_cameras[static_cast<size_t>(id)] = camera;
}

void CCameraManager::Clean()
{
    for (CCamera*& camera : m_cameras) {
        DeleteCamera(camera);
        camera = nullptr;
    }
    for (CCamera*& entry : m_roomCameras) entry = nullptr;
    m_pActiveCamera = nullptr;
    // Left to the collector, as a room end with collection on leaves it.
    if (m_pScriptInstance != nullptr) RemoveGlobalObject(m_pScriptInstance);
    m_pScriptInstance = nullptr;
    m_lastFound = -1;
    m_pTempCamera = nullptr;
}

CCamera* CCameraManager::GetTempCamera()
{
    // Created lazily and kept until Clean or DestroyCamera clears the pointer.
    if (m_pTempCamera == nullptr) m_pTempCamera = CreateCamera();
    return m_pTempCamera;
}

void CCameraManager::BuildRoomCameraList()
{
    int32_t views[8];
    // No hook, or a false answer because no room runs, leaves the previous table untouched.
    if (g_CameraManagerHooks.roomViewCameras == nullptr || !g_CameraManagerHooks.roomViewCameras(views)) return;
    // Looked up with the table emptied, so that the slots, not stale entries, answer.
    for (CCamera*& entry : m_roomCameras) entry = nullptr;
    if (g_DefaultCameraID != -1) {
        const int slot = FindCameraInList(g_DefaultCameraID);
        m_roomCameras[0] = slot >= 0 ? m_cameras[static_cast<size_t>(slot)] : nullptr;
    }
    for (int i = 0; i < 8; ++i) {
        // Entry i + 1 is view i; an id of -1, or one no camera has, leaves the entry null.
        const int slot = views[i] != -1 ? FindCameraInList(views[i]) : -1;
        m_roomCameras[i + 1] = slot >= 0 ? m_cameras[static_cast<size_t>(slot)] : nullptr;
    }
}

void CCameraManager::StartRoom()
{
    if (m_pScriptInstance == nullptr) {
        // Made once at the origin for g_DummyObjectIndex and reused across rooms until EndRoom or
        // Clean drops it.
        m_pScriptInstance = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        // Nothing a script can see refers to it: held as a root, or the collector would free it
        // under the camera scripts.
        AddGlobalObject(m_pScriptInstance);
    }
    BuildRoomCameraList();
}

void CCameraManager::EndRoom()
{
    if (m_pScriptInstance != nullptr) {
        RemoveGlobalObject(m_pScriptInstance);
        // On no object list, it must not reach for its object when the collector frees it, which
        // at game end comes after the object table is gone.
        m_pScriptInstance->m_pObject = nullptr;
        // With collection on, the collector frees it once it is no longer a root; without, it is
        // deleted here.
        if (!g_fGarbageCollection) delete m_pScriptInstance;
        m_pScriptInstance = nullptr;
    }
    // Only clones not marked keep are destroyed; DestroyCamera empties a slot but never shrinks
    // the vector, so the indices walked here stay valid.
    for (int i = m_firstFree; i < GetCapacity(); ++i) {
        CCamera* camera = m_cameras[static_cast<size_t>(i)];
        if (camera != nullptr && camera->m_clone && !camera->m_keep) DestroyCamera(camera->GetID());
    }
    for (CCamera*& entry : m_roomCameras) entry = nullptr;
}

CCamera* CCameraManager::CreateCameraFromView(const CameraViewRecord* record)
{
    if (record == nullptr) return nullptr;
    CCamera* camera = CreateCamera();
    camera->m_viewX = static_cast<float>(record->x);
    camera->m_viewY = static_cast<float>(record->y);
    camera->m_viewWidth = static_cast<float>(record->width);
    camera->m_viewHeight = static_cast<float>(record->height);
    camera->m_speedX = static_cast<float>(record->speedX);
    camera->m_speedY = static_cast<float>(record->speedY);
    camera->m_borderX = static_cast<float>(record->borderX);
    camera->m_borderY = static_cast<float>(record->borderY);
    camera->m_target = record->object;
    camera->m_angle = 0.0f;
    // The 2D view is centred on the record's rectangle: a record at 0,0 of 640 by 480 centres on
    // 320,240.
    camera->Build2DView(camera->m_viewX + camera->m_viewWidth / 2, camera->m_viewY + camera->m_viewHeight / 2);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int id)
{
    CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    // The clone takes its own slot and id from CreateCamera, then the follow settings, scripts and
    // matrices are copied one by one after CopyFrom.
    CCamera* camera = CreateCamera();
    camera->CopyFrom(*source);
    camera->m_speedX = source->m_speedX;
    camera->m_speedY = source->m_speedY;
    camera->m_borderX = source->m_borderX;
    camera->m_borderY = source->m_borderY;
    camera->m_target = source->m_target;
    camera->SetBeginScript(source->m_beginScript);
    camera->SetEndScript(source->m_endScript);
    camera->SetUpdateScript(source->m_updateScript);
    camera->SetViewMat(source->m_view);
    camera->SetProjMat(source->m_proj);
    // Marked as a clone so that EndRoom destroys it unless keep, taken from the source, is set.
    camera->m_clone = true;
    camera->m_keep = source->m_keep;
    return camera;
}

void CCameraManager::Serialize(IBuffer* buffer)
{
    // Layout: the capacity, then for each slot a presence word and, when it is 1, the id, six
    // matrices, nine floats, the target, three script indices, is2D and viewDirty; ReadSaved must
    // read the same order.
    WriteS32(buffer, GetCapacity());
    for (CCamera* camera : m_cameras) {
        WriteS32(buffer, camera != nullptr ? 1 : 0);
        if (camera == nullptr) continue;
        WriteS32(buffer, camera->m_id);
        for (const vxMatrix* m : {&camera->m_proj, &camera->m_view, &camera->m_viewProj, &camera->m_invProj,
                                  &camera->m_invView, &camera->m_invViewProj})
            WriteMatrix(buffer, *m);
        for (float f : {camera->m_viewX, camera->m_viewY, camera->m_viewWidth, camera->m_viewHeight, camera->m_speedX,
                        camera->m_speedY, camera->m_borderX, camera->m_borderY, camera->m_angle})
            WriteF32(buffer, f);
        WriteS32(buffer, camera->m_target);
        for (const RValue* script : {&camera->m_beginScript, &camera->m_endScript, &camera->m_updateScript})
            WriteS32(buffer, SavedScript(*script));
        WriteS32(buffer, camera->m_is2D ? 1 : 0);
        WriteS32(buffer, camera->m_viewDirty ? 1 : 0);
    }
}

CSavedCameras::~CSavedCameras()
{
    for (CCamera* camera : m_slots) DeleteCamera(camera);
}

bool CCameraManager::ReadSaved(IBuffer* buffer, CSavedCameras& saved) const
{
    bool ok = true;
    const int count = ReadS32(buffer, ok);
    // Every slot takes at least its presence word: a larger count is a damaged block.
    if (!ok || count < 0 || count > (buffer->m_Size - buffer->m_BufferIndex) / 4) return false;
    std::vector<CCamera*>& slots = saved.m_slots;
    // Cameras left in saved by an earlier read are freed before the slots are replaced.
    for (CCamera* camera : slots) DeleteCamera(camera);
    slots.assign(static_cast<size_t>(count), nullptr);
    for (int i = 0; i < count; ++i) {
        // A presence word below 1 leaves the slot empty; if that word itself failed to read, the
        // block is damaged.
        if (ReadS32(buffer, ok) < 1) {
            if (!ok) return false;
            continue;
        }
        // Every field is read before anything is checked; ok is sticky, so one test after the
        // reads covers them all.
        auto* camera = new CCamera();
        const int id = ReadS32(buffer, ok);
        for (vxMatrix* m : {&camera->m_proj, &camera->m_view, &camera->m_viewProj, &camera->m_invProj,
                            &camera->m_invView, &camera->m_invViewProj})
            ReadMatrix(buffer, *m, ok);
        for (float* f : {&camera->m_viewX, &camera->m_viewY, &camera->m_viewWidth, &camera->m_viewHeight,
                         &camera->m_speedX, &camera->m_speedY, &camera->m_borderX, &camera->m_borderY,
                         &camera->m_angle})
            *f = ReadF32(buffer, ok);
        camera->m_target = ReadS32(buffer, ok);
        for (RValue* script : {&camera->m_beginScript, &camera->m_endScript, &camera->m_updateScript})
            *script = RealRValue(ReadS32(buffer, ok));
        camera->m_is2D = ReadS32(buffer, ok) >= 1;
        camera->m_viewDirty = ReadS32(buffer, ok) >= 1;
        // Ids are slots of the saved table, each held once.
        if (!ok || id < 0 || id >= count || slots[static_cast<size_t>(id)] != nullptr) {
            DeleteCamera(camera);
            // Cameras already placed in saved are left for its destructor.
            return false;
        }
        camera->SetID(id);
        slots[static_cast<size_t>(id)] = camera;
    }
    return true;
}

void CCameraManager::ApplySaved(CSavedCameras& saved)
{
    // Each live camera goes through DestroyCamera so that the active and temporary pointers and
    // the room table drop it too.
    for (int i = 0; i < GetCapacity(); ++i) {
        if (CCamera* camera = m_cameras[static_cast<size_t>(i)]) DestroyCamera(camera->GetID());
    }
    // The saved vector becomes the slot table, so the capacity becomes the saved count.
    m_cameras = std::move(saved.m_slots);
    saved.m_slots.clear();
    // A zero-count block would leave no slot, and doubling an empty vector in TakeFreeSlot would
    // stay at 0.
    if (m_cameras.empty()) m_cameras.push_back(nullptr);
    // The cached slot may now be past the end or hold another camera.
    m_lastFound = -1;
    BuildRoomCameraList();
}

bool CCameraManager::DeSerialize(IBuffer* buffer)
{
    // If ReadSaved fails, its destructor frees what was read; after ApplySaved its slots are empty
    // and it frees nothing.
    CSavedCameras saved;
    if (!ReadSaved(buffer, saved)) return false;
    ApplySaved(saved);
    return true;
}
