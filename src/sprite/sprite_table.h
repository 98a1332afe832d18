// The process-wide sprite table: sprites by index, empty slots allowed, their names and the map
// from name to index. Slots are appended and emptied, never removed, so an index never returns.
#pragma once

#include <cstdint>

class CSprite;

struct SSpriteTable {
    int32_t m_Count = 0;           // slots, empty ones included
    CSprite** m_pSlots = nullptr;  // null for an empty slot
    char** m_pNames = nullptr;     // parallel to the slots; null for an empty slot
    int32_t m_Capacity = 0;        // kept equal to the count
    // Names held: the count, until Sprite_Free empties the slots and keeps the names.
    int32_t m_NameCount = 0;
};
extern SSpriteTable g_SpriteTable;

// Reads the "SPRT" chunk. False, with a load error, when a record offset or anything a record
// refers to lies outside the data file; the slots read so far stay.
bool Sprite_Load(uint8_t* chunk, uint32_t size, uint8_t* chunkBase);
// Deletes every sprite and name and empties the name map.
void Sprite_Init();
// Deletes every sprite and the slot array; the names stay.
void Sprite_Free();
// Frees every sprite's textures.
void Sprite_FreeTextures();
// At program end: names, textures, sprites and slots.
void FINALIZE_Sprite_Main();

// Slots, empty ones included.
int Sprite_Number();
// Whether the index is inside the table and its slot holds a sprite.
bool Sprite_Exists(int index);
// Sprite slots in use.
int CountSprites();
// The slot's sprite (possibly null) inside the table, else null.
CSprite* Sprite_Data(int index);
// The slot's name, or "<undefined>" when no sprite is there.
const char* Sprite_Name(int index);
// The index of a name, or -1.
int Sprite_Find(const char* name);
