// Room records as the data file lays them out ("ROOM" chunk): little-endian, 4-byte aligned, and
// every offset counting from the start of the file (0: none). The loader checks a record against
// its chunk before anything points at it.
#pragma once

#include <cstdint>

struct VXRoom {
    uint32_t name;
    uint32_t caption;
    int32_t width;
    int32_t height;
    int32_t speed;
    int32_t persistent;
    uint32_t colour;
    int32_t showColour;
    int32_t creationCode;
    // Bit 0 views enabled, bit 1 clear the view background, bit 2 do not clear the display; read
    // as a signed number, 0x20000 and up adds the layer block, 0x30000 and up the sequence block.
    uint32_t flags;
    uint32_t backgrounds;
    uint32_t views;
    uint32_t instances;
    uint32_t tiles;
    int32_t physicsWorld;
    uint8_t unread[16];
    float physicsGravityX;
    float physicsGravityY;
    float physicsPixToMeters;
    uint32_t layers;
    uint32_t sequences;
};
static_assert(sizeof(VXRoom) == 96);

constexpr int32_t ROOM_FLAGS_LAYERS = 0x20000;
constexpr int32_t ROOM_FLAGS_SEQUENCES = 0x30000;

struct VXRoomBackground {
    int32_t visible;
    int32_t foreground;
    int32_t index;
    int32_t x, y;
    int32_t htiled, vtiled;
    int32_t hspeed, vspeed;
    int32_t stretch;
};
static_assert(sizeof(VXRoomBackground) == 40);

struct VXRoomView {
    int32_t visible;
    int32_t xview, yview, wview, hview;
    int32_t xport, yport, wport, hport;
    int32_t hborder, vborder, hspeed, vspeed;
    int32_t object;
};
static_assert(sizeof(VXRoomView) == 56);

struct VXRoomInstance {
    int32_t x;
    int32_t y;
    int32_t objectIndex;
    int32_t id;
    // Code ids in the file; code-entry positions once the room is loaded.
    int32_t creationCode;
    float xscale;
    float yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour;
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(VXRoomInstance) == 48);

struct VXRoomTile {
    int32_t x, y;
    int32_t index;
    int32_t xo, yo, w, h;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;
};
static_assert(sizeof(VXRoomTile) == 48);

// Instance and tile records of a room: a 64-bit count and as many record pointers.
template <typename T>
struct RoomRecordList {
    int64_t count;
    T* records[1];
};

// Layer block: a count and as many file offsets of layer records.
struct VXRoomLayers {
    uint32_t count;
    uint32_t layers[1];
};

struct VXRoomLayer {
    uint32_t name;
    int32_t id;
    int32_t kind;
    int32_t depth;
    float xoffset, yoffset;
    float hspeed, vspeed;
    int32_t visible;
    int32_t effectEnabled;
    uint32_t effectType;
    int32_t effectParamCount;
};
static_assert(sizeof(VXRoomLayer) == 48);

struct VXRoomEffectParam {
    int32_t type;  // 0 real, 1 colour, 2 sampler
    uint32_t name;
    uint32_t value;
};
static_assert(sizeof(VXRoomEffectParam) == 12);

enum RoomLayerKind : int32_t {
    ROOM_LAYER_BACKGROUND = 1,
    ROOM_LAYER_INSTANCES = 2,
    ROOM_LAYER_ASSETS = 3,
    ROOM_LAYER_TILEMAP = 4,
    ROOM_LAYER_EMPTY = 5,
    ROOM_LAYER_EFFECT = 6,
};

struct VXRoomLayerBackground {
    int32_t visible;
    int32_t foreground;
    int32_t spriteIndex;
    int32_t htiled, vtiled;
    int32_t stretch;
    uint32_t colour;
    float imageIndex;
    float imageSpeed;
    int32_t speedType;
};
static_assert(sizeof(VXRoomLayerBackground) == 40);

// Assets kind: file offsets of the tile, sprite, sequence and particle-system lists.
struct VXRoomLayerAssets {
    uint32_t tiles;
    uint32_t sprites;
    uint32_t sequences;
    uint32_t particles;
};

struct VXRoomLayerSprite {
    uint32_t name;
    int32_t index;
    int32_t x, y;
    float xscale, yscale;
    uint32_t colour;
    float imageSpeed;
    int32_t speedType;
    float imageIndex;
    float angle;
};
static_assert(sizeof(VXRoomLayerSprite) == 44);

struct VXRoomLayerSequence {
    uint32_t name;
    int32_t index;
    int32_t x, y;
    float xscale, yscale;
    uint32_t colour;
    float speedScale;
    int32_t speedType;
    float headPosition;
    float angle;
};
static_assert(sizeof(VXRoomLayerSequence) == 44);

struct VXRoomLayerParticle {
    uint32_t name;
    int32_t index;
    int32_t x, y;
    float xscale, yscale;
    uint32_t colour;
    float angle;
};
static_assert(sizeof(VXRoomLayerParticle) == 32);

struct VXRoomLayerTilemap {
    int32_t tileset;
    int32_t width;
    int32_t height;
};
