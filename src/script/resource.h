// Assets by name: the lookup that turns an asset's name into its index and type.
#pragma once

enum eAssetType : int {
    eAssetType_None = -1,
    eAssetType_Object = 0,
    eAssetType_Sprite = 1,
    eAssetType_Sound = 2,
    eAssetType_Room = 3,
    eAssetType_Background = 4,
    eAssetType_Path = 5,
    eAssetType_Script = 6,
    eAssetType_Font = 7,
    eAssetType_Timeline = 8,
    eAssetType_Tileset = 9,
    eAssetType_Shader = 10,
    eAssetType_Sequence = 11,
    eAssetType_AnimCurve = 12,
    eAssetType_ParticleSystem = 13,
};

// The index of the asset with that name, asking the asset tables in their fixed order, and its
// type; -1 with type untouched when no table knows the name. Scripts answer their script id.
// Until start-up installs the lookup over every table, only scripts are asked.
int ResourceGetTypeIndex(const char* name, eAssetType& type);
using ResourceFinder = int (*)(const char* name, eAssetType& type);
void Resource_SetFinder(ResourceFinder finder);
