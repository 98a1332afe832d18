// The edit tools: the item toolbar (turn left, turn right, delete) that follows the selected piece
// of furniture, and the recolour tool with its two arrow buttons, which tints every wall or every
// floor surface of the room in one of 35 colours.
#include <cstdint>
#include <variant>

#include "builtin/sprite_draw_builtins.h"
#include "draw/draw_color.h"
#include "ds/ds_list.h"
#include "ds/ds_pools.h"
#include "game/button.h"
#include "game/unit.h"
#include "instance/event_dispatch.h"
#include "instance/instance_entry.h"
#include "room/variable_targets.h"
#include "value/conversions.h"
#include "value/rvalue.h"

namespace {

constexpr int kFurniture = 117;
constexpr int kTurnLeft = 133, kTurnRight = 390, kDelete = 247;
constexpr int kRecolour = 266;
constexpr int kWallSurface = 3;
constexpr int kToolbar = 169;
constexpr int kClick = 0;
constexpr int kPlay = 1, kEdit = 2;
constexpr int kNavy = 0x800000;

bool Exists(CInstance* self, CInstance* other, int object)
{
    VXRValue found;
    return unit::Truth(unit::Call(self, other, found, g_FUNC_instance_exists, VXRValue(object)));
}

void DestroySelf(CInstance* self, CInstance* other)
{
    VXQSL_instance_destroy(self, other, 0, nullptr);
}

void Destroy(CInstance* self, CInstance* other, const VXRValue& target)
{
    VXRValue copy(target);
    VXRValue* args[] = {&copy};
    VXQSL_instance_destroy(self, other, 1, args);
}

VXRValue SelectedItem()
{
    return unit::ObjectGet(kFurniture, g_VAR_selectedItem);
}

// ---- The item tools ----

struct Spot {
    int x, y;
};

// A tool lives only in edit mode, with no panel open and an item selected, and rests at its
// place of the toolbar. The delete tool is the toolbar's anchor: the turn tools go with it.
void ToolStep(const char* name, CInstance* self, CInstance* other, Spot rest, bool anchor)
{
    unit::Frame frame(name, self);
    const VXRValue& inventory = unit::Global(g_VAR_inventory);
    const VXRValue& mode = unit::Global(g_VAR_mode);
    if (!anchor) {
        frame.line = 1;
        if (!unit::Equal(inventory, VXRValue(0))) DestroySelf(self, other);
        frame.line = 2;
        if (!Exists(self, other, kDelete)) DestroySelf(self, other);
    }
    frame.line = 3;
    if (Exists(self, other, kFurniture) && unit::Equal(SelectedItem(), VXRValue(0))) DestroySelf(self, other);
    frame.line = 4;
    if (unit::Equal(mode, VXRValue(kEdit)) && Exists(self, other, kFurniture) &&
        !unit::Equal(SelectedItem(), VXRValue(0))) {
        unit::Set(self, g_VAR_x, VXRValue(rest.x));
        unit::Set(self, g_VAR_y, VXRValue(rest.y));
    }
    frame.line = 5;
    if (unit::Equal(mode, VXRValue(kPlay))) DestroySelf(self, other);
    if (anchor) {
        frame.line = 6;
        if (!unit::Equal(inventory, VXRValue(0))) DestroySelf(self, other);
    }
}

// The selected item's frame moves by `by`; the runner wraps it into the sprite's frames at the
// next frame's start.
void Turn(const char* name, CInstance* self, CInstance* other, int by)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    if (unit::Equal(unit::Global(g_VAR_mode), VXRValue(kEdit))) {
        const VXRValue item = SelectedItem();
        VXRValue index;
        VXQSL_ErrCheck_Variable_GetValue(item, g_VAR_image_index.id, ARRAY_INDEX_NO_INDEX, &index, self, other);
        VXRValue turned(REAL_RValue(&index) + by);
        Variable_SetValue(item, g_VAR_image_index.id, ARRAY_INDEX_NO_INDEX, &turned);
    }
    frame.line = 2;
    button::PlaySound(self, other, kClick);
}

void ToolEnter(const char* name, CInstance* self, CInstance* other)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    button::PlaySound(self, other, 2);
    frame.line = 2;
    unit::Set(self, g_VAR_image_index, VXRValue(1));
}

void ToolLeave(const char* name, CInstance* self)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    unit::Set(self, g_VAR_image_index, VXRValue(0));
}

#define VX_TOOL_HOVER(object)                                                                  \
    void qsl_Object_##object##_Mouse_10(CInstance* self, CInstance* other)                     \
    {                                                                                          \
        ToolEnter("qsl_Object_" #object "_Mouse_10", self, other);                            \
    }                                                                                          \
    void qsl_Object_##object##_Mouse_11(CInstance* self, CInstance*)                           \
    {                                                                                          \
        ToolLeave("qsl_Object_" #object "_Mouse_11", self);                                   \
    }

}  // namespace

VX_NOTHING(oLeft, Create_0)

void qsl_Object_oLeft_Step_0(CInstance* self, CInstance* other)
{
    ToolStep("qsl_Object_oLeft_Step_0", self, other, {30, 75}, false);
}

void qsl_Object_oLeft_Mouse_4(CInstance* self, CInstance* other)
{
    Turn("qsl_Object_oLeft_Mouse_4", self, other, +1);
}

VX_TOOL_HOVER(oLeft)

void qsl_Object_oRight_Step_0(CInstance* self, CInstance* other)
{
    ToolStep("qsl_Object_oRight_Step_0", self, other, {130, 75}, false);
}

void qsl_Object_oRight_Mouse_4(CInstance* self, CInstance* other)
{
    Turn("qsl_Object_oRight_Mouse_4", self, other, -1);
}

VX_TOOL_HOVER(oRight)

void qsl_Object_oDelete_Step_0(CInstance* self, CInstance* other)
{
    ToolStep("qsl_Object_oDelete_Step_0", self, other, {80, 75}, true);
}

// The selected item, the turn tools and the delete tool go together.
void qsl_Object_oDelete_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oDelete_Mouse_4", self);
    frame.line = 1;
    if (unit::Equal(unit::Global(g_VAR_mode), VXRValue(kEdit))) {
        Destroy(self, other, SelectedItem());
        frame.line = 2;
        Destroy(self, other, VXRValue(kTurnLeft));
        Destroy(self, other, VXRValue(kTurnRight));
        frame.line = 3;
        DestroySelf(self, other);
    }
    frame.line = 4;
    button::PlaySound(self, other, kClick);
}

VX_TOOL_HOVER(oDelete)

// The toolbar's backdrop at the room's corner, under the delete tool.
void qsl_Object_oDelete_Draw_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oDelete_Draw_0", self);
    frame.line = 1;
    VXQSL_draw_sprite(self, kToolbar, 0, 0, 0);
    frame.line = 2;
    VXQSL_draw_self(self);
}

// ---- The recolour tool ----

namespace {

// The colours in the order the arrows step through them, red in the lowest byte. Some are 64-bit
// integers carrying 255 in their fourth byte, which drawing ignores; the others are reals.
using StoredColour = std::variant<int64_t, double>;
constexpr StoredColour kColours[] = {
    int64_t{4294967295}, int64_t{4294923264}, int64_t{4294936396}, int64_t{4294947340}, int64_t{4294961502},
    int64_t{4287370753}, 2688518.0,           int64_t{4278190335}, int64_t{4283058879}, int64_t{4284747711},
    int64_t{4278190187}, int64_t{4278190118}, 10416895.0,          4383996.0,           375039.0,
    6336252.0,           557820.0,            551676.0,            542204.0,            int64_t{4278255398},
    int64_t{4286039683}, int64_t{4285318715}, int64_t{4281160729}, int64_t{4278267904}, 10594741.0,
    7368816.0,           4342338.0,           1710618.0,           16753126.0,          16713917.0,
    9372521.0,           14906620.0,          13436922.0,          4982778.0,           7033515.0,
};
constexpr int kColourCount = sizeof kColours / sizeof kColours[0];

VXRValue AsValue(const StoredColour& c)
{
    return std::holds_alternative<int64_t>(c) ? VXRValue(std::get<int64_t>(c)) : VXRValue(std::get<double>(c));
}

// The one colour list every recolour tool shares: made and filled by the first tool, and again
// only if something destroyed or changed it since.
int g_colourList = -1;

bool ColourListIntact()
{
    DS_AutoMutex lock;
    return DS_ValidHandle(thelists, listnumb, g_colourList) && thelists.m_pEntries[g_colourList]->Size() == kColourCount;
}

VXRValue ColourList(CInstance* self, CInstance* other)
{
    if (!ColourListIntact()) {
        VXRValue list;
        unit::Call(self, other, list, g_FUNC_ds_list_create);
        VXRValue added;
        for (const StoredColour& c : kColours) unit::Call(self, other, added, g_FUNC_ds_list_add, list, AsValue(c));
        g_colourList = INT32_RValue(&list);
    }
    return VXRValue(g_colourList);
}

VXRValue ColourAt(CInstance* self, CInstance* other, const VXRValue& list, const VXRValue& index)
{
    VXRValue found;
    return unit::Call(self, other, found, g_FUNC_ds_list_find_value, list, index);
}

// The index one step on from `at` in a list of `size`, wrapping at both ends.
int Stepped(const VXRValue& at, const VXRValue& size, int by)
{
    const VXRValue last(REAL_RValue(&size) - 1);
    if (by > 0) return unit::Equal(at, last) ? 0 : static_cast<int>(REAL_RValue(&at)) + 1;
    return unit::Equal(at, VXRValue(0)) ? static_cast<int>(REAL_RValue(&last)) : static_cast<int>(REAL_RValue(&at)) - 1;
}

// An arrow key: the tool's own colour moves on and shows on it.
void StepColour(const char* name, CInstance* self, CInstance* other, int by)
{
    unit::Frame frame(name, self);
    VXRValue& colNum = unit::Self(self, g_VAR_colNum);
    VXRValue& colour = unit::Self(self, g_VAR_colour);
    frame.line = 1;
    colNum = Stepped(colNum, unit::Self(self, g_VAR_listSize), by);
    frame.line = 2;
    colour = ColourAt(self, other, unit::Self(self, g_VAR_colourList), colNum);
    frame.line = 3;
    unit::Set(self, g_VAR_image_blend, colour);
}

// An arrow button: the same step, on every recolour tool.
void StepToolColour(CInstance* self, CInstance* other, int by)
{
    const VXRValue next(Stepped(unit::ObjectGet(kRecolour, g_VAR_colNum), unit::ObjectGet(kRecolour, g_VAR_listSize), by));
    unit::ObjectSetComputed(kRecolour, g_VAR_colNum, next);
    const VXRValue colour =
        ColourAt(self, other, unit::ObjectGet(kRecolour, g_VAR_colourList), unit::ObjectGet(kRecolour, g_VAR_colNum));
    unit::ObjectSetComputed(kRecolour, g_VAR_colour, colour);
    unit::ObjectSetBuiltin(kRecolour, g_VAR_image_blend, unit::ObjectGet(kRecolour, g_VAR_colour));
}

constexpr button::Values kArrow{kEdit};

}  // namespace

void qsl_Object_o_recolor_PreCreate_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_o_recolor_PreCreate_0", self);
    frame.line = 1;
    VXQSL_event_inherited(self, other);
    frame.line = 2;
    unit::Self(self, g_VAR_colour) = VXRValue(int64_t{4294967295});
    unit::Self(self, g_VAR_target) = kWallSurface;
}

void qsl_Object_o_recolor_Create_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_o_recolor_Create_0", self);
    VXRValue& list = unit::Self(self, g_VAR_colourList);
    frame.line = 1;
    unit::Self(self, g_VAR_colNum) = 0;
    frame.line = 2;
    list = ColourList(self, other);
    frame.line = 3;
    VXRValue size;
    unit::Self(self, g_VAR_listSize) = unit::Call(self, other, size, g_FUNC_ds_list_size, list);
}

void qsl_Object_o_recolor_Step_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_o_recolor_Step_0", self);
    frame.line = 1;
    if (!unit::Equal(unit::Global(g_VAR_mode), VXRValue(kEdit))) DestroySelf(self, other);
}

void qsl_Object_o_recolor_KeyPress_37(CInstance* self, CInstance* other)
{
    StepColour("qsl_Object_o_recolor_KeyPress_37", self, other, -1);
}

void qsl_Object_o_recolor_KeyPress_39(CInstance* self, CInstance* other)
{
    StepColour("qsl_Object_o_recolor_KeyPress_39", self, other, +1);
}

// Every surface of the chosen kind takes the tool's colour.
void qsl_Object_o_recolor_Mouse_4(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_o_recolor_Mouse_4", self);
    frame.line = 1;
    Variable_SetValue(unit::Self(self, g_VAR_target), g_VAR_image_blend.id, ARRAY_INDEX_NO_INDEX,
                      &unit::Self(self, g_VAR_colour));
}

// The draw colour stays navy for whatever draws next.
void qsl_Object_o_recolor_Draw_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_o_recolor_Draw_0", self);
    frame.line = 1;
    VXQSL_draw_self(self);
    frame.line = 2;
    VXQSL_draw_set_colour(kNavy);
}

VX_NOTHING(o_recolor, Draw_64)

void qsl_Object_oRecolLeft_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oRecolLeft_Mouse_4", self);
    frame.line = 1;
    StepToolColour(self, other, -1);
}

void qsl_Object_oRecolRight_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oRecolRight_Mouse_4", self);
    frame.line = 1;
    StepToolColour(self, other, +1);
    frame.line = 2;
    button::PlaySound(self, other, kClick);
}

VX_BUTTON_STEP(oRecolLeft, kArrow)
VX_BUTTON_HOVER(oRecolLeft, kArrow)
VX_BUTTON_STEP(oRecolRight, kArrow)
VX_BUTTON_HOVER(oRecolRight, kArrow)
