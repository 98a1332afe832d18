// The front end: buttons, tabs, the item tools, the panels and the rooms' backdrops. Buttons have
// their origin at the centre, since they grow about it under the pointer; frames that the code
// chooses (tabs, tools, the music and wall/floor buttons, the room buttons) never play by themselves.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include "builder/art.h"
#include "builder/art_finish_paint.h"
#include "builder/art_ui_icons.h"
#include "builder/canvas.h"

namespace art {

namespace {

using icons::Box;
using paint::Light;
using paint::Oval;
using paint::Source;
constexpr double kPi = std::numbers::pi;
constexpr int kScreenW = 1280, kScreenH = 720;

// The world rooms' geometry: the wall above, the floor, and the strip of button rows at the bottom.
constexpr int kWallBottom = 180, kStripTop = 640;

using Icon = std::function<void(Canvas&, Box)>;

struct Spec {
    int width = 0, height = 0, frames = 1;
    bool centred = true;  // origin at the centre (buttons), else at the top left (panels, backdrops)
    std::function<void(Canvas&, int frame)> draw;
};

// The raised face of a button, with one darker shade along its bottom edge; answers the centre of
// the face, where the icon or the text goes.
std::pair<double, double> Face(Canvas& c, double x, double y, double w, double h, double radius, uint32_t colour)
{
    cairo_t* cr = c.cr();
    const Rgb face = Hex(colour);
    const double depth = std::max(3.0, std::round(h * 0.08));
    c.RoundedRect(x + 1, y + 1, w - 2, h - 2, radius);
    Source(cr, Shade(face, 0.16));
    cairo_fill(cr);
    c.RoundedRect(x + 1, y + 1, w - 2, h - 2 - depth, radius);
    Source(cr, face);
    cairo_fill(cr);
    // Light from the top left catches the upper edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + radius + 2, y + radius + 2, radius - 2, kPi * 1.05, kPi * 1.45);
    cairo_line_to(cr, x + std::min(w * 0.45, w - radius), y + 4);
    Source(cr, {1, 1, 1}, 0.8);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    c.RoundedRect(x + 1, y + 1, w - 2, h - 2, radius);
    c.Ink();
    cairo_stroke(cr);
    return {x + w / 2, y + (h - depth) / 2 + 0.5};
}

void FaceWithIcon(Canvas& c, uint32_t colour, const Icon& icon, double iconShare = 0.72)
{
    const double w = c.Width(), h = c.Height();
    const auto [cx, cy] = Face(c, 0, 0, w, h, std::min(w, h) * 0.24, colour);
    icon(c, Box{cx, cy, std::min(w, h) * iconShare});
}

// Text in the default style of the front end: a plain bold sans, hinting off so that the shapes
// do not depend on the machine's font settings.
void Text(Canvas& c, const std::string& text, double cx, double cy, double pixels, Rgb colour)
{
    cairo_t* cr = c.cr();
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, pixels);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_move_to(cr, cx - (e.width / 2 + e.x_bearing), cy - (e.height / 2 + e.y_bearing));
    Source(cr, colour);
    cairo_show_text(cr, text.c_str());
    cairo_new_path(cr);
}

const Rgb kInk = {kInkR, kInkG, kInkB};

// ---------------------------------------------------------------------------------------------
// Buttons

Spec IconButton(int size, uint32_t face, Icon icon)
{
    return {size, size, 1, true, [=](Canvas& c, int) { FaceWithIcon(c, face, icon); }};
}

// Two frames: the button at rest and lit, for tools and tabs that light up under the pointer.
Spec LitButton(int width, int height, Icon icon)
{
    return {width, height, 2, true, [=](Canvas& c, int frame) {
                FaceWithIcon(c, frame == 0 ? icons::kCream : icons::kButter, icon, 0.74);
            }};
}

Spec TextButton(const std::string& text, uint32_t face)
{
    return {240, 64, 1, true, [=](Canvas& c, int) {
                const auto [cx, cy] = Face(c, 0, 0, c.Width(), c.Height(), 18, face);
                Text(c, text, cx, cy, 26, kInk);
            }};
}

// A room seen from the front in miniature: wall, floor and a piece of furniture, with a badge
// naming the room (the home room by its house).
void RoomPicture(Canvas& c, int frame)
{
    cairo_t* cr = c.cr();
    struct Look {
        uint32_t wall, wallMark, floor, floorMark;
    };
    static const Look looks[5] = {{0xF8D7DF, 0xFBE9EE, 0xD9A463, 0xC08C4E},
                                  {0xD2E6F7, 0xFFFFFF, 0xC8C6D0, 0xB5B3BE},
                                  {0xD3F0DF, 0xB7E2C9, 0xD98563, 0xF0E3D6},
                                  {0xFBF0C2, 0xF6E09A, 0xF6F1E7, 0x4A4458},
                                  {0xE3D9F3, 0xFFFFFF, 0x8CC56F, 0x7AB35E}};
    const Look& look = looks[frame];
    const auto [fx, fy] = Face(c, 0, 0, c.Width(), c.Height(), 14, icons::kCream);
    (void)fx;
    (void)fy;
    const double x = 9, y = 9, w = c.Width() - 18, h = c.Height() - 26, floorTop = y + h * 0.48;
    cairo_save(cr);
    c.RoundedRect(x, y, w, h, 8);
    cairo_clip(cr);
    Source(cr, Hex(look.wall));
    cairo_paint(cr);
    // The wallpaper's pattern and the floor's, each in its own way.
    Source(cr, Hex(look.wallMark));
    for (int k = 0; k < 16; ++k) {
        const double mx = x + 6 + k * 10;
        if (frame == 0) cairo_rectangle(cr, mx, y, 5, floorTop - y);
        if (frame == 1 || frame == 4) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, mx + (k % 2) * 4, y + 8 + (k % 2) * 14, 2.5, 0, 2 * kPi);
        }
        if (frame == 2 && k % 2 == 0) cairo_rectangle(cr, mx, y, 10, floorTop - y);
    }
    if (frame == 3) {
        for (int k = 0; k < 8; ++k) {
            cairo_move_to(cr, x + k * 20, y);
            cairo_line_to(cr, x + k * 20 + 10, y + 10);
            cairo_line_to(cr, x + k * 20, y + 20);
            cairo_line_to(cr, x + k * 20 - 10, y + 10);
            cairo_close_path(cr);
        }
    }
    cairo_fill(cr);
    cairo_rectangle(cr, x, floorTop, w, y + h - floorTop);
    Source(cr, Hex(look.floor));
    cairo_fill(cr);
    Source(cr, Hex(look.floorMark));
    if (frame == 0) {
        for (int k = 0; k < 9; ++k) cairo_rectangle(cr, x + k * 16, floorTop, 1.5, y + h - floorTop);
    } else if (frame == 2 || frame == 3) {
        const double cell = 12;
        for (int j = 0; floorTop + j * cell < y + h; ++j)
            for (int i = 0; i * cell < w; ++i)
                if (frame == 3 ? (i + j) % 2 == 0 : true) {
                    if (frame == 3)
                        cairo_rectangle(cr, x + i * cell, floorTop + j * cell, cell, cell);
                    else
                        cairo_rectangle(cr, x + i * cell, floorTop + j * cell, cell, 1.5),
                            cairo_rectangle(cr, x + i * cell, floorTop + j * cell, 1.5, cell);
                }
    } else {
        for (int k = 0; k < 40; ++k) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + std::fmod(k * 37.0, w), floorTop + 4 + std::fmod(k * 13.0, y + h - floorTop - 6), 1.3,
                      0, 2 * kPi);
        }
    }
    cairo_fill(cr);
    cairo_rectangle(cr, x, floorTop - 3, w, 3);
    Source(cr, Hex(0xF4EEE6));
    cairo_fill(cr);
    cairo_restore(cr);
    // The furniture that tells the rooms apart.
    const double base = floorTop + 22;
    switch (frame) {
        case 0:
            icons::Sofa(c, Box{92, base - 16, 44});
            break;
        case 1:  // a bed
            c.RoundedRect(70, base - 30, 8, 30, 2);
            c.FillAndOutline(Hex(icons::kWood));
            c.RoundedRect(76, base - 16, 56, 14, 3);
            c.FillAndOutline(Hex(icons::kSky));
            c.RoundedRect(78, base - 22, 16, 8, 3);
            c.FillAndOutline(Hex(0xFFFFFF));
            break;
        case 2:  // a plant in a pot
            for (int k = 0; k < 3; ++k) {
                cairo_move_to(c.cr(), 104, base - 14);
                cairo_curve_to(c.cr(), 104 + (k - 1) * 18, base - 26, 104 + (k - 1) * 16, base - 40, 104 + (k - 1) * 4,
                               base - 44);
                cairo_curve_to(c.cr(), 104 + (k - 1) * 6, base - 32, 104 + (k - 1) * 2, base - 22, 104, base - 14);
                c.FillAndOutline(Hex(icons::kGreen));
            }
            cairo_move_to(c.cr(), 94, base - 16);
            cairo_line_to(c.cr(), 114, base - 16);
            cairo_line_to(c.cr(), 110, base);
            cairo_line_to(c.cr(), 98, base);
            cairo_close_path(c.cr());
            c.FillAndOutline(Hex(icons::kPeach));
            break;
        case 3:  // a table with a vase
            c.RoundedRect(76, base - 22, 50, 6, 2);
            c.FillAndOutline(Hex(icons::kWood));
            cairo_rectangle(c.cr(), 80, base - 16, 5, 16);
            cairo_rectangle(c.cr(), 117, base - 16, 5, 16);
            c.FillAndOutline(Hex(icons::kWood));
            c.RoundedRect(96, base - 34, 10, 12, 4);
            c.FillAndOutline(Hex(icons::kSky));
            break;
        default:  // a floor lamp beside an armchair
            cairo_rectangle(c.cr(), 82, base - 40, 3, 38);
            c.FillAndOutline(Hex(icons::kSteel));
            cairo_move_to(c.cr(), 74, base - 40);
            cairo_line_to(c.cr(), 93, base - 40);
            cairo_line_to(c.cr(), 89, base - 52);
            cairo_line_to(c.cr(), 78, base - 52);
            cairo_close_path(c.cr());
            c.FillAndOutline(Hex(icons::kButter));
            c.RoundedRect(100, base - 26, 30, 24, 6);
            c.FillAndOutline(Hex(icons::kRose));
            c.RoundedRect(104, base - 14, 22, 12, 3);
            c.FillAndOutline(Hex(icons::kPink));
            break;
    }
    // The badge.
    cairo_new_sub_path(c.cr());
    cairo_arc(c.cr(), 26, 26, 14, 0, 2 * kPi);
    c.FillAndOutline(Hex(0xFFFFFF));
    if (frame == 0)
        icons::House(c, Box{26, 25, 22});
    else
        Text(c, std::to_string(frame + 1), 26, 26, 18, kInk);
}

// ---------------------------------------------------------------------------------------------
// Panels and backdrops

void Stripes(Canvas& c, double top, double bottom, uint32_t colour, uint32_t stripe, int width)
{
    cairo_t* cr = c.cr();
    cairo_rectangle(cr, 0, top, c.Width(), bottom - top);
    Source(cr, Hex(colour));
    cairo_fill(cr);
    for (int x = 0; x < c.Width(); x += 2 * width) cairo_rectangle(cr, x, top, width, bottom - top);
    Source(cr, Hex(stripe));
    cairo_fill(cr);
}

void Skirting(Canvas& c, double floorTop)
{
    cairo_t* cr = c.cr();
    cairo_rectangle(cr, 0, floorTop - 14, c.Width(), 14);
    Source(cr, Hex(0xF4EEE6));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, floorTop - 14, c.Width(), 3);
    Source(cr, Hex(0xD9CFC4));
    cairo_fill(cr);
}

// A floor of boards seen on the slant: joints run towards the back, the boards' ends across.
void BoardFloor(Canvas& c, double top, double bottom, uint32_t colour)
{
    cairo_t* cr = c.cr();
    const Rgb wood = Hex(colour);
    cairo_rectangle(cr, 0, top, c.Width(), bottom - top);
    Source(cr, wood);
    cairo_fill(cr);
    // Boards widen towards the front, the more the deeper the floor.
    const double vanish = c.Width() / 2.0, back = 64, front = back * (1 + (bottom - top) / 400);
    const auto at = [&](int k, double t) { return vanish + k * (back + (front - back) * t); };
    Source(cr, Shade(wood, 0.22));
    cairo_set_line_width(cr, 2);
    for (int k = -12; k <= 12; ++k) {
        cairo_move_to(cr, at(k, 0), top);
        cairo_line_to(cr, at(k, 1), bottom);
        // Two board ends on each board, at staggered depths.
        for (int e = 0; e < 2; ++e) {
            const double t = 0.15 + 0.35 * e + 0.3 * (((k + 12) * 7 + e * 3) % 5) / 5.0;
            cairo_move_to(cr, at(k, t) + 2, top + (bottom - top) * t);
            cairo_line_to(cr, at(k + 1, t) - 2, top + (bottom - top) * t);
        }
    }
    cairo_stroke(cr);
}

// The strip behind the button rows of the world rooms, the dressing rooms and the room choice.
void ButtonStrip(Canvas& c)
{
    cairo_t* cr = c.cr();
    const Rgb tray = Hex(icons::kLilac);
    cairo_rectangle(cr, 0, kStripTop, c.Width(), kScreenH - kStripTop);
    Source(cr, tray);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kScreenH - 8, c.Width(), 8);
    Source(cr, Shade(tray, 0.1));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kStripTop + 3, c.Width(), 3);
    Source(cr, Light(tray, 0.5));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kStripTop, c.Width(), 3);
    Source(cr, kInk);
    cairo_fill(cr);
}

// A cream card with rounded corners and the ink outline.
void Card(Canvas& c, double x, double y, double w, double h, double radius = 24)
{
    c.RoundedRect(x, y, w, h, radius);
    c.FillAndOutline(Hex(icons::kCream));
}

void Backdrop(Canvas& c, const std::string& name)
{
    cairo_t* cr = c.cr();
    if (name == "sBackWorldStrip") {
        // Only the strip shows: the wall and the floor cover the rest.
        c.Fill(Hex(0xEFEAF5));
        ButtonStrip(c);
    } else if (name == "sBackMainMenu") {
        // The floor is dark from y 500 down: the save path and the version are written there in white.
        constexpr double kFloorTop = 500;
        Stripes(c, 0, kFloorTop, 0xF8D7DF, 0xFBE4EA, 40);
        Skirting(c, kFloorTop);
        BoardFloor(c, kFloorTop, kScreenH, 0x4A3F5C);
        Card(c, 250, 100, 780, 130, 28);
        Text(c, "Dress & Decorate", 640, 165, 54, kInk);
        icons::Hanger(c, Box{310, 165, 76});
        icons::Sofa(c, Box{970, 165, 76});
    } else if (name == "sBackSettings") {
        // Light behind the version, which is written in dark grey at (437, 468).
        Stripes(c, 0, kScreenH, 0xD3F0DF, 0xDDF4E6, 40);
        Card(c, 380, 170, 520, 500);
        Text(c, "Settings", 640, 222, 36, kInk);
        Text(c, "Volume", 640, 300, 24, kInk);
    } else if (name == "sBackCodes") {
        // The field's frame; its inside stays light because the typed code is red.
        Stripes(c, 0, kScreenH, 0xFBF0C2, 0xFCF4D3, 40);
        Card(c, 340, 170, 600, 500);
        Text(c, "Enter a code", 640, 245, 36, kInk);
        c.RoundedRect(440, 300, 400, 60, 8);
        c.FillAndOutline(Hex(0xFFFFFF));
    } else if (name == "sBackRoomSelect") {
        constexpr double kFloorTop = 560;
        Stripes(c, 0, kFloorTop, 0xD2E6F7, 0xDCEBF9, 40);
        Skirting(c, kFloorTop);
        BoardFloor(c, kFloorTop, kStripTop, icons::kWood);
        Card(c, 430, 150, 420, 80, 20);
        Text(c, "Choose a room", 640, 190, 34, kInk);
        ButtonStrip(c);
    } else if (name == "sBackDressing") {
        constexpr double kFloorTop = 560;
        Stripes(c, 0, kFloorTop, 0xE8DDF6, 0xEFE7F9, 40);
        Skirting(c, kFloorTop);
        BoardFloor(c, kFloorTop, kStripTop, icons::kWood);
        // The shelf the tabs stand on, and the mirror the preview is drawn in.
        c.RoundedRect(80, 234, 520, 9, 4);
        c.FillAndOutline(Hex(icons::kWood));
        Oval(cr, 150, 346, 94, 100);
        c.FillAndOutline(Hex(icons::kWood));
        Oval(cr, 150, 346, 82, 88);
        c.FillAndOutline(Hex(0xE6F2FB));
        cairo_move_to(cr, 96, 300);
        cairo_line_to(cr, 120, 276);
        cairo_move_to(cr, 96, 322);
        cairo_line_to(cr, 134, 284);
        Source(cr, {1, 1, 1});
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        // The wardrobe the items hang in, with its rail.
        c.RoundedRect(604, 80, 648, 552, 20);
        c.FillAndOutline(Hex(icons::kWood));
        c.RoundedRect(620, 96, 616, 520, 12);
        c.FillAndOutline(Hex(icons::kCream));
        c.RoundedRect(630, 104, 596, 8, 4);
        c.FillAndOutline(Hex(icons::kSteel));
        ButtonStrip(c);
    }
}

// The panel behind the catalogues: a framed card reaching to y 636, below the lowest row of entries
// (y 630), above the button rows.
void Panel(Canvas& c, uint32_t frame, bool mirror)
{
    c.Fill(Hex(frame));
    Card(c, 8, 8, c.Width() - 16, 628, 22);
    if (mirror) {
        // The character panel's look: the preview stands in a mirror on the left.
        cairo_t* cr = c.cr();
        Oval(cr, 150, 337, 100, 130);
        c.FillAndOutline(Hex(0xE6F2FB));
        cairo_move_to(cr, 300, 40);
        cairo_line_to(cr, 300, 600);
        c.Ink();
        cairo_stroke(cr);
    }
}

void Toolbar(Canvas& c)
{
    // Behind the three item tools at (30, 75), (80, 75) and (130, 75).
    cairo_t* cr = c.cr();
    c.RoundedRect(2, 40, 156, 68, 16);
    c.FillAndOutline(Hex(icons::kLilac));
    for (int k = 0; k < 3; ++k) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 30 + 50 * k, 75, 24, 0, 2 * kPi);
    }
    Source(cr, Shade(Hex(icons::kLilac), 0.1));
    cairo_fill(cr);
}

const std::map<std::string, Spec>& Specs()
{
    using namespace icons;
    static const std::map<std::string, Spec> specs = [] {
        std::map<std::string, Spec> s;
        const auto backdrop = [](const std::string& name) {
            return Spec{kScreenW, kScreenH, 1, false, [name](Canvas& c, int) { Backdrop(c, name); }};
        };
        // The play-mode row.
        constexpr int kPlay = 52;
        s["sBtnEditRoom"] = IconButton(kPlay, kCream, Pencil);
        s["sBtnClothes"] = IconButton(kPlay, kCream, Hanger);
        s["sBtnHome"] = IconButton(kPlay, kCream, House);
        s["sBtnSettings"] = IconButton(kPlay, kCream, Gear);
        s["sBtnRoomSelect"] = IconButton(kPlay, kCream, Doors);
        s["sBtnSaveExit"] = IconButton(kPlay, kCream, FloppyExit);
        s["sBtnShop"] = IconButton(kPlay, kCream, ShoppingBag);
        // The edit-mode row.
        constexpr int kEdit = 44;
        constexpr uint32_t kEditFace = 0xE3F1FB;
        s["sRecolLeft"] = IconButton(kEdit, kEditFace, [](Canvas& c, Box b) { Arrow(c, b, true); });
        s["sRecolRight"] = IconButton(kEdit, kEditFace, [](Canvas& c, Box b) { Arrow(c, b, false); });
        // White all over, so the tint the code gives it shows the colour itself.
        s["sRecolour"] = IconButton(kEdit, 0xFFFFFF, PaintDrop);
        s["sBtnWallFloor"] = {kEdit, kEdit, 2, true, [](Canvas& c, int frame) {
                                  FaceWithIcon(c, kEditFace,
                                               [frame](Canvas& cc, Box b) { WallOrFloor(cc, b, frame == 1); });
                              }};
        s["sBtnWalls"] = IconButton(kEdit, kEditFace, PaintRoller);
        s["sBtnFloors"] = IconButton(kEdit, kEditFace, FloorBoards);
        s["sBtnFurniture"] = IconButton(kEdit, kEditFace, Sofa);
        s["sBtnRoomSave"] = IconButton(kEdit, kEditFace, Tick);
        s["sBtnRoomDiscard"] = IconButton(kEdit, kEditFace, Cross);
        // The item tools light up under the pointer.
        s["sToolTurnLeft"] = LitButton(40, 40, [](Canvas& c, Box b) { TurnArrow(c, b, true); });
        s["sToolTurnRight"] = LitButton(40, 40, [](Canvas& c, Box b) { TurnArrow(c, b, false); });
        s["sToolDelete"] = LitButton(40, 40, Dustbin);
        s["sToolbar"] = {170, 110, 1, false, [](Canvas& c, int) { Toolbar(c); }};
        // The wardrobe's tabs.
        s["sTabModel"] = LitButton(64, 40, Figure);
        s["sTabEyes"] = LitButton(64, 40, Eye);
        s["sTabMouths"] = LitButton(64, 40, Lips);
        s["sTabHair"] = LitButton(64, 40, Hair);
        s["sTabShoes"] = LitButton(64, 40, Shoe);
        s["sTabBottoms"] = LitButton(64, 40, Trousers);
        s["sTabTops"] = LitButton(64, 40, TShirt);
        // The front end.
        s["sBtnNewSave"] = TextButton("New game", kPink);
        s["sBtnLoadGame"] = TextButton("Load game", kSky);
        s["sBtnEnterWorld"] = TextButton("Enter world", kMint);
        s["sBtnReturnHome"] = TextButton("Back", kButter);
        s["sBtnRooms"] = {160, 100, 5, true, RoomPicture};
        s["sBtnMusic"] = {64, 64, 2, true, [](Canvas& c, int frame) {
                              FaceWithIcon(c, kCream, [frame](Canvas& cc, Box b) { Note(cc, b, frame == 1); });
                          }};
        s["sBtnVolumeUp"] = IconButton(64, kCream, [](Canvas& c, Box b) { Speaker(c, b, true); });
        s["sBtnVolumeDown"] = IconButton(64, kCream, [](Canvas& c, Box b) { Speaker(c, b, false); });
        s["sBtnFullscreen"] = IconButton(64, kCream, FullScreen);
        s["sBtnDownloads"] = IconButton(64, kCream, Download);
        for (const char* name : {"sBackMainMenu", "sBackSettings", "sBackCodes", "sBackRoomSelect", "sBackDressing",
                                 "sBackWorldStrip"})
            s[name] = backdrop(name);
        s["sPanelCatalogue"] = {kScreenW, 640, 1, false, [](Canvas& c, int) { Panel(c, kLilac, false); }};
        s["sPanelCharacter"] = {kScreenW, 640, 1, false, [](Canvas& c, int) { Panel(c, kPink, true); }};
        s["sZone"] = {16, 16, 1, false, [](Canvas& c, int) { c.Fill(Hex(0xFFFFFF)); }};
        return s;
    }();
    return specs;
}

}  // namespace

bool DrawUi(const gametables::Tables& tables, const std::string& name, SpriteArt& out)
{
    const bool listed = std::any_of(tables.sprites.begin(), tables.sprites.end(), [&](const gametables::Sprite& s) {
        return s.name == name && s.family == "ui";
    });
    const auto& specs = Specs();
    const auto it = specs.find(name);
    if (!listed || it == specs.end()) return false;
    const Spec& spec = it->second;
    out = SpriteArt{};
    out.width = spec.width;
    out.height = spec.height;
    out.originX = spec.centred ? spec.width / 2 : 0;
    out.originY = spec.centred ? spec.height / 2 : 0;
    out.mask = Mask::Rectangle;
    for (int f = 0; f < spec.frames; ++f) {
        Canvas c(spec.width, spec.height);
        spec.draw(c, f);
        out.frames.push_back(c.ToImage());
    }
    return true;
}

}  // namespace art
