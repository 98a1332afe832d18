#include "gametables/code_chunks.h"

namespace gametables {

void WriteCodeEntries(vxdf::Writer& w, const Tables& tables)
{
    std::vector<vxdf::CodeRecord> code;
    code.reserve(tables.entries.size());
    for (const Entry& e : tables.entries) {
        vxdf::CodeRecord record;
        record.name = e.Name();
        code.push_back(std::move(record));
    }
    vxdf::WriteCode(w, code);
}

void WriteNameLists(vxdf::Writer& w, const Tables& tables)
{
    // The game's own variables first, in the order that gives them their ids; the built-ins are
    // named too, so the chunk lists every name the units use.
    const int own = tables.OwnVariableCount();
    std::vector<vxdf::VariableRecord> variables;
    for (size_t i = 0; i < tables.variables.size(); ++i)
        variables.push_back({tables.variables[i].name, -1, static_cast<int32_t>(i), {}});
    vxdf::WriteVariables(w, own, own, 0, variables);

    std::vector<vxdf::FunctionRecord> functions;
    for (const std::string& f : tables.functions) functions.push_back({f, {}});
    vxdf::WriteFunctions(w, functions, {});
}

void WriteScriptTable(vxdf::Writer& w, const Tables& tables, const std::string& prefix)
{
    std::vector<vxdf::ScriptRecord> scripts;
    for (size_t i = 0; i < tables.scripts.size(); ++i)
        scripts.push_back({prefix + tables.scripts[i], static_cast<uint32_t>(2 * i + 1)});
    vxdf::WriteScripts(w, scripts);

    std::vector<int32_t> globalInit;
    for (int e : tables.GlobalInitEntries()) globalInit.push_back(e);
    vxdf::WriteCodeList(w, "GLOB", globalInit);
}

void WriteCodeChunks(vxdf::Writer& w, const Tables& tables)
{
    // The function list names the scripts: they are read first.
    WriteScriptTable(w, tables);
    WriteCodeEntries(w, tables);
    WriteNameLists(w, tables);
}

}  // namespace gametables
