// "EXTN": extension packages (folder, name, version, class name, files with their functions, and
// options).
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct ExtensionFunctionRecord {
    std::string name;
    int32_t id = 0;
    int32_t kind = 12;        // 12: the plain calling convention
    int32_t returnType = 2;   // 1 string, 2 real
    std::string externalName;
    std::vector<int32_t> argTypes;  // 1 string, 2 real
};

struct ExtensionFileRecord {
    std::string fileName;
    std::string finalFunction;
    std::string initFunction;
    int32_t kind = 1;
    std::vector<ExtensionFunctionRecord> functions;
};

struct ExtensionOptionRecord {
    std::string name;
    std::string value;  // the text; written base64-encoded
    int32_t kind = 2;   // 0 boolean, 1 number, 2 string
};

struct ExtensionPackageRecord {
    std::string folder;
    std::string name;
    std::string version;
    std::string className;
    std::vector<ExtensionFileRecord> files;
    std::vector<ExtensionOptionRecord> options;
};

// Slots without a record are empty (offset 0).
Chunk& WriteExtensions(Writer& w, const std::vector<std::optional<ExtensionPackageRecord>>& packages);

}  // namespace vxdf
