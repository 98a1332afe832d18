// Writes the test game's data file to the path given, for running test_game_runner by hand. The
// game's code is compiled into test_game_runner only (the shipped runner holds the demo game's), so
// the program says where the file runs.
#include <cstdio>
#include <fstream>
#include "runner/load_game.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: %s PATH\nwrites the test game's data file, which runs only in the test build's\n  %s\n",
                     argv[0], VX_TEST_GAME_RUNNER);
        return 2;
    }
    const std::vector<uint8_t> bytes = loadtest::MakeGame().bytes;
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("Wrote the test game to %s; its code is in the test build's test_game_runner only:\n  %s -game %s "
                "-headless\n",
                argv[1], VX_TEST_GAME_RUNNER, argv[1]);
    return 0;
}
