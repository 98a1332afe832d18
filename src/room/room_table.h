// The room table: rooms by index.
#pragma once

// The room's name, or "<undefined>" for an index outside the room table or an empty slot; never
// null.
const char* Room_Name(int index);

#include <cstdint>
// The highest instance id handed out; a new instance takes the next.
extern int32_t room_maxid;
