// The resource folder: the folder that holds the data file, where options.ini and the game's
// native pre-graphics hooks live.
#pragma once

#include <string>

// The folder of gamePath: the text before its last '/', or before its last '\' when it has no
// '/'. False (folder untouched) for a null path or one without a separator.
bool GameFolderOf(const char* gamePath, std::string* folder);
