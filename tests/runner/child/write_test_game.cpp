// Writes the test game's data file to the path given, for running test_game_runner by hand:
//   write_test_game /tmp/game/game.ios && test_game_runner -game /tmp/game/game.ios -headless
#include <cstdio>
#include <fstream>
#include "runner/load_game.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> bytes = loadtest::MakeGame().bytes;
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
