// Which piece each furniture item is: every item's model, built from a few shared shapes in the
// house palette. The pieces are grouped by room, one file a group.
#pragma once

#include <functional>
#include <map>
#include <string>
#include "builder/furniture_model.h"

namespace art::furniture {

using Catalogue = std::map<std::string, std::function<Model()>>;

// The model of an item ("o1_1"), or false for an item no group knows.
bool BuildPiece(const std::string& item, Model& out);

void AddLivingAndBedroom(Catalogue& c);   // categories 0, 1, 5, 6
void AddKitchenAndBath(Catalogue& c);     // 8, 14
void AddDecorAndPlants(Catalogue& c);     // 12, 15, 18, 19 (wall items and rugs among them)
void AddLightsAndExtras(Catalogue& c);    // 16, 17, 20-23 and the door

// The palette: soft pastels, woods, and a few saturated accents.
namespace colour {
inline const Rgb kWhite = Hex(0xF7F4EE), kCream = Hex(0xF3E6C8), kPaper = Hex(0xFFFDF6);
inline const Rgb kLightGrey = Hex(0xD6D4DC), kGrey = Hex(0xA9A6B4), kDarkGrey = Hex(0x6B6678),
                 kCharcoal = Hex(0x4A4556);
inline const Rgb kWoodPale = Hex(0xEBC894), kWood = Hex(0xD19E68), kWoodDark = Hex(0x9C6944),
                 kWoodDeep = Hex(0x70492F);
inline const Rgb kBlue = Hex(0x9CC7E8), kPink = Hex(0xF4B6C9), kMint = Hex(0xA9DEC4), kLilac = Hex(0xC9B6E8),
                 kYellow = Hex(0xF7DD8C), kPeach = Hex(0xF8C4A0), kSage = Hex(0xBCD6A0), kSky = Hex(0xCDE9F5);
inline const Rgb kRed = Hex(0xE2585D), kOrange = Hex(0xF29A4A), kTeal = Hex(0x3FB5AE), kGold = Hex(0xE9B949),
                 kNavy = Hex(0x4C5E92), kMustard = Hex(0xE0B33E), kPlum = Hex(0x8E5A8E), kCoral = Hex(0xF47E74);
inline const Rgb kLeaf = Hex(0x6DBE6A), kLeafDark = Hex(0x4B9556), kLeafLight = Hex(0x9AD67E),
                 kTerracotta = Hex(0xD9825E), kSoil = Hex(0x7A5640);
inline const Rgb kMetal = Hex(0xCBD1DA), kSteel = Hex(0x9AA3B1), kGlass = Hex(0xCFEAF4), kScreen = Hex(0x3D4A66),
                 kBrass = Hex(0xD9B45A);
}  // namespace colour

}  // namespace art::furniture
