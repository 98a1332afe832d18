// The avatar oPlayer: walks in play mode to the floor point clicked, faces its way, slides along
// colliders a pixel at a time, draws its body with the outfit layered on it, and saves a
// screenshot on F1.
#include "builtin/maths.h"
#include "builtin/sprite_draw_builtins.h"
#include "game/button.h"
#include "game/unit.h"
#include "instance/event_dispatch.h"
#include "value/rvalue.h"

namespace {

// These are object indices passed to instance_place through Meets. kFloor gates clicking, steering
// and facing, and kCollider blocks each pixel of a slide.
constexpr int kFloor = 53;
constexpr int kCollider = 31;
// These are compared with the game's room, the global inventory and the global mode. kEmpty is the
// value given to every outfit part that starts unworn.
constexpr int kRoomSelect = 19;
constexpr int kCharacterPanel = 4;
constexpr int kPlayMode = 1;
constexpr int kEmpty = 102;
constexpr double kPace = 3;
constexpr double kArrived = 5;

// The static_cast truncates toward zero, so a layer value of 3.9 draws sprite 3.
int SpriteOf(const VXRValue& v)
{
    return static_cast<int>(REAL_RValue(&v));
}

// Reads a builtin through unit::Get and converts it to a real wherever the code does arithmetic on
// it.
double RealOf(CInstance* self, const LinkRecord& builtin)
{
    const VXRValue v = unit::Get(self, builtin);
    return REAL_RValue(&v);
}

// Whether the instance's own mask moved to (x, y) overlaps an instance of `object`.
bool Meets(CInstance* self, CInstance* other, const VXRValue& x, const VXRValue& y, int object)
{
    // The result left in found is ignored; the test is on what unit::Call itself returns.
    VXRValue found;
    return unit::Call(self, other, found, g_FUNC_instance_place, x, y, VXRValue(object)) > 0;
}

// Facing from the direction of travel: right up to 90 degrees and from 270 on, left between.
int FacingOf(double direction)
{
    // Both 0 and 90 count as right and 270 counts as left. Exactly 360, negatives and anything
    // else give -1, which Step treats as leaving direc unchanged; for example, 180 gives 1.
    if (direction >= 0 && direction <= 90) return 0;
    if (direction > 90 && direction <= 270) return 1;
    if (direction > 270 && direction < 360) return 0;
    return -1;
}

// One axis of the slide: `passes` one-pixel tries towards `aim`, each only onto a free pixel; a
// blocked try leaves the remaining ones to test the same place again.
void Slide(CInstance* self, CInstance* other, bool horizontal, double aim, double passes)
{
    // The sign is recomputed on each pass from the current position. Going from x 10 toward 13
    // with 3 passes tries 11, 12 and 13. Once the aim is reached the sign is 0, so leftover passes
    // only retest the spot. A count of 2.7 is truncated to 2 passes.
    const LinkRecord& axis = horizontal ? g_VAR_x : g_VAR_y;
    for (long n = static_cast<long>(passes); n > 0; --n) {
        const double s = VXQSL_sign(aim - RealOf(self, axis));
        // Only the sliding axis is shifted; the other keeps its current value, so Meets tests the
        // mask one pixel along this axis.
        const VXRValue x(RealOf(self, g_VAR_x) + (horizontal ? s : 0));
        const VXRValue y(RealOf(self, g_VAR_y) + (horizontal ? 0 : s));
        if (!Meets(self, other, x, y, kCollider)) unit::Set(self, axis, horizontal ? x : y);
    }
}

}  // namespace

void qsl_Object_oPlayer_PreCreate_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oPlayer_PreCreate_0", self);
    // The gender reference is taken before the inherited event runs. Setting gender to 0
    // afterwards overrides whatever the parent's pre-create left.
    VXRValue& gender = unit::Self(self, g_VAR_gender);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    gender = 0;
}

void qsl_Object_oPlayer_Create_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oPlayer_Create_0", self);
    frame.line = 1;
    // This depth lasts only until the first step, which replaces it with the negative of y.
    unit::Set(self, g_VAR_depth, VXRValue(6));
    // The outfit starts as the first female model wears it, with the start face.
    const struct {
        const LinkRecord& var;
        VXRValue value;
    } start[] = {
        {g_VAR_direc, VXRValue(0)},         {g_VAR_target_x, VXRValue(0)},     {g_VAR_target_y, VXRValue(0)},
        {g_VAR_hair, VXRValue(kEmpty)},     {g_VAR_eyes, VXRValue(244)},       {g_VAR_mouth, VXRValue(764)},
        {g_VAR_under, VXRValue(623)},       {g_VAR_underWalk, VXRValue(360)},  {g_VAR_topIdle, VXRValue(kEmpty)},
        {g_VAR_topWalk, VXRValue(kEmpty)},  {g_VAR_shoesIdle, VXRValue(kEmpty)}, {g_VAR_shoesWalk, VXRValue(kEmpty)},
        {g_VAR_bottomsIdle, VXRValue(kEmpty)}, {g_VAR_bottomsWalk, VXRValue(kEmpty)}, {g_VAR_wings, VXRValue(kEmpty)},
        {g_VAR_walking, VXRValue(false)},   {g_VAR_idle, VXRValue(189)},       {g_VAR_walk, VXRValue(746)},
    };
    // frame.line advances with each entry, so a fault in one of the 18 assignments is reported at
    // its own line, from 2 to 19.
    int line = 2;
    for (const auto& s : start) {
        frame.line = line++;
        unit::Self(self, s.var) = s.value;
    }
}

void qsl_Object_oPlayer_Step_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oPlayer_Step_0", self);
    VXRValue& inventory = unit::Global(g_VAR_inventory);
    VXRValue& mode = unit::Global(g_VAR_mode);
    VXRValue& walking = unit::Self(self, g_VAR_walking);
    VXRValue& walk = unit::Self(self, g_VAR_walk);
    VXRValue& idle = unit::Self(self, g_VAR_idle);
    VXRValue& targetX = unit::Self(self, g_VAR_target_x);
    VXRValue& targetY = unit::Self(self, g_VAR_target_y);
    VXRValue& direc = unit::Self(self, g_VAR_direc);
    const VXRValue yes(true), no(false);

    frame.line = 1;
    if (inventory == kCharacterPanel) {
        walking = no;
        unit::Set(self, g_VAR_speed, VXRValue(0));
    }
    frame.line = 2;
    // There are two separate tests, so a walking value that is neither true nor false leaves
    // sprite_index unchanged.
    if (unit::Equal(walking, yes)) unit::Set(self, g_VAR_sprite_index, walk);
    if (unit::Equal(walking, no)) unit::Set(self, g_VAR_sprite_index, idle);
    frame.line = 3;
    // Depth follows y, falling as the avatar moves down the room.
    unit::Set(self, g_VAR_depth, VXRValue(-RealOf(self, g_VAR_y)));
    frame.line = 4;
    const VXRValue mouseX = unit::GetGame(g_VAR_mouse_x), mouseY = unit::GetGame(g_VAR_mouse_y);
    // Off the floor this step sets no target, does not check arrival and keeps direc and
    // image_xscale; any speed already set stays.
    if (Meets(self, other, mouseX, mouseY, kFloor)) {
        frame.line = 5;
        VXRValue released;
        // A target is stored only when mouse button 1 is released in play mode.
        if (unit::Truth(unit::Call(self, other, released, g_FUNC_mouse_check_button_released, VXRValue(1))) &&
            mode == kPlayMode) {
            walking = yes;
            targetX = mouseX;
            targetY = mouseY;
        }
        frame.line = 6;
        if (unit::Equal(walking, yes)) {
            VXRValue result;
            // result is reused: after the move it receives the distance to the target, which is
            // compared with kArrived.
            unit::Call(self, other, result, g_FUNC_move_towards_point, targetX, targetY, VXRValue(kPace));
            unit::Set(self, g_VAR_speed, VXRValue(kPace));
            unit::Call(self, other, result, g_FUNC_point_distance, unit::Get(self, g_VAR_x), unit::Get(self, g_VAR_y),
                       targetX, targetY);
            if (REAL_RValue(&result) < kArrived) unit::Set(self, g_VAR_speed, VXRValue(0));
        }
        frame.line = 7;
        const int facing = FacingOf(RealOf(self, g_VAR_direction));
        if (facing >= 0) direc = facing;
        frame.line = 8;
        // Only direc values 0 and 1 change the scale, to 1 and -1; any other value leaves it as it
        // was.
        if (direc == 0) unit::Set(self, g_VAR_image_xscale, VXRValue(1));
        if (direc == 1) unit::Set(self, g_VAR_image_xscale, VXRValue(-1));
    }
    frame.line = 9;
    // Whatever set the speed to 0, whether arrival, the panel, a collision or Other_4, the walk
    // ends here.
    if (unit::Get(self, g_VAR_speed) == 0) walking = no;
    frame.line = 10;
    // Visibility is only turned off here and never turned back on.
    if (unit::GetGame(g_VAR_room) == kRoomSelect) unit::Set(self, g_VAR_visible, VXRValue(false));
}

void qsl_Object_oPlayer_Collision_oCollider(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oPlayer_Collision_oCollider", self);
    VXRValue& walking = unit::Self(self, g_VAR_walking);
    frame.line = 1;
    VXRValue result;
    // The script slides the avatar first; the walk is then ended even when the slide moved it.
    unit::CallScript(self, other, result, g_FUNC_qsl_Script_sc_collision);
    frame.line = 2;
    walking = VXRValue(false);
    frame.line = 3;
    unit::Set(self, g_VAR_speed, VXRValue(0));
}

VXRValue& qsl_Script_sc_collision(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    unit::Frame frame("qsl_Script_sc_collision", self);
    unit::ScriptPrologue(result, g_Script_qsl_Script_sc_collision);
    frame.line = 1;
    // This is the position the move reached, taken before it is reset to the previous one.
    const double ax = RealOf(self, g_VAR_x), ay = RealOf(self, g_VAR_y);
    frame.line = 2;
    unit::Set(self, g_VAR_x, unit::Get(self, g_VAR_xprevious));
    unit::Set(self, g_VAR_y, unit::Get(self, g_VAR_yprevious));
    // Both counts are taken before either axis moves.
    frame.line = 3;
    // Both counts are absolute distances. From a previous (10,20) to a reached (13,18), nx is 3
    // and ny is 2, and the y slide is tested at the x the first slide left.
    const double nx = VXQSL_abs(ax - RealOf(self, g_VAR_x));
    const double ny = VXQSL_abs(ay - RealOf(self, g_VAR_y));
    frame.line = 4;
    Slide(self, other, true, ax, nx);
    frame.line = 5;
    Slide(self, other, false, ay, ny);
    return result;
}

void qsl_Object_oPlayer_Other_4(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oPlayer_Other_4", self);
    frame.line = 1;
    unit::Set(self, g_VAR_speed, VXRValue(0));
}

void qsl_Object_oPlayer_Draw_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oPlayer_Draw_0", self);
    VXRValue& walking = unit::Self(self, g_VAR_walking);
    VXRValue& direc = unit::Self(self, g_VAR_direc);
    frame.line = 1;
    // The body is drawn first, then the eight layers over it in array order.
    VXQSL_draw_self(self);
    // The layers over the body, back to front, standing and walking.
    const LinkRecord* const standing[] = {&g_VAR_wings, &g_VAR_eyes,    &g_VAR_mouth,       &g_VAR_hair,
                                          &g_VAR_under, &g_VAR_topIdle, &g_VAR_bottomsIdle, &g_VAR_shoesIdle};
    const LinkRecord* const walkingLayers[] = {&g_VAR_wings,     &g_VAR_eyes,    &g_VAR_mouth,       &g_VAR_hair,
                                               &g_VAR_underWalk, &g_VAR_topWalk, &g_VAR_bottomsWalk, &g_VAR_shoesWalk};
    frame.line = 2;
    const LinkRecord* const* layers = nullptr;
    if (unit::Equal(walking, VXRValue(false))) layers = standing;
    else if (unit::Equal(walking, VXRValue(true))) layers = walkingLayers;
    // When walking is neither false nor true, only the body is drawn.
    if (layers == nullptr) return;
    frame.line = 3;
    const bool right = direc == 0;
    // When direc is neither 0 nor 1, the layers are skipped as well.
    if (!right && !(direc == 1)) return;
    // Every layer uses the body's image_index and position, so the layers animate and move with
    // it.
    const double index = RealOf(self, g_VAR_image_index);
    const double x = RealOf(self, g_VAR_x), y = RealOf(self, g_VAR_y);
    for (int k = 0; k < 8; ++k) {
        frame.line = 4 + k;
        const int sprite = SpriteOf(unit::Self(self, *layers[k]));
        // Facing left, each layer is drawn with xscale -1, yscale 1, no rotation, colour 0xFFFFFF
        // and alpha 1, which mirrors it.
        if (right)
            VXQSL_draw_sprite(self, sprite, index, x, y);
        else
            VXQSL_draw_sprite_ext(self, sprite, index, x, y, -1, 1, 0, 0xFFFFFF, 1);
    }
}

// The W key press does nothing beyond setting the array owner.
VX_NOTHING(oPlayer, KeyPress_87)

void qsl_Object_oPlayer_KeyPress_112(CInstance* self, CInstance* other)
{
    // These texts are made once, on the first press, and reused afterwards.
    static const VXRValue& filter = unit::ConstText("screenshot|*.png");
    static const VXRValue& none = unit::ConstText("");
    unit::Frame frame("qsl_Object_oPlayer_KeyPress_112", self);
    frame.line = 1;
    VXRValue path;
    unit::Call(self, other, path, g_FUNC_get_save_filename, filter, none);
    frame.line = 2;
    // An empty path skips the save.
    if (unit::NotEqual(path, none)) {
        VXRValue result;
        unit::Call(self, other, result, g_FUNC_screen_save, path);
    }
}
