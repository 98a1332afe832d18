/*
 * Turns parsed game tables into one data file. Sprites are drawn by their family's drawer and
 * checked, and sounds are synthesised on a second thread. MakeGameData then writes the header,
 * options, texture pages, sprites, sounds, objects, rooms and code chunks, in that order, through
 * one vxdf::Writer. Each frame is cropped to its drawn pixels and merged with any pixel-equal
 * frame in the same page group. Each group is shelf-packed onto its own square pages, which are
 * encoded on a small thread pool. The header's instance-id field is patched after the rooms are
 * written, and BuildGame writes a ".part" file that it then renames over the output.
 */
#include "builder/build_game.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include "builder/contact_sheet.h"
#include "builder/sound_synth.h"
#include "builder/texture_packer.h"
#include "datafile_writer.h"
#include "gametables/code_chunks.h"
#include "objt_writer.h"
#include "page_formats.h"
#include "room_writer.h"
#include "sound_writer.h"
#include "sprite_writer.h"

namespace builder {

using gametables::Tables;

namespace {

// The count of groups PageGroup returns (0 to 4). LayOutPages packs each group on its own, so no
// page holds pieces of two groups.
constexpr int kPageGroups = 5;
constexpr int kPageGap = 2;  // transparent pixels between frames, so filtering never bleeds

// Prefix for error messages: source path, line and section, e.g. "game.tbl:12: sprites: ".
std::string RowOf(const Tables& t, int line, const char* section)
{
    return t.source + ":" + std::to_string(line) + ": " + section + ": ";
}

// Checks drawn art before it is stored: the first failing rule is the one reported, and only the
// first mismatched frame is named. DrawnBox, PreciseMask and ComposePage index a frame's bytes as
// width*height*4 without bounds checks, which this check backs. `error` is set only on failure.
bool Check(const Tables& t, const gametables::Sprite& s, const art::SpriteArt& a, std::string& error)
{
    std::ostringstream what;
    if (a.frames.empty())
        what << "is drawn with no frames";
    else if (a.width <= 0 || a.height <= 0 || a.width > kPageSize || a.height > kPageSize)
        what << "is drawn " << a.width << " x " << a.height << ", which no texture page holds";
    else if (!std::isfinite(a.playbackSpeed) || a.playbackSpeed < 0)
        what << "has playback speed " << a.playbackSpeed;
    else
        for (size_t f = 0; f < a.frames.size(); ++f) {
            const art::Image& i = a.frames[f];
            if (i.width != a.width || i.height != a.height ||
                i.rgba.size() != static_cast<size_t>(i.width) * static_cast<size_t>(i.height) * 4) {
                what << "has frame " << f << " of " << i.width << " x " << i.height << " where the sprite is "
                     << a.width << " x " << a.height;
                break;
            }
        }
    // Nothing was written to the stream, so every rule passed.
    if (what.str().empty()) return true;
    error = RowOf(t, s.line, "sprites") + s.name + " (sprite " + std::to_string(s.index) + ") " + what.str();
    return false;
}

// The box of a frame's pixels with alpha at least `threshold`, as left, top, right, bottom
// (inclusive); empty when right < left.
struct Box {
    // The defaults form the empty box, since right (-1) is less than left (0).
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
    // Union of two boxes. An empty argument changes nothing, and an empty receiver takes the other
    // box whole, so the default 0,0 corner never widens the union.
    void Add(const Box& b)
    {
        if (b.Empty()) return;
        if (Empty()) {
            *this = b;
            return;
        }
        left = std::min(left, b.left), top = std::min(top, b.top);
        right = std::max(right, b.right), bottom = std::max(bottom, b.bottom);
    }
};

// Finds the first and last pixel with alpha at or above `threshold` in each row. Starting left at
// width and top at height lets std::min shrink them. If no pixel passes, right stays -1 and the
// default empty box is returned. Example: a 4x3 image with alpha only at (1,1) and (2,2) gives
// 1,1,2,2.
Box DrawnBox(const art::Image& image, int threshold)
{
    Box b{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4;
        int first = -1, last = -1;
        for (int x = 0; x < image.width; ++x)
            if (row[4 * x + 3] >= threshold) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        b.left = std::min(b.left, first), b.right = std::max(b.right, last);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
    return b.right < 0 ? Box{} : b;
}

// The precise mask's threshold: alpha of 128 and more is solid.
constexpr int kSolid = 128;

// One bit per pixel, with the most significant bit first and each row padded to whole bytes.
// Example: width 10 gives a pitch of (10+7)>>3 = 2 bytes, and pixel x=9 sets 0x80>>1 = 0x40 in the
// row's second byte.
std::vector<uint8_t> PreciseMask(const art::Image& image)
{
    const size_t pitch = static_cast<size_t>((image.width + 7) >> 3);
    std::vector<uint8_t> mask(pitch * static_cast<size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4 +
                           3] >= kSolid)
                mask[static_cast<size_t>(y) * pitch + static_cast<size_t>(x >> 3)] |=
                    static_cast<uint8_t>(0x80u >> (x & 7));
    return mask;
}

// The sprites a furniture item's catalogue entry shows: their box is the whole cell.
std::set<int> Thumbnails(const Tables& t)
{
    // A set, so an item shared by several furniture rows counts once.
    std::set<int> thumbs;
    for (const auto& f : t.furniture) thumbs.insert(f.thumb);
    return thumbs;
}

// ---- Texture pages ----

// A frame's drawn part, once per distinct picture: equal frames share one page entry.
struct Piece {
    // Points into the art held by SpriteSlots, so those slots must outlive the PageSet and stay
    // unmoved.
    const art::Image* frame;
    Box crop;
    // The PageGroup of the sprite whose frame created this piece; only pieces of one group are
    // merged.
    int group;
    // Left empty when the piece is made and filled in by the packing pass.
    PackPlace place;
};

struct PageSet {
    std::vector<Piece> pieces;
    std::vector<std::vector<int>> spriteFrames;  // per sprite slot: piece of each frame
    std::vector<int> pageGroup;                  // per page
    // Per page, its index within its group. This vector and pageGroup run in parallel, ordered by
    // global page number.
    std::vector<int> pageInGroup;
};

// Exact equality of two cropped frames. Equal full sizes and crops let the same byte offsets index
// both buffers. It runs only after the fingerprints match, so a hash collision never merges
// different pictures.
bool SamePicture(const art::Image& a, const Box& ca, const art::Image& b, const Box& cb)
{
    if (a.width != b.width || a.height != b.height || ca.left != cb.left || ca.top != cb.top || ca.right != cb.right ||
        ca.bottom != cb.bottom)
        return false;
    // Bytes in one cropped row.
    const size_t w = static_cast<size_t>(ca.right - ca.left + 1) * 4;
    for (int y = ca.top; y <= ca.bottom; ++y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(ca.left)) * 4;
        if (!std::equal(a.rgba.begin() + static_cast<std::ptrdiff_t>(at),
                        a.rgba.begin() + static_cast<std::ptrdiff_t>(at + w),
                        b.rgba.begin() + static_cast<std::ptrdiff_t>(at)))
            return false;
    }
    return true;
}

// 64-bit hash that mixes one value at a time (xor, then multiply) over the image size, the crop
// origin and every cropped byte. Equal pictures always hash equal, but equal hashes prove nothing,
// so SamePicture makes the final decision.
uint64_t Fingerprint(const art::Image& image, const Box& crop)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(static_cast<uint64_t>(image.width)), mix(static_cast<uint64_t>(image.height));
    mix(static_cast<uint64_t>(crop.left)), mix(static_cast<uint64_t>(crop.top));
    for (int y = crop.top; y <= crop.bottom; ++y) {
        const uint8_t* row = image.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width)) * 4;
        for (int x = crop.left * 4; x < (crop.right + 1) * 4; ++x) mix(row[x]);
    }
    return h;
}

// Works in two passes. The first walks the sprites in table order and crops each frame. It reuses
// a piece when a same-group piece with the same fingerprint is pixel-equal, and records each
// frame's piece in spriteFrames. The second pass packs each group's crops with PackShelves and
// adds the pages used by earlier groups, so group 0's pages come first. Example: if group 0 needs
// 2 pages, group 1's page 0 becomes global page 2.
PageSet LayOutPages(const Tables& t, const SpriteSlots& sprites)
{
    PageSet set;
    set.spriteFrames.resize(sprites.size());
    std::multimap<uint64_t, int> seen;
    for (const auto& s : t.sprites) {
        const auto& a = sprites[static_cast<size_t>(s.index)];
        // Slots that were never drawn are skipped, and their spriteFrames stay empty.
        if (!a) continue;
        const int group = PageGroup(s);
        for (const art::Image& frame : a->frames) {
            Box crop = DrawnBox(frame, 1);
            if (crop.Empty()) crop = Box{0, 0, 0, 0};  // one transparent pixel stands for nothing drawn
            const uint64_t key = Fingerprint(frame, crop);
            int found = -1;
            // Walks only the pieces with this fingerprint and stops at the first pixel-equal one
            // in the same group.
            for (auto [it, end] = seen.equal_range(key); it != end && found < 0; ++it) {
                const Piece& p = set.pieces[static_cast<size_t>(it->second)];
                if (p.group == group && SamePicture(*p.frame, p.crop, frame, crop)) found = it->second;
            }
            if (found < 0) {
                found = static_cast<int>(set.pieces.size());
                set.pieces.push_back({&frame, crop, group, {}});
                seen.emplace(key, found);
            }
            set.spriteFrames[static_cast<size_t>(s.index)].push_back(found);
        }
    }
    int firstPage = 0;
    for (int g = 0; g < kPageGroups; ++g) {
        std::vector<int> members;
        std::vector<PackSize> sizes;
        // Pieces are scanned in index order, so members, sizes and the returned places run in
        // parallel.
        for (size_t i = 0; i < set.pieces.size(); ++i)
            if (set.pieces[i].group == g) {
                members.push_back(static_cast<int>(i));
                const Box& c = set.pieces[i].crop;
                sizes.push_back({c.right - c.left + 1, c.bottom - c.top + 1});
            }
        int pages = 0;
        // `pages` receives the number of pages this group used.
        const std::vector<PackPlace> places = PackShelves(sizes, kPageSize, kPageGap, pages);
        for (size_t m = 0; m < members.size(); ++m) {
            PackPlace p = places[m];
            p.page += firstPage;
            set.pieces[static_cast<size_t>(members[m])].place = p;
        }
        for (int p = 0; p < pages; ++p) {
            set.pageGroup.push_back(g);
            set.pageInGroup.push_back(p);
        }
        firstPage += pages;
    }
    return set;
}

// Copies the cropped rows of every piece placed on `page` into a zeroed page, starting at
// place.x/place.y. Pixels no piece covers, including the gaps, stay fully transparent. All pieces
// are scanned for every page.
std::vector<uint8_t> ComposePage(const PageSet& set, int page)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kPageSize) * kPageSize * 4, 0);
    for (const Piece& p : set.pieces) {
        if (p.place.page != page) continue;
        const size_t w = static_cast<size_t>(p.crop.right - p.crop.left + 1) * 4;
        for (int y = p.crop.top; y <= p.crop.bottom; ++y) {
            const uint8_t* from =
                p.frame->rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(p.frame->width) + p.crop.left) * 4;
            uint8_t* to =
                rgba.data() +
                (static_cast<size_t>(p.place.y + y - p.crop.top) * kPageSize + static_cast<size_t>(p.place.x)) * 4;
            std::copy(from, from + w, to);
        }
    }
    return rgba;
}

// Pages are composed and encoded on a few threads; each lands in its own slot, so the bytes do
// not depend on which thread finished first.
std::vector<std::vector<uint8_t>> EncodePages(const PageSet& set)
{
    const size_t count = set.pageGroup.size();
    std::vector<std::vector<uint8_t>> images(count);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Each worker claims the next page index with an atomic fetch-add until none remain, so
        // every page is composed exactly once.
        for (size_t i = next++; i < count; i = next++) {
            const std::vector<uint8_t> rgba = ComposePage(set, static_cast<int>(i));
            images[i] = vxdf::EncodePNGPage(rgba.data(), kPageSize, kPageSize);
        }
    };
    // hardware_concurrency may report 0; the clamp keeps the pool between 1 and 4 threads.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> pool;
    for (size_t i = 1; i < threads; ++i) pool.emplace_back(work);
    // The calling thread works too, beside the threads-1 extra ones.
    work();
    for (std::thread& t : pool) t.join();
    return images;
}

// ---- Records ----

void WriteSprites(vxdf::Writer& w, const Tables& t, const SpriteSlots& sprites, const PageSet& set)
{
    // Writes one page entry per piece in piece order, so labels[piece] is that piece's entry, and
    // frames sharing a piece share one entry. The crop offset and the full size let a reader put
    // the cropped image back in its frame.
    std::vector<vxdf::PageEntry> entries;
    for (const Piece& p : set.pieces) {
        vxdf::PageEntry e;
        const auto cw = static_cast<int16_t>(p.crop.right - p.crop.left + 1);
        const auto ch = static_cast<int16_t>(p.crop.bottom - p.crop.top + 1);
        e.x = static_cast<int16_t>(p.place.x), e.y = static_cast<int16_t>(p.place.y);
        e.width = cw, e.height = ch;
        e.xOffset = static_cast<int16_t>(p.crop.left), e.yOffset = static_cast<int16_t>(p.crop.top);
        e.croppedWidth = cw, e.croppedHeight = ch;
        e.fullWidth = static_cast<int16_t>(p.frame->width), e.fullHeight = static_cast<int16_t>(p.frame->height);
        e.texture = static_cast<int16_t>(p.place.page);
        entries.push_back(e);
    }
    std::vector<vxdf::Label> labels;
    vxdf::WriteTexturePageEntries(w, entries, &labels);

    const std::set<int> thumbs = Thumbnails(t);
    // Sized by slot count so each sprite sits at its own index; slots that were never drawn stay
    // nullopt.
    std::vector<std::optional<vxdf::SpriteRecord>> records(static_cast<size_t>(t.game.spriteSlots));
    for (const auto& s : t.sprites) {
        const auto& a = sprites[static_cast<size_t>(s.index)];
        if (!a) continue;
        vxdf::SpriteRecord r;
        r.name = s.name;
        r.width = a->width, r.height = a->height;
        r.xOrigin = a->originX, r.yOrigin = a->originY;
        r.playbackSpeed = a->playbackSpeed;
        r.playbackSpeedType = 0;
        const bool precise = a->mask == art::Mask::Precise;
        Box box;
        // The box is the union over all frames. Precise sprites use kSolid so that faint edges
        // don't count, and other sprites count any nonzero alpha.
        for (const art::Image& f : a->frames) box.Add(DrawnBox(f, precise ? kSolid : 1));
        // A catalogue thumbnail takes the whole image as its box, whatever is drawn.
        if (thumbs.contains(s.index)) {
            box = Box{0, 0, a->width - 1, a->height - 1};
            r.bboxMode = 1;
        }
        // A sprite with nothing drawn gets a one-pixel box at 0,0.
        if (box.Empty()) box = Box{0, 0, 0, 0};
        r.bboxLeft = box.left, r.bboxTop = box.top, r.bboxRight = box.right, r.bboxBottom = box.bottom;
        r.collisionCheck = precise ? 1 : 0;
        // One mask per frame, in frame order.
        if (precise)
            for (const art::Image& f : a->frames) r.masks.push_back(PreciseMask(f));
        for (int piece : set.spriteFrames[static_cast<size_t>(s.index)])
            r.frames.push_back(labels[static_cast<size_t>(piece)]);
        records[static_cast<size_t>(s.index)] = std::move(r);
    }
    vxdf::WriteSprites(w, records);
}

// First fills a record for each object at its index. Then each Object entry's code is filed under
// its owner's event type. A collision event's subtype is the other object's index. The stable sort
// orders each list by subtype while keeping entries with equal subtypes in table order.
void WriteObjects(vxdf::Writer& w, const Tables& t)
{
    std::vector<std::optional<vxdf::ObjectRecord>> records(static_cast<size_t>(t.game.objectSlots));
    for (const auto& o : t.objects) {
        vxdf::ObjectRecord r;
        r.name = o.name;
        r.sprite = o.sprite;
        r.mask = o.mask;
        r.parent = o.parent;
        r.visible = o.visible;
        r.persistent = o.persistent;
        records[static_cast<size_t>(o.index)] = std::move(r);
    }
    for (const auto& e : t.entries) {
        if (e.kind != gametables::EntryKind::Object) continue;
        const auto number = gametables::ParseEventName(e.event);
        const int subtype =
            number->collisionWith.empty() ? number->subtype : t.ObjectNamed(number->collisionWith)->index;
        records[static_cast<size_t>(t.ObjectNamed(e.owner)->index)]->events[number->type].push_back({subtype, e.index});
    }
    for (auto& r : records)
        if (r)
            for (auto& [type, list] : r->events)
                std::stable_sort(list.begin(), list.end(), [](const vxdf::ObjectEvent& a, const vxdf::ObjectEvent& b) {
                    return a.subtype < b.subtype;
                });
    vxdf::WriteObjects(w, records);
}

// Where an instance stands and how it is scaled, from its row and the art of its object's sprite.
vxdf::RoomInstance Instance(const Tables& t, const SpriteSlots& sprites, const gametables::Placement& p)
{
    using Kind = gametables::Placement::Kind;
    vxdf::RoomInstance i;
    i.objectIndex = p.object;
    i.x = p.x, i.y = p.y;
    // The row's own position and uniform scale; Zone and Cell rows with art overwrite them below.
    i.xscale = i.yscale = static_cast<float>(p.scale);
    const int sprite = t.ObjectAt(p.object)->sprite;
    const art::SpriteArt* a =
        sprite >= 0 && sprites[static_cast<size_t>(sprite)] ? &*sprites[static_cast<size_t>(sprite)] : nullptr;
    // Zone: stretches the sprite to fill x..x2 by y..y2 and moves the origin by the same factor,
    // so the image's top-left lands on x,y. Example: a 32-wide sprite with origin 16 in a zone
    // from 100 to 164 gives sx=2 and x=100+32=132.
    if (p.kind == Kind::Zone && a != nullptr) {
        const double sx = static_cast<double>(p.x2 - p.x) / a->width, sy = static_cast<double>(p.y2 - p.y) / a->height;
        i.xscale = static_cast<float>(sx), i.yscale = static_cast<float>(sy);
        i.x = static_cast<int32_t>(std::lround(p.x + a->originX * sx));
        i.y = static_cast<int32_t>(std::lround(p.y + a->originY * sy));
    } else if (p.kind == Kind::Cell && a != nullptr) {
        // The drawn part's centre, not the origin, goes to the cell's centre.
        Box box;
        for (const art::Image& f : a->frames) box.Add(DrawnBox(f, 1));
        // If nothing is drawn, the origin itself is centred.
        if (box.Empty()) box = Box{a->originX, a->originY, a->originX, a->originY};
        // The offset from the origin to the drawn centre in sprite pixels; the +1 is there because
        // right and bottom are inclusive. Example: box 4..11 with origin 0 gives cx=8, so in cell
        // 0..64 at scale 2, x=32-16=16.
        const double cx = (box.left + box.right + 1) / 2.0 - a->originX,
                     cy = (box.top + box.bottom + 1) / 2.0 - a->originY;
        i.x = static_cast<int32_t>(std::lround((p.x + p.x2) / 2.0 - cx * p.scale));
        i.y = static_cast<int32_t>(std::lround((p.y + p.y2) / 2.0 - cy * p.scale));
    }
    return i;
}

// Each room takes the game's size and speed. Its layers are its own plus the shared background
// layer when it has one, stable-sorted by depth and numbered from 1 in that order. Instances take
// ids from a counter shared by all rooms, starting at 100001. Each is listed on every layer whose
// name matches its row's layer. Returns the last id issued, or 100000 when there are no instances.
int WriteRooms(vxdf::Writer& w, const Tables& t, const SpriteSlots& sprites)
{
    int nextId = 100001;
    std::vector<std::optional<vxdf::Room>> rooms;
    const auto background = std::find_if(t.layers.begin(), t.layers.end(), [](const gametables::Layer& l) {
        return l.kind == gametables::LayerKind::Background;
    });
    for (const auto& room : t.rooms) {
        vxdf::Room r;
        r.name = room.name;
        r.width = t.game.width, r.height = t.game.height, r.speed = t.game.speed;
        r.persistent = 0;
        r.colour = 0;
        r.creationCode = room.creationCode;
        std::vector<const gametables::Layer*> layers;
        for (int l : room.layers) layers.push_back(&t.layers[static_cast<size_t>(l)]);
        // One background layer, found once before the loop, serves every room that sets a
        // background sprite.
        if (room.background >= 0) layers.push_back(&*background);
        std::stable_sort(layers.begin(), layers.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
        for (size_t n = 0; n < layers.size(); ++n) {
            vxdf::RoomLayer l;
            l.name = layers[n]->name;
            l.id = static_cast<int32_t>(n + 1);
            l.depth = layers[n]->depth;
            if (layers[n]->kind == gametables::LayerKind::Background) {
                l.kind = 1;
                l.background.spriteIndex = room.background;
            } else {
                l.kind = 2;
            }
            r.layers.push_back(std::move(l));
        }
        for (const auto& p : room.instances) {
            vxdf::RoomInstance i = Instance(t, sprites, p);
            i.id = nextId++;
            r.instances.push_back(i);
            for (auto& l : r.layers)
                if (l.name == p.layer) l.instances.push_back(i.id);
        }
        rooms.push_back(std::move(r));
    }
    vxdf::WriteRooms(w, rooms);
    return nextId - 1;
}

// Records follow t.sounds order, and audioFile is the sound's own index into the entries that
// WriteAudio writes by sound index.
void WriteSounds(vxdf::Writer& w, const Tables& t, const SoundEntries& entries)
{
    std::vector<std::optional<vxdf::SoundRecord>> records;
    for (const auto& s : t.sounds) {
        vxdf::SoundRecord r;
        r.name = s.name;
        // The music stays compressed in memory and is decoded while it plays.
        r.kind = s.content == gametables::SoundContent::Music ? 102 : 101;
        r.volume = 1.0f;
        r.group = 0;
        r.audioFile = s.index;
        records.push_back(std::move(r));
    }
    vxdf::WriteSounds(w, records);
    vxdf::WriteAudio(w, entries);
}

// ---- Contact sheets ----

bool StartsWith(const std::string& s, const char* prefix)
{
    // Succeeds only when the match starts at position 0, i.e. a prefix.
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

// The family decides the group. Every family other than ui, avatar and furniture goes to 3 when
// the name starts with "sWall", and to 4 otherwise.
int PageGroup(const gametables::Sprite& sprite)
{
    if (sprite.family == "ui") return 0;
    if (sprite.family == "avatar") return 1;
    if (sprite.family == "furniture") return 2;
    return StartsWith(sprite.name, "sWall") ? 3 : 4;
}

// Resets `out` to all-empty slots, then draws in table order. A family that matches none of the
// named drawers gets the ui drawer, and an empty drawer counts as not drawing. It stops at the
// first failure, leaving `out` partly filled.
bool DrawSprites(const Tables& t, const Drawers& drawers, SpriteSlots& out, std::string& error)
{
    out.assign(static_cast<size_t>(t.game.spriteSlots), std::nullopt);
    for (const auto& s : t.sprites) {
        const DrawFunction& draw = s.family == "avatar"      ? drawers.avatar
                                   : s.family == "furniture" ? drawers.furniture
                                   : s.family == "finish"    ? drawers.finish
                                                             : drawers.ui;
        art::SpriteArt a;
        if (!draw || !draw(t, s.name, a)) {
            error = RowOf(t, s.line, "sprites") + s.name + " (sprite " + std::to_string(s.index) +
                    ") is not drawn by the " + s.family + " art";
            return false;
        }
        if (!Check(t, s, a, error)) return false;
        out[static_cast<size_t>(s.index)] = std::move(a);
    }
    return true;
}

bool MakeSounds(const Tables& t, SoundEntries& out, std::string& error)
{
    // Click and hover synthesis cannot fail here; only an empty result from the Vorbis encoder
    // stops the run.
    out.assign(t.sounds.size(), std::nullopt);
    for (const auto& s : t.sounds) {
        switch (s.content) {
        case gametables::SoundContent::Click: out[static_cast<size_t>(s.index)] = SynthClick(); break;
        case gametables::SoundContent::Hover: out[static_cast<size_t>(s.index)] = SynthHover(); break;
        case gametables::SoundContent::Music:
            out[static_cast<size_t>(s.index)] = EncodeOggVorbis(SynthMusicSamples());
            if (!out[static_cast<size_t>(s.index)]) {
                error = RowOf(t, s.line, "sounds") + "the Vorbis encoder refused the music";
                return false;
            }
            break;
        }
    }
    return true;
}

// Chunks appear in the order of the calls below. The header chunk's reference is kept so it can be
// patched once the rooms are known. Textures are written before the sprites because the page
// entries name pages by number.
std::vector<uint8_t> MakeGameData(const Tables& t, const SpriteSlots& sprites, const SoundEntries& sounds)
{
    vxdf::Writer w;
    vxdf::Header header;
    header.projectName = t.game.project;
    header.displayName = t.game.caption;
    header.width = static_cast<uint32_t>(t.game.width);
    header.height = static_cast<uint32_t>(t.game.height);
    header.gameSpeed = static_cast<float>(t.game.speed);
    // The window may switch to full screen (the settings room's button asks for it), and the mouse
    // cursor shows from the start: the main menu has no controller to set one.
    header.flags = 0x80 | 0x20;
    for (const auto& r : t.rooms) header.roomOrder.push_back(r.index);
    vxdf::Chunk& gen8 = vxdf::WriteHeader(w, header);

    vxdf::Options options;
    options.bits |= vxdf::Options::kNewAudio;
    vxdf::WriteOptions(w, options);

    const PageSet pages = LayOutPages(t, sprites);
    std::vector<vxdf::TexturePage> textures;
    std::vector<std::vector<uint8_t>> images = EncodePages(pages);
    for (size_t i = 0; i < images.size(); ++i) {
        vxdf::TexturePage p;
        p.width = p.height = kPageSize;
        // The page's index within its own group, not its global number.
        p.groupIndex = static_cast<uint32_t>(pages.pageInGroup[i]);
        p.image = std::move(images[i]);
        textures.push_back(std::move(p));
    }
    vxdf::WriteTextures(w, textures);
    WriteSprites(w, t, sprites, pages);
    WriteSounds(w, t, sounds);
    WriteObjects(w, t);
    // New instances take ids above every room instance's.
    const int lastId = WriteRooms(w, t, sprites);
    // The header was written first, so its field at byte 12 is filled in place with the last id
    // that WriteRooms returns.
    gen8.PutU32(12, static_cast<uint32_t>(lastId));
    gametables::WriteCodeChunks(w, t);
    return w.Finish();
}

// Sorts sprites into six sheets, named by their index in `sheets`. Avatar sprites go to face/hair
// (2), body (0), or clothing (1) when worn. Finishes go to 4, ui to 5, and furniture to 3, with
// each item's sprite, mask and thumbnail shown once. Each list holds copies of the art. The sheets
// are written in parallel, and the error names the first failing sheet in sheet order.
bool WriteContactSheets(const Tables& t, const SpriteSlots& sprites, const std::string& folder, std::string& error)
{
    using List = std::vector<std::pair<std::string, art::SpriteArt>>;
    struct Sheet {
        const char* file;
        double scale;
        List sprites;
    };
    Sheet sheets[] = {{"bodies.png", 1.0, {}},    {"clothing.png", 0.75, {}}, {"face_hair.png", 1.0, {}},
                      {"furniture.png", 0.6, {}}, {"finishes.png", 0.2, {}},  {"ui.png", 0.5, {}}};
    auto add = [&](int sheet, const gametables::Sprite* s) {
        if (s != nullptr && sprites[static_cast<size_t>(s->index)])
            sheets[sheet].sprites.emplace_back(s->name, *sprites[static_cast<size_t>(s->index)]);
    };
    // Worn clothing: the sprite, or the idle sprite of a walk sprite, of an item with a wardrobe parent.
    auto clothing = [&t](const std::string& name) {
        // A name ending in "Walk" is matched through the sprite named without that suffix.
        const bool walk = name.size() > 4 && name.compare(name.size() - 4, 4, "Walk") == 0;
        const gametables::Sprite* idle = t.SpriteNamed(walk ? name.substr(0, name.size() - 4) : name);
        // Worn means some object uses that sprite and has a parent.
        return idle != nullptr && std::any_of(t.objects.begin(), t.objects.end(), [&](const gametables::Object& o) {
                   return o.sprite == idle->index && o.parent >= 0;
               });
    };
    for (const auto& s : t.sprites) {
        if (s.family == "avatar") {
            const bool face =
                StartsWith(s.name, "sEyes") || StartsWith(s.name, "sMouth") || StartsWith(s.name, "sHair");
            const bool body =
                StartsWith(s.name, "sFemBody") || StartsWith(s.name, "sMalBody") || StartsWith(s.name, "sUnder");
            add(face ? 2 : !body && clothing(s.name) ? 1 : 0, &s);
        } else if (s.family == "finish") {
            add(4, &s);
        } else if (s.family == "ui") {
            add(5, &s);
        }
    }
    // Furniture item by item: its room sprite, footprint and thumbnail side by side.
    std::set<int> shown;
    for (const auto& f : t.furniture)
        for (int index : {f.sprite, f.mask, f.thumb})
            if (shown.insert(index).second) add(3, t.SpriteAt(index));
    std::error_code ignored;
    // A failure here surfaces as a sheet that cannot be written.
    std::filesystem::create_directories(folder, ignored);
    // Each sheet on a thread of its own: each writes its own file.
    std::vector<std::future<bool>> written;
    for (const Sheet& s : sheets)
        written.push_back(std::async(std::launch::async, [&folder, &s] {
            return art::WriteContactSheet(s.sprites, (std::filesystem::path(folder) / s.file).string(), s.scale);
        }));
    bool ok = true;
    // Every future is waited on even after a failure, and only the first failure's message is
    // kept.
    for (size_t i = 0; i < written.size(); ++i)
        if (!written[i].get() && ok) {
            error = (std::filesystem::path(folder) / sheets[i].file).string() + ": the contact sheet cannot be written";
            ok = false;
        }
    return ok;
}

// Waits on synth.get() before any return, so the thread's references to `sounds` and `soundError`
// stay valid. A drawing error is reported ahead of a sound error. Contact sheets are written
// before the data file, so their failure also stops the build.
bool BuildGame(const Tables& t, const Drawers& drawers, const Options& options, std::string& error)
{
    // The music takes a while to encode: it runs beside the drawing.
    SoundEntries sounds;
    std::string soundError;
    auto synth = std::async(std::launch::async, [&] { return MakeSounds(t, sounds, soundError); });
    SpriteSlots sprites;
    const bool drawn = DrawSprites(t, drawers, sprites, error);
    const bool synthesised = synth.get();
    if (!drawn) return false;
    if (!synthesised) {
        error = soundError;
        return false;
    }
    if (!options.contactSheets.empty() && !WriteContactSheets(t, sprites, options.contactSheets, error)) return false;

    const std::vector<uint8_t> bytes = MakeGameData(t, sprites, sounds);
    const std::string temporary = options.output + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // Checked only after close, which flushes, so a failed write or flush is caught together.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = temporary + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    // On failure the ".part" file is removed, and the old output is left as it was.
    std::filesystem::rename(temporary, options.output, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = options.output + ": cannot be replaced";
        return false;
    }
    return true;
}

bool BuildFromSource(const std::string& source, const Drawers& drawers, const Options& options, std::string& error)
{
    const auto tables = gametables::ReadTables(source, error);
    // Short-circuits: if the tables fail to read, ReadTables' message stays in `error`.
    return tables && BuildGame(*tables, drawers, options, error);
}

}  // namespace builder
