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

// ---- Slots made at run time, named "__newsprite<index>" ----
// Appends a slot holding the sprite (a new empty one when null), names it and sets the sprite's
// index and name; the name is not yet in the name map. The new index.
int Sprite_AppendSlot(CSprite* sprite);
// Puts the slot's name into the name map.
void Sprite_EnterName(int index);
// Takes back the last slot after a failed load: its sprite and name go and the count drops.
void Sprite_GiveBackLastSlot();
// The slot's sprite, a new empty one (with the slot's index and name) when the slot is empty.
// The slot must lie inside the table.
CSprite* Sprite_SlotSprite(int index);
// An empty sprite in a new slot whose name is in the map; its index.
int Sprite_AddEmpty();
// Deletes the slot's sprite and name (the slot stays); false outside the table or for an empty slot.
bool Sprite_Delete(int index);
