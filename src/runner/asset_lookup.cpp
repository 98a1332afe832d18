/*
 * Maps an asset name to its index and type by asking each asset table's finder in a fixed order.
 * It also maps an index and type back to the asset's name, giving null when that table has no such
 * asset.
 */
#include "runner/asset_lookup.h"

#include "audio/audio_chunks.h"
#include "audio/audio_engine.h"
#include "datafile/header.h"
#include "draw/font_table.h"
#include "instance/object.h"
#include "instance/path.h"
#include "room/room_table.h"
#include "script/script.h"
#include "sequence/timeline.h"
#include "sprite/background.h"
#include "sprite/sprite_table.h"

int AssetLookup_FindIndex(const char* name, eAssetType& type)
{
    if (name == nullptr) return -1;
    struct Finder {
        int (*find)(const char*);
        eAssetType type;
    };
    // Background lookups report the tileset type when g_isOstrel is set and the background type
    // otherwise; ResourceGetName accepts both.
    const eAssetType background = g_isOstrel ? eAssetType_Tileset : eAssetType_Background;
    const Finder finders[] = {
        {Object_Find, eAssetType_Object},     {Sprite_Find, eAssetType_Sprite},
        {Audio_Find, eAssetType_Sound},       {Background_Find, background},
        {Path_Find, eAssetType_Path},         {Font_Find, eAssetType_Font},
        {TimeLine_Find, eAssetType_Timeline}, {Script_Find_Id, eAssetType_Script},
        {Room_Find, eAssetType_Room},
    };
    // Order settles ties: a name known to two tables gets the earlier table's index and type, so
    // an object and a room with the same name resolve to the object.
    for (const Finder& f : finders) {
        const int index = f.find(name);
        if (index >= 0) {
            type = f.type;
            return index;
        }
    }
    return -1;
}

const char* ResourceGetName(int index, int type)
{
    switch (type) {
    case eAssetType_Object: return Object_Exists(index) ? Object_Name(index) : nullptr;
    case eAssetType_Sprite: return Sprite_Exists(index) ? Sprite_Name(index) : nullptr;
    case eAssetType_Sound: {
        // A sound counts as present when its name is non-empty rather than through an existence
        // test, so Audio_Name has to return a readable string for any index passed here.
        const char* name = Audio_Name(index);
        return name[0] != '\0' ? name : nullptr;
    }
    case eAssetType_Room: return Room_Exists(index) ? Room_Name(index) : nullptr;
    case eAssetType_Background:
    case eAssetType_Tileset: return Background_Exists(index) ? Background_Name(index) : nullptr;
    case eAssetType_Path: return Path_Exists(index) ? Path_Name(index) : nullptr;
    case eAssetType_Script: return Script_Exists(index) ? Script_Id_Name(index) : nullptr;
    case eAssetType_Font: return Font_Exists(index) ? Font_Name(index) : nullptr;
    case eAssetType_Timeline: return TimeLine_Data(index) != nullptr ? TimeLine_Name(index) : nullptr;
    default: return nullptr;  // shaders, sequences, curves and particle systems are not loaded yet
    }
}
