// The camera manager: owns every camera and addresses it by id, which is its slot; keeps the
// current room's table of cameras (the default camera and one per view), the clones of room
// copies, the instance camera scripts run on, and the cameras' saved-game block.
#pragma once

#include <cstdint>
#include <vector>

class CCamera;
class CInstance;
class IBuffer;

// Id of the camera the whole room or window is drawn through without a view camera; -1 none.
extern int g_DefaultCameraID;

// What a room view record of the data file gives a camera: its view rectangle, follow speeds and
// borders, and the object it follows.
struct CameraViewRecord {
    int32_t x, y, width, height;
    int32_t speedX, speedY;
    int32_t borderX, borderY;
    int32_t object;
};

// The running room's views as the manager sees them; installed by the room floor at start-up.
struct CameraManagerHooks {
    // The camera ids of the running room's eight views; false when no room runs.
    bool (*roomViewCameras)(int32_t ids[8]) = nullptr;
};
extern CameraManagerHooks g_CameraManagerHooks;

// A saved camera block read whole and not yet applied: its cameras by slot. The game load reads it
// before the rooms and applies it only once the whole save has been read.
class CSavedCameras {
public:
    CSavedCameras() = default;
    // Frees the cameras that were never applied.
    ~CSavedCameras();
    CSavedCameras(const CSavedCameras&) = delete;
    CSavedCameras& operator=(const CSavedCameras&) = delete;

private:
    friend class CCameraManager;
    std::vector<CCamera*> m_slots;
};

class CCameraManager {
public:
    CCameraManager() = default;
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // Registers the 34 camera_* and 14 view_* built-ins: the first 48 table entries. Defined with
    // the other registrars (builtin/registration.cpp).
    static void SetupQSLFunctions();

    // A new camera with its defaults in the first free slot (the slots double when full).
    CCamera* CreateCamera();
    // The last-found slot and the room table first, then every slot; null for -1 or no camera.
    CCamera* GetCamera(int id);
    // Slot of the camera with that id, -1 when none.
    int FindCameraInList(int id);
    CCamera* GetActiveCamera() const { return m_pActiveCamera; }
    void SetActiveCamera(int id) { m_pActiveCamera = GetCamera(id); }
    // Destroys and frees the camera; nothing for an id no camera has.
    void DestroyCamera(int id);
    // Stores a made camera under id (-1: the first free slot), replacing one already there.
    void AddCameraToList(CCamera* camera, int id);
    // Destroys every camera and forgets the room table, active, temporary and script instance.
    void Clean();
    // Made on first use, for drawing without a default camera.
    CCamera* GetTempCamera();
    void BuildRoomCameraList();
    // Room start: the script instance on first use, then the room table.
    void StartRoom();
    // Room end: the script instance goes, clones without keep are destroyed, the table empties.
    void EndRoom();
    // A camera over a room view record with its 2D view built; null for no record.
    CCamera* CreateCameraFromView(const CameraViewRecord* record);
    // A copy of camera id marked as clone; null when no camera has that id.
    CCamera* CloneCamera(int id);
    // Every camera, in the saved-game form; method scripts are saved as -1.
    void Serialize(IBuffer* buffer);
    // Reads a saved-game block whole into saved, changing no camera; false for a damaged block.
    bool ReadSaved(IBuffer* buffer, CSavedCameras& saved) const;
    // Replaces every camera, and the table's size, with those of a block read whole.
    void ApplySaved(CSavedCameras& saved);
    // ReadSaved, then ApplySaved when the block is whole.
    bool DeSerialize(IBuffer* buffer);

    CInstance* GetScriptInstance() const { return m_pScriptInstance; }
    // Room camera table entry 0..8 (0 the default camera, 1..8 views 0..7).
    CCamera* GetRoomCamera(int entry) const { return m_roomCameras[entry]; }
    int GetCapacity() const { return static_cast<int>(m_cameras.size()); }

private:
    // The first free slot, growing the slots when none is.
    int TakeFreeSlot();

    CCamera* m_pActiveCamera = nullptr;
    CInstance* m_pScriptInstance = nullptr;
    std::vector<CCamera*> m_cameras = std::vector<CCamera*>(1, nullptr);
    CCamera* m_roomCameras[9] = {};
    int m_firstFree = 0;
    int m_lastFound = -1;
    CCamera* m_pTempCamera = nullptr;
};

extern CCameraManager g_CM;
