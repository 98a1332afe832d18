// The global-script binders: run once while the game is prepared, each leaves a method value for
// its script in the global of the script's name.
#include "game/unit.h"

#define VX_BINDER(script)                                                                                     \
    VXRValue& qsl_GlobalScript_##script(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)      \
    {                                                                                                        \
        return unit::BindScript(self, result, "qsl_GlobalScript_" #script, g_VAR_##script, qsl_Script_##script); \
    }

VX_BINDER(sc_floors)
VX_BINDER(sc_collision)
VX_BINDER(sc_cMenu)
VX_BINDER(sc_walls)
VX_BINDER(sc_inventory)
VX_BINDER(sc_fclothes)
VX_BINDER(sc_playMode)
VX_BINDER(sc_editMode)
