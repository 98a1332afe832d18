// A writer-made room drawn into a 64 x 64 offscreen window: sprites and a tile set made from
// small textures of known colours, objects whose draw-type events record when they run (or draw a
// spot of their own), and the room started as the running room without the rest of the runner.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "instance/objt_image.h"
#include "gfx/tpage_entry.h"
#include "room/room.h"
#include "room/room_fixture.h"
#include "sprite/background.h"
#include "sprite/sprite.h"

namespace roomdrawtest {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u,
                   kWhite = 0xFFFFFFFFu, kYellow = 0xFF00FFFFu;

// One run of a draw-type event: its subtype, the instance and the view being drawn.
struct DrawRun {
    int subtype;
    int self;
    int view;
    bool operator==(const DrawRun&) const = default;
};
std::ostream& operator<<(std::ostream& os, const DrawRun& r);
extern std::vector<DrawRun> g_runs;

enum Unit {
    kRecord = 0,  // records the run
    kSpot = 1,    // records, then fills a 4 x 4 yellow square at the instance's position
    kCentreWhole = 2,  // records, then moves the origin of sprite 1 (the whole texture) to (8, 8)
    kUnitCount = 3,
};

struct Probe {
    int x, y;
    uint32_t colour;
};

class RoomDraw : public roomtest::RoomFixture {
public:
    // Sprites: 0 the four 8 x 8 quadrants red, green, blue, white as frames 0..3; 1 the whole
    // 16 x 16 texture as one frame.
    static constexpr int kQuadrants = 0, kWhole = 1;
    // Tile set 0: 8 x 8 tiles in a 16 x 8 image; cell 0 transparent, cell 1 four 4 x 4 quadrants
    // red, green / blue, white. Tiles 0 and 1 show cells 0 and 1.
    static constexpr int kTileSet = 0;

protected:
    void SetUp() override;
    void TearDown() override;

    // The objects, then the rooms; room 0 becomes the running room with its layers built.
    void Start(const std::vector<std::optional<insttest::ObjectRecord>>& objects, const vxdf::Room& room);
    CInstance* AddOn(const char* layer, int object, float x, float y);
    // A 64 x 64 black room with one instance layer "Instances" and object 0 "o", running with the
    // sequence player started, viewed whole.
    void StartSequenceRoom();
    // Saves the window for a person to look at and checks each probe.
    void Expect(const char* png, std::initializer_list<Probe> probes);
    static uint32_t At(int x, int y);

    int m_texture = -1, m_tileTexture = -1;
    VXTPageEntry m_entries[5]{};
    VXTPageEntry* m_frames[4]{};
    VXTPageEntry* m_wholeFrame[1]{};
    std::vector<std::unique_ptr<CSprite>> m_sprites;
    std::vector<CSprite*> m_slots;
    std::vector<char*> m_names;
    uint32_t m_tileIds[2] = {0, 1};
    CRoom* m_room = nullptr;
    std::vector<uint8_t> m_objects;
};

}  // namespace roomdrawtest
