/*
 * Keeps every room definition in slots by index, with a parallel vector of owned name copies, the
 * room order read from the header, and the rooms that Room_Assign replaced. Room_Load fills the
 * slots from the "ROOM" chunk. It checks every record against the chunk before any slot changes,
 * then checks and builds each room in turn. Room_Add, Room_Duplicate and Room_Assign add or
 * replace rooms at run time. Room_Free and the table's destructor give everything back through
 * Resize(0). That call deletes the slots, their names and the replaced rooms together.
 */
#include "room/room_table.h"

#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/memory_manager.h"
#include "room/room.h"
#include "room/room_draw.h"
#include "room/window_views.h"
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "value/ref_string.h"
#include "platform/slot_count.h"

namespace {

// Invariant: rooms and names always have the same length; order is separate and may name any
// index.
struct RoomTable {
    std::vector<CRoom*> rooms;
    std::vector<char*> names;  // one per slot, null for an empty slot
    std::vector<int32_t> order;
    // Rooms replaced by Room_Assign: a running copy made from one still shares its records, so
    // they live until the table is freed.
    std::vector<CRoom*> replaced;

    // Deletes the rooms and frees the names of slots from n upward, then pads any new slots with
    // null. Only n == 0 also deletes the replaced rooms, so those outlive every partial resize.
    void Resize(size_t n)
    {
        for (size_t i = n; i < rooms.size(); ++i) {
            delete rooms[i];
            MemoryManager::Free(names[i]);
        }
        rooms.resize(n, nullptr);
        names.resize(n, nullptr);
        if (n == 0) {
            for (CRoom* room : replaced) delete room;
            replaced.clear();
        }
    }
    // Runs at process exit, so whatever Room_Free did not release is still deleted.
    ~RoomTable() { Resize(0); }
};

RoomTable g_Rooms;
// Counter read and set by Room_Get_maxtileid and Room_Set_maxtileid.
int g_room_maxtileid = 0;

int Append(CRoom* room)
{
    // The new room's index is the slot count before the push. With 5 slots it lands in slot 5 and
    // is named "__newroom5".
    const int n = Room_Number();
    char name[128];
    std::snprintf(name, sizeof name, "__newroom%d", n);
    g_Rooms.names.push_back(VXStrDup(name));
    g_Rooms.rooms.push_back(room);
    return n;
}

}  // namespace

void Room_Init()
{
    g_Rooms.Resize(0);
    g_Rooms.order.clear();
    ResetDisplayAndGUIState();
}

bool Room_Load(uint8_t* chunk, uint32_t size, uint8_t* base)
{
    uint32_t count = 0;
    // DataFile_CountedList reads the room count and refuses the chunk if that many offsets do not
    // fit.
    if (!DataFile_CountedList(chunk, size, "ROOM", "rooms", count)) return false;
    // The chunk's own file offset. With the chunk size it bounds every record offset, which counts
    // from the file start.
    const uint64_t start = static_cast<uint64_t>(chunk - base);
    RoomBlocks blocks;
    // First pass checks every room before anything changes, so a bad record returns false with the
    // old slots intact. An offset of 0 marks an empty slot and is not checked.
    for (uint32_t i = 0; i < count; ++i) {
        // The offsets follow the 4-byte count at the chunk start, one per room.
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        if (offset != 0 && !Room_CheckRecord(static_cast<int>(i), offset, start, start + size, &blocks)) return false;
    }
    // Rooms beyond the new count are deleted here. The slots that remain are cleared one by one
    // below.
    g_Rooms.Resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        delete g_Rooms.rooms[i];
        g_Rooms.rooms[i] = nullptr;
        MemoryManager::Free(g_Rooms.names[i]);
        g_Rooms.names[i] = nullptr;
        if (offset == 0) continue;
        // Loading a room rewrites its instance records in place; records that overlap a later
        // room's lists would change them after they were checked, so each room is checked again
        // just before it is read.
        if (!Room_CheckRecord(static_cast<int>(i), offset, start, start + size)) {
            // A failure in this second check empties the whole table rather than keeping the rooms
            // already read.
            g_Rooms.Resize(0);
            return false;
        }
        auto* room = new CRoom();
        room->LoadFromChunk(reinterpret_cast<VXRoom*>(base + offset), base);
        g_Rooms.rooms[i] = room;
        // The table keeps its own copy of the name, freed with the slot.
        g_Rooms.names[i] = VXStrDup(room->m_pName);
    }
    return true;
}

bool Room_Prepare()
{
    // The rooms' own sequences are laid out once every sequence is loaded.
    for (CRoom* room : g_Rooms.rooms)
        if (room != nullptr) room->BuildPendingSequences();
    return true;
}

void Room_Free()
{
    // Cleared before the rooms are deleted, so the running-room pointer is never left on a freed
    // room.
    Run_Room = nullptr;
    g_Rooms.Resize(0);
    g_Rooms.order.clear();
    // shrink_to_fit also gives back the order's storage, not just its elements.
    g_Rooms.order.shrink_to_fit();
}

void FINALIZE_Room_Main()
{
    Room_Free();
}

int Room_Number()
{
    return static_cast<int>(g_Rooms.rooms.size());
}

bool Room_Exists(int index)
{
    return Room_Data(index) != nullptr;
}

CRoom* Room_Data(int index)
{
    // Bounds checked first, so negative or too-large indices give null instead of reading outside
    // the vector.
    if (index < 0 || index >= Room_Number()) return nullptr;
    return g_Rooms.rooms[static_cast<size_t>(index)];
}

const char* Room_Name(int index)
{
    if (!Room_Exists(index)) return "<undefined>";
    const char* name = g_Rooms.names[static_cast<size_t>(index)];
    // A slot holding a room but no name also reads "<undefined>".
    return name != nullptr ? name : "<undefined>";
}

int Room_Find(const char* name)
{
    if (name == nullptr) return -1;
    // A linear scan over every slot, comparing names with strcmp. The lowest matching index wins
    // when names repeat.
    for (int i = 0; i < Room_Number(); ++i) {
        const char* n = g_Rooms.names[static_cast<size_t>(i)];
        if (g_Rooms.rooms[static_cast<size_t>(i)] != nullptr && n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

int Room_Find(const CRoom* room)
{
    // Compares pointers only. It finds the table's own room object, not a copy with the same
    // content.
    if (room == nullptr) return -1;
    for (int i = 0; i < Room_Number(); ++i)
        if (g_Rooms.rooms[static_cast<size_t>(i)] == room) return i;
    return -1;
}

int Room_Add()
{
    auto* room = new CRoom();
    // The new room gets its own storage for records before it is added; the order is left
    // unchanged.
    room->CreateWADStorage();
    return Append(room);
}

namespace {
// A new room that owns its records, filled from the source.
CRoom* CopyOf(CRoom* source)
{
    auto* room = new CRoom();
    // Set before Assign so the copy owns the record lists it is filled with.
    room->m_ownsRecords = true;
    room->Assign(source, false, false);
    return room;
}
}  // namespace

int Room_Duplicate(int index)
{
    CRoom* source = Room_Data(index);
    if (source == nullptr) return -1;
    return Append(CopyOf(source));
}

bool Room_Assign(int d, int s)
{
    if (!Room_Exists(d) || !Room_Exists(s)) return false;
    // The old room is kept alive in replaced rather than deleted: running copies made from it may
    // still use its records.
    g_Rooms.replaced.push_back(g_Rooms.rooms[static_cast<size_t>(d)]);
    auto* room = new CRoom();
    room->m_ownsRecords = true;
    g_Rooms.rooms[static_cast<size_t>(d)] = room;
    // The source is read from its slot after slot d has been replaced.
    room->Assign(g_Rooms.rooms[static_cast<size_t>(s)], false, false);
    return true;
}

bool Room_LoadOrder(const uint8_t* header, uint32_t /*size*/)
{
    // Where the order record sits in the header depends on the format byte at header[1].
    const uint32_t at = Header_RoomOrderOffset(header[1]);
    const int32_t count = WadS32(header + at);
    g_Rooms.order.clear();
    // Each entry is a 32-bit room index following the count. Indices are stored as read, without
    // checking that those rooms exist.
    for (int32_t i = 0; i < count; ++i) g_Rooms.order.push_back(WadS32(header + at + 4 + 4 * static_cast<size_t>(i)));
    return true;
}

int Room_First()
{
    return g_Rooms.order.empty() ? -1 : g_Rooms.order.front();
}

int Room_Last()
{
    return g_Rooms.order.empty() ? -1 : g_Rooms.order.back();
}

int Room_Previous(int room)
{
    const std::vector<int32_t>& o = g_Rooms.order;
    // An order of fewer than two entries has no neighbours, so -1. For order {3, 0, 5}:
    // Room_Previous(0) is 3, Room_Previous(3) is -1, because the scan starts at the second entry.
    if (o.size() < 2) return -1;
    for (size_t p = 1; p < o.size(); ++p)
        if (o[p] == room) return o[p - 1];
    return -1;
}

int Room_Next(int room)
{
    const std::vector<int32_t>& o = g_Rooms.order;
    if (o.size() < 2) return -1;
    // The scan runs from the second-to-last entry down to the first. For order {3, 0, 5}:
    // Room_Next(0) is 5, and Room_Next(5) is -1, because the last entry is never a match. A
    // repeated room matches at its last position that has a successor.
    for (size_t p = o.size() - 1; p-- > 0;)
        if (o[p] == room) return o[p + 1];
    return -1;
}

int Room_Get_maxid()
{
    return room_maxid;
}

void Room_Set_maxid(int id)
{
    room_maxid = id;
}

int Room_Get_maxtileid()
{
    return g_room_maxtileid;
}

void Room_Set_maxtileid(int id)
{
    g_room_maxtileid = id;
}

// Instance ids start above 100000; the next new instance takes room_maxid + 1.
int32_t room_maxid = 100000;

int CountRooms()
{
    // Counts the slots for which Room_Exists holds, so empty slots are left out of Room_Number's
    // total.
    return CountLiveSlots(Room_Number(), [](int i) { return Room_Exists(i); });
}
