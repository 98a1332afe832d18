#include "room/room_table.h"

// There are no rooms yet: the room table's issue fills this in.
const char* Room_Name(int /*index*/)
{
    return "<undefined>";
}

int32_t room_maxid = 100000;
