// The two roots of the file layer: the folder of the data file (the file prefix) and the
// application's save area (the save prefix), each with a trailing '/'.
#pragma once

#include <string>

// The data file whose folder is the file prefix; null for none. The prefixes are worked out
// again at their next use.
void sysSetGameFilePath(const char* path);
// The application identifier that names the save area's folder ("vxrunner" until set).
void sysSetBundleIdentifier(const char* identifier);
// The save area: "$XDG_DATA_HOME/<identifier>", or "~/.local/share/<identifier>" when the
// variable is unset, empty or not absolute; created with its parents when missing.
std::string pathForDataFile();
// The data file's folder and '/', or "/" when no data file is known.
const char* sysGetFilePrePend();
// The save area and '/'.
const char* sysGetSavePrePend();
