/*
 * Resolves an asset name through the installed finder when one is set; until then only the script
 * table is searched.
 */
#include "script/resource.h"

#include "script/script.h"

namespace {
ResourceFinder g_finder = nullptr;
}  // namespace

void Resource_SetFinder(ResourceFinder finder)
{
    g_finder = finder;
}

int ResourceGetTypeIndex(const char* name, eAssetType& type)
{
    if (name == nullptr) return -1;
    if (g_finder != nullptr) return g_finder(name, type);
    const int script = Script_Find_Id(name);
    if (script >= 0) {
        type = eAssetType_Script;
        return script;
    }
    return -1;
}
