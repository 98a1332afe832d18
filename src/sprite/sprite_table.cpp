#include "sprite/sprite_table.h"

SSpriteTable g_SpriteTable;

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
    return name != nullptr ? name : "<undefined>";
}
