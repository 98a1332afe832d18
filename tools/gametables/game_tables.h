// The demo game's table source (game/game.tables), read into plain records. Both the generator of
// the compiled units' hand-over and the data-file builder read it through here, so every index,
// name and order has one home.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gametables {

enum class EntryKind { Binder, Script, Room, Object };

struct Entry {
    int index = 0;
    EntryKind kind = EntryKind::Object;
    std::string owner;  // the script, room or object the entry belongs to
    std::string event;  // object events only: "Create_0", "Collision_oCollider", ...
    bool written = false;
    int line = 0;       // where the row stands in the source, for messages

    // The compiled function's name: "qsl_Object_oGame_Create_0", "qsl_Script_sc_walls", ...
    std::string Name() const;
    bool IsScriptForm() const { return kind == EntryKind::Binder || kind == EntryKind::Script; }
};

struct Variable {
    std::string name;
    bool builtin = false;
};

// A sprite slot that holds a sprite: its name (the art draws a sprite by its name) and the family
// of art that draws it.
struct Sprite {
    int index = 0;
    std::string name;
    std::string family;  // avatar, furniture, finish, ui
    int line = 0;
};

enum class Place { Floor, Wall, Rug };

// A furniture item: its placed sprite, footprint mask and catalogue thumbnail, by sprite index.
struct Furniture {
    std::string item;
    int sprite = -1, mask = -1, thumb = -1;
    Place place = Place::Floor;
    int line = 0;
};

// The game's figures.
struct Game {
    std::string project, caption;
    int width = 0, height = 0, speed = 0;
    int objectSlots = 0, spriteSlots = 0;
};

// An object slot that holds an object. Sprites by index, -1 for none; a furniture item takes its
// sprite and mask from its [furniture] row.
struct Object {
    int index = 0;
    std::string name;
    int parent = -1;  // object index
    int sprite = -1, mask = -1;
    bool persistent = false, visible = true;
    int line = 0;
};

enum class LayerKind { Instances, Background };

// A layer a room may have; lower depths draw in front.
struct Layer {
    std::string name;
    int depth = 0;
    LayerKind kind = LayerKind::Instances;
    int line = 0;
};

// An instance a room starts with. A point stands at (x, y) at `scale`; a zone's sprite is scaled
// to cover (x, y)-(x2, y2); a cell item's drawn part is centred in the cell (x, y)-(x2, y2).
struct Placement {
    enum class Kind { Point, Zone, Cell };
    Kind kind = Kind::Point;
    std::string layer;
    int object = -1;
    int x = 0, y = 0, x2 = 0, y2 = 0;
    double scale = 1.0;
    int line = 0;
};

// A room with the rows of the sets it uses already folded in.
struct Room {
    int index = 0;
    std::string name;
    int background = -1;              // sprite index, on the background layer
    std::vector<int> layers;          // indices into Tables::layers, in the order named
    std::vector<Placement> instances; // in row order
    int creationCode = -1;            // the entry of kind room named after the room
    int line = 0;
};

enum class SoundContent { Click, Music, Hover };

struct Sound {
    int index = 0;
    std::string name;
    SoundContent content = SoundContent::Click;
    int line = 0;
};

struct Tables {
    std::string source;                // the file's name, as messages give it
    std::vector<std::string> scripts;  // script i, by index
    std::vector<Entry> entries;        // entry i, by code-entry index
    std::vector<Variable> variables;   // own variables first, then built-ins
    std::vector<std::string> functions;
    std::vector<Sprite> sprites;       // by ascending index; slots not listed are empty
    std::vector<Furniture> furniture;  // in table order
    Game game;
    std::vector<Object> objects;       // by ascending index; slots not listed are empty
    std::vector<Layer> layers;
    std::vector<Room> rooms;           // room i, by index
    std::vector<Sound> sounds;         // sound i, by index

    // The sprite at an index, or null for an empty slot.
    const Sprite* SpriteAt(int index) const;
    // Lookups by name; null when nothing has the name.
    const Sprite* SpriteNamed(const std::string& name) const;
    const Object* ObjectAt(int index) const;
    const Object* ObjectNamed(const std::string& name) const;
    const Furniture* FurnitureNamed(const std::string& item) const;

    int OwnVariableCount() const;
    // The code entry a script's body is (2i + 1), and the global-init list (its binders).
    std::vector<int> GlobalInitEntries() const;
};

// An object event's runner numbering. Collision events name the other object; its index is the
// caller's to look up, so `collisionWith` carries the name and `subtype` stays -1.
struct EventNumber {
    int type = -1;
    int subtype = -1;
    std::string collisionWith;
};
// Parses "Mouse_4", "KeyPress_27", "Collision_oCollider", ...; nothing for an unknown event.
std::optional<EventNumber> ParseEventName(const std::string& event);

// Reads the source. On any fault it returns nothing and sets error to one line that names the
// file, the row's line and what is wrong with it.
std::optional<Tables> ReadTables(const std::string& path, std::string& error);
// The same over text already in memory (name is used in messages).
std::optional<Tables> ParseTables(const std::string& text, const std::string& name, std::string& error);

}  // namespace gametables
