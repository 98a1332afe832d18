/*
 * Reads a line-based table source of bracketed sections into one Tables value, checking each row
 * and failing on the first fault with a "name:line: section: what" message. A Reader splits the
 * text into rows per section and parses and checks fields. ParseTables then reads the sections in
 * a fixed order, because later sections are checked against earlier ones. The order is game,
 * scripts, entries, variables, functions, sprites, furniture, objects, layers, rooms, sounds.
 * Lookups on the finished Tables use binary search by index, which relies on the ascending order
 * enforced while parsing.
 */
#include "gametables/game_tables.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace gametables {

namespace {

// One non-blank row of a section: its 1-based source line and its fields. Split never stores a row
// without fields, so fields[0] always exists.
struct Row {
    int line;
    std::vector<std::string> fields;
};

// A row fault: "game.tables:42: entries: ..." so the reader of the message finds the row at once.
class Reader {
public:
    // Both the file name and the error string are held by reference, so they must outlive the
    // Reader; every fault is written into the caller's error string.
    Reader(const std::string& name, std::string& error) : m_name(name), m_error(error) {}

    // Writes the message into the caller's error string and returns false, so callers can write
    // "return reader.Fail(...)" in any bool function.
    bool Fail(int line, const std::string& section, const std::string& what)
    {
        std::ostringstream out;
        out << m_name << ":" << line << ": " << section << ": " << what;
        m_error = out.str();
        return false;
    }

    // Fields of a line: words split at white space, or one text in double quotes; '#' outside a
    // quote starts a comment.
    bool Words(const std::string& raw, int line, std::vector<std::string>& fields)
    {
        // Scans left to right. White space is skipped, a quote takes everything up to the next
        // quote as one field (which may be empty or hold '#' or spaces), and anything else runs to
        // the next space, quote or '#'.
        size_t i = 0;
        while (i < raw.size()) {
            const char c = raw[i];
            if (c == '#') break;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            if (c == '"') {
                // The closing quote must be on the same line; there is no escape, so a field can
                // never contain a double quote.
                const auto close = raw.find('"', i + 1);
                if (close == std::string::npos)
                    return Fail(line, "source", "a quoted text runs to the end of the line");
                fields.push_back(raw.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            // A quote or '#' also ends a bare word, so ab"c d" gives the two fields ab and "c d",
            // and a#b gives the single field a.
            const auto end = raw.find_first_of(" \t\r#\"", i);
            fields.push_back(raw.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? raw.size() : end;
        }
        return true;
    }

    // Files each row under the most recent header. Sections are keyed by name, so the stored order
    // of sections plays no part; rows keep their source order.
    bool Split(const std::string& text, std::map<std::string, std::vector<Row>>& sections)
    {
        std::istringstream in(text);
        std::string raw;
        std::string current;
        int line = 0;
        while (std::getline(in, raw)) {
            ++line;
            std::vector<std::string> fields;
            if (!Words(raw, line, fields)) return false;
            if (fields.empty()) continue;
            // A header is a single bracketed word such as [rooms]; anything else that starts with
            // '[' on the line is a fault.
            if (!fields[0].empty() && fields[0].front() == '[') {
                if (fields.size() != 1 || fields[0].back() != ']')
                    return Fail(line, "source", "a section header is one word in brackets: " + raw);
                current = fields[0].substr(1, fields[0].size() - 2);
                if (!kKnown.contains(current)) return Fail(line, current, "no such section");
                if (sections.contains(current)) return Fail(line, current, "the section appears twice");
                // Creates the entry even when no rows follow, so an empty section still counts as
                // present for the check at the end.
                sections[current];
                m_headers[current] = line;
                continue;
            }
            // Blank and comment-only lines before the first header were skipped above, so only
            // real rows reach this fault.
            if (current.empty()) return Fail(line, "source", "a row before the first section");
            sections[current].push_back({line, std::move(fields)});
        }
        // Each of the known sections must appear exactly once. A missing one is reported at the
        // last line read, since it has no header line of its own.
        for (const auto& name : kKnown)
            if (!sections.contains(name)) return Fail(line, name, "the section is missing");
        return true;
    }

    // The line of a section's header, for faults of the section as a whole.
    int HeaderLine(const std::string& section) const
    {
        // Returns 0 for a section that was never seen; after a successful Split every known
        // section has a header.
        const auto it = m_headers.find(section);
        return it == m_headers.end() ? 0 : it->second;
    }

    // Requires an exact field count. The layout text names the fields in the message, e.g. "the
    // row has 2 fields where 3 (index name family) belong".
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
        // The index must be the next in sequence, so indices run 0, 1, 2 … with no gaps. A repeat
        // is reported as a duplicate with its first line before the order check, so doubling a row
        // names both lines.
        const std::string& text = row.fields[0];
        int value = -1;
        // from_chars must consume the whole field: "3x", "+3" and "" all fail, as does a negative
        // value.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || value < 0)
            return Fail(row.line, section, "index '" + text + "' is not a number");
        if (const auto it = seen.find(value); it != seen.end())
            return Fail(row.line, section,
                        "duplicate index " + text + " (first at line " + std::to_string(it->second) + ")");
        // The line is recorded even when the order check below fails, but the parse stops at that
        // failure anyway.
        seen[value] = row.line;
        if (static_cast<size_t>(value) != expected)
            return Fail(row.line, section, "index " + text + " where " + std::to_string(expected) + " comes next");
        out = value;
        return true;
    }

    // A non-negative number field.
    bool Number(const Row& row, const std::string& section, size_t field, const char* what, int& out)
    {
        // Like Index, the whole field must parse and a negative value is rejected; out may be left
        // changed on failure.
        const std::string& text = row.fields[field];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec == std::errc() && end == text.data() + text.size() && out >= 0) return true;
        return Fail(row.line, section, std::string(what) + " '" + text + "' is not a number");
    }

    // A number field that may be negative.
    bool Signed(const Row& row, const std::string& section, size_t field, const char* what, int& out)
    {
        // Accepts a leading '-', e.g. a layer depth of -100 or a negative placement coordinate.
        const std::string& text = row.fields[field];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec == std::errc() && end == text.data() + text.size()) return true;
        return Fail(row.line, section, std::string(what) + " '" + text + "' is not a number");
    }

    // A positive real field (a scale).
    bool Positive(const Row& row, const std::string& section, size_t field, const char* what, double& out)
    {
        // Parses a double with from_chars and requires it to be strictly above zero, so "0" and
        // "-1.5" are rejected.
        const std::string& text = row.fields[field];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (ec == std::errc() && end == text.data() + text.size() && out > 0) return true;
        return Fail(row.line, section, std::string(what) + " '" + text + "' is not a positive number");
    }

    // Split requires each of these names as a section header and rejects any other.
    static inline const std::set<std::string> kKnown = {"scripts", "entries", "variables", "functions", "sprites",
                                                        "furniture", "game",    "objects",   "layers",    "rooms",
                                                        "sounds"};

private:
    const std::string& m_name;
    std::string& m_error;
    std::map<std::string, int> m_headers;
};

}  // namespace

// Builds the unit name an entry's code is known by, e.g. an object entry with owner Door and event
// Step_0 becomes qsl_Object_Door_Step_0. ParseTables uses these names to reject duplicate entries.
std::string Entry::Name() const
{
    switch (kind) {
    case EntryKind::Binder: return "qsl_GlobalScript_" + owner;
    case EntryKind::Script: return "qsl_Script_" + owner;
    case EntryKind::Room: return "qsl_Room_" + owner + "_Create";
    case EntryKind::Object: return "qsl_Object_" + owner + "_" + event;
    }
    // Reached only for a kind value outside the four cases.
    return {};
}

namespace {

// The record of a list sorted by index, or null.
template <typename T>
const T* AtIndex(const std::vector<T>& list, int index)
{
    // Binary search, so the list must be in ascending index order. ParseTables enforces that for
    // sprites and objects, which may have gaps; a missing index yields null.
    const auto it =
        std::lower_bound(list.begin(), list.end(), index, [](const T& r, int i) { return r.index < i; });
    return it != list.end() && it->index == index ? &*it : nullptr;
}

// Linear search comparing the member chosen by the member pointer; the first match wins. Names are
// made unique while parsing.
template <typename T, typename Field>
const T* WithName(const std::vector<T>& list, Field field, const std::string& name)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const T& r) { return r.*field == name; });
    return it != list.end() ? &*it : nullptr;
}

}  // namespace

// These lookups are used during parsing itself, so each only sees the rows already stored at the
// time of the call.
const Sprite* Tables::SpriteAt(int index) const { return AtIndex(sprites, index); }
const Sprite* Tables::SpriteNamed(const std::string& name) const { return WithName(sprites, &Sprite::name, name); }
const Object* Tables::ObjectAt(int index) const { return AtIndex(objects, index); }
const Object* Tables::ObjectNamed(const std::string& name) const { return WithName(objects, &Object::name, name); }
const Furniture* Tables::FurnitureNamed(const std::string& item) const
{
    return WithName(furniture, &Furniture::item, item);
}

// Counts non-built-in variables. Since own variables are required to come before built-ins, they
// hold positions 0 to n-1.
int Tables::OwnVariableCount() const
{
    int n = 0;
    for (const auto& v : variables) n += v.builtin ? 0 : 1;
    return n;
}

// Indices of binder entries in entry order. With binder i at entry 2i, three scripts give 0, 2, 4.
std::vector<int> Tables::GlobalInitEntries() const
{
    std::vector<int> list;
    for (const auto& e : entries)
        if (e.kind == EntryKind::Binder) list.push_back(e.index);
    return list;
}

// Splits at the first '_'. "Collision_Wall" becomes type 4 with the other object's name and
// subtype -1. "Step_2" becomes type 3, subtype 2. "Step_", "Step", "Step_x" and unknown kinds give
// nullopt.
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

namespace {

// Each of the six keys must appear once and all must appear. A duplicate is reported with its
// first line, and a missing key at the section's header line.
bool ParseGame(Reader& reader, const std::vector<Row>& rows, int header, Game& g)
{
    // A key's name, its exact field count including the key itself, and the layout shown when the
    // count is wrong.
    struct Key {
        const char* name;
        size_t width;
        const char* layout;
    };
    // E.g. "size 640 480" sets width 640 and height 480; every number here must be non-negative.
    static const Key kKeys[] = {{"project", 2, "project NAME"}, {"caption", 2, "caption TEXT"},
                                {"size", 3, "size WIDTH HEIGHT"}, {"speed", 2, "speed STEPS"},
                                {"objects", 2, "objects SLOTS"},  {"sprites", 2, "sprites SLOTS"}};
    std::map<std::string, int> seen;
    for (const Row& row : rows) {
        const std::string& key = row.fields[0];
        const auto k = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const Key& x) { return key == x.name; });
        if (k == std::end(kKeys))
            return reader.Fail(row.line, "game",
                               "key '" + key + "' is none of project, caption, size, speed, objects, sprites");
        // The key is recorded before its width is checked, but the parse stops on the first fault
        // either way.
        if (const auto [it, fresh] = seen.emplace(key, row.line); !fresh)
            return reader.Fail(row.line, "game",
                               key + " appears twice (first at line " + std::to_string(it->second) + ")");
        if (!reader.Width(row, "game", k->width, k->layout)) return false;
        bool ok = true;
        if (key == "project") g.project = row.fields[1];
        else if (key == "caption") g.caption = row.fields[1];
        else if (key == "size")
            ok = reader.Number(row, "game", 1, "width", g.width) && reader.Number(row, "game", 2, "height", g.height);
        else if (key == "speed") ok = reader.Number(row, "game", 1, "speed", g.speed);
        else if (key == "objects") ok = reader.Number(row, "game", 1, "object slots", g.objectSlots);
        else ok = reader.Number(row, "game", 1, "sprite slots", g.spriteSlots);
        if (!ok) return false;
    }
    for (const Key& k : kKeys)
        if (!seen.contains(k.name))
            return reader.Fail(header, "game", std::string("the key ") + k.name + " is missing");
    return true;
}

// A sprite field of an object row: a name, '-' for none, or 'item' for the furniture item's own.
bool ObjectSprite(Reader& reader, const Tables& t, const Row& row, size_t field, bool mask, int& out)
{
    // The field refers to the object's own name in field 1 when it says 'item'. The furniture row
    // with that item supplies its sprite or, when mask is set, its mask index.
    const std::string& text = row.fields[field];
    const std::string& name = row.fields[1];
    if (text == "-") {
        out = -1;
        return true;
    }
    if (text == "item") {
        const Furniture* f = t.FurnitureNamed(name);
        if (f == nullptr) return reader.Fail(row.line, "objects", name + " takes 'item' but is no furniture item");
        out = mask ? f->mask : f->sprite;
        return true;
    }
    // Otherwise the field names a sprite, and the stored value is that sprite's index, not its
    // position in the list.
    const Sprite* s = t.SpriteNamed(text);
    if (s == nullptr)
        return reader.Fail(row.line, "objects", name + " names sprite " + text + ", which the sprite list lacks");
    out = s->index;
    return true;
}

// Needs the sprite and furniture lists already parsed. Objects then get their parents, cycle
// check, the furniture cross-check and the object-entry checks in separate passes after every row
// is in.
bool ParseObjects(Reader& reader, const std::vector<Row>& rows, Tables& t)
{
    std::map<std::string, int> names;
    std::map<int, int> indices;
    std::vector<std::string> parents;
    for (const Row& row : rows) {
        Object o;
        o.line = row.line;
        if (!reader.Width(row, "objects", 6, "index name parent sprite mask flags") ||
            !reader.Number(row, "objects", 0, "index", o.index))
            return false;
        o.name = row.fields[1];
        // Indices must rise but may skip values. A non-rising index is a duplicate if it was seen
        // before, and otherwise is out of order.
        if (!t.objects.empty() && o.index <= t.objects.back().index) {
            const auto it = indices.find(o.index);
            return reader.Fail(row.line, "objects",
                               it != indices.end() ? "duplicate index " + row.fields[0] + " (first at line " +
                                                         std::to_string(it->second) + ")"
                                                   : "index " + row.fields[0] + " out of ascending order");
        }
        // objectSlots comes from [game], parsed first; e.g. with 50 slots the highest allowed
        // index is 49.
        if (o.index >= t.game.objectSlots)
            return reader.Fail(
                row.line, "objects",
                "index " + row.fields[0] + " beyond the " + std::to_string(t.game.objectSlots) + " slots");
        if (const auto [it, fresh] = names.emplace(o.name, row.line); !fresh)
            return reader.Fail(row.line, "objects",
                               o.name + " appears twice (first at line " + std::to_string(it->second) + ")");
        if (!ObjectSprite(reader, t, row, 3, false, o.sprite) || !ObjectSprite(reader, t, row, 4, true, o.mask))
            return false;
        // A furniture object must say 'item' in its sprite field; only field 3 is compared here.
        if (t.FurnitureNamed(o.name) != nullptr && row.fields[3] != "item")
            return reader.Fail(row.line, "objects", o.name + " is a furniture item: its sprite and mask are 'item'");
        if (row.fields[5] != "-") {
            // Flags are comma-separated, e.g. "persistent,invisible". An empty piece, as in
            // "persistent,,invisible", is rejected as an unknown flag.
            std::istringstream flags(row.fields[5]);
            for (std::string flag; std::getline(flags, flag, ',');) {
                if (flag == "persistent") o.persistent = true;
                else if (flag == "invisible") o.visible = false;
                else return reader.Fail(row.line, "objects", "flag '" + flag + "' is neither persistent nor invisible");
            }
        }
        indices[o.index] = row.line;
        // Parent names are kept in step with t.objects so parents[i] belongs to object i in the
        // next pass.
        parents.push_back(row.fields[2]);
        t.objects.push_back(std::move(o));
    }
    // Parents name objects anywhere in the list, so they resolve once every name is known.
    for (size_t i = 0; i < t.objects.size(); ++i) {
        Object& o = t.objects[i];
        if (parents[i] == "-") continue;
        const Object* p = t.ObjectNamed(parents[i]);
        if (p == nullptr) return reader.Fail(o.line, "objects", o.name + "'s parent " + parents[i] + " is no object");
        o.parent = p->index;
    }
    for (const Object& o : t.objects) {
        int steps = 0;
        // Walks up the parent chain. A chain longer than the number of objects must revisit one,
        // e.g. A with parent B and B with parent A exceeds 2 steps. Every parent index came from
        // ObjectNamed, so ObjectAt never returns null here.
        for (const Object* p = &o; p->parent >= 0; p = t.ObjectAt(p->parent))
            if (++steps > static_cast<int>(t.objects.size()))
                return reader.Fail(o.line, "objects", "the parents of " + o.name + " run in a circle");
    }
    // Furniture rows were read before objects, so this check runs now that object names are known.
    for (const Furniture& f : t.furniture)
        if (t.ObjectNamed(f.item) == nullptr)
            return reader.Fail(f.line, "furniture", f.item + " has no row in [objects]");
    // Every object event belongs to an object, and a collision names one.
    for (const Entry& e : t.entries) {
        if (e.kind != EntryKind::Object) continue;
        if (t.ObjectNamed(e.owner) == nullptr)
            return reader.Fail(e.line, "entries", e.Name() + " belongs to " + e.owner + ", which [objects] lacks");
        // Object entries were already checked to have a valid event name when [entries] was read,
        // so the optional holds a value.
        const auto number = ParseEventName(e.event);
        if (!number->collisionWith.empty() && t.ObjectNamed(number->collisionWith) == nullptr)
            return reader.Fail(e.line, "entries",
                               e.Name() + " collides with " + number->collisionWith + ", which [objects] lacks");
    }
    return true;
}

// Layers have no index column; their row order is their position, which rooms store via
// LayerNamed. Depth may be negative, and names must be unique.
bool ParseLayers(Reader& reader, const std::vector<Row>& rows, Tables& t)
{
    std::map<std::string, int> names;
    for (const Row& row : rows) {
        Layer l;
        l.line = row.line;
        if (!reader.Width(row, "layers", 3, "name depth kind") || !reader.Signed(row, "layers", 1, "depth", l.depth))
            return false;
        l.name = row.fields[0];
        if (row.fields[2] == "instances") l.kind = LayerKind::Instances;
        else if (row.fields[2] == "background") l.kind = LayerKind::Background;
        else return reader.Fail(row.line, "layers", "kind '" + row.fields[2] + "' is neither instances nor background");
        if (const auto [it, fresh] = names.emplace(l.name, row.line); !fresh)
            return reader.Fail(row.line, "layers",
                               l.name + " appears twice (first at line " + std::to_string(it->second) + ")");
        t.layers.push_back(std::move(l));
    }
    return true;
}

// The rows of the [rooms] section, block by block: a room or a set and the rows under it.
class RoomReader {
public:
    // Holds the shared Reader and the Tables being filled; rooms are appended to t.rooms as their
    // headers are met.
    RoomReader(Reader& reader, Tables& t) : m_reader(reader), m_t(t) {}

    // Works in two passes. The first collects each room's and each set's rows into blocks without
    // reading them. The second applies each room's block in room order, so a room may use a set
    // whose block is further down in the file.
    bool Read(const std::vector<Row>& rows)
    {
        std::map<int, int> seen;
        for (const Row& row : rows) {
            const std::string& word = row.fields[0];
            if (word == "set") {
                if (!m_reader.Width(row, "rooms", 2, "set NAME")) return false;
                // A set's block is keyed by its name and remembers its header line, which the
                // "use" check compares against.
                if (const auto [it, fresh] = m_sets.emplace(row.fields[1], Block{row.line, {}}); !fresh)
                    return m_reader.Fail(row.line, "rooms", "set " + row.fields[1] + " appears twice (first at line " +
                                                                std::to_string(it->second.line) + ")");
                // std::map never moves its elements, so this pointer stays valid as more sets are
                // added.
                m_current = &m_sets[row.fields[1]];
            } else if (word == "room") {
                Room room;
                room.line = row.line;
                if (!m_reader.Width(row, "rooms", 3, "room INDEX NAME")) return false;
                // Wraps the index field as a one-field row so Reader::Index can check it; rooms
                // must be numbered 0, 1, 2 … in order.
                const Row number{row.line, {row.fields[1]}};
                if (!m_reader.Index(number, "rooms", m_t.rooms.size(), seen, room.index)) return false;
                room.name = row.fields[2];
                for (const Room& r : m_t.rooms)
                    if (r.name == room.name)
                        return m_reader.Fail(row.line, "rooms", room.name + " appears twice (first at line " +
                                                                    std::to_string(r.line) + ")");
                m_t.rooms.push_back(std::move(room));
                // A deque keeps references to existing elements valid on push_back, so m_current
                // still points at the right block. m_blocks[i] always belongs to m_t.rooms[i].
                m_blocks.push_back(Block{row.line, {}});
                m_current = &m_blocks.back();
            } else {
                if (m_current == nullptr) return m_reader.Fail(row.line, "rooms", "a row before the first room or set");
                // Stores a pointer into the section's row vector, which outlives this reader.
                m_current->rows.push_back(&row);
            }
        }
        for (size_t i = 0; i < m_t.rooms.size(); ++i) {
            Room& room = m_t.rooms[i];
            if (!Apply(room, m_blocks[i]) || !Finish(room)) return false;
        }
        return true;
    }

private:
    // A room's or set's header line and the rows under it, in source order.
    struct Block {
        int line = 0;
        std::vector<const Row*> rows;
    };

    bool Fail(const Row& row, const std::string& what) { return m_reader.Fail(row.line, "rooms", what); }

    // Position of the layer in t.layers, or -1 when no layer has the name.
    int LayerNamed(const std::string& name) const
    {
        for (size_t i = 0; i < m_t.layers.size(); ++i)
            if (m_t.layers[i].name == name) return static_cast<int>(i);
        return -1;
    }

    bool ObjectField(const Row& row, size_t field, int& out)
    {
        const Object* o = m_t.ObjectNamed(row.fields[field]);
        if (o == nullptr) return Fail(row, "object " + row.fields[field] + " is not in [objects]");
        out = o->index;
        return true;
    }

    // Applies rows in order, recursing into sets, so rows from a used set land exactly where the
    // "use" row stands.
    bool Apply(Room& room, const Block& block)
    {
        for (const Row* r : block.rows) {
            const Row& row = *r;
            const std::string& word = row.fields[0];
            if (word == "use") {
                if (!m_reader.Width(row, "rooms", 2, "use SET")) return false;
                const auto set = m_sets.find(row.fields[1]);
                // A set is used after its own block, so sets cannot use each other in a circle.
                if (set == m_sets.end() || set->second.line > row.line)
                    return Fail(row, "set " + row.fields[1] + " is not defined above");
                if (!Apply(room, set->second)) return false;
            } else if (word == "layers") {
                // A room gathers layers from all its rows and sets, and the same layer may not be
                // added twice, even through a set.
                if (row.fields.size() < 2) return Fail(row, "a layers row names at least one layer");
                for (size_t i = 1; i < row.fields.size(); ++i) {
                    const int layer = LayerNamed(row.fields[i]);
                    if (layer < 0 || m_t.layers[layer].kind != LayerKind::Instances)
                        return Fail(row, row.fields[i] + " is no instances layer of [layers]");
                    if (std::find(room.layers.begin(), room.layers.end(), layer) != room.layers.end())
                        return Fail(row, "room " + room.name + " has layer " + row.fields[i] + " twice");
                    room.layers.push_back(layer);
                }
            } else if (word == "background") {
                if (!m_reader.Width(row, "rooms", 2, "background SPRITE")) return false;
                const Sprite* s = m_t.SpriteNamed(row.fields[1]);
                if (s == nullptr) return Fail(row, "sprite " + row.fields[1] + " is not in the sprite list");
                // Only one background per room, counting ones brought in through sets.
                if (room.background >= 0) return Fail(row, "room " + room.name + " has a second background");
                // The background needs at least one background-kind layer somewhere in [layers];
                // no particular layer is chosen here.
                const bool hasLayer = std::any_of(m_t.layers.begin(), m_t.layers.end(),
                                                  [](const Layer& l) { return l.kind == LayerKind::Background; });
                if (!hasLayer) return Fail(row, "[layers] has no background layer");
                room.background = s->index;
            } else if (word == "place") {
                Placement p;
                p.line = row.line;
                // On a wrong count, Width with 5 fails and builds the message; SCALE is the
                // optional sixth field.
                if (row.fields.size() != 5 && row.fields.size() != 6)
                    return m_reader.Width(row, "rooms", 5, "place LAYER OBJECT X Y [SCALE]");
                p.layer = row.fields[1];
                if (!ObjectField(row, 2, p.object) || !m_reader.Signed(row, "rooms", 3, "x", p.x) ||
                    !m_reader.Signed(row, "rooms", 4, "y", p.y) ||
                    (row.fields.size() == 6 && !m_reader.Positive(row, "rooms", 5, "scale", p.scale)))
                    return false;
                room.instances.push_back(p);
            } else if (word == "zone") {
                Placement p;
                p.kind = Placement::Kind::Zone;
                p.line = row.line;
                if (!m_reader.Width(row, "rooms", 7, "zone LAYER OBJECT X1 Y1 X2 Y2")) return false;
                p.layer = row.fields[1];
                if (!ObjectField(row, 2, p.object) || !m_reader.Signed(row, "rooms", 3, "x1", p.x) ||
                    !m_reader.Signed(row, "rooms", 4, "y1", p.y) || !m_reader.Signed(row, "rooms", 5, "x2", p.x2) ||
                    !m_reader.Signed(row, "rooms", 6, "y2", p.y2))
                    return false;
                // Both sides must have positive size, e.g. x1 10, x2 10 is rejected as empty.
                if (p.x2 <= p.x || p.y2 <= p.y) return Fail(row, "the zone's rectangle is empty");
                // p.object came from ObjectNamed, so ObjectAt finds it.
                if (m_t.ObjectAt(p.object)->sprite < 0)
                    return Fail(row, "a zone scales its object's sprite, and " + row.fields[2] + " has none");
                room.instances.push_back(p);
            } else if (word == "grid") {
                if (!Grid(room, row)) return false;
            } else {
                return Fail(row, "'" + word + "' is none of use, layers, background, place, zone, grid");
            }
        }
        return true;
    }

    // Lays the listed objects out row by row in cells of CELLW x CELLH, centred inside the
    // rectangle X1 Y1 to X2 Y2. Every cell gets the same scale.
    bool Grid(Room& room, const Row& row)
    {
        if (row.fields.size() < 10)
            return m_reader.Width(row, "rooms", 10, "grid LAYER X1 Y1 X2 Y2 CELLW CELLH SCALE OBJECT...");
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0, cw = 0, ch = 0;
        double scale = 1;
        if (!m_reader.Signed(row, "rooms", 2, "x1", x1) || !m_reader.Signed(row, "rooms", 3, "y1", y1) ||
            !m_reader.Signed(row, "rooms", 4, "x2", x2) || !m_reader.Signed(row, "rooms", 5, "y2", y2) ||
            !m_reader.Number(row, "rooms", 6, "cell width", cw) ||
            !m_reader.Number(row, "rooms", 7, "cell height", ch) || !m_reader.Positive(row, "rooms", 8, "scale", scale))
            return false;
        // Fields 9 onward are the objects, one per cell, so a grid holds at least one.
        const int count = static_cast<int>(row.fields.size()) - 9;
        // E.g. x1 0, x2 100, cell width 30 gives 3 columns; with 7 objects, rows = (7 + 2) / 3 =
        // 3. A cell width of 0 gives no columns and fails the fit check below.
        const int columns = cw > 0 ? (x2 - x1) / cw : 0;
        const int rows = columns > 0 ? (count + columns - 1) / columns : 0;
        // The rows must fit the height, e.g. 3 rows of height 20 need y2 - y1 of at least 60.
        if (columns <= 0 || rows * ch > y2 - y1)
            return Fail(row, "the grid's " + std::to_string(count) + " cells of " + std::to_string(cw) + " x " +
                                 std::to_string(ch) + " do not fit its area");
        const int used = std::min(count, columns);
        // Centring uses only as many columns as are filled. For the 7-object example in an 80-high
        // area: left = 0 + (100 - 90) / 2 = 5 and top = 0 + (80 - 60) / 2 = 10.
        const int left = x1 + (x2 - x1 - used * cw) / 2, top = y1 + (y2 - y1 - rows * ch) / 2;
        for (int i = 0; i < count; ++i) {
            Placement p;
            p.kind = Placement::Kind::Cell;
            p.line = row.line;
            p.layer = row.fields[1];
            p.scale = scale;
            if (!ObjectField(row, 9 + static_cast<size_t>(i), p.object)) return false;
            if (m_t.ObjectAt(p.object)->sprite < 0)
                return Fail(row, "a grid centres its objects' sprites, and " + row.fields[9 + i] + " has none");
            // Cell i sits at column i % columns and row i / columns. Object 4 above lands at x = 5
            // + 1 * 30 = 35 and y = 10 + 1 * 20 = 30.
            p.x = left + (i % columns) * cw;
            p.y = top + (i / columns) * ch;
            p.x2 = p.x + cw;
            p.y2 = p.y + ch;
            room.instances.push_back(p);
        }
        return true;
    }

    // What holds for the room once its rows and sets are in.
    bool Finish(Room& room)
    {
        // Runs after all rows and sets are applied, so a layers row may come after the placements
        // that use it.
        for (const Placement& p : room.instances) {
            const int layer = LayerNamed(p.layer);
            if (layer < 0 || std::find(room.layers.begin(), room.layers.end(), layer) == room.layers.end())
                return m_reader.Fail(p.line, "rooms",
                                     "room " + room.name + " has no instances layer " + p.layer + " for " +
                                         m_t.ObjectAt(p.object)->name);
        }
        // Entry names are unique, so at most one room entry per room name sets the creation code.
        for (const Entry& e : m_t.entries)
            if (e.kind == EntryKind::Room && e.owner == room.name) room.creationCode = e.index;
        return true;
    }

    // Shared with ParseTables; faults are written through it.
    Reader& m_reader;
    Tables& m_t;
    std::map<std::string, Block> m_sets;
    // A deque rather than a vector, so that m_current stays valid while blocks are appended.
    std::deque<Block> m_blocks;
    Block* m_current = nullptr;
};

// Sounds use consecutive indices from 0 like scripts and rooms. Content must be one of three
// words, and names must be unique.
bool ParseSounds(Reader& reader, const std::vector<Row>& rows, Tables& t)
{
    std::map<int, int> seen;
    for (const Row& row : rows) {
        Sound s;
        s.line = row.line;
        if (!reader.Width(row, "sounds", 3, "index name content") ||
            !reader.Index(row, "sounds", t.sounds.size(), seen, s.index))
            return false;
        s.name = row.fields[1];
        const std::string& content = row.fields[2];
        if (content == "click") s.content = SoundContent::Click;
        else if (content == "music") s.content = SoundContent::Music;
        else if (content == "hover") s.content = SoundContent::Hover;
        else return reader.Fail(row.line, "sounds", "content '" + content + "' is none of click, music, hover");
        for (const Sound& other : t.sounds)
            if (other.name == s.name)
                return reader.Fail(row.line, "sounds",
                                   s.name + " appears twice (first at line " + std::to_string(other.line) + ")");
        t.sounds.push_back(std::move(s));
    }
    return true;
}

}  // namespace

// Any fault leaves its message in error and returns nullopt. name appears in messages and in
// t.source.
std::optional<Tables> ParseTables(const std::string& text, const std::string& name, std::string& error)
{
    Reader reader(name, error);
    std::map<std::string, std::vector<Row>> sections;
    if (!reader.Split(text, sections)) return std::nullopt;
    Tables t;
    t.source = name;
    // [game] comes first because the slot counts it sets bound the sprite and object indices.
    if (!ParseGame(reader, sections["game"], reader.HeaderLine("game"), t.game)) return std::nullopt;

    std::map<int, int> seen;
    // Scripts must be read before entries, which are checked against this list.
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
        // Entry indices are consecutive from 0, so an entry's index is also its position in
        // t.entries.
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
        // Only object entries carry an event, which must parse; every other kind writes '-'.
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
        // Duplicates are judged by the built unit name, so two object entries differing only in
        // kind or unit still clash.
        const auto [it, fresh] = names.emplace(e.Name(), row.line);
        if (!fresh) {
            reader.Fail(row.line, "entries",
                        e.Name() + " appears twice (first at line " + std::to_string(it->second) + ")");
            return std::nullopt;
        }
        t.entries.push_back(std::move(e));
    }
    // Script i needs entries up to its body at 2i + 1; e.g. 3 scripts require at least 6 entries.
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
        // Once a built-in appears, no own variable may follow, which keeps own ids in front.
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
    // Sprites may skip indices but must rise and stay below the spriteSlots count from [game].
    // Only the four listed families are accepted.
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
        if (s.index >= t.game.spriteSlots) {
            reader.Fail(row.line, "sprites",
                        "index " + row.fields[0] + " beyond the " + std::to_string(t.game.spriteSlots) + " slots");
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
        // Three sprite indices, each of which must name an existing sprite; sprites are parsed
        // above, so SpriteAt sees them all.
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
    // Objects need sprites and furniture, and rooms need objects, layers and entries; the calls
    // follow that order.
    if (!ParseObjects(reader, sections["objects"], t) || !ParseLayers(reader, sections["layers"], t))
        return std::nullopt;
    // Room creation codes are found by the room's name: each names a room.
    if (!RoomReader(reader, t).Read(sections["rooms"])) return std::nullopt;
    // Every room entry must match a room by name, checked once all rooms are known.
    for (const Entry& e : t.entries)
        if (e.kind == EntryKind::Room &&
            std::none_of(t.rooms.begin(), t.rooms.end(), [&](const Room& r) { return r.name == e.owner; })) {
            reader.Fail(e.line, "entries", e.Name() + " is the creation code of " + e.owner + ", which [rooms] lacks");
            return std::nullopt;
        }
    // Sounds depend on nothing else and are read last.
    if (!ParseSounds(reader, sections["sounds"], t)) return std::nullopt;
    return t;
}

std::optional<Tables> ReadTables(const std::string& path, std::string& error)
{
    // Reads the whole file as bytes; line splitting and '\r' handling happen in the parser.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Messages name only the file's last path component, e.g. "game.tables:42: …" for
    // dir/game.tables.
    const auto slash = path.find_last_of('/');
    return ParseTables(text.str(), slash == std::string::npos ? path : path.substr(slash + 1), error);
}

}  // namespace gametables
