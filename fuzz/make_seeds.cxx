// Makes the seed corpora of the chunk fuzz targets (paths, rooms, sprites, sequences) and of the map text
// reader (ds_map) with the data-file writer and the map writer. Each chunk seed is checked to sit
// in exactly the frame its target builds, and the seeds meant to load are loaded.
//   fuzz_make_seeds <corpus folder>     (fuzz/corpus)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chunk_frame.h"
#include "datafile/load_error.h"
#include "ds/ds_map.h"
#include "ds/ds_proxy.h"
#include "ds/ds_text.h"
#include "particle_writer.h"
#include "path_writer.h"
#include "platform/console.h"
#include "room_writer.h"
#include "runner/data_load.h"
#include "seed_frames.h"
#include "sequence_writer.h"
#include "vector_writer.h"
#include "support/game_teardown.h"
#include "value/array.h"
#include "value/gc_thread.h"
#include "value/ref_string.h"

namespace {

using fuzzframe::Area;
using fuzzframe::AreaWriter;
using fuzzframe::FrameWriter;
using fuzzframe::Layout;

// Root of the corpus tree, set by main from its one argument before any seed is made; Save puts
// each corpus in a subfolder of it.
std::filesystem::path g_root;

// Exits with status 1, not 2 as main's usage error does. A seed that fails its checks therefore
// stops the whole run, and no later seed of any corpus is written.
[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
    std::exit(1);
}

// Creates the corpus subfolder if it is missing and truncates any older seed of the same name.
// create_directories throws if it fails. A file that cannot be opened or fully written leaves the
// stream failed and reaches Die.
void Save(const std::string& corpus, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path dir = g_root / corpus;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) Die("cannot write " + (dir / name).string());
}

// One seed of a chunk target: the chunks it puts in the areas, and whether the file loads.
struct ChunkSeed {
    // File name of the seed inside its corpus, also used in every Die message.
    std::string name;
    // Called once per area with the area's index; returns the chunk it wrote into that area.
    AreaWriter write;
    // Expected outcome of loading the spliced file; only seeds meant to be refused set it to
    // false.
    bool loads = true;
};

// For each seed: build the file with the seed's chunks, check that only the areas differ from the
// empty frame, then cut out the used bytes of each area as the fuzz input. It rebuilds the file
// from those bytes the way the target does, loads it, compares the result with seed.loads, and
// only then saves the input.
void MakeChunkSeeds(const std::string& corpus, const std::vector<Area>& areas, const FrameWriter& frame,
                    const std::vector<ChunkSeed>& seeds)
{
    // Built once and shared by every seed. It is the reference both for the frame comparison and
    // for the Splice below, so a seed is tested on the same frame the target uses.
    const Layout empty = fuzzframe::BuildEmpty(areas, frame);
    for (const ChunkSeed& seed : seeds) {
        // Same areas and frame as the empty layout, with the seed's chunks written into the areas.
        const Layout full = fuzzframe::Build(areas, frame, seed.write);
        // Outside the areas (and their size words) the seed's file must be the targets' frame.
        if (full.file.size() != empty.file.size() || full.dataAt != empty.dataAt)
            Die(corpus + "/" + seed.name + ": the areas moved (a text the frame does not pool?)");
        // Marks each area from 4 bytes before its data (its size word) up to the end of its
        // capacity. For example, dataAt 100 and capacity 50 mark offsets 96 to 149. Every other
        // byte must equal the empty file's.
        std::vector<bool> inArea(full.file.size(), false);
        for (size_t i = 0; i < areas.size(); ++i)
            for (size_t k = full.dataAt[i] - 4; k < full.dataAt[i] + areas[i].capacity; ++k) inArea[k] = true;
        for (size_t k = 0; k < full.file.size(); ++k)
            if (!inArea[k] && full.file[k] != empty.file[k])
                Die(corpus + "/" + seed.name + ": the frame differs at offset " + std::to_string(k));

        // Only the used bytes of each area are copied, not its whole capacity. The views borrow
        // these buffers, so parts must stay alive until Splice has run.
        std::vector<std::vector<uint8_t>> parts;
        std::vector<fuzzframe::Part> views;
        for (size_t i = 0; i < areas.size(); ++i) {
            const auto* at = full.file.data() + full.dataAt[i];
            parts.emplace_back(at, at + full.used[i]);
        }
        for (const auto& p : parts) views.push_back({p.data(), p.size()});
        // A single area's bytes are the input as they are; several areas go through JoinParts, the
        // form the target splits back into parts.
        const std::vector<uint8_t> input = areas.size() == 1 ? parts[0] : fuzzframe::JoinParts(parts);

        std::vector<uint8_t> image;
        // The image is what the target builds from the saved input, not the file written by Build.
        // A load test on it therefore checks exactly what the fuzzer will start from.
        if (!fuzzframe::Splice(empty, areas, views, image)) Die(corpus + "/" + seed.name + ": does not fit");
        const auto length = static_cast<uint32_t>(image.size());
        // The && means LoadGameData runs only when GetResolution accepts the image. The length is
        // cast to 32 bits for both calls.
        const bool loaded = GetResolution(image.data(), length) && LoadGameData(image.data(), length);
        // Read right after the load so that the message shown in Die belongs to this seed.
        const std::string error = LoadError_Text();
        // Runs after every load, whether it succeeded or not, so each seed's load starts after the
        // previous game has been ended.
        testsupport::EndPlayedGame();
        // A mismatch either way stops the run; the loader's error text is shown only when a seed
        // meant to load was refused.
        if (loaded != seed.loads)
            Die(corpus + "/" + seed.name + (loaded ? ": loads, but should not" : ": does not load: " + error));
        // Saves the area bytes (input), not the spliced image; the target builds the frame itself.
        Save(corpus, seed.name, input);
    }
}

// ---- Paths ----

vxdf::PathRecord PathOf(const char* name, int kind, bool closed, int precision,
                        std::vector<vxdf::PathPointRecord> points)
{
    // Fills a record field by field. countOverride and the other fields are left at their defaults
    // and are set by the caller where a seed needs them.
    vxdf::PathRecord p;
    p.name = name;
    p.kind = kind;
    p.closed = closed;
    p.precision = precision;
    p.points = std::move(points);
    return p;
}

AreaWriter Paths(std::vector<std::optional<vxdf::PathRecord>> paths)
{
    // The records are captured by copy, so the AreaWriter owns them. The area index is ignored:
    // the same chunk is written whatever area is asked for.
    return [paths](size_t, vxdf::Writer& w) -> vxdf::Chunk& { return vxdf::WritePaths(w, paths); };
}

// Slots that all name one smooth record of far-apart points: each would compute a curve of its
// own, 257 points per point read, some gigabytes from 15 kB (refused).
AreaWriter SharedPath(uint32_t slots, int32_t points)
{
    // Writes the chunk by hand rather than through WritePaths, so that every slot can point at one
    // record.
    return [slots, points](size_t, vxdf::Writer& w) -> vxdf::Chunk& {
        vxdf::Chunk& c = w.Add("PATH");
        // The record starts right after the count word and the slot table. With 2000 slots that is
        // 4 + 8000 = 8004 bytes into the chunk.
        const vxdf::Label record{c.Index(), 4 + 4 * slots};
        c.U32(slots);
        for (uint32_t i = 0; i < slots; ++i) c.Ref(record);
        // The point count written here must match the loop below, which writes that many points of
        // three floats each.
        c.Text("pFar").S32(1).S32(1).S32(8).S32(points);
        // x alternates between 0 and 1000 while y climbs by 10 per point. With 600 points the
        // record holds 7200 bytes of points, which together with the 8000-byte slot table gives
        // the 15 kB of the comment above.
        for (int32_t i = 0; i < points; ++i) c.F32(static_cast<float>(i % 2) * 1000.0f).F32(i * 10.0f).F32(100.0f);
        return c;
    };
}

void MakePaths()
{
    // Four points of three values each, shared by most of the path seeds below.
    const std::vector<vxdf::PathPointRecord> square = {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}, {0, 100, 200}};
    vxdf::PathRecord cut = PathOf("pLine", 0, false, 4, square);
    // The written count says 4000 while only 4 points follow; the seed expects the loader to
    // refuse it.
    cut.countOverride = 4000;
    vxdf::PathRecord negative = PathOf("pLine", 0, false, 4, square);
    negative.countOverride = -1;
    // Close to float's largest value (about 3.4e38), so a sum or difference of two such
    // coordinates exceeds the float range.
    const float huge = 3e38f;
    // Seeds built with a false third field are expected to be refused; all the others must load.
    MakeChunkSeeds(
        "paths", fuzzframe::kPathAreas, fuzzframe::WritePathFrame,
        {
            {"line", Paths({PathOf("pLine", 0, false, 4, square)})},
            {"smooth_closed", Paths({PathOf("pSmooth", 1, true, 8, square), PathOf("pClosed", 0, true, 2, square)})},
            {"slots", Paths({std::nullopt, PathOf("pEmpty", 1, false, 4, {}), std::nullopt,
                             PathOf("pOne", 1, true, 0, {{5, 5, 100}})})},
            {"far", Paths({PathOf("pFar", 1, false, 9, {{-huge, huge, 1}, {huge, -huge, 0}, {0, 0, -5}}),
                           PathOf("pSmooth", 1, true, -3, {{0, 0, 0}, {0, 0, 0}})})},
            {"same_names", Paths({PathOf("pLine", 0, false, 4, square), PathOf("pLine", 1, true, 1, square)})},
            {"count_cut", Paths({cut}), false},
            {"count_negative", Paths({negative}), false},
            {"shared_record", SharedPath(2000, 600), false},
        });
}

// ---- Sprites and backgrounds ----

struct SpriteSet {
    // Texture page entries, written into area 0; their labels are collected while they are
    // written.
    std::vector<vxdf::PageEntry> entries;
    // A function of the labels, since sprite frames can name page entries only once area 0 has
    // been written and its labels are known.
    std::function<std::vector<std::optional<vxdf::SpriteRecord>>(const std::vector<vxdf::Label>&)> sprites;
    std::function<std::vector<std::optional<vxdf::BackgroundRecord>>(const std::vector<vxdf::Label>&)> backgrounds;
};

// Assumes area 0 is written before areas 1 and 2, because those read the labels that area 0 fills.
// Captures of a non-mutable lambda are const, so the labels live behind a shared_ptr that every
// copy of the writer shares. Clearing them on area 0 keeps labels from growing across repeated
// builds with the same writer.
AreaWriter Sprites(SpriteSet set)
{
    auto labels = std::make_shared<std::vector<vxdf::Label>>();
    return [set, labels](size_t area, vxdf::Writer& w) -> vxdf::Chunk& {
        // Area 0 gets the page entries, area 1 the sprites, and any other area the backgrounds.
        switch (area) {
        case 0:
            labels->clear();
            return vxdf::WriteTexturePageEntries(w, set.entries, labels.get());
        case 1:
            return vxdf::WriteSprites(w, set.sprites(*labels));
        default:
            return vxdf::WriteBackgrounds(w, set.backgrounds(*labels));
        }
    };
}

// Cropped and full sizes equal the cut size, so the entry describes an untrimmed frame;
// PageEntries trims one entry by hand.
vxdf::PageEntry Entry(int16_t x, int16_t y, int16_t w, int16_t h, int16_t texture)
{
    vxdf::PageEntry e;
    e.x = x, e.y = y, e.width = w, e.height = h;
    e.croppedWidth = w, e.croppedHeight = h, e.fullWidth = w, e.fullHeight = h;
    e.texture = texture;
    return e;
}

std::vector<vxdf::PageEntry> PageEntries()
{
    // A 12x10 cut placed at offset 2,3 inside a 16x16 full frame.
    vxdf::PageEntry trimmed = Entry(32, 0, 12, 10, 0);
    trimmed.xOffset = 2, trimmed.yOffset = 3, trimmed.fullWidth = 16, trimmed.fullHeight = 16;
    // The order sets the labels: e[0] and e[1] are 16x16 on texture 0, e[2] is 64x32 on texture 1,
    // e[3] is the trimmed entry and e[4] is 40x3. AllSprites and AllBackgrounds index by these
    // positions, and AllSprites reaches e[4], so the list needs all five.
    return {Entry(0, 0, 16, 16, 0), Entry(16, 0, 16, 16, 0), Entry(0, 0, 64, 32, 1), trimmed, Entry(0, 0, 40, 3, 0)};
}

std::vector<std::optional<vxdf::SpriteRecord>> AllSprites(const std::vector<vxdf::Label>& e)
{
    vxdf::SpriteRecord box;
    box.name = "sBox";
    box.frames = {e[0]};
    vxdf::SpriteRecord masks;
    masks.name = "sMasks";
    masks.collisionCheck = 1;
    masks.xOrigin = masks.yOrigin = 8;
    masks.frames = {e[0], e[1]};
    masks.masks = {vxdf::MaskFromRows(16, std::vector<std::string>(16, "########........")),
                   vxdf::MaskFromRows(16, std::vector<std::string>(16, "#.#.#.#.#.#.#.#."))};
    vxdf::SpriteRecord shared;
    shared.name = "sShared";
    shared.collisionCheck = 1;
    // Three frames, one of them trimmed, share a single mask: fewer masks than frames.
    shared.frames = {e[0], e[3], e[1]};
    shared.masks = {vxdf::MaskFromRows(16, std::vector<std::string>(16, "....########...."))};
    vxdf::SpriteRecord old;
    old.name = "sOld";
    old.extended = false;
    old.zeroFrameWord = true;
    old.frames = {e[1]};
    old.masks = {std::vector<uint8_t>(32, 0xF0)};
    vxdf::SpriteRecord vector;
    vector.name = "sVector";
    vector.kind = 1;
    // A vector sprite (kind 1) carries its shape block as the record's tail, built below with
    // WriteVectorBlock.
    vector.frames = {e[2]};
    vxdf::VectorBlock shapes;
    shapes.items = {vxdf::RectShape(1, vxdf::VecFill{}, {{0, 0, 160, 320}})};
    shapes.frames = {vxdf::VecFrame{{0, 160, 0, 320}, {vxdf::VecObject{}}}};
    shapes.bounds[1] = 160, shapes.bounds[3] = 320;
    shapes.maskWidth = 8, shapes.maskHeight = 16;
    shapes.masks = {{0xFF}};
    vector.tail = vxdf::WriteVectorBlock(shapes);
    vxdf::SpriteRecord skeleton;
    skeleton.name = "sSkeleton";
    skeleton.kind = 2;
    skeleton.frames = {e[2]};
    skeleton.tail = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // version 2, no texts: no skeleton
    vxdf::SpriteRecord big;
    big.name = "sBig";
    // Width 40 and height 3 match the 40-column, 3-row mask below, and the bounding box ends at 39
    // and 2, one less than each.
    big.width = 40;
    big.height = 3;
    big.bboxRight = 39, big.bboxBottom = 2;
    big.bboxMode = 2;
    big.collisionCheck = 1;
    big.xOrigin = 20;
    big.yOrigin = 1;
    // The second frame is a default Label, which names no page entry.
    big.frames = {e[4], vxdf::Label{}};
    big.masks = {vxdf::MaskFromRows(40, {"#......................................#", "####################....................",
                                         "....................####################"})};
    // The nullopt leaves an empty slot at index 2, between sMasks and sShared.
    return {box, masks, std::nullopt, shared, old, vector, skeleton, big};
}

// Holds one empty slot at index 1 and one record, bNoEntry, that names no page entry.
std::vector<std::optional<vxdf::BackgroundRecord>> AllBackgrounds(const std::vector<vxdf::Label>& e)
{
    vxdf::BackgroundRecord plain;
    plain.name = "bPlain";
    plain.entry = e[2];
    plain.version = 1;
    vxdf::BackgroundRecord tiles;
    tiles.name = "bTiles";
    tiles.entry = e[2];
    tiles.tileWidth = tiles.tileHeight = 16;
    tiles.tileColumns = 4;
    tiles.framesPerTile = 2;
    tiles.tileCount = 8;
    tiles.frameLength = 100000;
    // 8 tiles at 2 frames each give 16 ids, and i / 2 maps them to 0,0,1,1,…,7,7.
    for (uint32_t i = 0; i < 16; ++i) tiles.tileIds.push_back(i / 2);
    vxdf::BackgroundRecord none;
    none.name = "bNoEntry";
    return {plain, std::nullopt, tiles, none};
}

void MakeSprites()
{
    // Empty lists, so the area still holds its chunk but with no records in it.
    const auto noSprites = [](const std::vector<vxdf::Label>&) { return std::vector<std::optional<vxdf::SpriteRecord>>{}; };
    const auto noBackgrounds = [](const std::vector<vxdf::Label>&) {
        return std::vector<std::optional<vxdf::BackgroundRecord>>{};
    };
    const auto oneMask = [](const std::vector<vxdf::Label>& e) {
        vxdf::SpriteRecord s;
        s.name = "sMasks";
        s.collisionCheck = 1;
        s.frames = {e[0]};
        s.masks = {vxdf::MaskFromRows(16, std::vector<std::string>(16, "#...#...#...#..."))};
        return std::vector<std::optional<vxdf::SpriteRecord>>{s};
    };
    // 1000 frames per tile times 1000 tiles ask for a million tile ids while the record lists
    // none; expected to be refused.
    const auto cutTiles = [](const std::vector<vxdf::Label>& e) {
        vxdf::BackgroundRecord b;
        b.name = "bTiles";
        b.entry = e[0];
        b.framesPerTile = 1000;
        b.tileCount = 1000;
        return std::vector<std::optional<vxdf::BackgroundRecord>>{b};
    };
    // A 4000x4000 sprite with one 64-byte mask, far smaller than such a frame's mask; expected to
    // be refused.
    const auto cutMasks = [](const std::vector<vxdf::Label>& e) {
        vxdf::SpriteRecord s;
        s.name = "sBig";
        s.width = 4000;
        s.height = 4000;
        s.frames = {e[0]};
        s.masks = {std::vector<uint8_t>(64, 0xFF)};
        return std::vector<std::optional<vxdf::SpriteRecord>>{s};
    };
    // Found by fuzzing: a mask of no rows on a sprite 268435472 pixels wide, whose boxes overlap
    // over hundreds of millions of columns (now refused: no texture page holds such a frame).
    const auto flatMask = [](const std::vector<vxdf::Label>& e) {
        vxdf::SpriteRecord s;
        s.name = "sBig";
        s.width = 268435472;
        s.height = 0;
        s.bboxLeft = -530290000, s.bboxRight = 1197440000, s.bboxTop = s.bboxBottom = -1075310000;
        s.collisionCheck = 1;
        s.frames = {e[0]};
        s.masks = {std::vector<uint8_t>{}};
        // The same record in two slots.
        return std::vector<std::optional<vxdf::SpriteRecord>>{s, s};
    };
    // Each seed uses all five page entries, except one_mask, which uses a single 16x16 entry on
    // texture 1.
    MakeChunkSeeds("sprites", fuzzframe::kSpriteAreas, fuzzframe::WriteSpriteFrame,
                   {
                       {"all", Sprites({PageEntries(), AllSprites, AllBackgrounds})},
                       {"sprites_only", Sprites({PageEntries(), AllSprites, noBackgrounds})},
                       {"backgrounds_only", Sprites({PageEntries(), noSprites, AllBackgrounds})},
                       {"one_mask", Sprites({{Entry(0, 0, 16, 16, 1)}, oneMask, noBackgrounds})},
                       {"tiles_cut", Sprites({PageEntries(), noSprites, cutTiles}), false},
                       {"masks_cut", Sprites({PageEntries(), cutMasks, noBackgrounds}), false},
                       {"found_flat_mask_wide", Sprites({PageEntries(), flatMask, noBackgrounds}), false},
                   });
}

// ---- Rooms ----

vxdf::RoomLayer Layer(const char* name, int id, int kind, int depth)
{
    vxdf::RoomLayer l;
    l.name = name;
    l.id = id;
    l.kind = kind;
    l.depth = depth;
    return l;
}

// A room with every kind of layer, views, legacy backgrounds and tiles.
vxdf::Room FullRoom()
{
    using namespace fuzzframe;
    vxdf::Room room;
    room.name = "r0";
    room.caption = "Room caption";
    room.flags = 0x20000 | 1;
    room.creationCode = kRoomCodeRoom;
    // The instance ids given here are the ones the instances layer lists further down; the two
    // must agree.
    vxdf::RoomInstance first = vxdf::Placed(0, 100001, 10, 10);
    first.creationCode = kRoomCodeCreation;
    first.preCreateCode = kRoomCodePreCreate;
    vxdf::RoomInstance child = vxdf::Placed(1, 100002, 20, 20);
    child.xscale = -2;
    child.angle = 45;
    room.instances = {first, child, vxdf::Placed(0, 100003, -10, 700)};
    vxdf::RoomView view;
    view.visible = 1;
    view.object = 0;
    vxdf::RoomView second = view;
    second.xport = 320, second.wport = 320, second.wview = 200, second.hview = 100;
    room.views = {view, second};
    vxdf::RoomBackground back;
    back.visible = 1;
    back.index = 0;
    back.hspeed = 2;
    room.backgrounds = {back};
    vxdf::RoomTile tile;
    // A copy of the default tile, moved in x and depth and given a negative xscale.
    vxdf::RoomTile moved = tile;
    moved.x = 40, moved.depth = 100, moved.id = 10000002, moved.xscale = -1;
    room.tiles = {tile, moved};

    vxdf::RoomLayer instances = Layer("Instances", 1, 2, 0);
    // Names every instance placed in the room by its id.
    instances.instances = {100001, 100002, 100003};
    vxdf::RoomLayer background = Layer("Back", 2, 1, 1000);
    background.background.spriteIndex = 0;
    background.background.htiled = 1;
    background.background.imageSpeed = 0.5f;
    vxdf::RoomLayer assets = Layer("Assets", 3, 3, -100);
    vxdf::RoomTile assetTile;
    assetTile.id = 10000003;
    assets.tiles = {assetTile};
    vxdf::RoomLayerAsset sprite;
    sprite.name = "spriteA";
    sprite.x = 30;
    sprite.speed = 2;
    assets.sprites = {sprite};
    vxdf::RoomLayerAsset sequence = sprite;
    sequence.name = "sequenceA";
    assets.sequences = {sequence};
    vxdf::RoomLayerAsset particles = sprite;
    particles.name = "particlesA";
    assets.particles = {particles};
    vxdf::RoomLayer tilemap = Layer("Tiles", 4, 4, 50);
    tilemap.tileset = 0;
    tilemap.cellsWide = 4;
    tilemap.cellsHigh = 3;
    // 12 cells, matching 4 wide times 3 high.
    tilemap.cells = {0, 1, 2, 3, 4, 5, 6, 7, 0x10000001, 0x20000002, 0x7FFFFFFF, 0};
    vxdf::RoomLayer effect = Layer("Effect", 5, 6, -200);
    effect.effectType = "_filter_tintfilter";
    effect.params = {{1, "g_TintCol", "#FF00FF80"}, {0, "g_Intensity", "0.5"}, {2, "g_Texture", "sA"}};
    vxdf::RoomLayer emptyLayer = Layer("Empty", 6, 5, 10);
    // Six layers, each with a different kind.
    room.layers = {instances, background, assets, tilemap, effect, emptyLayer};
    return room;
}

// Its one instances layer lists the id of every placed instance, so the layer and the instance
// list agree.
vxdf::Room PlainRoom(const char* name, std::vector<vxdf::RoomInstance> placed, int layerId, const char* layerName)
{
    vxdf::Room room;
    room.name = name;
    room.instances = std::move(placed);
    vxdf::RoomLayer layer = Layer(layerName, layerId, 2, 0);
    for (const vxdf::RoomInstance& i : room.instances) layer.instances.push_back(i.id);
    room.layers = {layer};
    return room;
}

AreaWriter Rooms(std::vector<std::optional<vxdf::Room>> rooms)
{
    // Owns its rooms by copy and ignores the area index, as Paths does.
    return [rooms](size_t, vxdf::Writer& w) -> vxdf::Chunk& { return vxdf::WriteRooms(w, rooms); };
}

// Room slots that all name one record whose instance list names one instance record many times:
// each room would copy the whole list, 1.6 GB and a minute from 32 kB (refused).
AreaWriter SharedRoom(uint32_t slots, uint32_t instances)
{
    // Each slot points at one room record whose instance list points many times at one instance
    // record. With 4000 slots and 4000 instances, room sits at 16004, empty at 16100, list at
    // 16104 and instance at 16104 + 4 + 16000 = 32108: the 32 kB of the comment above.
    return [slots, instances](size_t, vxdf::Writer& w) -> vxdf::Chunk& {
        vxdf::Chunk& c = w.Add("ROOM");
        const uint32_t room = 4 + 4 * slots;
        const uint32_t empty = room + 96, list = empty + 4, instance = list + 4 + 4 * instances;
        c.U32(slots);
        for (uint32_t i = 0; i < slots; ++i) c.Ref({c.Index(), room});
        // The room's text and scalar fields, all written by hand in order.
        c.Text("r0").U32(0).S32(640).S32(480).S32(30).S32(0).U32(0).S32(1).S32(-1).U32(0);
        // Three of the four lists point at the same empty list, and the third points at the
        // instance list.
        c.Ref({c.Index(), empty}).Ref({c.Index(), empty}).Ref({c.Index(), list}).Ref({c.Index(), empty});
        // Pads the room record so that it ends exactly 96 bytes after it began, where empty is
        // placed.
        c.Zeros(4 + 16 + 12).U32(0).U32(0);
        // The shared empty list: a zero count.
        c.U32(0);
        c.U32(instances);
        // Every entry points at the same instance record, which follows the list.
        for (uint32_t i = 0; i < instances; ++i) c.Ref({c.Index(), instance});
        c.S32(10).S32(10).S32(0).S32(100001).S32(-1).F32(1).F32(1).F32(1).S32(0).U32(0xFFFFFFFF).F32(0).S32(-1);
        return c;
    };
}

void MakeRooms()
{
    vxdf::Room r1 = PlainRoom("r1", {vxdf::Placed(0, 100004, 30, 30), vxdf::Placed(1, 100002, 40, 40)}, 7, "Instances");
    vxdf::Room r2 = PlainRoom("r2", {vxdf::Placed(0, 100005, 50, 50)}, 8, "Things");
    r2.persistent = 1;
    // Legacy rooms: no layer block, the backgrounds and tiles of the room itself.
    vxdf::Room legacy = FullRoom();
    legacy.name = "r1";
    legacy.flags = 0;
    legacy.layers.clear();
    // Odd but well-formed content: unknown objects, an instance twice, layers naming missing
    // instances, a tilemap without tileset, an assets layer without lists, negative sizes.
    const std::vector<vxdf::RoomInstance> oddOnes = {vxdf::Placed(7, 100006, 0, 0), vxdf::Placed(0, 100006, 1, 1),
                                                     vxdf::Placed(-1, 100007, 2, 2)};
    vxdf::Room odd = PlainRoom("r2", oddOnes, 9, "Things");
    // An id that no instance of this room has.
    odd.layers[0].instances.push_back(123456);
    vxdf::RoomLayer noTileset = Layer("Tiles", 10, 4, 0);
    noTileset.tileset = -1;
    vxdf::RoomLayer noLists = Layer("Assets", 11, 3, 0);
    noLists.assetListsAbsent = true;
    vxdf::RoomLayer wrongSprite = Layer("Back", 12, 1, 0);
    wrongSprite.background.spriteIndex = 99;
    wrongSprite.background.stretch = 1;
    odd.layers.insert(odd.layers.end(), {noTileset, noLists, wrongSprite});
    odd.width = -5;
    odd.speed = 0;
    vxdf::RoomView wide;
    wide.visible = 1;
    // A zero-width view, a negative-height view, and an object index past any object.
    wide.wview = 0, wide.hview = -10, wide.object = 55;
    // Found by fuzzing: ports at the ends of the int range, whose sums and differences overflowed.
    vxdf::RoomView far;
    far.visible = 1;
    // xport plus wport would be INT32_MIN − 193, below the int range.
    far.xport = std::numeric_limits<int32_t>::min(), far.wport = -193;
    // yport plus hport would be INT32_MAX + 5, above the int range.
    far.yport = std::numeric_limits<int32_t>::max(), far.hport = 5;
    odd.views = {wide, far};
    odd.flags |= 1;
    vxdf::Room tooManyViews = PlainRoom("r0", {}, 1, "Instances");
    // Nine views; expected to be refused.
    tooManyViews.views.assign(9, vxdf::RoomView{});
    vxdf::Room badTilemap = PlainRoom("r0", {}, 1, "Instances");
    vxdf::RoomLayer big = Layer("Tiles", 2, 4, 0);
    big.tileset = 0;
    // 1000 × 1000 cells named while no cells are given; expected to be refused.
    big.cellsWide = 1000;
    big.cellsHigh = 1000;
    badTilemap.layers.push_back(big);

    MakeChunkSeeds("rooms", fuzzframe::kRoomAreas, fuzzframe::WriteRoomFrame,
                   {
                       {"three_rooms", Rooms({FullRoom(), r1, r2})},
                       {"legacy_room", Rooms({legacy, r2})},
                       {"odd_rooms", Rooms({odd, std::nullopt, FullRoom()})},
                       {"empty_slots", Rooms({std::nullopt, r1, std::nullopt})},
                       {"too_many_views", Rooms({tooManyViews}), false},
                       {"tilemap_cut", Rooms({badTilemap}), false},
                       {"shared_room", SharedRoom(4000, 4000), false},
                   });
}

// ---- Map texts ----

void SaveMapText(const std::string& name, bool legacy, const std::string& text)
{
    // The first byte carries the legacy flag, 1 or 0, and the map text follows it.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(legacy ? 1 : 0)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    Save("ds_map", name, bytes);
}

RValue Real(double v)
{
    RValue r;
    r.val = v;
    r.flags = 0;
    r.kind = VALUE_REAL;
    return r;
}

// r is set to undefined before the string is created in it, so the string is built into a value
// with a known kind.
RValue Text(const char* text)
{
    RValue r;
    SetUndefined(&r);
    VXCreateString(&r, text);
    return r;
}

void MakeMaps()
{
    // The current record form, written by the map itself.
    CDS_Map map;
    RValue k1 = Text("a"), v1 = Real(1.0);
    RValue k2 = Real(2.5), v2 = Text("two and a half");
    RValue k3 = Text("list"), v3;
    // A two-element array holding a real and a string.
    v3.pArray = ARRAY_RefAlloc();
    v3.flags = 0;
    v3.kind = VALUE_ARRAY;
    Array_SetLength(v3.pArray, 2);
    v3.pArray->m_Array[0] = Real(7.0);
    SetUndefined(&v3.pArray->m_Array[1]);
    VXCreateString(&v3.pArray->m_Array[1], "seven");
    RValue k4 = Text("nothing"), v4;
    // Clears the whole payload word before setting the kind.
    v4.v64 = 0;
    v4.flags = 0;
    v4.kind = VALUE_UNDEFINED;
    RValue k5 = Text("big"), v5;
    // A value wider than 32 bits, so an int64 that does not fit in an int32.
    v5.v64 = 0x123456789A;
    v5.flags = 0;
    v5.kind = VALUE_INT64;
    map.Add(&k1, &v1);
    map.Add(&k2, &v2);
    map.Add(&k3, &v3);
    map.Add(&k4, &v4);
    map.Add(&k5, &v5);
    std::string written;
    map.WriteToString(written);
    SaveMapText("record_403", false, written);
    // The same text saved a second time with the legacy flag set.
    SaveMapText("record_403_legacy_flag", true, written);
    // Frees the keys and values stored in the map, then the originals, before the map is cleared.
    map.ForEach([](MapStore* s) {
        DS_FreeReadValue(&s->m_key);
        DS_FreeReadValue(&s->m_value);
    });
    for (RValue* v : {&k1, &v1, &k2, &v2, &k3, &v3, &k4, &v4, &k5, &v5}) DS_FreeReadValue(v);
    // The proxy is kept, detached before Clear and freed afterwards.
    DS_GCProxy* proxy = map.m_pProxy;
    DS_DetachProxy(map.m_pProxy);
    map.Clear();
    if (proxy != nullptr) proxy->Free(false);

    // The older headers: 402 (arrays as one row or rows) and 401 (rows only), by hand.
    DS_Record r402;
    r402.WriteInt(402);
    r402.WriteInt(2);
    r402.WriteInt(VALUE_STRING), r402.WriteText("k", 1);
    // The first entry's value is one row of two items: a real and a string.
    r402.WriteInt(VALUE_ARRAY), r402.WriteInt(1), r402.WriteInt(2);
    r402.WriteInt(VALUE_REAL), r402.WriteDouble(1.5), r402.WriteInt(VALUE_STRING), r402.WriteText("x", 1);
    r402.WriteInt(VALUE_REAL), r402.WriteDouble(3.0);
    // The second entry's value has two rows, the first holding one real and the second empty.
    r402.WriteInt(VALUE_ARRAY), r402.WriteInt(2);
    r402.WriteInt(1), r402.WriteInt(VALUE_REAL), r402.WriteDouble(4.0);
    r402.WriteInt(0);
    SaveMapText("record_402", false, r402.ToString());
    DS_Record r401;
    r401.WriteInt(401);
    r401.WriteInt(3);
    // Three entries: "k" to a bool, −0.0 to an int32, and 0.0 to an array of one row holding the
    // string "row".
    r401.WriteInt(VALUE_STRING), r401.WriteText("k", 1), r401.WriteInt(VALUE_BOOL), r401.WriteDouble(1.0);
    r401.WriteInt(VALUE_REAL), r401.WriteDouble(-0.0), r401.WriteInt(VALUE_INT32), r401.WriteInt(-7);
    r401.WriteInt(VALUE_REAL), r401.WriteDouble(0.0), r401.WriteInt(VALUE_ARRAY), r401.WriteInt(1);
    r401.WriteInt(1), r401.WriteInt(VALUE_STRING), r401.WriteText("row", 3);
    SaveMapText("record_401", false, r401.ToString());
    // A record refused after its first entry: a nested array deeper than the reader takes.
    DS_Record deep;
    deep.WriteInt(403);
    deep.WriteInt(2);
    deep.WriteInt(VALUE_REAL), deep.WriteDouble(1.0), deep.WriteInt(VALUE_REAL), deep.WriteDouble(2.0);
    deep.WriteInt(VALUE_STRING), deep.WriteText("deep", 4);
    // 70 nested one-element arrays. The first entry is well formed, so the refusal comes only
    // after it has been read.
    for (int i = 0; i < 70; ++i) deep.WriteInt(VALUE_ARRAY), deep.WriteInt(1);
    deep.WriteInt(VALUE_REAL), deep.WriteDouble(0.0);
    SaveMapText("record_refused_late", false, deep.ToString());

    // The colon form: kind digit (bit 0 key, bit 1 value a string), key, value.
    SaveMapText("colon_one", false, "1:61,3FF0000000000000");
    SaveMapText("colon_two", false, "1:61,3FF0000000000000,1:62,4000000000000000");
    SaveMapText("colon_kinds", false, "0:4000000000000000,3FF0000000000000:3:6869,7468657265:2:7FF8000000000000,6E616E");
    // A cut-off text, saved with the legacy flag.
    SaveMapText("colon_cut", true, "3:6,:1:");
    // The same key twice.
    SaveMapText("colon_duplicate", false, "1:61,3FF0000000000000,1:61,4000000000000000");
}

// Whole files of the three chunks: every track kind, nesting, links, curves and moments.
void MakeSequences()
{
    vxdf::CurveRecord curve{"ease", {{"x", 1, 4, {{0, 0}, {0.5f, 1}, {1, 0}}}, {"y", 2, 2, {{0, 0, 0, 0, 0.2f, 1}, {1, 1}}}}};
    vxdf::SequenceRecord s;
    s.name = "seq";
    s.messages = {{59.9999f, 1, 0, 0, {{0, {"hello"}}}}};
    auto track = [](const char* model, std::vector<vxdf::KeyWord> words) {
        vxdf::TrackRecord t;
        t.model = std::string("QS") + model;
        t.name = model;
        t.keys = {{0, 10, 0, 0, {{0, words}}}, {10, 5, 1, 0, {{1, words}}}};
        return t;
    };
    using K = vxdf::KeyWord;
    vxdf::TrackRecord group;
    group.model = "QSGroupTrack";
    group.tags = {{1, 0}, {2, 0}};
    group.subTracks = {track("BoolTrack", {K::I(1)}), track("TextTrack", {K::T("t"), K::I(1), K::I(3), K::I(0)})};
    vxdf::TrackRecord real = track("RealTrack", {K::F(1), K::I(1), K::I(-1), K::C(curve)});
    real.resources = {{"QSAnimCurve", curve}};
    vxdf::TrackRecord linked = track("GraphicTrack", {K::I(2)});
    linked.tags = {{0, 0}};
    s.tracks = {track("GraphicTrack", {K::I(1)}), group, real, track("ColourTrack", {K::I(-1), K::I(0), K::I(0)}),
                track("AudioTrack", {K::I(0), K::I(0), K::I(0)}), track("SpriteFramesTrack", {K::I(0)}),
                track("StringTrack", {K::T("s")}), linked};
    s.events = {{0, "abs"}};
    s.moments = {{5, 0, 0, 0, {{0, 1, "abs"}, {1, 0, ""}}}};
    vxdf::Writer w;
    // The curve, sequence and timeline chunks go into one writer, and so into one file. These
    // seeds are whole files, saved without the frame and load checks of MakeChunkSeeds.
    vxdf::WriteCurves(w, {curve});
    vxdf::WriteSequences(w, {s, std::nullopt});
    vxdf::WriteTimelines(w, {vxdf::TimelineRecord{"tl", {{1, {}}, {5, {}}}}, std::nullopt});
    Save("sequences", "everything", w.Finish());
    vxdf::Writer small;
    // A sequence with every field left at its default.
    vxdf::WriteSequences(small, {vxdf::SequenceRecord{}});
    Save("sequences", "empty_sequence", small.Finish());
}

// Particle-system assets: systems naming emitters in both orders, every emitter field set, and a
// system whose count names more emitters than it lists.
void MakeParticles()
{
    vxdf::ParticleEmitterRecord a;
    a.name = "sparks";
    a.mode = 1;
    a.number = 30;
    a.distribution = 1;
    a.regionShape = 1;
    a.width = a.height = 16;
    a.shape = 3;
    a.animate = a.random = true;
    a.colour[0] = 0x80FF0000;
    a.additive = true;
    a.lifeMin = 10;
    a.lifeMax = 20;
    a.speed[0] = 1;
    a.speed[1] = 3;
    a.gravAmount = 0.2f;
    a.deathType = 1;
    a.deathNumber = 2;
    vxdf::ParticleEmitterRecord b;
    b.name = "smoke";
    b.sprite = 0;
    b.stepType = 0;
    b.stepNumber = -3;
    vxdf::Writer w;
    // "fire" lists the emitters as 0,1 and "rev" as 1,0; neither gives a count of its own.
    vxdf::WriteParticleSystems(w, {{"fire", 3, 4, 1, {0, 1}, std::nullopt}, {"rev", 0, 0, 0, {1, 0}, std::nullopt}});
    vxdf::WriteParticleEmitters(w, {a, b});
    Save("particles", "two_systems", w.Finish());
    vxdf::Writer damaged;
    // A count of 9 while the list names one emitter and the emitter chunk holds only one.
    vxdf::WriteParticleSystems(damaged, {{"long", 0, 0, 0, {0}, 9}});
    vxdf::WriteParticleEmitters(damaged, {a});
    Save("particles", "count_past_list", damaged.Finish());
}

// Vector data blocks of each head form: a bitmap, a gradient and a bitmap fill, lines with
// fringes, a clip and mask streams.
void MakeVectorBlocks()
{
    // One file per head version, 4 through 8.
    for (int version : {4, 5, 6, 7, 8}) {
        vxdf::VectorBlock b;
        b.version = version;
        vxdf::VecItem bitmap;
        bitmap.type = 2;
        bitmap.id = 9;
        // The bitmap format depends on the version: 5 for version 4, 6 for the others.
        bitmap.format = version == 4 ? 5 : 6;
        bitmap.width = bitmap.height = 2;
        bitmap.image.assign(16, 1);
        bitmap.palette = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF};
        vxdf::VecFill gradient;
        gradient.type = 2;
        // The gradient kind alternates with the version: 0 for even versions, 1 for odd.
        gradient.kind = version % 2;
        gradient.tpe = 0;
        gradient.records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
        vxdf::VecItem shape = vxdf::RectShape(4, gradient, {{0, 0, 200, 200}, {200, 0, 400, 200}});
        vxdf::VecFill bitmapFill;
        bitmapFill.type = 3;
        bitmapFill.bitmapId = 9;
        vxdf::VecSubshape& sub = shape.subshapes[0];
        sub.fills.push_back(bitmapFill);
        sub.meshes[1].fillStyle = 1;
        sub.lineColours = {0xFF00FF00u};
        sub.meshes[0].lineStyle = 0;
        sub.meshes[0].lineVerts = {0, 0, 20, 0, 20, 200};
        sub.meshes[0].lineTris = {0, 1, 2};
        sub.meshes[0].lineAAEdges = {0, 1};
        sub.meshes[0].lineAAOffsets = {0, -1, 0, -1, 1, 0};
        b.items = {bitmap, shape, vxdf::RectShape(5, vxdf::VecFill{}, {{0, 0, 100, 400}})};
        vxdf::VecFrame frame;
        frame.objects = {vxdf::PlaceItem(2, 1, 3), vxdf::PlaceItem(1, 2)};
        b.frames = {frame, frame};
        b.bounds[1] = b.bounds[3] = 400;
        // Masks are written only from version 6 on.
        if (version >= 6) {
            b.maskWidth = 10, b.maskHeight = 3;
            // One mask built from 10x3 rows and one given as raw bytes.
            b.masks = {vxdf::RunLengthMask({"##########", "#...##...#", ".........."}), {0x83, 0x05, 0x89}};
        }
        Save("vector_block", "version_" + std::to_string(version), vxdf::WriteVectorBlock(b));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Exits with 2 on a wrong argument count, distinct from Die's 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    dbg_csol->m_silent = true;
    rel_csol->m_silent = true;
    init_csol->m_silent = true;
    // Set before any value is created by the Make functions.
    g_fGarbageCollection = false;
    // Each function writes its own corpus folder. A failing seed ends the run in Die, so the
    // sections after it are not written.
    MakePaths();
    MakeSprites();
    MakeRooms();
    MakeMaps();
    MakeSequences();
    MakeParticles();
    MakeVectorBlocks();
    std::printf("seeds written to %s\n", argv[1]);
    return 0;
}
