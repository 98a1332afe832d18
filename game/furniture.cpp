// Furniture: the base object oObject, which holds every behaviour of a piece of furniture (the
// catalogue entry, selecting, dragging, the forbidden zones, drawing), and the 153 item objects,
// which only give an instance its three sprites and its placement.
#include <vector>

#include "builtin/sprite_draw_builtins.h"
#include "draw/colour.h"
#include "game/button.h"
#include "game/catalogue.h"
#include "game/unit.h"
#include "instance/event_dispatch.h"
#include "instance/instance_entry.h"
#include "value/rvalue.h"

namespace {

// Object index of the avatar; a rug's depth is derived from the avatar's depth.
constexpr int kAvatar = 26;
// Object index through which the selection is read and written: ObjectGet reads selectedItem, and
// the ObjectSet calls clear selected or set selectedItem.
constexpr int kFurniture = 117;
// Object index whose cooldown must be 1 for a catalogue entry to be taken; taking one sets it to
// 0.
constexpr int kController = 347;
// The three tool objects that an edit-mode press recreates above the pressed item.
constexpr int kTurnLeft = 133, kTurnRight = 390, kDelete = 247;
// Sprite index whose image index goes up by one on each play-mode press.
constexpr int kCycledSprite = 120;
constexpr int kHoverSound = 2;
// The two values of the global mode that this file tests.
constexpr int kPlay = 1, kEdit = 2;
// The two values of state. Every instance starts as kEntry in the base pre-create and becomes
// kPlaced when taken from the catalogue.
constexpr int kPlaced = 1, kEntry = 2;
// Inventory value of the open furniture catalogue, also passed to catalogue::Open.
constexpr int kCatalogue = 1;
constexpr int kWhite = 0xFFFFFF;

double RealOf(const VXRValue& v)
{
    // Reads the value as a double through REAL_RValue.
    return REAL_RValue(&v);
}

bool Is(const VXRValue& v, const VXRValue& what)
{
    // Every state, mode and flag test in this file goes through Is, and so through unit::Equal.
    return unit::Equal(v, what);
}

bool IsTrue(const VXRValue& v)
{
    return unit::Equal(v, VXRValue(true));
}

// The reference to the calling instance, which compares equal only to itself.
VXRValue Me(CInstance* self, CInstance* other)
{
    // Calls the builtin This; Mouse_0 and Mouse_4 compare the result with, or store it in,
    // selectedItem.
    VXRValue me;
    unit::Call(self, other, me, g_FUNC_This);
    return me;
}

// Every instance of `object` goes.
void DestroyAll(CInstance* self, CInstance* other, int object)
{
    // The object index is passed as the single argument to instance_destroy.
    VXRValue target(object);
    VXRValue* args[] = {&target};
    VXQSL_instance_destroy(self, other, 1, args);
}

bool Exists(CInstance* self, CInstance* other, int object)
{
    VXRValue found;
    // instance_exists is called with the object index, and its result is read through unit::Truth.
    return unit::Truth(unit::Call(self, other, found, g_FUNC_instance_exists, VXRValue(object)));
}

// Floor sets neither flag, so the false that the base pre-create gave wall and rug stands.
enum class Place { Floor, Wall, Rug };

// An item's set-up after its parent's: its three sprites, its placement, and its collision mask
// from the moment it exists.
void SetUp(const char* name, CInstance* self, CInstance* other, int sprite, int mask, int thumb, Place place)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    // The parent runs first; its default sprite, mask and thumb are then replaced with this item's
    // three values.
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    unit::Self(self, g_VAR_sprite) = sprite;
    unit::Self(self, g_VAR_mask) = mask;
    unit::Self(self, g_VAR_thumb) = thumb;
    // Each placement sets only its own flag.
    if (place == Place::Wall) unit::Self(self, g_VAR_wall) = VXRValue(true);
    if (place == Place::Rug) unit::Self(self, g_VAR_rug) = VXRValue(true);
    frame.line = 3;
    // The collision mask comes from the mask value at once, so collisions during creation already
    // use it.
    unit::Set(self, g_VAR_mask_index, unit::Self(self, g_VAR_mask));
}

// A zone of the item's kind under it: unsafe in edit mode (tinted when on its footprint and not
// dragged); gone in play mode when its footprint meets the zone.
void Collide(const char* name, CInstance* self, CInstance* other, bool wallZone, int tint)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    // Only zones of the item's own kind count: floor and rug items, whose wall is false, react to
    // oCollider; wall items react to oWCollider.
    if (!Is(unit::Self(self, g_VAR_wall), VXRValue(wallZone))) return;
    const VXRValue mode = unit::Global(g_VAR_mode);
    // The footprint test compares mask_index with mask. The step sets mask_index to the sprite
    // while a safe item sits in edit mode, and to mask while it is dragged or in play mode.
    const bool onFootprint = Is(unit::Get(self, g_VAR_mask_index), unit::Self(self, g_VAR_mask));
    if (Is(unit::Self(self, g_VAR_state), VXRValue(kPlaced)) && Is(mode, VXRValue(kEdit))) {
        frame.line = 2;
        // safe is cleared on every such collision. In the shown code only a re-grab in Mouse_0
        // sets it true again.
        unit::Self(self, g_VAR_safe) = VXRValue(false);
        if (onFootprint && Is(unit::Self(self, g_VAR_grab), VXRValue(false))) {
            frame.line = 3;
            // The step's tints apply only while safe is true, so this tint stays on an unsafe
            // item.
            unit::Set(self, g_VAR_image_blend, VXRValue(tint));
        }
    }
    if (Is(mode, VXRValue(kPlay)) && onFootprint) {
        frame.line = 4;
        // In play mode the item is destroyed whatever its state.
        VXQSL_instance_destroy(self, other, 0, nullptr);
    }
}

}  // namespace

// ---- The base object ----

void qsl_Object_oObject_PreCreate_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oObject_PreCreate_0", self);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    // Defaults for every item: floor placement, sprite 131, mask 696 and thumb 468. The items'
    // SetUp replaces them after this event.
    unit::Self(self, g_VAR_rug) = VXRValue(false);
    unit::Self(self, g_VAR_wall) = VXRValue(false);
    unit::Self(self, g_VAR_sprite) = 131;
    unit::Self(self, g_VAR_mask) = 696;
    unit::Self(self, g_VAR_thumb) = 468;
    frame.line = 3;
    unit::Set(self, g_VAR_mask_index, unit::Self(self, g_VAR_mask));
    frame.line = 4;
    unit::Self(self, g_VAR_selected) = VXRValue(false);
    unit::Self(self, g_VAR_locked) = VXRValue(true);
    unit::Self(self, g_VAR_grab) = VXRValue(false);
    unit::Self(self, g_VAR_xx) = 0;
    unit::Self(self, g_VAR_yy) = 0;
    unit::Self(self, g_VAR_safe) = VXRValue(true);
    // Every instance begins as a catalogue entry with no selection, no drag and no offset.
    unit::Self(self, g_VAR_state) = kEntry;
    unit::Self(self, g_VAR_selectedItem) = 0;
    unit::Self(self, g_VAR_dTotal) = 0;
    unit::Self(self, g_VAR_objectDepth) = 0;
}

void qsl_Object_oObject_Create_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oObject_Create_0", self);
    frame.line = 1;
    // hover starts false; only entries set it true, when the pointer enters them.
    unit::Self(self, g_VAR_hover) = VXRValue(false);
}

// The step, in order: the depth source, the selection tint, the depths for an open panel, the
// placed item's sprite, mask and drag, and the entry's thumbnail and end.
void qsl_Object_oObject_Step_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oObject_Step_0", self);
    // References to the instance's own variables and to the two globals are bound once; the
    // branches below read and write through them.
    VXRValue& objectDepth = unit::Self(self, g_VAR_objectDepth);
    VXRValue& selected = unit::Self(self, g_VAR_selected);
    VXRValue& safe = unit::Self(self, g_VAR_safe);
    VXRValue& state = unit::Self(self, g_VAR_state);
    VXRValue& grab = unit::Self(self, g_VAR_grab);
    const VXRValue& inventory = unit::Global(g_VAR_inventory);
    const VXRValue& mode = unit::Global(g_VAR_mode);
    const VXRValue white(kWhite);
    frame.line = 1;
    // A rug's depth is the negative of the avatar's depth; for example, an avatar at depth -350
    // gives 350. Every other item uses its negated y, so an item at y 400 gets -400 and one at y
    // 300 gets -300.
    if (IsTrue(unit::Self(self, g_VAR_rug)))
        objectDepth = -RealOf(unit::ObjectGetBuiltin(self, other, kAvatar, g_VAR_depth));
    else
        objectDepth = -RealOf(unit::Get(self, g_VAR_y));
    frame.line = 2;
    // The selected tint and the reset to white apply only while safe is true.
    if (IsTrue(selected) && IsTrue(safe))
        unit::Set(self, g_VAR_image_blend, VXRValue(VXQSL_make_color_rgb(190, 230, 255)));
    else if (Is(selected, VXRValue(false)) && IsTrue(safe))
        unit::Set(self, g_VAR_image_blend, white);
    // Computed once, after the tint; nothing before the placed branch below changes state.
    const bool placed = Is(state, VXRValue(kPlaced));
    frame.line = 3;
    // While the catalogue is open the depth from objectDepth is skipped.
    if (!Is(inventory, VXRValue(kCatalogue)) && placed) unit::Set(self, g_VAR_depth, objectDepth);
    frame.line = 4;
    // Any open panel deselects placed items and puts them at depth 2. With inventory 4 the
    // previous write runs first and is then replaced by 2.
    if (!Is(inventory, VXRValue(0)) && placed) {
        selected = VXRValue(false);
        unit::Set(self, g_VAR_depth, VXRValue(2));
    }
    frame.line = 5;
    // Entries sit at depth 0 while the catalogue is open.
    if (Is(inventory, VXRValue(kCatalogue)) && Is(state, VXRValue(kEntry))) unit::Set(self, g_VAR_depth, VXRValue(0));
    if (Is(state, VXRValue(kPlaced))) {
        const VXRValue& sprite = unit::Self(self, g_VAR_sprite);
        frame.line = 6;
        if (Is(mode, VXRValue(kEdit))) {
            // In edit mode both the sprite and the collision mask show the item's full sprite.
            unit::Set(self, g_VAR_sprite_index, sprite);
            unit::Set(self, g_VAR_mask_index, sprite);
        }
        frame.line = 7;
        if (Is(mode, VXRValue(kPlay))) {
            unit::Set(self, g_VAR_image_blend, white);
            selected = VXRValue(false);
            // In play mode the collision mask goes back to mask, so play-mode collisions in
            // Collide test the footprint.
            unit::Set(self, g_VAR_mask_index, unit::Self(self, g_VAR_mask));
        }
        frame.line = 8;
        if (IsTrue(grab) && IsTrue(selected)) {
            // Position is the pointer plus the offset stored by Mouse_0. For example, an item at
            // (200,150) grabbed with the pointer at (210,160) stores (-10,-10); with the pointer
            // moved to (300,260) the item goes to (290,250).
            unit::Set(self, g_VAR_x, VXRValue(RealOf(unit::GetGame(g_VAR_mouse_x)) + RealOf(unit::Self(self, g_VAR_xx))));
            unit::Set(self, g_VAR_y, VXRValue(RealOf(unit::GetGame(g_VAR_mouse_y)) + RealOf(unit::Self(self, g_VAR_yy))));
            unit::Set(self, g_VAR_mask_index, unit::Self(self, g_VAR_mask));
        }
        frame.line = 9;
        if (IsTrue(safe) && Is(mode, VXRValue(kEdit))) {
            unit::Set(self, g_VAR_mask_index, sprite);
            // This return ends the whole step for a safe item in edit mode. It skips the
            // button-release check, the entry block and the visibility update below.
            return;
        }
        frame.line = 10;
        VXRValue held;
        // When mouse button 1 is no longer down, the drag ends, even without Mouse_7.
        if (!unit::Truth(unit::Call(self, other, held, g_FUNC_mouse_check_button, VXRValue(1)))) grab = VXRValue(false);
    }
    if (Is(state, VXRValue(kEntry))) {
        frame.line = 11;
        const VXRValue& thumb = unit::Self(self, g_VAR_thumb);
        // An entry shows its thumbnail, and the thumbnail is also its collision mask.
        unit::Set(self, g_VAR_sprite_index, thumb);
        unit::Set(self, g_VAR_mask_index, thumb);
        frame.line = 12;
        // Entries live only while the catalogue is open in edit mode. Closing the catalogue, or
        // taking an entry (which sets inventory to 0), destroys every remaining entry on its next
        // step.
        if (!Is(inventory, VXRValue(kCatalogue)) || !Is(mode, VXRValue(kEdit)))
            VXQSL_instance_destroy(self, other, 0, nullptr);
    }
    if (Is(state, VXRValue(kPlaced))) {
        frame.line = 13;
        const bool closed = Is(inventory, VXRValue(0));
        // Placed items are visible only while inventory is 0.
        unit::Set(self, g_VAR_visible, VXRValue(closed));
        if (!closed) {
            frame.line = 14;
            selected = VXRValue(false);
            unit::Set(self, g_VAR_image_blend, white);
        }
    }
}

void qsl_Object_oObject_Collision_oCollider(CInstance* self, CInstance* other)
{
    // The floor-zone tint is built from RGB parts.
    Collide("qsl_Object_oObject_Collision_oCollider", self, other, false, VXQSL_make_color_rgb(255, 160, 160));
}

void qsl_Object_oObject_Collision_oWCollider(CInstance* self, CInstance* other)
{
    // The wall-zone tint is the raw colour value 255.
    Collide("qsl_Object_oObject_Collision_oWCollider", self, other, true, 255);
}

// Held: the offset to the pointer; the selected item goes on being dragged; an entry of the open
// catalogue is taken, once per opening.
void qsl_Object_oObject_Mouse_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oObject_Mouse_0", self);
    VXRValue& state = unit::Self(self, g_VAR_state);
    VXRValue& selected = unit::Self(self, g_VAR_selected);
    const VXRValue& mode = unit::Global(g_VAR_mode);
    frame.line = 1;
    // The offset from the pointer to the item is stored on every call, before any of the checks
    // below.
    const double mx = RealOf(unit::GetGame(g_VAR_mouse_x)), my = RealOf(unit::GetGame(g_VAR_mouse_y));
    unit::Self(self, g_VAR_xx) = RealOf(unit::Get(self, g_VAR_x)) - mx;
    unit::Self(self, g_VAR_yy) = RealOf(unit::Get(self, g_VAR_y)) - my;
    frame.line = 2;
    // A re-grab needs four things: the item is placed, its own selected flag is set, the
    // furniture's selectedItem is this instance, and the mode is edit.
    if (Is(state, VXRValue(kPlaced)) && IsTrue(selected) &&
        Is(unit::ObjectGet(kFurniture, g_VAR_selectedItem), Me(self, other)) && Is(mode, VXRValue(kEdit))) {
        frame.line = 3;
        // selected is cleared through the furniture object and then set true again on this
        // instance, so this item ends up the one selected.
        unit::ObjectSetConstant(kFurniture, g_VAR_selected, VXRValue(false));
        selected = VXRValue(true);
        unit::Self(self, g_VAR_grab) = VXRValue(true);
        // Clears any earlier unsafe mark, so the step's tints apply again while the item is
        // dragged.
        unit::Self(self, g_VAR_safe) = VXRValue(true);
    }
    frame.line = 4;
    if (Is(state, VXRValue(kEntry)) && Is(mode, VXRValue(kEdit)) && IsTrue(unit::Self(self, g_VAR_locked)) &&
        Is(unit::ObjectGet(kController, g_VAR_cooldown), VXRValue(1))) {
        frame.line = 5;
        unit::ObjectSetConstant(kFurniture, g_VAR_selected, VXRValue(false));
        unit::ObjectSetConstant(kController, g_VAR_cooldown, VXRValue(0));
        unit::ObjectSetComputed(kFurniture, g_VAR_selectedItem, Me(self, other));
        frame.line = 6;
        // Closing the catalogue makes the step destroy the other entries, while this one, now
        // placed, survives.
        unit::Global(g_VAR_inventory) = 0;
        state = kPlaced;
        frame.line = 7;
        unit::Self(self, g_VAR_grab) = VXRValue(true);
        selected = VXRValue(true);
        unit::Set(self, g_VAR_image_blend, VXRValue(VXQSL_make_color_rgb(117, 174, 225)));
        unit::Set(self, g_VAR_image_xscale, VXRValue(1));
        unit::Set(self, g_VAR_image_yscale, VXRValue(1));
        // The taken item moves to the pointer at full scale and is grabbed at once, so the step's
        // drag follows the pointer from the next step on.
        unit::Set(self, g_VAR_x, VXRValue(mx));
        unit::Set(self, g_VAR_y, VXRValue(my));
    }
}

// Pressed: the avatar stops; in play mode the cycling item turns its frame; in edit mode the item
// is selected and the three tools start afresh above it.
void qsl_Object_oObject_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oObject_Mouse_4", self);
    static const VXRValue& layer = unit::ConstText("Instances_UI");
    const VXRValue& mode = unit::Global(g_VAR_mode);
    frame.line = 1;
    // Every press stops the avatar walking, in any mode and state.
    unit::ObjectSetConstant(kAvatar, g_VAR_walking, VXRValue(false));
    frame.line = 2;
    if (Is(mode, VXRValue(kPlay)) && Is(unit::Get(self, g_VAR_sprite_index), VXRValue(kCycledSprite)))
        unit::Set(self, g_VAR_image_index, VXRValue(RealOf(unit::Get(self, g_VAR_image_index)) + 1));
    frame.line = 3;
    if (Is(unit::Self(self, g_VAR_state), VXRValue(kPlaced)) && Is(mode, VXRValue(kEdit))) {
        // Every furniture instance is deselected and reset to white, and then this one is selected
        // and recorded as selectedItem.
        unit::ObjectSetConstant(kFurniture, g_VAR_selected, VXRValue(false));
        unit::ObjectSetBuiltin(kFurniture, g_VAR_image_blend, VXRValue(kWhite));
        frame.line = 4;
        unit::Self(self, g_VAR_selected) = VXRValue(true);
        unit::ObjectSetComputed(kFurniture, g_VAR_selectedItem, Me(self, other));
        frame.line = 5;
        if (Exists(self, other, kTurnLeft)) DestroyAll(self, other, kTurnLeft);
    }
    // Outside edit mode the tools are left as they are.
    if (!Is(mode, VXRValue(kEdit))) return;
    frame.line = 6;
    const VXRValue x = unit::Get(self, g_VAR_x);
    // Tools appear at the item's x, 20 pixels above its y; for example, an item at (400,300) gets
    // its tools at (400,280).
    const VXRValue y(RealOf(unit::Get(self, g_VAR_y)) - 20);
    // Each tool is destroyed if present and created on the layer only when instance_exists then
    // reports none. There is no state check here, so pressing an entry in edit mode creates tools
    // too.
    for (int tool : {kTurnLeft, kTurnRight, kDelete}) {
        if (Exists(self, other, tool)) DestroyAll(self, other, tool);
        if (!Exists(self, other, tool)) {
            VXRValue created;
            unit::Call(self, other, created, g_FUNC_instance_create_layer, x, y, layer, VXRValue(tool));
        }
    }
}

void qsl_Object_oObject_Mouse_5(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oObject_Mouse_5", self);
    frame.line = 1;
    // The instance's own selectedItem is reset; the value read through the furniture object is
    // left unchanged.
    unit::Self(self, g_VAR_selected) = VXRValue(false);
    unit::Self(self, g_VAR_selectedItem) = 0;
    unit::Set(self, g_VAR_image_blend, VXRValue(kWhite));
}

void qsl_Object_oObject_Mouse_7(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oObject_Mouse_7", self);
    frame.line = 1;
    // Ends the drag; the step also ends it on its own when the mouse button is up, unless a safe
    // edit-mode item returns early.
    unit::Self(self, g_VAR_grab) = VXRValue(false);
}

void qsl_Object_oObject_Mouse_10(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oObject_Mouse_10", self);
    frame.line = 1;
    // Only entries get a hover mark and a sound; placed items ignore the pointer entering them.
    if (!Is(unit::Self(self, g_VAR_state), VXRValue(kEntry))) return;
    unit::Self(self, g_VAR_hover) = VXRValue(true);
    frame.line = 2;
    button::PlaySound(self, other, kHoverSound);
}

void qsl_Object_oObject_Mouse_11(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oObject_Mouse_11", self);
    frame.line = 1;
    // hover is cleared whatever the state, so an entry taken while hovered does not keep the mark.
    unit::Self(self, g_VAR_hover) = VXRValue(false);
}

// The hovered entry is outlined yellow above, orange and red below.
void qsl_Object_oObject_Draw_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oObject_Draw_0", self);
    frame.line = 1;
    // The sprite is drawn before the outline, so the outline lies on top of it.
    VXQSL_draw_self(self);
    frame.line = 2;
    if (!IsTrue(unit::Self(self, g_VAR_hover)) || !Is(unit::Self(self, g_VAR_state), VXRValue(kEntry))) return;
    const double x = RealOf(unit::Get(self, g_VAR_x)), y = RealOf(unit::Get(self, g_VAR_y));
    VXRValue drawn;
    // The rectangle spans x to x + 49 and y to y + 49, a 50-pixel square, the same size as the
    // catalogue's cell spacing.
    unit::Call(self, other, drawn, g_FUNC_draw_rectangle_color, VXRValue(x), VXRValue(y), VXRValue(x + 49),
               VXRValue(y + 49), VXRValue(65535), VXRValue(65535), VXRValue(4235519), VXRValue(255), VXRValue(true));
}

// ---- The items ----

#define VX_FURNITURE(X)                                                                            \
    X(o0_0, 715, 715, 468, Floor) X(o0_1, 70, 70, 283, Rug) X(o1_1, 302, 628, 502, Floor)          \
    X(o1_3, 780, 780, 491, Rug) X(o1_5, 241, 369, 93, Floor) X(o1_7, 372, 312, 697, Floor)         \
    X(o1_9, 620, 60, 62, Floor) X(o1_10, 207, 217, 675, Floor) X(o1_11, 579, 87, 341, Floor)       \
    X(o1_12, 552, 490, 142, Floor) X(o1_13, 421, 421, 376, Rug) X(o1_14, 221, 601, 100, Floor)     \
    X(o5_1, 487, 401, 83, Floor) X(o5_3, 629, 356, 587, Floor) X(o5_4, 457, 319, 523, Floor)       \
    X(o5_5, 759, 215, 332, Floor) X(o5_6, 707, 125, 656, Floor) X(o5_9, 392, 333, 348, Floor)      \
    X(o5_14, 437, 386, 674, Floor) X(o5_17, 132, 513, 394, Floor) X(o5_21, 149, 273, 558, Floor)   \
    X(o5_22, 784, 763, 593, Floor) X(o5_23, 133, 275, 387, Floor) X(o5_24, 270, 389, 521, Floor)   \
    X(o6_1, 532, 415, 310, Floor) X(o6_2, 765, 508, 753, Floor) X(o6_4, 111, 382, 304, Floor)      \
    X(o6_8, 433, 363, 526, Floor) X(o8_1, 557, 609, 159, Floor) X(o8_2, 65, 534, 234, Floor)       \
    X(o8_3, 326, 686, 637, Floor) X(o8_4, 104, 199, 464, Floor) X(o8_5, 113, 153, 365, Floor)      \
    X(o8_6, 471, 174, 190, Floor) X(o8_7, 325, 135, 769, Floor) X(o8_8, 173, 528, 123, Floor)      \
    X(o8_9, 667, 545, 779, Floor) X(o8_10, 424, 671, 206, Floor) X(o8_11, 98, 33, 186, Floor)      \
    X(o8_12, 204, 34, 3, Rug) X(o8_13, 783, 736, 51, Floor) X(o8_14, 622, 24, 214, Floor)          \
    X(o8_16, 665, 407, 459, Floor) X(o8_17, 259, 619, 116, Floor) X(o8_18, 170, 652, 409, Floor)   \
    X(o8_19, 336, 559, 35, Floor) X(o8_20, 337, 301, 108, Floor) X(o8_21, 634, 157, 76, Floor)     \
    X(o8_22, 500, 260, 15, Floor) X(o8_24, 412, 194, 626, Floor) X(o8_25, 235, 606, 499, Floor)    \
    X(o12_1, 114, 114, 781, Wall) X(o12_2, 613, 613, 367, Wall) X(o12_3, 48, 48, 708, Wall)        \
    X(o12_4, 36, 36, 543, Wall) X(o12_9, 10, 10, 181, Wall) X(o12_10, 280, 280, 41, Wall)          \
    X(o12_11, 61, 61, 251, Wall) X(o12_12, 501, 501, 660, Wall) X(o12_13, 564, 564, 117, Wall)     \
    X(o12_14, 177, 177, 662, Wall) X(o12_16, 669, 669, 195, Wall) X(o12_17, 569, 569, 247, Wall)   \
    X(o12_18, 584, 476, 165, Floor) X(o12_21, 473, 658, 358, Floor) X(o12_22, 435, 435, 404, Floor)\
    X(o12_24, 709, 119, 255, Floor) X(o12_25, 42, 661, 560, Floor) X(o14_1, 366, 354, 723, Floor)  \
    X(o14_2, 517, 538, 757, Floor) X(o14_3, 383, 568, 446, Floor) X(o14_5, 210, 357, 680, Floor)   \
    X(o14_7, 381, 774, 611, Floor) X(o14_8, 730, 58, 657, Floor) X(o14_9, 663, 475, 271, Floor)    \
    X(o14_10, 208, 690, 539, Floor) X(o14_11, 420, 224, 727, Floor) X(o14_12, 556, 46, 775, Floor) \
    X(o14_13, 40, 520, 496, Floor) X(o14_14, 285, 285, 103, Wall) X(o14_15, 705, 705, 329, Floor)  \
    X(o14_16, 638, 678, 73, Floor) X(o14_17, 222, 222, 284, Wall) X(o15_1, 422, 349, 505, Floor)   \
    X(o15_2, 729, 683, 732, Floor) X(o15_3, 649, 17, 592, Floor) X(o15_4, 527, 668, 489, Floor)    \
    X(o15_5, 466, 444, 498, Floor) X(o15_6, 220, 227, 586, Floor) X(o15_7, 196, 198, 30, Floor)    \
    X(o15_8, 596, 447, 80, Floor) X(o15_9, 296, 591, 375, Floor) X(o15_10, 486, 486, 512, Rug)     \
    X(o15_11, 718, 175, 107, Wall) X(o15_12, 399, 618, 749, Floor) X(o15_13, 31, 673, 262, Wall)   \
    X(o16_1, 733, 452, 750, Floor) X(o16_2, 607, 236, 4, Floor) X(o16_3, 334, 158, 276, Floor)     \
    X(o16_4, 120, 481, 223, Floor) X(o16_5, 246, 393, 738, Floor) X(o16_6, 542, 328, 160, Floor)   \
    X(o16_7, 465, 191, 84, Floor) X(o16_8, 5, 699, 268, Floor) X(o16_9, 253, 448, 47, Floor)       \
    X(o16_10, 741, 361, 463, Floor) X(o16_11, 701, 516, 455, Floor) X(o16_12, 6, 148, 712, Floor)  \
    X(o16_13, 89, 751, 767, Floor) X(o17_1, 492, 115, 321, Floor) X(o17_2, 493, 497, 230, Floor)   \
    X(o17_3, 281, 495, 171, Floor) X(o17_4, 682, 45, 201, Floor) X(o17_5, 771, 192, 56, Floor)     \
    X(o17_6, 721, 202, 740, Floor) X(o17_6_1, 768, 202, 551, Floor) X(o18_1, 82, 82, 379, Rug)     \
    X(o18_2, 21, 21, 590, Rug) X(o18_3, 679, 679, 374, Rug) X(o18_4, 313, 313, 578, Rug)           \
    X(o18_5, 66, 66, 755, Rug) X(o18_6, 78, 78, 434, Rug) X(o19_1, 167, 167, 734, Wall)            \
    X(o19_2, 655, 655, 75, Wall) X(o19_3, 550, 550, 570, Wall) X(o19_4, 161, 161, 143, Wall)       \
    X(o20_1, 747, 200, 744, Floor) X(o20_2, 700, 151, 105, Floor) X(o20_3, 88, 589, 340, Floor)    \
    X(o20_4, 172, 576, 462, Floor) X(o20_5, 245, 286, 406, Floor) X(o20_6, 256, 737, 713, Floor)   \
    X(o20_7, 478, 478, 218, Rug) X(o20_8, 494, 494, 303, Wall) X(o20_9, 441, 599, 292, Floor)      \
    X(o21_1, 233, 233, 86, Floor) X(o21_2, 716, 716, 773, Wall) X(o21_3, 377, 377, 122, Floor)     \
    X(o21_4, 514, 514, 315, Floor) X(o21_5, 213, 213, 479, Floor) X(o21_6, 240, 240, 575, Floor)   \
    X(o22_1, 761, 630, 305, Floor) X(o22_2, 12, 630, 322, Floor) X(o22_3, 145, 630, 134, Floor)    \
    X(o22_4, 766, 630, 725, Floor) X(o22_5, 295, 295, 524, Wall) X(o22_6, 384, 384, 59, Wall)      \
    X(o23_1, 74, 411, 685, Floor) X(o23_2, 110, 484, 9, Floor) X(o23_3, 121, 52, 237, Floor)       \
    X(o23_5, 428, 232, 19, Floor) X(o23_6, 511, 758, 287, Floor) X(oDoor, 377, 377, 122, Wall)

// Each entry (object, sprite, mask, thumb, place) becomes that object's pre-create, which calls
// SetUp. For example, X(o0_1, 70, 70, 283, Rug) gives qsl_Object_o0_1_PreCreate_0, with sprite 70,
// mask 70, thumb 283 and rug true.
#define VX_FURNITURE_UNIT(object, sprite, mask, thumb, place)                                          \
    void qsl_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)                         \
    {                                                                                                 \
        SetUp("qsl_Object_" #object "_PreCreate_0", self, other, sprite, mask, thumb, Place::place); \
    }
// Expanding the list defines one pre-create function per item.
VX_FURNITURE(VX_FURNITURE_UNIT)
#undef VX_FURNITURE_UNIT

// This item is ordered by its position from its first frame and carries two offsets of its own.
void qsl_Object_o8_6_Create_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_o8_6_Create_0", self);
    frame.line = 1;
    // The parent's create runs first, which sets hover false.
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    // Depth is set from position once at creation; for example, y 240 gives depth -240.
    unit::Set(self, g_VAR_depth, VXRValue(-RealOf(unit::Get(self, g_VAR_y))));
    // Its other writes repeat what its set-up already gave it.
    frame.line = 3;
    unit::Self(self, g_VAR_lx) = 0;
    unit::Self(self, g_VAR_ly) = 0;
}

// ---- The furniture catalogue ----

namespace {

// The catalogue's grid, row by row; a row's cells are 50 pixels apart from x 80, its y is
// 80 + 50 × row. Three entries follow a cell of the grid in the creation order and sit in free
// cells of their own.
struct CatalogueRow {
    // The row number sets the y of every cell in that row; objects are listed from left to right.
    int row;
    std::vector<int> objects;
};
struct ExtraEntry {
    // The extra entry is inserted right after the grid cell at this row and column.
    int afterRow, afterColumn;
    // Holds the entry's own object and position, in the same field order as the grid cells:
    // object, x, y.
    catalogue::Cell cell;
};

std::vector<catalogue::Cell> CatalogueCells()
{
    // Row 10 lies at y 580, below rows 0 to 5 (y 80 to 330); rows 5 and 10 have fewer entries,
    // which leaves free cells to their right.
    static const CatalogueRow rows[] = {
        {0, {138, 225, 258, 74, 275, 352, 323, 334, 379, 79, 200, 281, 367, 62, 131, 341, 387, 319, 310, 164, 338, 236}},
        {1, {361, 380, 306, 172, 219, 373, 343, 35, 420, 75, 92, 336, 78, 409, 291, 104, 309, 160, 235, 125, 243, 7}},
        {2, {70, 295, 15, 4, 28, 389, 289, 132, 226, 151, 250, 376, 24, 246, 315, 33, 166, 183, 392, 214, 417, 128}},
        {3, {382, 126, 95, 159, 322, 97, 350, 351, 224, 109, 215, 64, 231, 320, 124, 73, 220, 113, 23, 396, 313, 254}},
        {4, {249, 386, 370, 174, 228, 230, 252, 206, 110, 317, 130, 261, 330, 141, 332, 412, 60, 176, 76, 207, 129, 363}},
        {5, {87, 47, 284, 16, 408, 385}},
        {10, {355, 123, 114, 89, 262, 68, 375}},
    };
    // The first two follow row 2, column 12 (object 24 at (680,180)), in the order listed. They
    // sit at (380,330) and (430,330), the first two free cells after row 5's six entries. The
    // third follows row 4, column 9 (object 317 at (530,280)) and sits at (430,580), right after
    // row 10's seven entries.
    static constexpr ExtraEntry extras[] = {
        {2, 12, {102, 380, 330}},
        {2, 12, {106, 430, 330}},
        {4, 9, {195, 430, 580}},
    };
    std::vector<catalogue::Cell> cells;
    for (const CatalogueRow& r : rows)
        for (size_t column = 0; column < r.objects.size(); ++column) {
            // For example, row 3, column 4 gives object 322 at (280,230).
            cells.push_back({r.objects[column], 80 + 50 * static_cast<int>(column), 80 + 50 * r.row});
            // Extras matching this cell are pushed straight after it, so the creation order
            // matches the listing order.
            for (const ExtraEntry& e : extras)
                if (e.afterRow == r.row && e.afterColumn == static_cast<int>(column)) cells.push_back(e.cell);
        }
    return cells;
}

}  // namespace

// Opens the furniture catalogue: the panel once, and a fresh set of entries every time.
VXRValue& qsl_Script_sc_inventory(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    // The cell list is built once, on the first call, and reused on every later opening.
    static const std::vector<catalogue::Cell> cells = CatalogueCells();
    unit::Frame frame("qsl_Script_sc_inventory", self);
    unit::ScriptPrologue(result, g_Script_qsl_Script_sc_inventory);
    // The catalogue is opened with the catalogue's inventory value and the prebuilt cells; result
    // is returned as the prologue left it.
    catalogue::Open(frame, self, other, kCatalogue, cells);
    return result;
}
