// Generates the compiled units' hand-over from the game's table source: the link records, the
// variable and function lists, the compiled function table, and an empty unit of the right form
// for every entry whose body is not written yet.
//
//   gen_units TABLES OUT_HEADER OUT_SOURCE   write the two files (each only when it changes)
//   gen_units --report-empty TABLES          list the entries whose unit is still empty
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "gametables/game_tables.h"

using namespace gametables;

namespace {

// "@@This@@" is a name the runner knows, not an identifier.
std::string Identifier(const std::string& name)
{
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') out += c;
    return out;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

const char* kScriptSignature = "(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)";
const char* kEventSignature = "(CInstance* self, CInstance* other)";

std::string Header(const Tables& t)
{
    std::ostringstream h;
    h << "// Generated from game/game.tables by tools/game/gen_units: do not edit.\n"
         "#pragma once\n\n#include \"script/compiled.h\"\n\nclass CInstance;\n\n"
      << "constexpr int kGameCodeEntries = " << t.entries.size() << ";\n"
      << "constexpr int kGameOwnVariables = " << t.OwnVariableCount() << ";\n\n"
      << "// Variables, built-ins and scripts, reached by the id the runner binds at load.\n";
    for (const auto& v : t.variables) h << "extern LinkRecord g_VAR_" << v.name << ";\n";
    for (const auto& f : t.functions) h << "extern LinkRecord g_FUNC_" << Identifier(f) << ";\n";
    h << "\n// The compiled functions' own ids.\n";
    for (const auto& e : t.entries) h << "extern LinkRecord g_Script_" << e.Name() << ";\n";
    h << "\n// The units, one per code entry.\n";
    for (const auto& e : t.entries) {
        if (e.IsScriptForm())
            h << "VXRValue& " << e.Name() << kScriptSignature << ";\n";
        else
            h << "void " << e.Name() << kEventSignature << ";\n";
    }
    h << "\nextern SCompiledFunction g_QSLFuncs[kGameCodeEntries];\n"
         "extern SCompiledSymbol* g_Vars[];\n"
         "extern SCompiledSymbol* g_Funcs[];\n";
    return h.str();
}

std::string Source(const Tables& t)
{
    std::ostringstream s;
    s << "// Generated from game/game.tables by tools/game/gen_units: do not edit.\n"
         "#include \"game_units.h\"\n\n";
    for (const auto& v : t.variables) s << "LinkRecord g_VAR_" << v.name << " = {" << Quoted(v.name) << ", -1};\n";
    for (const auto& f : t.functions)
        s << "LinkRecord g_FUNC_" << Identifier(f) << " = {" << Quoted(f) << ", 0};\n";
    for (const auto& e : t.entries)
        s << "LinkRecord g_Script_" << e.Name() << " = {" << Quoted(e.Name()) << ", " << 100000 + e.index << "};\n";

    s << "\n// Units whose bodies are not written yet: only the array owner, no frame.\n";
    for (const auto& e : t.entries) {
        if (e.written) continue;
        if (e.IsScriptForm())
            s << "VXRValue& " << e.Name() << "(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)\n"
              << "{\n    VXC_SetArrayOwner(self);\n    return result;\n}\n";
        else
            s << "void " << e.Name() << "(CInstance* self, CInstance*)\n{\n    VXC_SetArrayOwner(self);\n}\n";
    }

    s << "\nSCompiledFunction g_QSLFuncs[kGameCodeEntries] = {\n";
    for (const auto& e : t.entries) {
        s << "    {" << Quoted(e.Name()) << ", {." << (e.IsScriptForm() ? "script" : "event") << " = " << e.Name()
          << "}, &g_Script_" << e.Name() << "},\n";
    }
    s << "};\n\nSCompiledSymbol* g_Vars[] = {\n";
    for (const auto& v : t.variables) s << "    &g_VAR_" << v.name << ",\n";
    s << "    nullptr};\n\nSCompiledSymbol* g_Funcs[] = {\n";
    for (const auto& f : t.functions) s << "    &g_FUNC_" << Identifier(f) << ",\n";
    s << "    nullptr};\n";
    return s.str();
}

// Leaves an unchanged file alone, so the build does not recompile every unit for nothing.
bool WriteIfChanged(const std::string& path, const std::string& text)
{
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        if (in) {
            old << in.rdbuf();
            if (old.str() == text) return true;
        }
    }
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "gen_units: cannot write %s\n", temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "gen_units: cannot replace %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool report = argc == 3 && std::string(argv[1]) == "--report-empty";
    if (!report && argc != 4) {
        std::fprintf(stderr, "usage: %s TABLES OUT_HEADER OUT_SOURCE\n       %s --report-empty TABLES\n", argv[0],
                     argv[0]);
        return 2;
    }
    std::string error;
    const auto tables = ReadTables(argv[report ? 2 : 1], error);
    if (!tables) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (report) {
        int empty = 0;
        for (const auto& e : tables->entries) empty += e.written ? 0 : 1;
        std::printf("%d of %zu game units still empty%s\n", empty, tables->entries.size(), empty ? ":" : "");
        std::string line = " ";
        for (const auto& e : tables->entries) {
            if (e.written) continue;
            const std::string item = " " + std::to_string(e.index) + " " + e.Name();
            if (line.size() + item.size() > 110) {
                std::printf("%s\n", line.c_str());
                line = " ";
            }
            line += item;
        }
        if (line.size() > 1) std::printf("%s\n", line.c_str());
        return 0;
    }
    return WriteIfChanged(argv[2], Header(*tables)) && WriteIfChanged(argv[3], Source(*tables)) ? 0 : 1;
}
