/*
 * Keeps the process-wide sprite table. It holds a slot array of owned CSprite pointers, a parallel
 * array of heap names, and a hash map from name to index whose keys are those same name strings.
 * Sprite_Load fills slots from the "SPRT" chunk. Run-time code appends a slot with
 * Sprite_AppendSlot, then either enters its name with Sprite_EnterName or returns it with
 * Sprite_GiveBackLastSlot. Because the map aliases the names, ForgetName takes a name out of the
 * map before freeing it.
 */
#include "sprite/sprite_table.h"

#include <cstdio>
#include <cstring>
#include "datafile/data_file.h"
#include "datafile/load_error.h"
#include "platform/hash_map.h"
#include "platform/memory_manager.h"
#include "gfx/texture_load.h"
#include "sprite/sprite.h"
#include "sprite/sprite_async.h"
#include "platform/slot_count.h"

SSpriteTable g_SpriteTable;

namespace {

using NameMap = CHashMap<const char*, int, 7>;

// Made on first use: the memory manager must be up before the map allocates.
NameMap& Names()
{
    static NameMap map;
    return map;
}

// Deletes sprites up to m_Count and nulls their pointers; the slot array itself stays allocated.
void DeleteSprites()
{
    for (int i = 0; i < g_SpriteTable.m_Count; ++i) {
        delete g_SpriteTable.m_pSlots[i];
        g_SpriteTable.m_pSlots[i] = nullptr;
    }
}

// Frees the names without touching the map, so its keys dangle until Sprite_Init or
// FINALIZE_Sprite_Main clears it right after.
void FreeNames()
{
    if (g_SpriteTable.m_pNames == nullptr) return;
    for (int i = 0; i < g_SpriteTable.m_NameCount; ++i) MemoryManager::Free(g_SpriteTable.m_pNames[i]);
    MemoryManager::Free(g_SpriteTable.m_pNames);
    g_SpriteTable.m_pNames = nullptr;
    g_SpriteTable.m_NameCount = 0;
}

void FreeSlots()
{
    DeleteSprites();
    MemoryManager::Free(g_SpriteTable.m_pSlots);
    g_SpriteTable.m_pSlots = nullptr;
}

// Frees a slot's name and takes it out of the map, whose keys are the names themselves.
void ForgetName(int i)
{
    char* name = g_SpriteTable.m_pNames != nullptr ? g_SpriteTable.m_pNames[i] : nullptr;
    if (name == nullptr) return;
    const int p = Names().FindPositionCheckKey(name);
    // Deletes the entry only when its key is this very pointer, so an equal name owned by another
    // slot keeps its entry.
    if (p >= 0 && Names().m_elements[p].k == name) Names().CommonDelete(p);
    MemoryManager::Free(name);
    g_SpriteTable.m_pNames[i] = nullptr;
}

template <typename T> T* Grow(T* array, int count)
{
    // Resizes to exactly count elements; callers null any new elements themselves.
    return static_cast<T*>(MemoryManager::ReAlloc(array, sizeof(T) * static_cast<size_t>(count), __FILE__, __LINE__, true));
}

}  // namespace

void Sprite_Init()
{
    SpriteAsync_InstallHooks();
    FreeSlots();
    FreeNames();
    g_SpriteTable.m_Count = 0;
    g_SpriteTable.m_Capacity = 0;
    Names().Clear();
}

void Sprite_Free()
{
    FreeSlots();
    g_SpriteTable.m_Count = 0;
    g_SpriteTable.m_Capacity = 0;
}

void Sprite_FreeTextures()
{
    for (int i = 0; i < g_SpriteTable.m_Count; ++i)
        if (CSprite* sprite = g_SpriteTable.m_pSlots[i]) sprite->FreeTexture();
}

void FINALIZE_Sprite_Main()
{
    FreeNames();
    // Textures go before FreeSlots, which deletes the sprites that own them.
    Sprite_FreeTextures();
    FreeSlots();
    g_SpriteTable.m_Count = 0;
    g_SpriteTable.m_Capacity = 0;
    Names().Clear();
}

bool Sprite_Load(uint8_t* chunk, uint32_t size, uint8_t* chunkBase)
{
    uint32_t count = 0;
    if (!DataFile_CountedList(chunk, size, "SPRT", "sprites", count)) return false;
    const WadSpan wad = Wad();
    // With old = 10 and a chunk of 6, slots 6 to 9 are deleted below before the arrays shrink to 6
    // elements.
    const int old = g_SpriteTable.m_Count;
    // After Sprite_Free the names outlive the slots: they are counted on their own.
    const int oldNames = g_SpriteTable.m_NameCount;
    const int n = static_cast<int>(count);
    // Slots and names beyond the new count belong to no one once it shrinks.
    for (int i = n; i < old; ++i) delete g_SpriteTable.m_pSlots[i];
    // Names past the new count leave the map before the array shrinks over their pointers.
    for (int i = n; i < oldNames; ++i) ForgetName(i);
    g_SpriteTable.m_pSlots = Grow(g_SpriteTable.m_pSlots, n);
    g_SpriteTable.m_pNames = Grow(g_SpriteTable.m_pNames, n);
    // Only the new tail is nulled; slots below old keep their sprites until a record replaces
    // them.
    for (int i = old; i < n; ++i) g_SpriteTable.m_pSlots[i] = nullptr;
    for (int i = oldNames; i < n; ++i) g_SpriteTable.m_pNames[i] = nullptr;
    g_SpriteTable.m_Count = n;
    g_SpriteTable.m_Capacity = n;
    g_SpriteTable.m_NameCount = n;
    for (int i = 0; i < n; ++i) {
        // The offset table follows the 4-byte count, so sprite 2's offset is at byte 12. An offset
        // of 0 leaves that slot as it was: null when new, or the earlier sprite when kept.
        const uint32_t offset = WadU32(chunk + 4 + 4 * static_cast<size_t>(i));
        if (offset == 0) continue;
        uint8_t* record = wad.At(offset, 4);
        const char* name = record != nullptr ? wad.Text(WadU32(record)) : nullptr;
        if (record == nullptr) {
            LoadError("sprite %d's record (offset %u) lies outside the data file", i, offset);
            return false;
        }
        if (name == nullptr) {
            LoadError("sprite %d's name lies outside the data file", i);
            return false;
        }
        auto* sprite = new CSprite();
        // A failed record stops the load, and slots read before it stay filled.
        if (!sprite->LoadFromChunk(record, chunkBase)) {
            delete sprite;
            return false;
        }
        const size_t length = std::strlen(name) + 1;
        char* copy = static_cast<char*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
        std::memcpy(copy, name, length);
        // The old sprite and name are dropped only after the new sprite has loaded.
        delete g_SpriteTable.m_pSlots[i];
        ForgetName(i);
        g_SpriteTable.m_pSlots[i] = sprite;
        g_SpriteTable.m_pNames[i] = copy;
        Names().Insert(copy, i);
        sprite->m_index = i;
        sprite->m_pName = copy;
    }
    return true;
}

int Sprite_Number()
{
    return g_SpriteTable.m_Count;
}

CSprite* Sprite_Data(int index)
{
    if (index < 0 || index >= g_SpriteTable.m_Count) return nullptr;
    return g_SpriteTable.m_pSlots[index];
}

bool Sprite_Exists(int index)
{
    return Sprite_Data(index) != nullptr;
}

const char* Sprite_Name(int index)
{
    const char* name = Sprite_Exists(index) ? g_SpriteTable.m_pNames[index] : nullptr;
    // Empty slots and slots whose name was freed both give the placeholder text.
    return name != nullptr ? name : "<undefined>";
}

int Sprite_Find(const char* name)
{
    if (name == nullptr) return -1;
    const NameMap::Element* e = Names().Find(name);
    return e != nullptr ? e->v : -1;
}

int CountSprites()
{
    return CountLiveSlots(Sprite_Number(), [](int i) { return Sprite_Exists(i); });
}

int Sprite_AppendSlot(CSprite* sprite)
{
    SSpriteTable& t = g_SpriteTable;
    const int index = t.m_Count;
    // Names kept past Sprite_Free would otherwise be overwritten without being freed.
    for (int i = index; i < t.m_NameCount; ++i) ForgetName(i);
    t.m_pSlots = Grow(t.m_pSlots, index + 1);
    t.m_pNames = Grow(t.m_pNames, index + 1);
    // For example, index 42 gives "__newsprite42".
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
    std::memcpy(copy, name, length);
    if (sprite == nullptr) sprite = new CSprite();
    t.m_pSlots[index] = sprite;
    t.m_pNames[index] = copy;
    // The arrays grow by exactly one here, so capacity stays equal to the count.
    t.m_Count = t.m_Capacity = t.m_NameCount = index + 1;
    sprite->m_index = index;
    sprite->m_pName = copy;
    return index;
}

void Sprite_EnterName(int index)
{
    if (!Sprite_Exists(index) || g_SpriteTable.m_pNames[index] == nullptr) return;
    char* name = g_SpriteTable.m_pNames[index];
    // The insert is skipped when the name already maps to this index. A name that maps to another
    // slot is inserted again.
    if (Sprite_Find(name) != index) Names().Insert(name, index);
}

void Sprite_GiveBackLastSlot()
{
    SSpriteTable& t = g_SpriteTable;
    // On an empty table there is nothing to give back.
    if (t.m_Count <= 0) return;
    const int last = t.m_Count - 1;
    delete t.m_pSlots[last];
    t.m_pSlots[last] = nullptr;
    ForgetName(last);
    // m_NameCount drops with the count because the last name was just freed.
    t.m_Count = t.m_Capacity = t.m_NameCount = last;
}

CSprite* Sprite_SlotSprite(int index)
{
    SSpriteTable& t = g_SpriteTable;
    // There is no bounds check, so callers must pass an index inside the table.
    if (t.m_pSlots[index] == nullptr) {
        t.m_pSlots[index] = new CSprite();
        t.m_pSlots[index]->m_index = index;
        t.m_pSlots[index]->m_pName = t.m_pNames[index];
    }
    return t.m_pSlots[index];
}

int Sprite_AddEmpty()
{
    const int index = Sprite_AppendSlot(nullptr);
    Sprite_EnterName(index);
    return index;
}

bool Sprite_Delete(int index)
{
    if (!Sprite_Exists(index)) return false;
    // Queued texture loads for this index are dropped before the sprite they would fill is
    // deleted.
    g_pTexLoadMan->CancelSpriteLoadRequests(index);
    delete g_SpriteTable.m_pSlots[index];
    g_SpriteTable.m_pSlots[index] = nullptr;
    ForgetName(index);
    return true;
}
