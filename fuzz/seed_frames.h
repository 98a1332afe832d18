// The data files the chunk fuzz targets wrap their input in, shared with the seed maker so that
// the seeds' offsets match the files the targets build.
#pragma once

#include <string>
#include <vector>
#include "background_writer.h"
#include "chunk_frame.h"
#include "datafile_writer.h"
#include "objt_writer.h"
#include "room_units.h"
#include "sprite_writer.h"

namespace fuzzframe {

// ---- Paths: the PATH chunk of a game with nothing else ----

inline const std::vector<Area> kPathAreas = {{"PATH", 16384}};

inline void WritePathFrame(vxdf::Writer& w, const AreaWriter& area)
{
    PoolTexts(w, {"pLine", "pSmooth", "pClosed", "pEmpty", "pOne", "pFar"});
    vxdf::WriteHeader(w, vxdf::Header{});
    vxdf::WriteOptions(w, vxdf::Options{});
    area(0, w);
}

// ---- Sprites and backgrounds: their page entries, records and masks ----
// Two texture pages that are not in the file (256 x 256 and 64 x 32); the areas hold the page
// entries (TPAG), the sprites (SPRT) and the backgrounds (BGND).

inline const std::vector<Area> kSpriteAreas = {{"TPAG", 4096}, {"SPRT", 16384}, {"BGND", 8192}};

inline void WriteSpriteFrame(vxdf::Writer& w, const AreaWriter& area)
{
    PoolTexts(w, {"sBox", "sMasks", "sShared", "sOld", "sVector", "sSkeleton", "sBig", "bPlain", "bTiles",
                  "bNoEntry"});
    vxdf::WriteHeader(w, vxdf::Header{});
    vxdf::WriteOptions(w, vxdf::Options{});
    vxdf::TexturePage big;
    big.width = big.height = 256;
    vxdf::TexturePage small;
    small.width = 64;
    small.height = 32;
    vxdf::WriteTextures(w, {big, small});
    area(0, w);
    area(1, w);
    area(2, w);
}

// ---- Rooms: the ROOM chunk of a game with objects, code, a sprite and a tileset ----
// The code entries are those of room_units.h. Object 0 (oA) has step, create, alarm and room
// start/end events; object 1 (oP) is its persistent child with sprite 0.

constexpr int kRoomCodeEvent = roomunits::kEvent;
constexpr int kRoomCodeCreate = roomunits::kCreate;
constexpr int kRoomCodeRoom = roomunits::kRoomCreation;
constexpr int kRoomCodeCreation = roomunits::kCreationCode;
constexpr int kRoomCodePreCreate = roomunits::kPreCreateCode;

inline const std::vector<Area> kRoomAreas = {{"ROOM", 32768}};

inline void WriteRoomFrame(vxdf::Writer& w, const AreaWriter& area)
{
    PoolTexts(w, {"r0", "r1", "r2", "rEmpty", "Room caption", "Instances", "Things", "Back", "Assets", "Tiles",
                  "Effect", "Empty", "spriteA", "sequenceA", "particlesA", "_filter_tintfilter", "g_TintCol",
                  "#FF00FF80", "g_Intensity", "0.5", "g_Texture", "sA", "tT"});
    vxdf::Header header;
    header.roomOrder = {0, 1, 2};
    header.maxInstanceId = 100010;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options{});
    std::vector<vxdf::CodeRecord> code;
    for (const char* name : roomunits::kNames) code.push_back({name});
    vxdf::WriteCode(w, code);

    vxdf::TexturePage page;
    page.width = page.height = 64;
    vxdf::WriteTextures(w, {page});
    vxdf::PageEntry entry;
    entry.width = entry.height = entry.croppedWidth = entry.croppedHeight = entry.fullWidth = entry.fullHeight = 16;
    vxdf::PageEntry tiles = entry;
    tiles.x = 16;
    tiles.width = tiles.croppedWidth = tiles.fullWidth = 32;
    std::vector<vxdf::Label> entries;
    vxdf::WriteTexturePageEntries(w, {entry, tiles}, &entries);
    vxdf::SpriteRecord sprite;
    sprite.name = "sA";
    sprite.frames = {entries[0]};
    sprite.masks = {vxdf::MaskFromRows(16, std::vector<std::string>(16, "####....####...."))};
    vxdf::WriteSprites(w, {sprite});
    vxdf::BackgroundRecord tileset;
    tileset.name = "tT";
    tileset.entry = entries[1];
    tileset.tileWidth = tileset.tileHeight = 8;
    tileset.tileColumns = 4;
    tileset.framesPerTile = 1;
    tileset.tileCount = 8;
    for (uint32_t i = 0; i < 8; ++i) tileset.tileIds.push_back(i);
    vxdf::WriteBackgrounds(w, {tileset});

    vxdf::ObjectRecord a;
    a.name = "oA";
    a.events = {
        {0, {{0, kRoomCodeCreate}}},                          // create
        {2, {{0, kRoomCodeEvent}}},                           // alarm 0
        {3, {{0, kRoomCodeEvent}, {1, kRoomCodeEvent}}},      // step, begin step
        {7, {{4, kRoomCodeEvent}, {5, kRoomCodeEvent}}},      // room start, room end
    };
    vxdf::ObjectRecord p;
    p.name = "oP";
    p.parent = 0;
    p.persistent = true;
    p.sprite = 0;
    vxdf::WriteObjects(w, {a, p});
    area(0, w);
}

}  // namespace fuzzframe
