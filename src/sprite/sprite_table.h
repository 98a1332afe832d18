// The process-wide sprite table: sprites by index, empty slots allowed, and their names.
#pragma once

#include <cstdint>

class CSprite;

struct SSpriteTable {
    int32_t m_Count = 0;           // slots, empty ones included
    CSprite** m_pSlots = nullptr;  // null for an empty slot
    char** m_pNames = nullptr;     // parallel to the slots; null for an empty slot
};
extern SSpriteTable g_SpriteTable;

// Slots, empty ones included.
int Sprite_Number();
// Whether the index is inside the table and its slot holds a sprite.
bool Sprite_Exists(int index);
// The slot's sprite (possibly null) inside the table, else null.
CSprite* Sprite_Data(int index);
// The slot's name, or "<undefined>" when no sprite is there.
const char* Sprite_Name(int index);
