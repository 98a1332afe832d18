// The data file's side of the compiled units: the code entries, scripts, global-init list,
// variables and functions, written from the table source so they agree with the generated
// hand-over entry for entry.
#pragma once

#include "datafile_writer.h"
#include "gametables/game_tables.h"

namespace gametables {

// "CODE": the entries' names in code-entry order.
void WriteCodeEntries(vxdf::Writer& w, const Tables& tables);
// "VARI" and "FUNC": the variables and functions the units reach by name.
void WriteNameLists(vxdf::Writer& w, const Tables& tables);
// "SCPT" and "GLOB": script i on entry 2i + 1 named with the prefix, its binder on the global-init
// list. The units look scripts up as "qsl_Script_<name>"; another prefix is for tests of the load.
void WriteScriptTable(vxdf::Writer& w, const Tables& tables, const std::string& prefix = "qsl_Script_");
// All of the above, the scripts first (the function list names them).
void WriteCodeChunks(vxdf::Writer& w, const Tables& tables);

}  // namespace gametables
