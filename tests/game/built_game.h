// The game's data file as the builder makes it from the table source with the tests' stand-in
// art, built once per process, with what went into it and its read-back.
#pragma once

#include <gtest/gtest.h>

#include "builder/build_game.h"
#include "builder/game_reader.h"
#include "game/game_fixture.h"
#include "game/test_art.h"

namespace gametest {

struct BuiltFile {
    builder::SpriteSlots sprites;
    builder::SoundEntries sounds;
    std::vector<uint8_t> bytes;
    builder::GameFile file;
};

inline const BuiltFile& Built()
{
    static const BuiltFile built = [] {
        BuiltFile b;
        std::string error;
        if (!builder::DrawSprites(Tables(), testart::Drawers(), b.sprites, error) ||
            !builder::MakeSounds(Tables(), b.sounds, error))
            throw std::runtime_error(error);
        b.bytes = builder::MakeGameData(Tables(), b.sprites, b.sounds);
        if (!builder::ReadGameFile(b.bytes, b.file, error)) throw std::runtime_error(error);
        return b;
    }();
    return built;
}

}  // namespace gametest
