// Shapes that several pieces share: legs, cabinet fronts, sofas, beds, chairs, tables, pots and
// flat rugs. Sizes are room pixels; z runs towards the viewer and the piece stands on y = 0.
#pragma once

#include <vector>
#include "builder/furniture_pieces.h"

namespace art::furniture {

// Four legs under a rectangle, inset from its corners.
void Legs(Model& m, double x0, double x1, double z0, double z1, double height, Rgb colour, double thick = 6,
          double inset = 4);

// The faces a mark painter draws on: the front of a cabinet is drawn only on its front face.
bool IsFront(const Brush& b);

// Cabinet fronts (drawn on the face the brush paints).
void DrawerRows(Brush& b, int rows, int columns, Rgb fill, Rgb knob, double margin = 5);
void Doors(Brush& b, int count, Rgb fill, Rgb knob, double margin = 5, double bottom = -1, double top = -1);

struct SofaStyle {
    double width = 190, depth = 80;
    Rgb body = colour::kBlue, cushion = colour::kSky, legs = colour::kWoodDark;
    int seats = 3;
    double backHeight = 78, armHeight = 56;
};
void Sofa(Model& m, const SofaStyle& s);

struct BedStyle {
    double width = 150, length = 190;
    Rgb frame = colour::kWood, duvet = colour::kBlue, sheet = colour::kWhite, pillow = colour::kPaper;
    double headHeight = 92;
    bool footboard = false;
    int pillows = 2;
};
// A bed with its head against the back (z negative); y0 lifts it (the upper bunk).
void Bed(Model& m, const BedStyle& s, double y0 = 0);

struct ChairStyle {
    double width = 46, depth = 44, seat = 44, back = 88;
    Rgb frame = colour::kWood, pad = colour::kCream;
    bool padded = true;
};
void Chair(Model& m, const ChairStyle& s);

// A rectangular table: top, four legs (or a round one: top disc on a pedestal).
void Table(Model& m, double width, double depth, double height, Rgb top, Rgb legs, double thick = 6);
void RoundTable(Model& m, double radius, double height, Rgb top, Rgb stand);

// A flowerpot with soil; returns the height of its rim.
double Pot(Model& m, double radius, double height, Rgb colour, double cx = 0, double cz = 0, double y0 = 0);

// Leaves as a hand-drawn board, mirrored in the side view so that the two frames differ.
enum class Foliage { Bush, Palm, Cactus, Tulips, Snake, Trailing, Tree, Flowers, Fern, Branches };
void Leaves(Model& m, Foliage kind, double width, double y0, double height, Rgb leaf, Rgb accent, double cx = 0,
            double cz = 0);

// An arch (a doorway, a jukebox's window) on a face with v up: straight sides from `bottom`, a
// round top reaching `top`.
void ArchPath(cairo_t* cr, double halfWidth, double bottom, double top);

// The same leaves painted on any face or board, growing up from the brush's (0, 0).
void PaintFoliage(Brush& b, Foliage kind, double width, double height, Rgb leaf, Rgb accent);

// A flat rug on the floor: rectangular (two frames, lengthwise and across) or round (one).
void RugRect(Model& m, double width, double depth, Rgb base, const Marks& pattern);
void RugRound(Model& m, double rx, double rz, Rgb base, const Marks& pattern);

// A hand-drawn wall item: one image centred on its origin, w x h pixels, drawn with (0,0) at its
// bottom centre and v up.
void WallItem(Model& m, double width, double height, Marks draw, int frames = 1);

}  // namespace art::furniture
