#include "room/layer_manager.h"

#include "builtin/builtin_table.h"

void CLayerManager::InitLayerFunctions()
{
    Builtin_Register(BuiltinGroup::InitLayerFunctions);
}
