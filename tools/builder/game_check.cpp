/*
 * Compares a parsed game data file with the table source it was built from, and with fixed facts
 * that compiled code relies on, collecting every mismatch as a readable line rather than stopping
 * at the first. Checker keeps references to the file and tables plus a Faults list. Run visits the
 * header, objects, events, sprites, rooms, sounds and code in that order, and each section appends
 * to the list. At turns an out-of-range index or an empty slot into null, so most missing slots
 * become faults.
 */
#include "builder/game_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace builder {

using gametables::Tables;

namespace {

// Indices and figures the compiled code names.
constexpr int kEmptyObject = 25;
constexpr int kWall = 3, kFloor = 53, kPlayer = 26, kObject = 117, kGame = 347;
constexpr int kWallWhite = 50, kFloorWhiteCarpet = 154;
constexpr int kLampSprite = 120, kModelClickMask = 581, kBaseThumbnail = 468;
// The format required of every avatar-family sprite except the player's mask and kModelClickMask.
constexpr int kAvatarWidth = 128, kAvatarHeight = 192, kAvatarOriginX = 64, kAvatarOriginY = 184, kAvatarFrames = 8;
constexpr int kThumbnailSide = 50;
constexpr int kHomeRoom = 1;
// The rooms that World checks for wall, floor and zone instances and for clear avatar spots.
constexpr int kWorldRooms[] = {1, 15, 16, 17, 18};
constexpr int kMainMenuCreation = 16, kCodesRoom = 13, kCodesCreation = 17;
constexpr int kMusic = 1;
constexpr double kMusicSeconds = 60.0;
// The number of file objects whose names must appear as owners or collision targets of Object
// entries.
constexpr int kCompiledObjectNames = 283;
// Layers that every room except room 0 must have.
const char* const kLayers[] = {"Instances", "Instances_UI", "Instances_UI_Back"};
// Where the home buttons and the room buttons put the avatar.
constexpr int kAvatarSpots[][2] = {{640, 200}, {640, 310}};

// Collects fault lines. Differ streams its values, so numbers print bare and bools print as 1 or
// 0; a persistence fault reads "expected 1, found 0". Take moves the list out and is called once,
// at the end of Run.
class Faults {
public:
    // "object 138 (o0_0): parent: expected 117 (oObject), found none"
    template <typename A, typename B>
    void Differ(const std::string& what, const std::string& fact, const A& expected, const B& found)
    {
        std::ostringstream out;
        out << what << ": " << fact << ": expected " << expected << ", found " << found;
        m_list.push_back(out.str());
    }
    void Add(const std::string& what, const std::string& fact) { m_list.push_back(what + ": " + fact); }
    std::vector<std::string> Take() { return std::move(m_list); }

private:
    std::vector<std::string> m_list;
};

// Builds the "kind index (name)" prefix used to name the subject of a fault.
std::string Named(const char* kind, int index, const std::string& name)
{
    return std::string(kind) + " " + std::to_string(index) + " (" + name + ")";
}

// Pointer to the value in slot index, or null for a negative index, one past the end, or an empty
// optional.
template <typename T>
const T* At(const std::vector<std::optional<T>>& list, int index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size() && list[static_cast<size_t>(index)]
               ? &*list[static_cast<size_t>(index)]
               : nullptr;
}

class Checker {
public:
    Checker(const GameFile& file, const Tables& t) : f(file), t(t) {}

    std::vector<std::string> Run()
    {
        Header();
        Objects();
        Events();
        Sprites();
        Rooms();
        Sounds();
        Code();
        return faults.Take();
    }

private:
    // Gives "none" for a negative index, otherwise the index with the slot's name or "an empty
    // slot", for use inside fault messages.
    std::string ObjectName(int index) const
    {
        const FileObject* o = At(f.objects, index);
        return index < 0 ? "none" : std::to_string(index) + " (" + (o ? o->name : "an empty slot") + ")";
    }
    std::string SpriteName(int index) const
    {
        const FileSprite* s = At(f.sprites, index);
        return index < 0 ? "none" : std::to_string(index) + " (" + (s ? s->name : "an empty slot") + ")";
    }

    // Walks the parent chain upward and is true once some parent equals ancestor; an object equal
    // to ancestor does not count itself. The step cap of objects.size() + 1 ends a parent cycle.
    // An empty slot on the way, or a parent of -1, ends the walk with false.
    bool DescendsFrom(int index, int ancestor) const
    {
        for (int steps = 0; index >= 0 && steps <= static_cast<int>(f.objects.size()); ++steps) {
            const FileObject* o = At(f.objects, index);
            if (o == nullptr) return false;
            if (o->parent == ancestor) return true;
            index = o->parent;
        }
        return false;
    }

    void Header()
    {
        const FileHeader& h = f.header;
        if (h.width != t.game.width || h.height != t.game.height)
            faults.Differ("header", "window size", std::to_string(t.game.width) + " x " + std::to_string(t.game.height),
                          std::to_string(h.width) + " x " + std::to_string(h.height));
        // The table's speed is narrowed to float first, so a table value the file had to round to
        // float still matches.
        if (h.speed != static_cast<float>(t.game.speed)) faults.Differ("header", "game speed", t.game.speed, h.speed);
        if (h.caption != t.game.caption) faults.Differ("header", "caption", t.game.caption, h.caption);
        if (h.project != t.game.project) faults.Differ("header", "project name", t.game.project, h.project);
        std::vector<int> order;
        for (const auto& r : t.rooms) order.push_back(r.index);
        // The header's room order must equal the table rooms' indices, in table order, be
        // non-empty and start with room 0; any breach gives the same fault.
        if (h.roomOrder != order || h.roomOrder.empty() || h.roomOrder[0] != 0)
            faults.Add("header", "the room order runs 0 to " + std::to_string(order.size() - 1) + " with room 0 first");
    }

    void Objects()
    {
        if (f.objects.size() != static_cast<size_t>(t.game.objectSlots))
            faults.Differ("objects", "slot count", t.game.objectSlots, f.objects.size());
        for (size_t i = 0; i < f.objects.size(); ++i) {
            const gametables::Object* want = t.ObjectAt(static_cast<int>(i));
            const FileObject* got = At(f.objects, static_cast<int>(i));
            // A slot the table leaves empty must be empty in the file too; only its presence is
            // reported.
            if (want == nullptr) {
                if (got != nullptr) faults.Differ("object " + std::to_string(i), "slot", "empty", got->name);
                continue;
            }
            const std::string what = Named("object", want->index, want->name);
            if (got == nullptr) {
                faults.Differ(what, "slot", want->name, "an empty slot");
                continue;
            }
            if (got->name != want->name) faults.Differ(what, "name", want->name, got->name);
            if (got->parent != want->parent)
                faults.Differ(what, "parent", ObjectName(want->parent), ObjectName(got->parent));
            if (got->sprite != want->sprite)
                faults.Differ(what, "sprite", SpriteName(want->sprite), SpriteName(got->sprite));
            if (got->mask != want->mask) faults.Differ(what, "mask", SpriteName(want->mask), SpriteName(got->mask));
            if (got->persistent != want->persistent)
                faults.Differ(what, "persistent", want->persistent, got->persistent);
            if (got->visible != want->visible) faults.Differ(what, "visible", want->visible, got->visible);
            // A sprite or mask of -1 means none; any other value must name a sprite slot that is
            // filled.
            for (int sprite : {got->sprite, got->mask})
                if (sprite >= 0 && At(f.sprites, sprite) == nullptr)
                    faults.Differ(what, "its sprite or mask exists", "sprite " + std::to_string(sprite),
                                  "an empty slot");
        }
        // Object 25 must stay unfilled whatever the tables say.
        if (const FileObject* o = At(f.objects, kEmptyObject))
            faults.Differ("object " + std::to_string(kEmptyObject), "stays empty (instance_exists(25) is always false)",
                          "an empty slot", o->name);
        Fixed(kWallWhite, "oWall_White");
        Fixed(kFloorWhiteCarpet, "oFloor_WhiteCarpet");
        // Catalogue entries take their events from their base; the wall and floor must not.
        for (const auto& o : t.objects) {
            const gametables::Sprite* s = t.SpriteAt(o.sprite);
            if (o.index == kWall || o.index == kFloor || o.index == kWallWhite || o.index == kFloorWhiteCarpet ||
                s == nullptr || s->family != "finish")
                continue;
            // rfind with position 0 only tests for the prefix at the start, so this is a
            // starts-with check.
            const bool wall = s->name.rfind("sWall", 0) == 0;
            const int base = wall ? kWallWhite : kFloorWhiteCarpet;
            if (!DescendsFrom(o.index, base))
                faults.Differ(Named("object", o.index, o.name),
                              wall ? "a wallpaper entry descends from" : "a floor entry descends from",
                              ObjectName(base),
                              "parent " + ObjectName(At(f.objects, o.index) ? f.objects[o.index]->parent : -1));
        }
        // Furniture items whose name matches no table object are skipped here.
        for (const auto& item : t.furniture) {
            const gametables::Object* o = t.ObjectNamed(item.item);
            if (o != nullptr && !DescendsFrom(o->index, kObject))
                faults.Differ(Named("object", o->index, o->name), "a catalogue entry descends from oObject",
                              ObjectName(kObject),
                              "parent " + ObjectName(At(f.objects, o->index) ? f.objects[o->index]->parent : -1));
        }
        // DescendsFrom fails on an empty slot, so this fault needs the wall or floor object to be
        // present.
        for (int index : {kWall, kFloor})
            if (DescendsFrom(index, kObject))
                faults.Add(Named("object", index, ObjectName(index)), "must not descend from oObject");
        // A missing object is reported as not persistent.
        for (int index : {kGame, kPlayer}) {
            const FileObject* o = At(f.objects, index);
            if (o == nullptr || !o->persistent) faults.Differ("object " + ObjectName(index), "persistent", true, false);
        }
    }

    // Requires slot index to hold an object with exactly this name.
    void Fixed(int index, const char* name)
    {
        const FileObject* o = At(f.objects, index);
        if (o == nullptr || o->name != name)
            faults.Differ("object " + std::to_string(index), "name", name, o ? o->name : "an empty slot");
    }

    // Builds the event table each object should have from the Object-kind entries, then compares
    // it with the file's table, ignoring order. It also requires each event's code entry to carry
    // the owner's name as a prefix and counts how many file objects the entries name.
    void Events()
    {
        // The names the compiled code knows: the owners of the object events and the objects they collide with.
        std::map<std::string, std::vector<FileEvent>> expected;
        std::set<std::string> known;
        for (const auto& e : t.entries) {
            if (e.kind != gametables::EntryKind::Object) continue;
            const auto number = gametables::ParseEventName(e.event);
            known.insert(e.owner);
            // A collision event's subtype is the slot index of the object it collides with, or -1
            // when no table object has that name.
            int subtype = number->subtype;
            if (!number->collisionWith.empty()) {
                known.insert(number->collisionWith);
                const gametables::Object* with = t.ObjectNamed(number->collisionWith);
                subtype = with ? with->index : -1;
            }
            // Each expected event runs the code entry at the table entry's own index.
            expected[e.owner].push_back({number->type, subtype, e.index});
        }
        int carried = 0;
        for (size_t i = 0; i < f.objects.size(); ++i) {
            const FileObject* o = At(f.objects, static_cast<int>(i));
            if (o == nullptr) continue;
            carried += known.contains(o->name) ? 1 : 0;
            // operator[] gives an empty list to an object that no entry names, so such an object
            // must have no events.
            std::vector<FileEvent> want = expected[o->name], got = o->events;
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            const std::string what = Named("object", static_cast<int>(i), o->name);
            if (want != got) faults.Differ(what, "event table", Describe(want), Describe(got));
            for (const FileEvent& e : o->events) {
                // A code index outside the code list yields an empty name, which always fails the
                // prefix test below.
                const std::string name =
                    e.code >= 0 && static_cast<size_t>(e.code) < f.code.size() ? f.code[e.code] : "";
                if (name.rfind("qsl_Object_" + o->name + "_", 0) != 0)
                    faults.Differ(what,
                                  "event " + std::to_string(e.type) + "/" + std::to_string(e.subtype) +
                                      " runs a code entry of its own",
                                  "qsl_Object_" + o->name + "_...", "entry " + std::to_string(e.code) + " " + name);
            }
        }
        if (carried != kCompiledObjectNames)
            faults.Differ("objects", "objects named as the compiled code names them", kCompiledObjectNames, carried);
    }

    // Formats events as "{type/subtype->code ...}" separated by spaces, as in "{0/0->12 3/2->14}".
    static std::string Describe(const std::vector<FileEvent>& events)
    {
        std::string out = "{";
        for (const FileEvent& e : events)
            out += (out.size() > 1 ? " " : "") + std::to_string(e.type) + "/" + std::to_string(e.subtype) + "->" +
                   std::to_string(e.code);
        return out + "}";
    }

    void Sprites()
    {
        if (f.sprites.size() != static_cast<size_t>(t.game.spriteSlots))
            faults.Differ("sprites", "slot count", t.game.spriteSlots, f.sprites.size());
        // Thumbnails are the base thumbnail plus every furniture item's thumb; each must be a 50 x
        // 50 cell with origin (0,0).
        std::set<int> thumbs = {kBaseThumbnail};
        for (const auto& item : t.furniture) thumbs.insert(item.thumb);
        const FileObject* player = At(f.objects, kPlayer);
        // The player's mask is its feet sprite; it belongs to the avatar family but is exempt from
        // the avatar format.
        const int feet = player ? player->mask : -1;
        std::map<std::string, std::pair<int, int>> finishSize;  // by kind: the first one's size
        // A filled file sprite slot that the tables leave empty is a fault.
        for (size_t i = 0; i < f.sprites.size(); ++i)
            if (f.sprites[i] && t.SpriteAt(static_cast<int>(i)) == nullptr)
                faults.Differ("sprite " + std::to_string(i), "slot", "empty", f.sprites[i]->name);
        for (const auto& want : t.sprites) {
            const std::string what = Named("sprite", want.index, want.name);
            const FileSprite* s = At(f.sprites, want.index);
            if (s == nullptr) {
                faults.Differ(what, "slot", want.name, "an empty slot");
                continue;
            }
            if (s->name != want.name) faults.Differ(what, "name", want.name, s->name);
            Frames(what, *s);
            const bool avatar = want.family == "avatar" && want.index != feet && want.index != kModelClickMask;
            if (avatar) {
                if (s->width != kAvatarWidth || s->height != kAvatarHeight)
                    faults.Differ(what, "avatar format size", "128 x 192",
                                  std::to_string(s->width) + " x " + std::to_string(s->height));
                if (s->originX != kAvatarOriginX || s->originY != kAvatarOriginY)
                    faults.Differ(what, "avatar format origin", "(64,184)",
                                  "(" + std::to_string(s->originX) + "," + std::to_string(s->originY) + ")");
                if (s->frames.size() != kAvatarFrames)
                    faults.Differ(what, "avatar format frames", kAvatarFrames, s->frames.size());
            } else if (want.family != "avatar" && s->playbackSpeed != 0) {
                faults.Differ(what, "a state or orientation sprite's playback speed", 0, s->playbackSpeed);
            }
            if (thumbs.contains(want.index)) {
                if (s->width != kThumbnailSide || s->height != kThumbnailSide || s->originX != 0 || s->originY != 0)
                    faults.Differ(what, "a thumbnail's size and origin", "50 x 50 at (0,0)",
                                  std::to_string(s->width) + " x " + std::to_string(s->height) + " at (" +
                                      std::to_string(s->originX) + "," + std::to_string(s->originY) + ")");
                // The bounding box must span the whole cell: 0 to width - 1 and 0 to height - 1.
                if (s->bboxLeft != 0 || s->bboxTop != 0 || s->bboxRight != s->width - 1 ||
                    s->bboxBottom != s->height - 1)
                    faults.Add(what, "a thumbnail's box covers its whole cell");
            }
            // The catalogues' finishes (sWall_01 ..., sFloor_01 ...), not the floor's walkable mask.
            const bool wallFinish = want.name.rfind("sWall_", 0) == 0, floorFinish = want.name.rfind("sFloor_", 0) == 0;
            // The first wall finish, and separately the first floor finish, sets the size for its
            // kind; later ones must match. If sWall_01 is 64 x 128, a later 64 x 120 is reported
            // against "64 x 128".
            if (want.family == "finish" && (wallFinish || floorFinish)) {
                const std::string kind = wallFinish ? "wall" : "floor";
                const auto [it, first] = finishSize.emplace(kind, std::make_pair(s->width, s->height));
                if (!first && it->second != std::make_pair(s->width, s->height))
                    faults.Differ(what, "the " + kind + " finishes' one size",
                                  std::to_string(it->second.first) + " x " + std::to_string(it->second.second),
                                  std::to_string(s->width) + " x " + std::to_string(s->height));
            }
        }
        // An absent lamp sprite is already reported by the loop above, so only its frame count is
        // checked here.
        const FileSprite* lamp = At(f.sprites, kLampSprite);
        if (lamp != nullptr && lamp->frames.size() != 2)
            faults.Differ(Named("sprite", kLampSprite, lamp->name), "frames (off, on)", 2, lamp->frames.size());
    }

    // Each frame names a page entry of the sprite's size on a page of the file.
    void Frames(const std::string& what, const FileSprite& s)
    {
        // Each frame's page entry must have the sprite's full size and lie within the bounds of an
        // existing texture page.
        if (s.frames.empty()) faults.Add(what, "has no frames");
        for (int e : s.frames) {
            const FilePageEntry& entry = f.entries[static_cast<size_t>(e)];
            if (entry.fullWidth != s.width || entry.fullHeight != s.height || entry.texture < 0 ||
                static_cast<size_t>(entry.texture) >= f.pages.size() ||
                entry.x + entry.width > f.pages[static_cast<size_t>(entry.texture)].width ||
                entry.y + entry.height > f.pages[static_cast<size_t>(entry.texture)].height)
                faults.Add(what, "page entry " + std::to_string(e) + " does not fit the sprite or its page");
        }
        // Precise collision, where collisionCheck is 1, needs exactly one mask per frame.
        if (s.collisionCheck == 1 && static_cast<size_t>(s.masks) != s.frames.size())
            faults.Differ(what, "precise masks, one a frame", s.frames.size(), s.masks);
    }

    // Rectangles whose right and bottom edges are exclusive; Overlaps is strict, so boxes that
    // only touch do not overlap, while Inside allows shared edges.
    struct Rect {
        double left, top, right, bottom;
        bool Overlaps(const Rect& o) const
        {
            return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
        }
        bool Inside(const Rect& o) const
        {
            return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom;
        }
    };

    // The box an instance's collision shape covers: its mask (or sprite) box, scaled about the origin.
    std::optional<Rect> Shape(const FileInstance& i) const
    {
        // The mask is used when one is set; otherwise the object's own sprite is used. No usable
        // sprite means no shape.
        const FileObject* o = At(f.objects, i.object);
        const FileSprite* s = o ? At(f.sprites, o->mask >= 0 ? o->mask : o->sprite) : nullptr;
        if (s == nullptr) return std::nullopt;
        // The bounding box is taken relative to the origin; +1 makes its right and bottom edges
        // exclusive. With bboxLeft 10, originX 64, x 640 and xscale 1, left = 640 + (10 - 64) =
        // 586.
        Rect r{i.x + (s->bboxLeft - s->originX) * static_cast<double>(i.xscale),
               i.y + (s->bboxTop - s->originY) * static_cast<double>(i.yscale),
               i.x + (s->bboxRight + 1 - s->originX) * static_cast<double>(i.xscale),
               i.y + (s->bboxBottom + 1 - s->originY) * static_cast<double>(i.yscale)};
        // A negative scale mirrors the box, so the edges are swapped back into order.
        if (r.left > r.right) std::swap(r.left, r.right);
        if (r.top > r.bottom) std::swap(r.top, r.bottom);
        return r;
    }

    void Rooms()
    {
        if (f.rooms.size() != t.rooms.size()) faults.Differ("rooms", "count", t.rooms.size(), f.rooms.size());
        for (size_t index = 0; index < f.rooms.size(); ++index) {
            const FileRoom* r = At(f.rooms, static_cast<int>(index));
            // Table rooms are matched to file rooms by position in the list, not by their index
            // field.
            const gametables::Room* want = index < t.rooms.size() ? &t.rooms[index] : nullptr;
            if (r == nullptr || want == nullptr) {
                faults.Add("room " + std::to_string(index), "missing");
                continue;
            }
            const std::string what = Named("room", static_cast<int>(index), r->name);
            Room(what, static_cast<int>(index), *r, *want);
        }
        // Room 0 and the codes room have fixed creation codes on top of the table comparison.
        const FileRoom* menu = At(f.rooms, 0);
        if (menu != nullptr && menu->creationCode != kMainMenuCreation)
            faults.Differ(Named("room", 0, menu->name), "creation code", kMainMenuCreation, menu->creationCode);
        const FileRoom* codes = At(f.rooms, kCodesRoom);
        if (codes != nullptr && codes->creationCode != kCodesCreation)
            faults.Differ(Named("room", kCodesRoom, codes->name), "creation code", kCodesCreation, codes->creationCode);
        for (int world : kWorldRooms)
            if (const FileRoom* r = At(f.rooms, world)) World(Named("room", world, r->name), *r);
    }

    void Room(const std::string& what, int index, const FileRoom& r, const gametables::Room& want)
    {
        if (r.name != want.name) faults.Differ(what, "name", want.name, r.name);
        // Every room must take the game's window size and speed.
        if (r.width != t.game.width || r.height != t.game.height || r.speed != t.game.speed)
            faults.Add(what, "every room is " + std::to_string(t.game.width) + " x " + std::to_string(t.game.height) +
                                 " at speed " + std::to_string(t.game.speed));
        if (r.persistent != 0) faults.Differ(what, "persistent in the data", 0, r.persistent);
        if (r.creationCode != want.creationCode)
            faults.Differ(what, "creation code", want.creationCode, r.creationCode);
        std::set<std::string> layers;
        for (const FileLayer& l : r.layers) layers.insert(l.name);
        // Room 0 is exempt from the required instance layers.
        if (index != 0)
            for (const char* name : kLayers)
                if (!layers.contains(name)) faults.Differ(what, std::string("layer ") + name, "present", "missing");
        std::set<std::string> wantLayers;
        // Expected layers are the room's own layer indices plus, when the room has a background,
        // every Background-kind layer in the tables.
        for (int l : want.layers) wantLayers.insert(t.layers[static_cast<size_t>(l)].name);
        for (const auto& l : t.layers)
            if (l.kind == gametables::LayerKind::Background && want.background >= 0) wantLayers.insert(l.name);
        if (layers != wantLayers) faults.Add(what, "its layers are not those of the table source");
        // Layers of kind 1 carry the background sprite, which must be the table room's background.
        for (const FileLayer& l : r.layers)
            if (l.kind == 1 && l.sprite != want.background)
                faults.Differ(what, "background", SpriteName(want.background), SpriteName(l.sprite));
        // Every instance stands on one layer.
        std::map<int, int> onLayers;
        // Counts how many layers list each instance id; each instance must be on exactly one.
        for (const FileLayer& l : r.layers)
            for (int id : l.instances) ++onLayers[id];
        std::vector<int> objects, wantObjects;
        for (const FileInstance& i : r.instances) {
            objects.push_back(i.object);
            if (onLayers[i.id] != 1)
                faults.Differ(what, "layers holding instance " + std::to_string(i.id), 1, onLayers[i.id]);
            // No instance id may exceed the header's maxInstanceId.
            if (i.id > f.header.maxInstanceId)
                faults.Differ(what, "instance ids up to the header's highest", f.header.maxInstanceId, i.id);
            if ((i.object == kGame || i.object == kPlayer) && index != kHomeRoom)
                faults.Differ(what, ObjectName(i.object) + " stands only in room 1", "absent",
                              "at (" + std::to_string(i.x) + "," + std::to_string(i.y) + ")");
        }
        for (const auto& p : want.instances) wantObjects.push_back(p.object);
        // Instance objects are compared in order, so the same instances in a different order count
        // as a mismatch.
        if (objects != wantObjects) faults.Add(what, "its instances are not those of the table source");
        // The home room must hold exactly one game instance and exactly one player instance.
        if (index == kHomeRoom)
            for (int object : {kGame, kPlayer})
                if (std::count(objects.begin(), objects.end(), object) != 1)
                    faults.Differ(what, ObjectName(object) + " instances", 1,
                                  std::count(objects.begin(), objects.end(), object));
    }

    // A world room: wall, floor and zones, with the avatar's spots on the floor and clear of every zone.
    void World(const std::string& what, const FileRoom& r)
    {
        // Counts the room's instances whose object carries the given name.
        auto count = [&](const char* name) {
            return std::count_if(r.instances.begin(), r.instances.end(), [&](const FileInstance& i) {
                const FileObject* o = At(f.objects, i.object);
                return o != nullptr && o->name == name;
            });
        };
        for (const char* name : {"oWall", "oFloor", "oCollider", "oWCollider"})
            if (count(name) == 0) faults.Differ(what, std::string("instances of ") + name, "at least one", 0);
        const FileObject* player = At(f.objects, kPlayer);
        const FileSprite* feet = player ? At(f.sprites, player->mask) : nullptr;
        if (feet == nullptr) return;
        // Places a player instance at each spot with unit scale. Its footprint must lie wholly
        // inside the shape of some oFloor instance and overlap no oCollider shape.
        for (const auto& spot : kAvatarSpots) {
            const FileInstance avatar{spot[0], spot[1], kPlayer, 0, 1, 1};
            // Dereferencing is sound here, because feet exists, so the player's mask is a filled
            // sprite slot and Shape returns a box.
            const Rect footprint = *Shape(avatar);
            bool onFloor = false;
            for (const FileInstance& i : r.instances) {
                const FileObject* o = At(f.objects, i.object);
                const auto shape = Shape(i);
                if (o == nullptr || !shape) continue;
                if (i.object == kFloor && footprint.Inside(*shape)) onFloor = true;
                if (o->name == "oCollider" && footprint.Overlaps(*shape))
                    faults.Add(what, "the avatar's footprint at (" + std::to_string(spot[0]) + "," +
                                         std::to_string(spot[1]) + ") overlaps a zone of oCollider");
            }
            if (!onFloor)
                faults.Add(what, "the avatar's footprint at (" + std::to_string(spot[0]) + "," +
                                     std::to_string(spot[1]) + ") lies on the floor");
        }
    }

    // Each table sound needs volume 1, kind 102 for music or 101 otherwise, and an audio entry.
    // Non-music entries must start with a RIFF/WAVE header; music must read as an Ogg stream at
    // least 60 seconds long.
    void Sounds()
    {
        if (f.sounds.size() != t.sounds.size()) faults.Differ("sounds", "count", t.sounds.size(), f.sounds.size());
        for (const auto& want : t.sounds) {
            const std::string what = Named("sound", want.index, want.name);
            const FileSound* s = At(f.sounds, want.index);
            if (s == nullptr) {
                faults.Differ(what, "slot", want.name, "an empty slot");
                continue;
            }
            if (s->name != want.name) faults.Differ(what, "name", want.name, s->name);
            if (s->volume != 1.0f) faults.Differ(what, "volume", 1, s->volume);
            const bool music = want.content == gametables::SoundContent::Music;
            if (s->kind != (music ? 102 : 101)) faults.Differ(what, "kind", music ? 102 : 101, s->kind);
            // Audio is looked up only for sounds in group 0; a sound in any other group is
            // reported as having no audio entry.
            const std::vector<uint8_t>* bytes =
                s->group == 0 && s->audioFile >= 0 ? At(f.audio, s->audioFile) : nullptr;
            if (bytes == nullptr) {
                faults.Add(what, "has no audio entry");
                continue;
            }
            // A WAV image has "RIFF" at byte 0 and "WAVE" at byte 8, so it needs at least 12
            // bytes.
            if (!music && (bytes->size() < 12 || std::memcmp(bytes->data(), "RIFF", 4) != 0 ||
                           std::memcmp(bytes->data() + 8, "WAVE", 4) != 0))
                faults.Add(what, "its entry is a WAV image");
            if (music) {
                const auto seconds = OggSeconds(*bytes);
                // A fault is recorded when OggSeconds yields no value.
                if (!seconds)
                    faults.Add(what, "its entry is an Ogg Vorbis stream");
                else if (*seconds < kMusicSeconds)
                    faults.Differ(what, "length in seconds", "at least 60", *seconds);
            }
        }
        // Sound slot 1, the music, must be filled.
        if (At(f.sounds, kMusic) == nullptr) faults.Add("sound 1", "the music exists");
    }

    void Code()
    {
        // Code entry names must match the table entries one for one, in order.
        if (f.code.size() != t.entries.size()) faults.Differ("code", "entries", t.entries.size(), f.code.size());
        for (size_t i = 0; i < t.entries.size() && i < f.code.size(); ++i)
            if (f.code[i] != t.entries[i].Name())
                faults.Differ("code entry " + std::to_string(i), "name", t.entries[i].Name(), f.code[i]);
        std::vector<std::pair<std::string, int>> scripts;
        for (size_t i = 0; i < t.scripts.size(); ++i)
            scripts.emplace_back("qsl_Script_" + t.scripts[i], static_cast<int>(2 * i + 1));
        if (f.scripts != scripts)
            faults.Add("scripts", "the script table holds qsl_Script_<script> on entries 1, 3, ...");
        // The global-init list must equal what the tables derive for it.
        if (f.globalInit != t.GlobalInitEntries()) faults.Add("global-init list", "holds the binders 0, 2, ...");
        std::vector<std::string> variables;
        for (const auto& v : t.variables) variables.push_back(v.name);
        if (f.variables != variables) faults.Add("variables", "the chunk names the table source's variables in order");
        if (f.functions != t.functions)
            faults.Add("functions", "the chunk names the table source's functions in order");
    }

    // References only: a Checker must not outlive the file or tables it was built from.
    const GameFile& f;
    const Tables& t;
    Faults faults;
};

}  // namespace

// An empty result means every check passed; the Checker lives only for this call.
std::vector<std::string> CheckGame(const GameFile& file, const Tables& tables)
{
    return Checker(file, tables).Run();
}

}  // namespace builder
