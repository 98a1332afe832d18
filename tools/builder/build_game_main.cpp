// Builds the game's data file from the table source with the game's art.
//
//   build_game TABLES OUTPUT [--sheets FOLDER]
//       writes OUTPUT (whole, or not at all); with --sheets also one review PNG per art family
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "builder/build_game.h"

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--sheets") == 0)) {
        std::fprintf(stderr, "usage: %s TABLES OUTPUT [--sheets FOLDER]\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const builder::Drawers drawers{art::DrawAvatar, art::DrawFurniture, art::DrawFinish, art::DrawUi};
    builder::Options options;
    options.output = argv[2];
    if (argc == 5) options.contactSheets = argv[4];
    if (!builder::BuildFromSource(argv[1], drawers, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s written in %.1f s\n", options.output.c_str(), seconds);
    return 0;
}
