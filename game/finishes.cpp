// Wallpapers and floor coverings: the room's two surfaces, the two catalogues of finishes and the
// finish entries, whose click gives a surface the entry's own sprite.
#include "game/button.h"
#include "game/catalogue.h"
#include "instance/instance_entry.h"

namespace {

constexpr int kWalls = 2, kFloors = 3;
constexpr int kWallSurface = 3, kFloorSurface = 53;

// A finish catalogue's grid: seven columns 150 pixels apart from x 76, rows 80 apart from y 60;
// its objects row by row, the last row possibly short.
std::vector<catalogue::Cell> Grid(std::initializer_list<int> objects)
{
    std::vector<catalogue::Cell> cells;
    int n = 0;
    for (int object : objects) {
        cells.push_back({object, 76 + 150 * (n % 7), 60 + 80 * (n / 7)});
        ++n;
    }
    return cells;
}

// Created at a tenth of its size as a swatch; its click area shrinks with it.
void Swatch(const char* name, CInstance* self)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    unit::Set(self, g_VAR_image_xscale, VXRValue(0.1));
    frame.line = 2;
    unit::Set(self, g_VAR_image_yscale, VXRValue(0.1));
    frame.line = 3;
    unit::Set(self, g_VAR_depth, VXRValue(0));
}

// An entry lives while its catalogue is open.
void StayWhileOpen(const char* name, CInstance* self, CInstance* other, int code)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    if (!unit::Equal(unit::Global(g_VAR_inventory), VXRValue(code))) VXQSL_instance_destroy(self, other, 0, nullptr);
}

// The chosen finish on every instance of the surface; the catalogue then closes.
void Choose(const char* name, CInstance* self, int surface)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    unit::ObjectSetBuiltin(surface, g_VAR_sprite_index, unit::Get(self, g_VAR_sprite_index));
    frame.line = 2;
    unit::Global(g_VAR_inventory) = 0;
}

// A surface starts as the placed item it stands for.
void Surface(const char* name, CInstance* self)
{
    unit::Frame frame(name, self);
    frame.line = 1;
    unit::Self(self, g_VAR_state) = 1;
}

}  // namespace

VXRValue& qsl_Script_sc_walls(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    static const std::vector<catalogue::Cell> cells = Grid({
        50, 111, 80, 340, 216, 217, 135,
        19, 12, 56, 229, 115, 232, 22,
        193, 32, 179, 41, 134, 403, 27,
        356, 324, 318, 213, 325, 263, 339,
        189, 411, 398, 86, 328, 150, 365,
        81, 242, 202, 71, 277, 311, 199,
    });
    unit::Frame frame("qsl_Script_sc_walls", self);
    unit::ScriptPrologue(result, g_Script_qsl_Script_sc_walls);
    catalogue::Open(frame, self, other, kWalls, cells);
    return result;
}

VXRValue& qsl_Script_sc_floors(CInstance* self, CInstance* other, VXRValue& result, int, VXRValue**)
{
    static const std::vector<catalogue::Cell> cells = Grid({
        154, 415, 144, 344, 63, 256, 234,
        149, 66, 101, 314, 37, 2, 401,
        170, 279, 69, 366, 94, 98, 0,
        201, 11, 419, 287, 400, 278, 1,
        335, 238, 182, 296,
    });
    unit::Frame frame("qsl_Script_sc_floors", self);
    unit::ScriptPrologue(result, g_Script_qsl_Script_sc_floors);
    catalogue::Open(frame, self, other, kFloors, cells);
    return result;
}

// ---- The surfaces: their empty events stand in for a parent's ----

void qsl_Object_oWall_Create_0(CInstance* self, CInstance*)
{
    Surface("qsl_Object_oWall_Create_0", self);
}

void qsl_Object_oFloor_Create_0(CInstance* self, CInstance*)
{
    Surface("qsl_Object_oFloor_Create_0", self);
}

VX_NOTHING(oWall, Step_0)
VX_NOTHING(oFloor, Step_0)
VX_NOTHING(oFloor, Mouse_4)

// ---- The finish entries ----

void qsl_Object_oWall_White_Create_0(CInstance* self, CInstance*)
{
    Swatch("qsl_Object_oWall_White_Create_0", self);
}

void qsl_Object_oWall_White_Step_0(CInstance* self, CInstance* other)
{
    StayWhileOpen("qsl_Object_oWall_White_Step_0", self, other, kWalls);
}

void qsl_Object_oWall_White_Mouse_4(CInstance* self, CInstance*)
{
    Choose("qsl_Object_oWall_White_Mouse_4", self, kWallSurface);
}

void qsl_Object_oFloor_WhiteCarpet_Create_0(CInstance* self, CInstance*)
{
    Swatch("qsl_Object_oFloor_WhiteCarpet_Create_0", self);
}

void qsl_Object_oFloor_WhiteCarpet_Step_0(CInstance* self, CInstance* other)
{
    StayWhileOpen("qsl_Object_oFloor_WhiteCarpet_Step_0", self, other, kFloors);
}

void qsl_Object_oFloor_WhiteCarpet_Mouse_4(CInstance* self, CInstance*)
{
    Choose("qsl_Object_oFloor_WhiteCarpet_Mouse_4", self, kFloorSurface);
}

VX_NOTHING(oWall_White, Draw_64)
VX_NOTHING(oFloor_WhiteCarpet, Draw_64)
