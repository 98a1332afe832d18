#include "gametables/game_tables.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace gametables {

namespace {

struct Row {
    int line;
    std::vector<std::string> fields;
};

// A row fault: "game.tables:42: entries: ..." so the reader of the message finds the row at once.
class Reader {
public:
    Reader(const std::string& name, std::string& error) : m_name(name), m_error(error) {}

    bool Fail(int line, const std::string& section, const std::string& what)
    {
        std::ostringstream out;
        out << m_name << ":" << line << ": " << section << ": " << what;
        m_error = out.str();
        return false;
    }

    bool Split(const std::string& text, std::map<std::string, std::vector<Row>>& sections)
    {
        std::istringstream in(text);
        std::string raw;
        std::string current;
        int line = 0;
        while (std::getline(in, raw)) {
            ++line;
            if (const auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
            std::istringstream words(raw);
            std::vector<std::string> fields;
            for (std::string w; words >> w;) fields.push_back(w);
            if (fields.empty()) continue;
            if (fields[0].front() == '[') {
                if (fields.size() != 1 || fields[0].back() != ']')
                    return Fail(line, "source", "a section header is one word in brackets: " + raw);
                current = fields[0].substr(1, fields[0].size() - 2);
                if (!kKnown.contains(current)) return Fail(line, current, "no such section");
                if (sections.contains(current)) return Fail(line, current, "the section appears twice");
                sections[current];
                continue;
            }
            if (current.empty()) return Fail(line, "source", "a row before the first section");
            sections[current].push_back({line, std::move(fields)});
        }
        for (const auto& name : kKnown)
            if (!sections.contains(name)) return Fail(line, name, "the section is missing");
        return true;
    }

    bool Width(const Row& row, const std::string& section, size_t count, const char* layout)
    {
        if (row.fields.size() == count) return true;
        std::ostringstream what;
        what << "the row has " << row.fields.size() << " fields where " << count << " (" << layout << ") belong";
        return Fail(row.line, section, what.str());
    }

    // Rows carry their index so a reordered or doubled row is caught, not silently renumbered.
    bool Index(const Row& row, const std::string& section, size_t expected, std::map<int, int>& seen, int& out)
    {
        const std::string& text = row.fields[0];
        int value = -1;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || value < 0)
            return Fail(row.line, section, "index '" + text + "' is not a number");
        if (const auto it = seen.find(value); it != seen.end())
            return Fail(row.line, section,
                        "duplicate index " + text + " (first at line " + std::to_string(it->second) + ")");
        seen[value] = row.line;
        if (static_cast<size_t>(value) != expected)
            return Fail(row.line, section, "index " + text + " where " + std::to_string(expected) + " comes next");
        out = value;
        return true;
    }

    // A non-negative number field.
    bool Number(const Row& row, const std::string& section, size_t field, const char* what, int& out)
    {
        const std::string& text = row.fields[field];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec == std::errc() && end == text.data() + text.size() && out >= 0) return true;
        return Fail(row.line, section, std::string(what) + " '" + text + "' is not a number");
    }

    static inline const std::set<std::string> kKnown = {"scripts", "entries", "variables", "functions", "sprites",
                                                        "furniture"};

private:
    const std::string& m_name;
    std::string& m_error;
};

}  // namespace

std::string Entry::Name() const
{
    switch (kind) {
    case EntryKind::Binder: return "qsl_GlobalScript_" + owner;
    case EntryKind::Script: return "qsl_Script_" + owner;
    case EntryKind::Room: return "qsl_Room_" + owner + "_Create";
    case EntryKind::Object: return "qsl_Object_" + owner + "_" + event;
    }
    return {};
}

const Sprite* Tables::SpriteAt(int index) const
{
    const auto it = std::lower_bound(sprites.begin(), sprites.end(), index,
                                     [](const Sprite& s, int i) { return s.index < i; });
    return it != sprites.end() && it->index == index ? &*it : nullptr;
}

int Tables::OwnVariableCount() const
{
    int n = 0;
    for (const auto& v : variables) n += v.builtin ? 0 : 1;
    return n;
}

std::vector<int> Tables::GlobalInitEntries() const
{
    std::vector<int> list;
    for (const auto& e : entries)
        if (e.kind == EntryKind::Binder) list.push_back(e.index);
    return list;
}

std::optional<EventNumber> ParseEventName(const std::string& event)
{
    const auto bar = event.find('_');
    if (bar == std::string::npos || bar + 1 >= event.size()) return std::nullopt;
    const std::string kind = event.substr(0, bar);
    const std::string rest = event.substr(bar + 1);
    if (kind == "Collision") return EventNumber{4, -1, rest};
    static const std::map<std::string, int> kTypes = {{"Create", 0},   {"Step", 3},  {"Mouse", 6},    {"Other", 7},
                                                      {"Draw", 8},     {"KeyPress", 9}, {"PreCreate", 14}};
    const auto type = kTypes.find(kind);
    if (type == kTypes.end()) return std::nullopt;
    int subtype = -1;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), subtype);
    if (ec != std::errc() || end != rest.data() + rest.size() || subtype < 0) return std::nullopt;
    return EventNumber{type->second, subtype, {}};
}

std::optional<Tables> ParseTables(const std::string& text, const std::string& name, std::string& error)
{
    Reader reader(name, error);
    std::map<std::string, std::vector<Row>> sections;
    if (!reader.Split(text, sections)) return std::nullopt;
    Tables t;

    std::map<int, int> seen;
    for (const Row& row : sections["scripts"]) {
        int index = 0;
        if (!reader.Width(row, "scripts", 2, "index name") ||
            !reader.Index(row, "scripts", t.scripts.size(), seen, index))
            return std::nullopt;
        t.scripts.push_back(row.fields[1]);
    }

    seen.clear();
    std::map<std::string, int> names;
    for (const Row& row : sections["entries"]) {
        Entry e;
        e.line = row.line;
        if (!reader.Width(row, "entries", 5, "index kind owner event unit") ||
            !reader.Index(row, "entries", t.entries.size(), seen, e.index))
            return std::nullopt;
        const std::string& kind = row.fields[1];
        e.owner = row.fields[2];
        e.event = row.fields[3];
        if (kind == "binder") e.kind = EntryKind::Binder;
        else if (kind == "script") e.kind = EntryKind::Script;
        else if (kind == "room") e.kind = EntryKind::Room;
        else if (kind == "object") e.kind = EntryKind::Object;
        else {
            reader.Fail(row.line, "entries", "kind '" + kind + "' is none of binder, script, room, object");
            return std::nullopt;
        }
        if (e.kind == EntryKind::Object) {
            if (!ParseEventName(e.event)) {
                reader.Fail(row.line, "entries", "'" + e.event + "' is not an event name");
                return std::nullopt;
            }
        } else if (e.event != "-") {
            reader.Fail(row.line, "entries", "only object events name an event; this row has '" + e.event + "'");
            return std::nullopt;
        }
        if (e.IsScriptForm()) {
            // Script i's binder is entry 2i and its body 2i + 1: the global-init list and the
            // script table both rest on that.
            const int script = e.index / 2;
            const bool binder = e.index % 2 == 0;
            if (script >= static_cast<int>(t.scripts.size()) || t.scripts[script] != e.owner ||
                binder != (e.kind == EntryKind::Binder)) {
                reader.Fail(row.line, "entries",
                            "entry " + std::to_string(e.index) + " is not the " + (binder ? "binder" : "body") +
                                " of script " + std::to_string(script) + " (" +
                                (script < static_cast<int>(t.scripts.size()) ? t.scripts[script] : "none") + ")");
                return std::nullopt;
            }
        }
        const std::string& unit = row.fields[4];
        if (unit != "written" && unit != "empty") {
            reader.Fail(row.line, "entries", "unit '" + unit + "' is neither written nor empty");
            return std::nullopt;
        }
        e.written = unit == "written";
        const auto [it, fresh] = names.emplace(e.Name(), row.line);
        if (!fresh) {
            reader.Fail(row.line, "entries",
                        e.Name() + " appears twice (first at line " + std::to_string(it->second) + ")");
            return std::nullopt;
        }
        t.entries.push_back(std::move(e));
    }
    for (size_t i = 0; i < t.scripts.size(); ++i)
        if (2 * i + 1 >= t.entries.size()) {
            reader.Fail(sections["scripts"][i].line, "scripts", "script " + t.scripts[i] + " has no entries");
            return std::nullopt;
        }

    names.clear();
    for (const Row& row : sections["variables"]) {
        if (!reader.Width(row, "variables", 2, "kind name")) return std::nullopt;
        const std::string& kind = row.fields[0];
        if (kind != "own" && kind != "builtin") {
            reader.Fail(row.line, "variables", "kind '" + kind + "' is neither own nor builtin");
            return std::nullopt;
        }
        Variable v{row.fields[1], kind == "builtin"};
        if (!v.builtin && !t.variables.empty() && t.variables.back().builtin) {
            reader.Fail(row.line, "variables", "own variable " + v.name + " after the built-ins: own ids come first");
            return std::nullopt;
        }
        if (const auto [it, fresh] = names.emplace(v.name, row.line); !fresh) {
            reader.Fail(row.line, "variables",
                        v.name + " appears twice (first at line " + std::to_string(it->second) + ")");
            return std::nullopt;
        }
        t.variables.push_back(std::move(v));
    }

    names.clear();
    for (const Row& row : sections["functions"]) {
        if (!reader.Width(row, "functions", 1, "name")) return std::nullopt;
        if (const auto [it, fresh] = names.emplace(row.fields[0], row.line); !fresh) {
            reader.Fail(row.line, "functions",
                        row.fields[0] + " appears twice (first at line " + std::to_string(it->second) + ")");
            return std::nullopt;
        }
        t.functions.push_back(row.fields[0]);
    }
    names.clear();
    std::map<int, int> indices;
    static const std::set<std::string> kFamilies = {"avatar", "furniture", "finish", "ui"};
    for (const Row& row : sections["sprites"]) {
        Sprite s;
        s.line = row.line;
        if (!reader.Width(row, "sprites", 3, "index name family") ||
            !reader.Number(row, "sprites", 0, "index", s.index))
            return std::nullopt;
        s.name = row.fields[1];
        s.family = row.fields[2];
        if (!t.sprites.empty() && s.index <= t.sprites.back().index) {
            const auto it = indices.find(s.index);
            reader.Fail(row.line, "sprites",
                        it != indices.end() ? "duplicate index " + row.fields[0] + " (first at line " +
                                                  std::to_string(it->second) + ")"
                                            : "index " + row.fields[0] + " out of ascending order");
            return std::nullopt;
        }
        if (!kFamilies.contains(s.family)) {
            reader.Fail(row.line, "sprites", "family '" + s.family + "' is none of avatar, furniture, finish, ui");
            return std::nullopt;
        }
        if (const auto [it, fresh] = names.emplace(s.name, row.line); !fresh) {
            reader.Fail(row.line, "sprites",
                        s.name + " appears twice (first at line " + std::to_string(it->second) + ")");
            return std::nullopt;
        }
        indices[s.index] = row.line;
        t.sprites.push_back(std::move(s));
    }

    names.clear();
    for (const Row& row : sections["furniture"]) {
        Furniture f;
        f.line = row.line;
        f.item = row.fields.empty() ? "" : row.fields[0];
        if (!reader.Width(row, "furniture", 5, "item sprite mask thumb place") ||
            !reader.Number(row, "furniture", 1, "sprite", f.sprite) ||
            !reader.Number(row, "furniture", 2, "mask", f.mask) ||
            !reader.Number(row, "furniture", 3, "thumb", f.thumb))
            return std::nullopt;
        const std::string& place = row.fields[4];
        if (place == "floor") f.place = Place::Floor;
        else if (place == "wall") f.place = Place::Wall;
        else if (place == "rug") f.place = Place::Rug;
        else {
            reader.Fail(row.line, "furniture", "place '" + place + "' is none of floor, wall, rug");
            return std::nullopt;
        }
        for (int index : {f.sprite, f.mask, f.thumb})
            if (t.SpriteAt(index) == nullptr) {
                reader.Fail(row.line, "furniture",
                            f.item + " names sprite " + std::to_string(index) + ", which the sprite list lacks");
                return std::nullopt;
            }
        if (const auto [it, fresh] = names.emplace(f.item, row.line); !fresh) {
            reader.Fail(row.line, "furniture",
                        f.item + " appears twice (first at line " + std::to_string(it->second) + ")");
            return std::nullopt;
        }
        t.furniture.push_back(std::move(f));
    }
    return t;
}

std::optional<Tables> ReadTables(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto slash = path.find_last_of('/');
    return ParseTables(text.str(), slash == std::string::npos ? path : path.substr(slash + 1), error);
}

}  // namespace gametables
