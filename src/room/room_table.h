// The room table: every room definition by index (the rooms of the data file and those made at
// run time), their names, the room order the next- and previous-room commands follow, and the id
// counters of new instances and legacy tiles.
#pragma once

#include <cstdint>

class CRoom;

// Empties the table, the names and the order (before the chunks are read).
void Room_Init();
// "ROOM": one room per non-empty slot. A record that does not fit the chunk fails the load with
// a LoadError and leaves the table as it was.
bool Room_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
bool Room_Prepare();
// Frees every room, the running copies, the order and the names.
void Room_Free();
void FINALIZE_Room_Main();

// Slots in the table, empty ones included.
int Room_Number();
bool Room_Exists(int index);
// Room slots in use.
int CountRooms();
// The room of a slot, or null for an index outside the table or an empty slot.
CRoom* Room_Data(int index);
// The room's name, or "<undefined>" for an index outside the room table or an empty slot; never
// null.
const char* Room_Name(int index);
// The first non-empty slot named exactly so, or -1.
int Room_Find(const char* name);
int Room_Find(const CRoom* room);

// A new room with the defaults, named "__newroom<index>"; not in the order.
int Room_Add();
// A copy of a room in a new slot; -1 when the room does not exist.
int Room_Duplicate(int index);
// Slot d becomes a copy of room s; false when either does not exist.
bool Room_Assign(int d, int s);

// The room order from the header record (its format version in the second byte).
bool Room_LoadOrder(const uint8_t* header, uint32_t size);
// The first and last rooms of the order, or -1 when the order is empty.
int Room_First();
int Room_Last();
// The room before or after a room in the order, or -1.
int Room_Previous(int room);
int Room_Next(int room);

int Room_Get_maxid();
void Room_Set_maxid(int id);
int Room_Get_maxtileid();
void Room_Set_maxtileid(int id);

// The highest instance id handed out; a new instance takes the next.
extern int32_t room_maxid;
