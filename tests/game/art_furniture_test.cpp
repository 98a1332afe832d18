// The furniture family's art: every furniture sprite of the table source draws, with the
// conventions the game's code relies on (orientation frames, footprints that match their sprites,
// the lamp's two states, 50 x 50 catalogue icons, frames that never animate), the same bytes
// every time.
#include <algorithm>
#include <map>

#include "builder/art.h"
#include "game/game_fixture.h"

using gametest::Tables;

namespace {

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive; x1 < 0 when nothing is solid
    bool Empty() const { return x1 < 0; }
    bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Where a frame is solid (alpha 128 and more, as a precise mask reads it).
Box Solid(const art::Image& image)
{
    Box b;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.rgba[(static_cast<size_t>(y) * image.width + x) * 4 + 3] >= 128) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

const std::string& NameAt(int index)
{
    const gametables::Sprite* s = Tables().SpriteAt(index);
    EXPECT_NE(s, nullptr) << "sprite " << index;
    static const std::string none;
    return s ? s->name : none;
}

// Every sprite of the family, drawn once for the whole suite.
const std::map<std::string, art::SpriteArt>& Drawn()
{
    static const std::map<std::string, art::SpriteArt> drawn = [] {
        std::map<std::string, art::SpriteArt> all;
        for (const gametables::Sprite& s : Tables().sprites) {
            if (s.family != "furniture") continue;
            art::SpriteArt art;
            if (art::DrawFurniture(Tables(), s.name, art)) all.emplace(s.name, std::move(art));
        }
        return all;
    }();
    return drawn;
}

void ExpectFramesFit(const std::string& name, const art::SpriteArt& a)
{
    ASSERT_FALSE(a.frames.empty()) << name;
    for (const art::Image& f : a.frames) {
        EXPECT_EQ(f.width, a.width) << name;
        EXPECT_EQ(f.height, a.height) << name;
        EXPECT_EQ(f.rgba.size(), static_cast<size_t>(a.width) * a.height * 4) << name;
    }
    EXPECT_EQ(a.playbackSpeed, 0.0f) << name << ": its frames are orientations or states, never an animation";
}

TEST(FurnitureArt, EveryFurnitureSpriteOfTheTableSourceDraws)
{
    int count = 0;
    for (const gametables::Sprite& s : Tables().sprites) {
        if (s.family != "furniture") continue;
        ++count;
        EXPECT_EQ(Drawn().count(s.name), 1u) << s.name << " (sprite " << s.index << ") does not draw";
    }
    EXPECT_EQ(count, 411);
    // Names of other families, and furniture-like names of no item, are not this family's.
    art::SpriteArt a;
    for (const char* other : {"sWall_01", "sFemBody1", "sBtnHome", "sFurn_o99_1", "sThumb_oNothing", "sFurnMask_o1_1x"})
        EXPECT_FALSE(art::DrawFurniture(Tables(), other, a)) << other;
}

// Items that share a sprite (the door of o21_3 and oDoor) or a footprint (o22_1-o22_4, the two
// pianos) are each checked against the shared one.
TEST(FurnitureArt, EveryItemFollowsTheFurnitureConventions)
{
    for (const gametables::Furniture& item : Tables().furniture) {
        SCOPED_TRACE(item.item);
        const auto sprite = Drawn().find(NameAt(item.sprite));
        const auto mask = Drawn().find(NameAt(item.mask));
        const auto thumb = Drawn().find(NameAt(item.thumb));
        ASSERT_TRUE(sprite != Drawn().end() && mask != Drawn().end() && thumb != Drawn().end());
        const art::SpriteArt &s = sprite->second, &m = mask->second, &t = thumb->second;
        ExpectFramesFit(sprite->first, s);
        ExpectFramesFit(mask->first, m);
        ExpectFramesFit(thumb->first, t);

        // The room sprite: its frames are what the turn tools step through.
        EXPECT_EQ(s.mask, art::Mask::Precise);
        const int frames = static_cast<int>(s.frames.size());
        if (item.sprite == 120)
            EXPECT_EQ(frames, 2) << "the lamp's off and on";
        else if (item.place == gametables::Place::Floor)
            EXPECT_TRUE(frames == 2 || frames == 4) << frames << " orientations";
        else
            EXPECT_TRUE(frames == 1 || frames == 2) << frames << " frames for a wall item or rug";
        for (size_t f = 1; f < s.frames.size(); ++f)
            EXPECT_NE(s.frames[f].rgba, s.frames[0].rgba) << "frame " << f << " shows nothing new";
        for (const art::Image& f : s.frames) EXPECT_FALSE(Solid(f).Empty());
        EXPECT_TRUE(s.originX >= 0 && s.originX < s.width && s.originY >= 0 && s.originY < s.height);

        // The footprint: same size, origin and frames as the sprite, solid where the piece stands,
        // and the origin within it, so that ordering by y sorts the piece by where it stands.
        EXPECT_EQ(m.mask, art::Mask::Precise);
        EXPECT_EQ(m.frames.size(), s.frames.size());
        EXPECT_EQ(m.originX, s.originX);
        EXPECT_EQ(m.originY, s.originY);
        EXPECT_EQ(m.width, s.width);
        EXPECT_EQ(m.height, s.height);
        for (const art::Image& f : m.frames) {
            const Box solid = Solid(f);
            ASSERT_FALSE(solid.Empty());
            EXPECT_TRUE(solid.Contains(m.originX, m.originY))
                << "origin (" << m.originX << "," << m.originY << ") outside the footprint (" << solid.x0 << ","
                << solid.y0 << ")-(" << solid.x1 << "," << solid.y1 << ")";
        }
        if (item.mask == item.sprite) {
            // The whole image is the footprint: the origin is its centre.
            EXPECT_LE(std::abs(2 * s.originX - s.width), 1);
            EXPECT_LE(std::abs(2 * s.originY - s.height), 1);
        }
        if (item.place == gametables::Place::Wall)
            EXPECT_LT(s.height, 180) << "taller than the wall, so it could never hang clear of the floor";
        if (item.place == gametables::Place::Rug) EXPECT_LT(s.height, s.width) << "a rug lies flat";

        // The catalogue icon: one 50 x 50 cell from (0,0), the piece centred in it.
        EXPECT_EQ(t.width, 50);
        EXPECT_EQ(t.height, 50);
        EXPECT_EQ(t.originX, 0);
        EXPECT_EQ(t.originY, 0);
        EXPECT_EQ(t.frames.size(), 1u);
        EXPECT_EQ(t.mask, art::Mask::Rectangle);
        const Box icon = Solid(t.frames[0]);
        ASSERT_FALSE(icon.Empty());
        EXPECT_LE(std::abs(icon.x0 + icon.x1 - 49), 3) << "icon x " << icon.x0 << "-" << icon.x1;
        EXPECT_LE(std::abs(icon.y0 + icon.y1 - 49), 3) << "icon y " << icon.y0 << "-" << icon.y1;
        EXPECT_GE(std::max(icon.x1 - icon.x0, icon.y1 - icon.y0), 24) << "too small to recognise";
    }
}

TEST(FurnitureArt, DrawingIsDeterministic)
{
    for (const auto& [name, first] : Drawn()) {
        art::SpriteArt again;
        ASSERT_TRUE(art::DrawFurniture(Tables(), name, again));
        ASSERT_EQ(again.frames.size(), first.frames.size()) << name;
        EXPECT_EQ(again.width, first.width) << name;
        EXPECT_EQ(again.originX, first.originX) << name;
        EXPECT_EQ(again.originY, first.originY) << name;
        for (size_t f = 0; f < first.frames.size(); ++f)
            EXPECT_TRUE(again.frames[f].rgba == first.frames[f].rgba) << name << " frame " << f;
    }
}

}  // namespace
