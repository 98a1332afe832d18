// "FEDS": effect definitions, each a name and a JSON description.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct EffectDefRecord {
    std::string name;  // empty: reference 0
    std::string json;  // empty: reference 0
};

Chunk& WriteEffectDefs(Writer& w, const std::vector<EffectDefRecord>& effects);

}  // namespace vxdf
