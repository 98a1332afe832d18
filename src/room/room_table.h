// The room table: rooms by index.
#pragma once

// The room's name, or "<undefined>" for an index outside the room table or an empty slot; never
// null.
const char* Room_Name(int index);
