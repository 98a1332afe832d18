// The demo game's builder: draws every sprite of the table source with its family's art,
// synthesises the sounds and writes every chunk of the data file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "builder/art.h"
#include "gametables/game_tables.h"

namespace builder {

using DrawFunction = std::function<bool(const gametables::Tables&, const std::string&, art::SpriteArt&)>;

// The four families' drawers: the game's build passes its art, tests small drawers of their own.
struct Drawers {
    DrawFunction avatar, furniture, finish, ui;
};

struct Options {
    std::string output;         // the data file
    std::string contactSheets;  // a folder for one review sheet per family; empty: none
};

// The drawn sprite of each sprite slot; empty slots stay empty.
using SpriteSlots = std::vector<std::optional<art::SpriteArt>>;
// The audio entries, by sound index.
using SoundEntries = std::vector<std::optional<std::vector<uint8_t>>>;

// Draws every sprite of the tables with the drawer of its family. False, with the sprite's row
// named, when the drawer does not draw it or draws it malformed.
bool DrawSprites(const gametables::Tables& tables, const Drawers& drawers, SpriteSlots& out, std::string& error);

// Synthesises each sound of the tables; false when the music cannot be encoded.
bool MakeSounds(const gametables::Tables& tables, SoundEntries& out, std::string& error);

// The data file's bytes.
std::vector<uint8_t> MakeGameData(const gametables::Tables& tables, const SpriteSlots& sprites,
                                  const SoundEntries& sounds);

// One PNG per family (bodies and underwear, clothing, face and hair, furniture with masks and
// thumbnails, finishes, buttons and panels) in `folder`; false naming the sheet it cannot write.
bool WriteContactSheets(const gametables::Tables& tables, const SpriteSlots& sprites, const std::string& folder,
                        std::string& error);

// Draws, synthesises and writes the data file whole beside `options.output`, then renames it over
// it, so a build that fails leaves the previous file as it was. False with a message naming the
// fault.
bool BuildGame(const gametables::Tables& tables, const Drawers& drawers, const Options& options, std::string& error);
// The same from the table source at a path: a damaged source stops it with the row named.
bool BuildFromSource(const std::string& source, const Drawers& drawers, const Options& options, std::string& error);

// The texture-page group a sprite's frames go to: 0 front end and buttons, 1 avatar and wardrobe,
// 2 furniture, 3 wall finishes, 4 floor finishes.
int PageGroup(const gametables::Sprite& sprite);
constexpr int kPageSize = 2048;

}  // namespace builder
