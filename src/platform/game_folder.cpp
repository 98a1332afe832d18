/*
 * Takes the folder part of a path, without its trailing separator.
 */
#include "platform/game_folder.h"

#include <cstring>

bool GameFolderOf(const char* gamePath, std::string* folder)
{
    if (gamePath == nullptr) return false;
    const char* separator = std::strrchr(gamePath, '/');
    if (separator == nullptr) separator = std::strrchr(gamePath, '\\');
    if (separator == nullptr) return false;
    // For "/games/data.win" the folder is "/games"; for "/x" it is empty, not "/".
    folder->assign(gamePath, static_cast<size_t>(separator - gamePath));
    return true;
}
