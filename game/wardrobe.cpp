// The wardrobe: the seven category parents that hold every item's behaviour, the two hair items,
// the wardrobe script's row, and the 59 clothing and face items, which only set their values.
#include "game/dressing.h"

using dressing::kAvatar;
using dressing::kEmptySlot;

namespace {

// A category's defaults, set after its parent's pre-create; a gender below 0 sets none.
void Defaults(const char* unit, CInstance* self, CInstance* other, int idle, int walk, int gender)
{
    // pre opens the unit's frame and runs the parent's pre-create; the statements below go on with
    // its numbering at 3 and 4.
    dressing::PreCreate pre(unit, self, other);
    // Idle and walk are set together or not at all: face items pass idle -1 and keep none, because
    // Put reads their sprite_index instead.
    if (idle >= 0) {
        unit::Self(self, g_VAR_idle) = idle;
        pre.frame.line = 3;
        unit::Self(self, g_VAR_walk) = walk;
    }
    // Garment items pass -1 and keep whatever gender their category set; oFTops, for example,
    // passes idle 131, walk 696, gender 0.
    if (gender >= 0) {
        pre.frame.line = 4;
        unit::Self(self, g_VAR_gender) = gender;
    }
}

// Clothing on show follows the avatar: its walking sprite while the avatar walks.
void FollowAvatar(const char* unit, CInstance* self)
{
    unit::Frame frame(unit, self);
    frame.line = 1;
    // With no avatar the read gives the real 0 and reports nothing, so Equal against true fails
    // and the idle sprite shows.
    const VXRValue walking = unit::ObjectGet(kAvatar, g_VAR_walking);
    // The idle and walk cells are read every step, so a later change to either shows on the next
    // frame.
    unit::Set(self, g_VAR_sprite_index,
              unit::Equal(walking, VXRValue(true)) ? unit::Self(self, g_VAR_walk) : unit::Self(self, g_VAR_idle));
    frame.line = 2;
    // Depth is reset every step, not only at creation.
    unit::Set(self, g_VAR_depth, VXRValue(0));
}

// After every choice: marked saved, and saved.
void Keep(unit::Frame& frame, CInstance* self, CInstance* other)
{
    // These go on from the caller's frame at 4 and 5; Put reaches only 2 before it and so jumps to
    // 4.
    frame.line = 4;
    // The flag is set before the save, so the saved game already records it as true.
    unit::Global(g_VAR_saved) = VXRValue(true);
    frame.line = 5;
    dressing::SaveGame(self, other);
}

// A garment click: its two sprites on the slot pair of its category (a top also takes off the
// underwear), then saved.
void Wear(const char* unit, CInstance* self, CInstance* other, const LinkRecord& idleSlot, const LinkRecord& walkSlot,
          bool top)
{
    unit::Frame frame(unit, self);
    VXRValue& idle = unit::Self(self, g_VAR_idle);
    VXRValue& walk = unit::Self(self, g_VAR_walk);
    frame.line = 1;
    button::PlaySound(self, other, dressing::kClick);
    frame.line = 2;
    // Computed writes: an avatar with no instance here is a script error, unlike the silent
    // constant writes just below.
    unit::ObjectSetComputed(kAvatar, idleSlot, idle);
    unit::ObjectSetComputed(kAvatar, walkSlot, walk);
    // The garment's sprites go on first and the underwear slots are cleared after; bottoms and
    // shoes pass false and leave them alone.
    if (top) {
        frame.line = 3;
        unit::ObjectSetConstant(kAvatar, g_VAR_under, VXRValue(kEmptySlot));
        unit::ObjectSetConstant(kAvatar, g_VAR_underWalk, VXRValue(kEmptySlot));
    }
    Keep(frame, self, other);
}

// A face or hair click: the item's own sprite on its slot, then saved.
void Put(const char* unit, CInstance* self, CInstance* other, const LinkRecord& slot)
{
    unit::Frame frame(unit, self);
    frame.line = 1;
    button::PlaySound(self, other, dressing::kClick);
    frame.line = 2;
    // The item's current sprite_index is read through its getter, not an idle or walk cell, since
    // face and hair items have none.
    unit::ObjectSetComputed(kAvatar, slot, unit::Get(self, g_VAR_sprite_index));
    Keep(frame, self, other);
}

// Starts from the dressing hover values and changes three fields; restScale 2 is also what the
// mouth's create event sets, so a mouth at rest matches its hover's rest size.
constexpr button::Values kMouthHover = [] {
    button::Values v = dressing::kHover;
    v.hoverScale = 2.05;
    v.restScale = 2;
    v.soundOnLeave = true;
    return v;
}();

}  // namespace

// ---- The clothing parents ----

#define VX_CLOTHING(object, idle, walk, gender, idleSlot, walkSlot, top)                              \
    void qsl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)                        \
    {                                                                                                \
        Defaults("qsl_Object_" #object "_PreCreate_0", self, other, idle, walk, gender);              \
    }                                                                                                \
    void qsl_Object_##object##_Step_0(CInstance* self, CInstance*)                                   \
    {                                                                                                \
        FollowAvatar("qsl_Object_" #object "_Step_0", self);                                          \
    }                                                                                                \
    void qsl_Object_##object##_Mouse_4(CInstance* self, CInstance* other)                            \
    {                                                                                                \
        Wear("qsl_Object_" #object "_Mouse_4", self, other, g_VAR_##idleSlot, g_VAR_##walkSlot, top); \
    }                                                                                                \
    VX_BUTTON_HOVER(object, dressing::kHover)

// Each row becomes four units: pre-create, step, click and hover. The two tops rows differ only in
// gender 0 or 1; bottoms swap the tops' two sprites; shoes set no gender.
VX_CLOTHING(oFTops, 131, 696, 0, topIdle, topWalk, true)
VX_CLOTHING(oMTops, 131, 696, 1, topIdle, topWalk, true)
VX_CLOTHING(oFBottoms, 696, 131, 0, bottomsIdle, bottomsWalk, false)
VX_CLOTHING(oMBottoms, 696, 131, 1, bottomsIdle, bottomsWalk, false)
VX_CLOTHING(oShoes, kEmptySlot, kEmptySlot, -1, shoesIdle, shoesWalk, false)
#undef VX_CLOTHING

// ---- Face and hair ----

void qsl_Object_oEyes_PreCreate_0(CInstance* self, CInstance* other)
{
    // Idle -1 skips the sprite defaults and only gender 0 is set.
    Defaults("qsl_Object_oEyes_PreCreate_0", self, other, -1, -1, 0);
}
// Eyes get an empty step, so they do not follow the avatar's walking as clothing does.
VX_NOTHING(oEyes, Step_0)
void qsl_Object_oEyes_Mouse_4(CInstance* self, CInstance* other)
{
    Put("qsl_Object_oEyes_Mouse_4", self, other, g_VAR_eyes);
}
VX_BUTTON_HOVER(oEyes, dressing::kHover)

void qsl_Object_oMouth_PreCreate_0(CInstance* self, CInstance* other)
{
    Defaults("qsl_Object_oMouth_PreCreate_0", self, other, -1, -1, 0);
}
// Mouths are shown at twice their size.
void qsl_Object_oMouth_Create_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oMouth_Create_0", self);
    frame.line = 1;
    // Both scales come from kMouthHover.restScale, 2.
    unit::Set(self, g_VAR_image_xscale, VXRValue(kMouthHover.restScale));
    frame.line = 2;
    unit::Set(self, g_VAR_image_yscale, VXRValue(kMouthHover.restScale));
}
void qsl_Object_oMouth_Step_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oMouth_Step_0", self);
    frame.line = 1;
    // Unlike clothing, the mouth's step only fixes its depth and never changes its sprite.
    unit::Set(self, g_VAR_depth, VXRValue(0));
}
void qsl_Object_oMouth_Mouse_4(CInstance* self, CInstance* other)
{
    Put("qsl_Object_oMouth_Mouse_4", self, other, g_VAR_mouth);
}
VX_BUTTON_HOVER(oMouth, kMouthHover)

void qsl_Object_oh001_0f_Mouse_4(CInstance* self, CInstance* other)
{
    // Both hair items write the same hair slot, so the later click replaces the earlier one.
    Put("qsl_Object_oh001_0f_Mouse_4", self, other, g_VAR_hair);
}
VX_BUTTON_HOVER(oh001_0f, dressing::kHover)

void qsl_Object_oh001_0m_Mouse_4(CInstance* self, CInstance* other)
{
    Put("qsl_Object_oh001_0m_Mouse_4", self, other, g_VAR_hair);
}
VX_BUTTON_HOVER(oh001_0m, dressing::kHover)

// ---- The wardrobe script ----

VXRValue& qsl_Script_sc_fclothes(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    // Made on the first run only; later runs reuse the same two values.
    static const VXRValue& back = unit::ConstText("Instances_UI_Back");
    static const VXRValue& front = unit::ConstText("Instances");
    unit::Frame frame("qsl_Script_sc_fclothes", self);
    unit::ScriptPrologue(result, g_Script_qsl_Script_sc_fclothes);
    // The catalogue panel, then the row of the seven tabs.
    static constexpr struct {
        int object, x, y;
    } kRow[] = {{46, 0, 0},     {136, 130, 215}, {178, 200, 215}, {271, 270, 215},
                {337, 340, 215}, {204, 410, 215}, {307, 480, 215}, {14, 550, 215}};
    // Each entry gets its own statement number, 1 for the panel through 8 for the last tab, so an
    // error names which creation failed.
    int line = 1;
    for (const auto& r : kRow) {
        frame.line = line++;
        VXRValue exists;
        // An object that already has an instance is skipped, so running the script again creates
        // no duplicates.
        if (unit::Truth(unit::Call(self, other, exists, g_FUNC_instance_exists, VXRValue(r.object)))) continue;
        VXRValue created;
        unit::Call(self, other, created, g_FUNC_instance_create_layer, VXRValue(r.x), VXRValue(r.y),
                   r.object == 46 ? back : front, VXRValue(r.object));
    }
    return result;
}

// ---- The items: each sets its own values after its category's ----

// Garments: name, standing and walking sprite.
#define VX_GARMENTS(X)                                                                                        \
    X(oTop_beltedSkaterDress, 263, 506) X(oTop_beltedSkaterDressRed, 185, 344) X(oTop_fem_blackVest, 676, 431) \
    X(oTop_fem_blueCrop, 616, 653) X(oTop_fem_offShoulderBlue, 672, 571)                                     \
    X(oTop_fem_offShoulderDress_Black, 94, 146) X(oTop_fem_offShoulderGrey, 29, 352)                         \
    X(oTop_fem_offShoulderPink, 477, 554) X(oTop_fem_purpleCrop, 416, 631)                                   \
    X(oTop_fem_SilkySlitDress_glitterGrey, 704, 651) X(oTop_fem_SilkySlitDress_lilac, 306, 748)              \
    X(oTop_fem_SilkySlitDress_pink, 311, 238) X(oTop_fem_SilkySlitDress_turq, 565, 72)                       \
    X(oTop_fem_whiteVest, 577, 582) X(oTop_mal_blackJacket, 442, 289) X(oTop_mal_blackShirt, 418, 456)       \
    X(oTop_mal_greyTee, 77, 698) X(oTop_mal_redShirt, 756, 488) X(oTop_mal_trackTop_black, 395, 666)         \
    X(oTop_mal_trackTop_lgrey, 397, 155) X(oTop_mal_turqShirt, 711, 643) X(oTop_mal_whiteTee, 594, 147)      \
    X(oBuckedJeans, 454, 402) X(oHighWaistedSkirt_black, 254, 614) X(oJeggings, 396, 288)                    \
    X(oLeggings, 695, 140) X(opinkPjPants, 439, 423) X(opjShorts, 600, 535) X(oPleatedSkirt_black, 338, 309) \
    X(oM_Jeans_blue, 469, 391) X(oM_Jeans_dark, 641, 205) X(oM_Joggers_black, 378, 772)                      \
    X(oM_Joggers_lgrey, 317, 566) X(oM_rippedJeans_dark, 451, 692) X(oM_WorkPants, 226, 702)                 \
    X(oShoes_f_blackSneakers, 124, 735) X(oShoes_f_glitterSandals, 101, 1) X(oShoes_f_goldSandals, 745, 330) \
    X(oShoes_f_kneeHighs, 324, 400) X(oShoes_f_uggs, 258, 429) X(oShoes_f_whiteSneakers, 687, 608)           \
    X(oShoes_f_whiteSocks, 291, 414) X(oShoes_m_blackFormalShoes, 659, 109) X(oShoes_m_blackSneakers, 138, 603) \
    X(oShoes_m_brownFormalShoes, 642, 141) X(oShoes_m_sneakers, 257, 38)

// Face features: their sprite is their object's own; each records gender 1.
#define VX_FACES(X)                                                                                     \
    X(omal_eyes_1_01) X(omal_eyes_6_01) X(omal_eyes_6_02) X(omal_eyes_6_04) X(omal_mouth_1_01)         \
    X(omal_mouth_1_01_1) X(omal_mouth_1_02) X(omal_mouth_1_02_3) X(omal_mouth_1_03) X(omal_mouth_1_03_1) \
    X(omal_mouth_1_03_2) X(omal_mouth_1_03_3) X(omal_mouth_1_04)

// Garments pass gender -1 and keep their category's, replacing only the two sprites.
#define VX_GARMENT_UNIT(object, idle, walk)                                         \
    void qsl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)      \
    {                                                                              \
        Defaults("qsl_Object_" #object "_PreCreate_0", self, other, idle, walk, -1); \
    }
// Face items pass idle -1, so only gender 1 is written over the category's gender.
#define VX_FACE_UNIT(object)                                                     \
    void qsl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)   \
    {                                                                           \
        Defaults("qsl_Object_" #object "_PreCreate_0", self, other, -1, -1, 1); \
    }
// One pre-create unit per entry: 46 garments and 13 face items.
VX_GARMENTS(VX_GARMENT_UNIT)
VX_FACES(VX_FACE_UNIT)
