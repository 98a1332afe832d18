// The icons of the game's buttons and tabs, each drawn into a square box of any size, in the house
// style: flat fills with the ink outline, so one icon reads the same on a 40-pixel tool and a
// 64-pixel front-end button.
#pragma once

#include "builder/canvas.h"

namespace art::icons {

// The soft palette of the front end and its few saturated accents.
constexpr uint32_t kCream = 0xFFF6EA, kButter = 0xFCE29A, kPink = 0xF6B8C8, kRose = 0xE86A8A, kMint = 0xBFE6D3,
                   kGreen = 0x4DB07A, kSky = 0xBFDDF5, kBlue = 0x6F9FE0, kLilac = 0xD9CCF2, kPurple = 0x8A6CCF,
                   kPeach = 0xFBD3B5, kRed = 0xE5545A, kWood = 0xD9A463, kSteel = 0xB8C4D8, kSkin = 0xF3C9A8;

// A square box centred at (cx, cy), `size` pixels wide; icons are laid out on a 100-unit grid in it.
struct Box {
    double cx, cy, size;
};

void Pencil(Canvas& c, Box b);
void Hanger(Canvas& c, Box b);
void House(Canvas& c, Box b);
void Gear(Canvas& c, Box b);
void Doors(Canvas& c, Box b);
void FloppyExit(Canvas& c, Box b);
void ShoppingBag(Canvas& c, Box b);
void PaintRoller(Canvas& c, Box b);
void FloorBoards(Canvas& c, Box b);
void Sofa(Canvas& c, Box b);
void Tick(Canvas& c, Box b);
void Cross(Canvas& c, Box b);
void Arrow(Canvas& c, Box b, bool left);
void TurnArrow(Canvas& c, Box b, bool anticlockwise);
void Dustbin(Canvas& c, Box b);
void Note(Canvas& c, Box b, bool stopped);
void Speaker(Canvas& c, Box b, bool louder);
void FullScreen(Canvas& c, Box b);
void Download(Canvas& c, Box b);
void PaintDrop(Canvas& c, Box b);
// A corner of a room with either its wall or its floor picked out.
void WallOrFloor(Canvas& c, Box b, bool floor);

// The wardrobe's tabs.
void Figure(Canvas& c, Box b);
void Eye(Canvas& c, Box b);
void Lips(Canvas& c, Box b);
void Hair(Canvas& c, Box b);
void Shoe(Canvas& c, Box b);
void Trousers(Canvas& c, Box b);
void TShirt(Canvas& c, Box b);

}  // namespace art::icons
