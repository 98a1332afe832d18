/*
 * Saves the whole running game into a buffer and loads one back in two phases. ReadWholeSave
 * builds the run globals, global variables, cameras, rooms with their instances and virtual keys
 * off to the side. Only when every part has read and belongs to this game does ApplyReadSave
 * replace the running rooms, the instance id map and the globals. GameState_Serialise writes the
 * fields in exactly the order ReadWholeSave reads them, so the two must change together. Loads are
 * queued: Command_LoadGame records a buffer index, and Check_LoadGameState applies it at a later
 * step and frees any buffer made from a file.
 */
#include "runner/game_save.h"

#include <memory>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "buffer/globals_save.h"
#include "buffer/load_save.h"
#include "buffer/save_stream.h"
#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "input/virtual_keys.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "platform/atomic_write.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "runner/game_globals.h"
#include "value/gc_containers.h"
#include "value/ref_string.h"

namespace {

// -1 when nothing waits; Check_LoadGameState resets it to -1 before applying, so each queued load
// is tried at most once.
int g_QueuedLoad = -1;      // table buffer queued for the next step
// -1 when none. While it is set, further loads by index or by name are refused, and it is freed
// whether its load succeeds or not.
int g_FileLoadBuffer = -1;  // buffer made for a load by name, freed after it is applied
// The version read by the last ReadWholeSave that got as far as its first value; the check of a
// named file in Command_LoadGame puts the earlier value back.
int g_SaveGameVersion = 0;
// Cleared at the start of GameState_DeSerialise and set by Refuse or by a failed check of a named
// file; Get_LoadGameError returns it.
std::string g_LoadError;

// A caption that was never made is written as an empty string, so after a load it becomes a
// RefString holding "" rather than null.
const char* CaptionText(const RefString* caption)
{
    return caption != nullptr && caption->m_thing != nullptr ? caption->m_thing : "";
}

// The run globals of fields 2 to 18, read before any of them is applied.
struct SavedRunState {
    int32_t gameId = 0, currentRoom = 0, newRoom = 0, transition = 0, score = 0, lives = 0;
    bool scoreShow = false, scoreSet = false, livesShow = false, healthShow = false, drawAutomatic = true;
    std::string scoreCaption, livesCaption, healthCaption;
    double health = 0.0;
    int32_t cursorSprite = -1, cursorSubimage = 0;
};

// Copies a string the reader allocated, then frees the original; a null text becomes an empty
// string.
std::string TakeText(char* text)
{
    std::string s = text != nullptr ? text : "";
    MemoryManager::Free(text);
    return s;
}

// The fields must be read in the order GameState_Serialise writes them. A failure is only recorded
// in the reader, and the caller checks it with Ok afterwards.
void ReadRunState(SaveReader& r, SavedRunState& s)
{
    s.gameId = r.S32();
    s.currentRoom = r.S32();
    s.newRoom = r.S32();
    s.transition = r.S32();
    s.score = r.S32();
    s.scoreShow = r.Bool();
    s.scoreSet = r.Bool();
    s.scoreCaption = TakeText(r.Text());
    s.lives = r.S32();
    s.livesShow = r.Bool();
    s.livesCaption = TakeText(r.Text());
    s.health = r.F64();
    s.healthShow = r.Bool();
    s.healthCaption = TakeText(r.Text());
    s.cursorSprite = r.S32();
    s.cursorSubimage = r.S32();
    s.drawAutomatic = r.Bool();
}

// Drops the old caption's reference before making the new one, so after ApplyRunState every
// caption is non-null.
void SetCaption(RefString*& caption, const std::string& text)
{
    if (caption != nullptr) caption->dec();
    caption = RefString::Create(text.c_str());
}

// Called only after the whole save has read, so a refused save never touches these globals.
void ApplyRunState(const SavedRunState& s)
{
    Game_Id = s.gameId;
    Current_Room = s.currentRoom;
    New_Room = s.newRoom;
    Transition_Kind = s.transition;
    Score = s.score;
    Score_ShowCaption = s.scoreShow;
    Score_ShowCaptionSet = s.scoreSet;
    SetCaption(Score_Caption, s.scoreCaption);
    Lives = s.lives;
    Lives_ShowCaption = s.livesShow;
    SetCaption(Lives_Caption, s.livesCaption);
    Health = s.health;
    Health_ShowCaption = s.healthShow;
    SetCaption(Health_Caption, s.healthCaption);
    Cursor_Sprite = s.cursorSprite;
    Cursor_Subimage = s.cursorSubimage;
    Draw_Automatic = s.drawAutomatic;
}

// Takes every instance out of the room without events and lets the collector have it.
void EmptyRoom(CRoom* room)
{
    room->ClearInstances();
    room->ClearDeactiveInstances();
}

// Used on the running game's rooms: their instances are unlinked and left for the collector, and
// each slot is nulled once its room is deleted.
void DeleteRooms(std::vector<CRoom*>& rooms)
{
    for (CRoom*& room : rooms) {
        if (room == nullptr) continue;
        EmptyRoom(room);
        delete room;
        room = nullptr;
    }
}

template <typename F> void ForEachInstance(CRoom* room, F&& visit)
{
    // Visits the active list first, then the deactivated one. The next pointer is read after the
    // visit, so a visitor that unlinks its instance would break the walk.
    for (LinkedList<CInstance>* list : {&room->m_Active, &room->m_Deactive})
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) visit(i);
}

// The rooms of a refused save. No script, id or list has seen their instances, so they are freed
// at once rather than left to the collector.
void DiscardReadRooms(std::vector<CRoom*>& rooms)
{
    for (CRoom*& room : rooms) {
        if (room == nullptr) continue;
        std::vector<CInstance*> instances;
        // The instances are collected first because emptying the room unlinks them, after which
        // the lists could no longer reach them.
        ForEachInstance(room, [&instances](CInstance* i) { instances.push_back(i); });
        EmptyRoom(room);
        // Each instance is freed only after the room has let go of it.
        for (CInstance* i : instances) i->Free(false);
        delete room;
        room = nullptr;
    }
}

// Puts the running room's instances into the id map, their objects' lists and their layers.
void EnterRunningRoom(CRoom* room)
{
    for (LinkedList<CInstance>* list : {&room->m_Active, &room->m_Deactive}) {
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext) {
            CInstance* held = g_ID2Instance.Find(i->i_id);
            // When the id map already holds a different instance under this id, the later one is
            // skipped entirely: not mapped, not listed and not marked for collision.
            if (held != nullptr && held != i) continue;
            g_ID2Instance.Insert(i->i_id, i);
            // Only active instances join their object's instance list; deactivated ones are mapped
            // and marked but stay out of it.
            if (list == &room->m_Active && i->m_pObject != nullptr) i->m_pObject->AddInstance(i);
            room->MarkCollisionIndexed(i);
        }
    }
    // Layer data is built only after every instance has been entered.
    CLayerManager::BuildRoomLayerRuntimeData(room);
}

// Keeps the reason for Get_LoadGameError and also reports it on the release console.
void Refuse(const std::string& why)
{
    g_LoadError = why;
    rel_csol->Output("WARNING: Game load refused: %s\n", why.c_str());
}

}  // namespace

// Writes at the buffer's current position. The order is the version, the run globals in
// SavedRunState order, the global variables, the cameras, then the room count with the instance
// and tile id counters. After that comes one presence flag per room, followed by the room when
// present, and finally the virtual keys.
void GameState_Serialise(IBuffer* buffer)
{
    SaveWriter w(buffer);
    w.S32(kSaveGameVersion);
    w.S32(Game_Id);
    w.S32(Current_Room);
    w.S32(New_Room);
    w.S32(Transition_Kind);
    w.S32(Score);
    w.Bool(Score_ShowCaption);
    w.Bool(Score_ShowCaptionSet);
    w.Text(CaptionText(Score_Caption));
    w.S32(Lives);
    w.Bool(Lives_ShowCaption);
    w.Text(CaptionText(Lives_Caption));
    w.F64(Health);
    w.Bool(Health_ShowCaption);
    w.Text(CaptionText(Health_Caption));
    w.S32(Cursor_Sprite);
    w.S32(Cursor_Subimage);
    w.Bool(Draw_Automatic);
    Variable_Global_Serialise(buffer);
    g_CM.Serialize(buffer);
    w.S32(static_cast<int32_t>(Run_Room_List.size()));
    w.S32(room_maxid);
    w.S32(Room_Get_maxtileid());
    for (CRoom* room : Run_Room_List) {
        // An absent room is a single false flag and reads back as a null slot.
        w.Bool(room != nullptr);
        if (room != nullptr) room->Serialise(buffer);
    }
    VirtualKeys_Serialise(buffer);
}

namespace {

// A save read whole off to the side: nothing of the running game has changed yet.
struct ReadSave {
    SavedRunState state;
    SavedGlobals globals;
    CSavedCameras cameras;
    // room_maxid at save time, applied only together with the rest.
    int32_t maxId = 0;
    int32_t maxTileId = 0;
    // One slot per saved room, null where the save had none. They are owned here until
    // ApplyReadSave moves them into Run_Room_List or DropReadSave frees them.
    std::vector<CRoom*> rooms;
    // The counters that reading rooms moves, put back when the save is dropped.
    int savedTileId = 0;
    int savedElementId = 0;
};

// Drops what a read made and puts back the counters it moved.
void DropReadSave(ReadSave& save)
{
    // Deserialising rooms advances the tile and layer element ids. A refused save must leave both
    // where they were, so the rooms go first and the counters are restored after.
    DiscardReadRooms(save.rooms);
    Room_Set_maxtileid(save.savedTileId);
    CLayerManager::m_CurrentElementID = save.savedElementId;
}

// Reads a whole save from the buffer's position; "" when all of it reads and it is this game's,
// else why not (with what was read dropped).
std::string ReadWholeSave(IBuffer* buffer, ReadSave& save)
{
    // Each check below runs only while the reader is still Ok, so the message of the first failure
    // is the one returned.
    SaveReader r(buffer);
    g_SaveGameVersion = r.S32();
    // A buffer with nothing left at its position fails here, before any version compare.
    if (!r.Ok()) return "the save is empty";
    if (g_SaveGameVersion != kSaveGameVersion)
        return "version " + std::to_string(g_SaveGameVersion) + " is not " + std::to_string(kSaveGameVersion);
    ReadRunState(r, save.state);
    // A save from another game id is refused even though it would read.
    if (r.Ok() && save.state.gameId != Game_Id)
        r.Fail("it is a save of another game (game id " + std::to_string(save.state.gameId) + ", this game's is " +
               std::to_string(Game_Id) + ")");
    if (r.Ok()) Variable_Global_Read(r, save.globals);
    // Returns before any camera or room is read, so nothing needs dropping yet.
    if (!r.Ok()) return r.Error();

    if (!g_CM.ReadSaved(buffer, save.cameras)) r.Fail("the cameras are damaged");
    const int32_t roomCount = r.Count("room", 4);
    save.maxId = r.S32();
    save.maxTileId = r.S32();
    // A save may hold fewer rooms than the game but never more; with 12 rooms in the game, a count
    // of 13 is refused.
    if (r.Ok() && roomCount > Room_Number())
        r.Fail("room count " + std::to_string(roomCount) + " is more than the game has");
    const int32_t currentRoom = save.state.currentRoom;
    // The current room must fall inside the saved rooms. After the rooms are read it must also be
    // a slot that was saved, not a null one.
    if (r.Ok() && (currentRoom < 0 || currentRoom >= roomCount))
        r.Fail("current room " + std::to_string(currentRoom) + " is not among the saved rooms");
    const int32_t newRoom = save.state.newRoom;
    // Only the upper bound is checked, so any negative pending value passes.
    if (r.Ok() && newRoom >= Room_Number()) r.Fail("pending room " + std::to_string(newRoom) + " does not exist");

    // Rooms are built off to the side, seen by nothing until the whole save has been read.
    save.savedTileId = Room_Get_maxtileid();
    save.savedElementId = CLayerManager::m_CurrentElementID;
    // Slots are made only once every earlier check has passed, which keeps the current-room index
    // below inside the vector.
    if (r.Ok()) save.rooms.assign(static_cast<size_t>(roomCount), nullptr);
    for (int32_t i = 0; i < roomCount && r.Ok(); ++i) {
        if (!r.Bool()) continue;
        auto* room = new CRoom();
        // The room is stored before it is read, so a room that fails part way is still dropped
        // with the others.
        save.rooms[static_cast<size_t>(i)] = room;
        room->DeSerialise(r);
    }
    if (r.Ok() && save.rooms[static_cast<size_t>(currentRoom)] == nullptr)
        r.Fail("current room " + std::to_string(currentRoom) + " is not among the saved rooms");
    if (r.Ok() && !VirtualKeys_DeSerialise(buffer)) r.Fail("the virtual keys are damaged");
    // Any failure from the cameras onward drops every room read so far and restores the counters.
    if (!r.Ok()) {
        DropReadSave(save);
        return r.Error();
    }
    return "";
}

// Replaces the running game with a save read whole.
void ApplyReadSave(ReadSave& save)
{
    // Run state is applied first because Current_Room, set here, selects the running room below.
    ApplyRunState(save.state);
    Variable_Global_Apply(save.globals);
    // The running room is emptied before the room list is deleted.
    if (Run_Room != nullptr) EmptyRoom(Run_Room);
    DeleteRooms(Run_Room_List);
    std::vector<CInstance*> left;
    // Instances still in the id map once the rooms are gone are unlinked and passed to
    // RemoveGlobalObject. The map is then cleared so the saved ids can be entered afresh.
    g_ID2Instance.ForEach([&left](int, CInstance* i) {
        if (i != nullptr) left.push_back(i);
    });
    for (CInstance* i : left) {
        i->DisconnectFromLists();
        RemoveGlobalObject(i);
    }
    g_ID2Instance.Clear();
    room_maxid = save.maxId;
    Room_Set_maxtileid(save.maxTileId);
    // The saved rooms are moved in, leaving save.rooms empty. Every instance of every room, not
    // only the running one, is passed to AddGlobalObject.
    Run_Room_List = std::move(save.rooms);
    for (CRoom* room : Run_Room_List)
        if (room != nullptr) ForEachInstance(room, [](CInstance* i) { AddGlobalObject(i); });
    // Current_Room was checked against the saved rooms during the read, so this slot is non-null.
    Run_Room_Set(Run_Room_List[static_cast<size_t>(Current_Room)]);
    // Only the running room's instances enter the id map and object lists; the other rooms keep
    // theirs to themselves.
    EnterRunningRoom(Run_Room);
    g_CM.ApplySaved(save.cameras);
}

}  // namespace

bool GameState_DeSerialise(IBuffer* buffer)
{
    g_LoadError.clear();
    ReadSave save;
    const std::string why = ReadWholeSave(buffer, save);
    if (!why.empty()) {
        Refuse(why);
        return false;
    }
    ApplyReadSave(save);
    return true;
}

// Writes at the buffer's current position without seeking, so repeated saves into one buffer
// follow each other.
bool Command_SaveGame(int index)
{
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) return false;
    GameState_Serialise(buffer);
    return true;
}

void Command_SaveGame(const char* name)
{
    if (name == nullptr) return;
    char path[LoadSave::kPathSize];
    LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, name);
    // An empty path from _GetSaveFileName means the name resolves outside the save area, and
    // nothing is written.
    if (path[0] == '\0') {
        rel_csol->Output("WARNING: Game save failed, %s is outside the save area\n", name);
        return;
    }
    // Starts at 131072 bytes and grows as the state needs.
    Buffer_Standard buffer(131072, eBuffer_Format_Grow, 1);
    GameState_Serialise(&buffer);
    EnsureDirectoryIsCreated(path);
    std::string why;
    // On failure the old save file stays as it was and the reason is reported.
    if (!WriteFileAtomically(path, buffer.m_Data, static_cast<size_t>(buffer.m_BufferIndex), &why))
        rel_csol->Output("WARNING: Game save failed, %s could not be written: %s\n", name, why.c_str());
}

bool Command_LoadGame(int index)
{
    // A queued file load blocks a load by index. An earlier index load still waiting is simply
    // replaced by this one.
    if (g_FileLoadBuffer >= 0) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (GetIBuffer(index) == nullptr) {
        dbg_csol->Output("WARNING: No buffer available for %d\n", index);
        return false;
    }
    // Only the index is kept. The buffer is read when a later step applies it, so its contents can
    // still change until then.
    g_QueuedLoad = index;
    return true;
}

void Command_LoadGame(const char* name)
{
    if (name == nullptr) {
        dbg_csol->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    int length = 0;
    uint8_t* file = nullptr;
    // The save area is tried before the bundle.
    if (LoadSave::SaveFileExists(name)) file = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name)) file = LoadSave::ReadBundleFile(name, &length);
    if (file == nullptr) {
        char full[LoadSave::kPathSize];
        GetFullPathName(name, full, LoadSave::kPathSize);
        dbg_csol->Output("WARNING: Game load failed, %s not found\n", full);
        return;
    }
    // The file is copied into a table buffer so that the queued load is applied the same way as a
    // load by index; the file memory is freed once copied.
    const int index = CreateBuffer(length, eBuffer_Format_Grow, 1);
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        MemoryManager::Free(file);
        return;
    }
    buffer->Write(file, 1, static_cast<unsigned long>(length));
    MemoryManager::Free(file);
    // A file that would be refused when applied is refused now, naming it, and nothing is queued.
    buffer->Seek(eBuffer_Start, 0);
    ReadSave check;
    // The version is kept and put back so a mere check does not change what Get_SaveGameVersion
    // reports.
    const int version = g_SaveGameVersion;
    const std::string why = ReadWholeSave(buffer, check);
    g_SaveGameVersion = version;
    if (!why.empty()) {
        char full[LoadSave::kPathSize];
        GetFullPathName(name, full, LoadSave::kPathSize);
        g_LoadError = why;
        rel_csol->Output("WARNING: Game load failed, %s is not a save this game can load: %s\n", full, why.c_str());
        FreeIBuffer(index);
        return;
    }
    DropReadSave(check);
    // The queue is tested only after the check, so a second file load is refused after being read
    // in full.
    if (g_FileLoadBuffer >= 0) {
        dbg_csol->Output("WARNING: Load game being ignored due to load game already queued\n");
        FreeIBuffer(index);
        return;
    }
    g_QueuedLoad = index;
    // Both globals name the same buffer: g_QueuedLoad to apply it, g_FileLoadBuffer to free it
    // afterwards.
    g_FileLoadBuffer = index;
}

bool GameSave_LoadQueued() { return g_QueuedLoad >= 0; }

bool Check_LoadGameState()
{
    if (g_QueuedLoad < 0) return false;
    IBuffer* buffer = GetIBuffer(g_QueuedLoad);
    // Cleared before applying, so a refused load is not retried.
    g_QueuedLoad = -1;
    bool ok = false;
    if (buffer != nullptr) {
        // A queued load always reads from the start of its buffer, whatever position the buffer
        // was left at.
        buffer->Seek(eBuffer_Start, 0);
        ok = GameState_DeSerialise(buffer);
    }
    // The file buffer is freed whether or not the load succeeded; a buffer queued by index is left
    // to its owner.
    if (g_FileLoadBuffer >= 0) {
        FreeIBuffer(g_FileLoadBuffer);
        g_FileLoadBuffer = -1;
    }
    return ok;
}

int Get_SaveGameVersion() { return g_SaveGameVersion; }

const char* Get_LoadGameError() { return g_LoadError.c_str(); }

void GameSave_Reset()
{
    // Frees only a buffer this file made; a table buffer queued by index is just forgotten.
    if (g_FileLoadBuffer >= 0) FreeIBuffer(g_FileLoadBuffer);
    g_FileLoadBuffer = -1;
    g_QueuedLoad = -1;
}
