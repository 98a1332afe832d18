// "ROOM": room records with their backgrounds, views, instances, tiles and layer blocks, in the
// layouts of format version 15 and later.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct RoomBackground {
    int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0;
    int32_t htiled = 1, vtiled = 1, hspeed = 0, vspeed = 0, stretch = 0;
};

struct RoomView {
    int32_t visible = 0;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
    int32_t object = -1;
};

struct RoomInstance {
    int32_t x = 0, y = 0, objectIndex = 0, id = 100001, creationCode = -1;
    float xscale = 1, yscale = 1, imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
    int32_t preCreateCode = -1;
};

// An instance of `object` with room id `id` standing at (x, y), everything else as the defaults.
inline RoomInstance Placed(int32_t object, int32_t id, int32_t x, int32_t y)
{
    RoomInstance r;
    r.objectIndex = object;
    r.id = id;
    r.x = x;
    r.y = y;
    return r;
}

// Legacy tiles of the room and tiles of an assets layer share this record.
struct RoomTile {
    int32_t x = 0, y = 0, index = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 10000001;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

// A value of "" writes the offset 0.
struct RoomEffectParam {
    int32_t type = 0;  // 0 real, 1 colour, 2 sampler
    std::string name;
    std::string value;
};

struct RoomLayerBackground {
    int32_t visible = 1, foreground = 0, spriteIndex = -1, htiled = 0, vtiled = 0, stretch = 0;
    uint32_t colour = 0xFFFFFFFF;
    float imageIndex = 0, imageSpeed = 1;
    int32_t speedType = 0;
};

// Sprite, sequence and particle-system records of an assets layer. `speed` is the image speed of
// a sprite and the speed scale of a sequence; `position` the image index of a sprite and the head
// position of a sequence.
struct RoomLayerAsset {
    std::string name;
    int32_t index = 0, x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float speed = 1;
    int32_t speedType = 0;
    float position = 0, angle = 0;
};

struct RoomLayer {
    std::string name = "Layer";
    int32_t id = 0, kind = 5, depth = 0;
    float xoffset = 0, yoffset = 0, hspeed = 0, vspeed = 0;
    int32_t visible = 1, effectEnabled = 1;
    std::string effectType;  // "": no effect info
    std::vector<RoomEffectParam> params;
    RoomLayerBackground background;                           // kind 1
    std::vector<int32_t> instances;                           // kind 2
    std::vector<RoomTile> tiles;                              // kind 3, with the three below
    std::vector<RoomLayerAsset> sprites, sequences, particles;
    bool assetListsAbsent = false;                            // kind 3: four offsets of 0
    int32_t tileset = -1, cellsWide = 0, cellsHigh = 0;       // kind 4
    std::vector<uint32_t> cells;
};

struct Room {
    std::string name = "rTest";
    std::string caption;  // "": none
    int32_t width = 640, height = 480, speed = 30, persistent = 0;
    uint32_t colour = 0xC0C0C0;
    int32_t showColour = 1, creationCode = -1;
    uint32_t flags = 0x20000;
    std::vector<RoomBackground> backgrounds;
    std::vector<RoomView> views;
    std::vector<RoomInstance> instances;
    std::vector<RoomTile> tiles;
    int32_t physicsWorld = 0;
    float gravityX = 0, gravityY = 0, pixToMeters = 0.1f;
    std::vector<RoomLayer> layers;  // written when flags reach 0x20000
};

// A room whose one instance layer (kind 2) holds every placed instance.
inline Room OneLayerRoom(const char* name, int32_t speed, std::vector<RoomInstance> instances, int32_t layerId,
                         const char* layerName = "Instances")
{
    Room room;
    room.name = name;
    room.speed = speed;
    room.instances = std::move(instances);
    RoomLayer layer;
    layer.name = layerName;
    layer.id = layerId;
    layer.kind = 2;
    for (const RoomInstance& i : room.instances) layer.instances.push_back(i.id);
    room.layers.push_back(layer);
    return room;
}

// An empty slot writes the offset 0. The labels of the room records go to `labels` when given
// (invalid for an empty slot).
Chunk& WriteRooms(Writer& w, const std::vector<std::optional<Room>>& rooms, std::vector<Label>* labels = nullptr);

}  // namespace vxdf
