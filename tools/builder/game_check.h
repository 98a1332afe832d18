// The read-back check of a built data file: what the game's compiled code and its data design rely
// on, asserted against the file and the table source it was built from.
#pragma once

#include <string>
#include <vector>
#include "builder/game_reader.h"
#include "gametables/game_tables.h"

namespace builder {

// Every fault found, each naming the fact: what (object, sprite, room, sound, code entry) with its
// index and name, what was expected and what was found. Empty when the file is sound.
std::vector<std::string> CheckGame(const GameFile& file, const gametables::Tables& tables);

}  // namespace builder
