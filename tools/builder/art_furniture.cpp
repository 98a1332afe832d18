/*
 * Turns a sprite name into its furniture art. DrawFurniture accepts a name only if the tables list
 * it in the furniture family. It strips the first kKinds prefix the name starts with to get the
 * item, and it needs that item both in the furniture table and in the catalogue. It then renders
 * the built model as a footprint, a sprite or a thumbnail. BuildPiece looks items up in a
 * catalogue that the four Add functions fill once, on first use.
 */
#include <algorithm>

#include "builder/furniture_pieces.h"

namespace art {

namespace {

struct Kind {
    const char* prefix;
    SpriteArt (*render)(const furniture::Model&);
};
constexpr Kind kKinds[] = {
    {"sFurnMask_", furniture::RenderFootprint},
    {"sFurn_", furniture::RenderSprite},
    {"sThumb_", furniture::RenderThumb},
};

bool IsFurnitureSprite(const gametables::Tables& tables, const std::string& name)
{
    return std::any_of(tables.sprites.begin(), tables.sprites.end(),
                       [&](const gametables::Sprite& s) { return s.name == name && s.family == "furniture"; });
}

}  // namespace

bool DrawFurniture(const gametables::Tables& tables, const std::string& name, SpriteArt& out)
{
    if (!IsFurnitureSprite(tables, name)) return false;
    for (const Kind& kind : kKinds) {
        if (name.rfind(kind.prefix, 0) != 0) continue;
        const std::string item = name.substr(std::char_traits<char>::length(kind.prefix));
        const auto row = std::find_if(tables.furniture.begin(), tables.furniture.end(),
                                      [&](const gametables::Furniture& f) { return f.item == item; });
        furniture::Model model;
        // A missing row or catalogue entry returns false at once, and later kinds are not tried.
        if (row == tables.furniture.end() || !furniture::BuildPiece(item, model)) return false;
        // Where the footprint is the sprite itself, the whole image is what stands on the floor.
        model.centred = row->mask == row->sprite;
        out = kind.render(model);
        return true;
    }
    return false;
}

namespace furniture {

bool BuildPiece(const std::string& item, Model& out)
{
    static const Catalogue catalogue = [] {
        Catalogue c;
        AddLivingAndBedroom(c);
        AddKitchenAndBath(c);
        AddDecorAndPlants(c);
        AddLightsAndExtras(c);
        return c;
    }();
    const auto it = catalogue.find(item);
    if (it == catalogue.end()) return false;
    out = it->second();
    return true;
}

}  // namespace furniture

}  // namespace art
