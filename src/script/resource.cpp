#include "script/resource.h"

#include "script/script.h"

int ResourceGetTypeIndex(const char* name, eAssetType& type)
{
    if (name == nullptr) return -1;
    // Objects, sprites, sounds, backgrounds, paths, fonts and timelines come before scripts, and
    // rooms, shaders, sequences, animation curves and particle systems after them; none of those
    // tables is loaded by this runner yet.
    const int script = Script_Find_Id(name);
    if (script >= 0) {
        type = eAssetType_Script;
        return script;
    }
    return -1;
}
