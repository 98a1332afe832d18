// The character creator: the eight models that dress the avatar from scratch, the seven tabs that
// lead to the dressing rooms by the avatar's gender, the preview of the avatar in the GUI and the
// character-panel script.
#include "builtin/sprite_draw_builtins.h"
#include "game/dressing.h"
#include "instance/event_dispatch.h"
#include "value/rvalue.h"

using dressing::kAvatar;
using dressing::kEmptySlot;

namespace dressing {

PreCreate::PreCreate(const char* name, CInstance* self, CInstance* other) : frame(name, self)
{
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
}

}  // namespace dressing

namespace {

constexpr int kModelsRoom = 2;
constexpr int kModelsMask = 581;
constexpr int kPanel = 46;

// A body's two sprites, or a tab's two rooms, set after the parent's pre-create.
void SetPair(const char* unit, CInstance* self, CInstance* other, const LinkRecord& first, int a,
             const LinkRecord& second, int b)
{
    dressing::PreCreate pre(unit, self, other);
    unit::Self(self, first) = a;
    pre.frame.line = 3;
    unit::Self(self, second) = b;
}

// The underwear a gender starts with, standing and walking.
struct Gender {
    int code;
    int under, underWalk;
};
constexpr Gender kFemale{0, 623, 360};
constexpr Gender kMale{1, 507, 95};

// A model click dresses the avatar from scratch in its body and the gender's underwear, then
// saves; the wings stay.
void DressAsModel(const char* unit, CInstance* self, CInstance* other, const Gender& g)
{
    unit::Frame frame(unit, self);
    VXRValue& idle = unit::Self(self, g_VAR_idle);
    VXRValue& walk = unit::Self(self, g_VAR_walk);
    frame.line = 1;
    unit::ObjectSetConstant(kAvatar, g_VAR_gender, VXRValue(g.code));
    frame.line = 2;
    unit::ObjectSetComputed(kAvatar, g_VAR_idle, idle);
    unit::ObjectSetComputed(kAvatar, g_VAR_walk, walk);
    frame.line = 3;
    unit::ObjectSetConstant(kAvatar, g_VAR_under, VXRValue(g.under));
    unit::ObjectSetConstant(kAvatar, g_VAR_underWalk, VXRValue(g.underWalk));
    frame.line = 4;
    for (const LinkRecord* slot : {&g_VAR_bottomsIdle, &g_VAR_bottomsWalk, &g_VAR_topIdle, &g_VAR_topWalk, &g_VAR_hair,
                                   &g_VAR_mouth, &g_VAR_eyes, &g_VAR_shoesIdle, &g_VAR_shoesWalk})
        unit::ObjectSetConstant(kAvatar, *slot, VXRValue(kEmptySlot));
    frame.line = 5;
    button::PlaySound(self, other, dressing::kClick);
    frame.line = 6;
    dressing::SaveGame(self, other);
}

// In the models' room every model is clicked through one box mask; elsewhere through a sprite
// of its own.
void ModelMask(const char* unit, CInstance* self, const VXRValue& own)
{
    unit::Frame frame(unit, self);
    frame.line = 1;
    if (unit::GetGame(g_VAR_room) == kModelsRoom) {
        unit::Set(self, g_VAR_mask_index, VXRValue(kModelsMask));
        return;
    }
    frame.line = 2;
    unit::Set(self, g_VAR_mask_index, own);
}

}  // namespace

// ---- Models ----

// A pre-create that sets two values of its own after the parent's: a model's body sprites, a tab's
// rooms.
#define VX_PAIR(object, first, a, second, b)                                                        \
    void qsl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)                      \
    {                                                                                              \
        SetPair("qsl_Object_" #object "_PreCreate_0", self, other, g_VAR_##first, a, g_VAR_##second, b); \
    }
#define VX_MODEL(object, idleSprite, walkSprite) VX_PAIR(object, idle, idleSprite, walk, walkSprite)
VX_MODEL(oFemMod1, 189, 746)
VX_MODEL(oFemMod2, 57, 691)
VX_MODEL(oFemMod3, 359, 156)
VX_MODEL(oFemMod4, 96, 355)
VX_MODEL(oMalMod1, 504, 743)
VX_MODEL(oMalMod2, 239, 277)
VX_MODEL(oMalMod3, 546, 460)
VX_MODEL(oMalMod4, 585, 693)

void qsl_Object_oFemMod1_Step_0(CInstance* self, CInstance*)
{
    ModelMask("qsl_Object_oFemMod1_Step_0", self, unit::Self(self, g_VAR_idle));
}

void qsl_Object_oMalMod1_Step_0(CInstance* self, CInstance*)
{
    ModelMask("qsl_Object_oMalMod1_Step_0", self, unit::Get(self, g_VAR_sprite_index));
}

void qsl_Object_oFemMod1_Mouse_4(CInstance* self, CInstance* other)
{
    DressAsModel("qsl_Object_oFemMod1_Mouse_4", self, other, kFemale);
}

void qsl_Object_oMalMod1_Mouse_4(CInstance* self, CInstance* other)
{
    DressAsModel("qsl_Object_oMalMod1_Mouse_4", self, other, kMale);
}

VX_BUTTON_HOVER(oFemMod1, dressing::kHover)
VX_BUTTON_HOVER(oMalMod1, dressing::kHover)

// ---- Tabs ----

#define VX_TAB(object, female, male) VX_PAIR(object, targetRoomF, female, targetRoomM, male)
VX_TAB(bt_Model, 2, 2)
VX_TAB(bt_Eyes, 3, 3)
VX_TAB(bt_Mouths, 4, 4)
VX_TAB(bt_Hair, 5, 6)
VX_TAB(bt_shoes, 8, 7)
VX_TAB(bt_bottoms, 9, 10)
VX_TAB(bt_tops, 12, 11)
#undef VX_TAB
#undef VX_MODEL
#undef VX_PAIR

VX_NOTHING(bt_Model, Step_0)

namespace {
constexpr button::Values kTab = [] {
    button::Values v = dressing::kHover;
    v.hoverFrame = 1;
    v.restFrame = 0;
    return v;
}();
}  // namespace
VX_BUTTON_HOVER(bt_Model, kTab)

void qsl_Object_bt_Model_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_bt_Model_Mouse_4", self);
    VXRValue& female = unit::Self(self, g_VAR_targetRoomF);
    VXRValue& male = unit::Self(self, g_VAR_targetRoomM);
    frame.line = 1;
    button::PlaySound(self, other, dressing::kClick);
    frame.line = 2;
    // Any gender but 0 goes to the male room.
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_room_goto, unit::ObjectGet(kAvatar, g_VAR_gender) == 0 ? female : male);
}

// ---- The preview ----

void qsl_Object_ocMenu_Draw_64(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_ocMenu_Draw_64", self);
    // Standing pose only, back to front; never the walking sprites or the wings.
    const LinkRecord* const layers[] = {&g_VAR_eyes,  &g_VAR_mouth,       &g_VAR_hair,
                                        &g_VAR_under, &g_VAR_bottomsIdle, &g_VAR_shoesIdle, &g_VAR_topIdle};
    auto draw = [&](const VXRValue& sprite) {
        VXQSL_draw_sprite(self, static_cast<int>(REAL_RValue(&sprite)), 0, 150, 425);
    };
    frame.line = 1;
    draw(unit::ObjectGetBuiltin(self, other, kAvatar, g_VAR_sprite_index));
    for (int k = 0; k < 7; ++k) {
        frame.line = 2 + k;
        draw(unit::ObjectGet(kAvatar, *layers[k]));
    }
}

// ---- The character panel ----

VXRValue& qsl_Script_sc_cMenu(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    static const VXRValue& layer = unit::ConstText("Instances_UI_Back");
    unit::Frame frame("qsl_Script_sc_cMenu", self);
    unit::ScriptPrologue(result, g_Script_qsl_Script_sc_cMenu);
    frame.line = 1;
    unit::Global(g_VAR_inventory) = 4;
    frame.line = 2;
    VXRValue exists;
    if (!unit::Truth(unit::Call(self, other, exists, g_FUNC_instance_exists, VXRValue(kPanel)))) {
        VXRValue created;
        unit::Call(self, other, created, g_FUNC_instance_create_layer, VXRValue(0), VXRValue(0), layer,
                   VXRValue(kPanel));
    }
    return result;
}
