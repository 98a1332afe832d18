// Reads a built game data file back and checks it against the table source it was built from.
//
//   check_game TABLES GAME    prints each fault found; exits 1 when there is one
#include <cstdio>
#include <fstream>
#include <iterator>

#include "builder/game_check.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLES GAME\n", argv[0]);
        return 2;
    }
    std::string error;
    const auto tables = gametables::ReadTables(argv[1], error);
    if (!tables) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
        return 2;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    builder::GameFile file;
    if (!builder::ReadGameFile(bytes, file, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    const std::vector<std::string> faults = builder::CheckGame(file, *tables);
    for (const std::string& fault : faults) std::fprintf(stderr, "%s: %s\n", argv[2], fault.c_str());
    if (!faults.empty()) return 1;
    std::printf("%s: every checked fact holds\n", argv[2]);
    return 0;
}
