// The catalogue panel, which every catalogue lays its entries over and through which the player
// closes any of them, and the catalogues' common opening.
#include "game/catalogue.h"

#include "game/button.h"
#include "instance/instance_entry.h"

namespace {

constexpr int kAvatar = 26;
constexpr int kPlay = 1;
constexpr int kCharacterPanel = 4;
constexpr int kCharacterSprite = 449, kCatalogueSprite = 617;

}  // namespace

void catalogue::Open(unit::Frame& frame, CInstance* self, CInstance* other, int code, const std::vector<Cell>& cells)
{
    static const VXRValue& panelLayer = unit::ConstText("Instances_UI_Back");
    static const VXRValue& entryLayer = unit::ConstText("Instances");
    frame.line = 1;
    unit::Global(g_VAR_inventory) = code;
    frame.line = 2;
    VXRValue done;
    if (!unit::Truth(unit::Call(self, other, done, g_FUNC_instance_exists, VXRValue(kPanel))))
        unit::Call(self, other, done, g_FUNC_instance_create_layer, VXRValue(0), VXRValue(0), panelLayer,
                   VXRValue(kPanel));
    frame.line = 3;
    for (const Cell& c : cells)
        unit::Call(self, other, done, g_FUNC_instance_create_layer, VXRValue(c.x), VXRValue(c.y), entryLayer,
                   VXRValue(c.object));
}

void qsl_Object_oInventory_Create_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oInventory_Create_0", self);
    frame.line = 1;
    unit::Set(self, g_VAR_depth, VXRValue(1));
}

// Gone once no catalogue is open; the character panel and the catalogues show their own picture.
void qsl_Object_oInventory_Step_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oInventory_Step_0", self);
    const VXRValue inventory = unit::Global(g_VAR_inventory);
    frame.line = 1;
    if (unit::Equal(inventory, VXRValue(0))) VXQSL_instance_destroy(self, other, 0, nullptr);
    frame.line = 2;
    const bool character = unit::Equal(inventory, VXRValue(kCharacterPanel));
    unit::Set(self, g_VAR_sprite_index, VXRValue(character ? kCharacterSprite : kCatalogueSprite));
}

// A press on the panel closes whatever it holds; in play mode the avatar shows again.
void qsl_Object_oInventory_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oInventory_Mouse_4", self);
    frame.line = 1;
    VXQSL_instance_destroy(self, other, 0, nullptr);
    frame.line = 2;
    unit::Global(g_VAR_inventory) = 0;
    frame.line = 3;
    if (unit::Equal(unit::Global(g_VAR_mode), VXRValue(kPlay)))
        unit::ObjectSetBuiltin(kAvatar, g_VAR_visible, VXRValue(true));
}
