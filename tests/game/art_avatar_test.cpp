// The avatar's art: every sprite of the family draws in the one avatar format, the layers the
// avatar stacks line up with its body in every frame (clothes over the body, the face on the
// head, hair clear of the face, wings beside the torso), and drawing is deterministic.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include "builder/art.h"
#include "game/game_fixture.h"

namespace {

using art::Image;
using art::SpriteArt;

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> AvatarNames()
{
    std::vector<std::string> names;
    for (const auto& s : gametest::Tables().sprites)
        if (s.family == "avatar") names.push_back(s.name);
    return names;
}

// The family's sprites, each drawn once, when a test first looks at it.
std::map<std::string, SpriteArt>& Drawn()
{
    static std::map<std::string, SpriteArt> drawn;
    return drawn;
}

const SpriteArt& Sprite(const std::string& name)
{
    auto it = Drawn().find(name);
    if (it == Drawn().end()) {
        SpriteArt a;
        if (!art::DrawAvatar(gametest::Tables(), name, a)) throw std::runtime_error(name + " does not draw");
        it = Drawn().emplace(name, std::move(a)).first;
    }
    return it->second;
}

// The whole family.
const std::map<std::string, SpriteArt>& Art()
{
    for (const std::string& name : AvatarNames()) Sprite(name);
    return Drawn();
}

// Pixels that count as drawn (the precise mask's rule) and their overlaps.
struct Pixels {
    std::vector<uint8_t> on;
    int count = 0;
};

constexpr int kW = 128, kH = 192;

Pixels Solid(const Image& im)
{
    Pixels p;
    p.on.resize(static_cast<size_t>(im.width) * im.height);
    for (size_t i = 0; i < p.on.size(); ++i)
        if (im.rgba[4 * i + 3] >= 128) p.on[i] = 1, ++p.count;
    return p;
}

Pixels Counted(Pixels p)
{
    p.count = static_cast<int>(std::count(p.on.begin(), p.on.end(), 1));
    return p;
}

// The pixels within `radius` (across or down) of a drawn one.
Pixels Widened(const Pixels& p, int radius)
{
    Pixels across = p, out = p;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int d = -radius; d <= radius && !across.on[y * kW + x]; ++d)
                if (x + d >= 0 && x + d < kW && p.on[y * kW + x + d]) across.on[y * kW + x] = 1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int d = -radius; d <= radius && !out.on[y * kW + x]; ++d)
                if (y + d >= 0 && y + d < kH && across.on[(y + d) * kW + x]) out.on[y * kW + x] = 1;
    return Counted(out);
}

// Each row filled from its leftmost to its rightmost drawn pixel: the body with the gaps
// between its legs and arms closed, which is what a skirt spans.
Pixels RowSpans(const Pixels& p)
{
    Pixels out = p;
    for (int y = 0; y < kH; ++y) {
        int first = kW, last = -1;
        for (int x = 0; x < kW; ++x)
            if (p.on[y * kW + x]) first = std::min(first, x), last = x;
        for (int x = first; x <= last; ++x) out.on[y * kW + x] = 1;
    }
    return Counted(out);
}

int Shared(const Pixels& a, const Pixels& b)
{
    int n = 0;
    for (size_t i = 0; i < a.on.size(); ++i) n += a.on[i] && b.on[i];
    return n;
}

TEST(AvatarArt, EveryAvatarSpriteDrawsAndOtherNamesDoNot)
{
    for (const std::string& name : AvatarNames()) EXPECT_NO_THROW(Sprite(name));
    // Names of other families, a model and a face that do not exist, and a walk cycle of a
    // sprite that has none.
    std::vector<std::string> others = {"sFemBody5", "sMalBody0Walk", "sEyes_1_02", "sHair_f4", "sEyesStartWalk",
                                       "sWingsWalk", "sTop_fem_greenCrop", ""};
    for (const std::string& family : {"furniture", "finish", "ui"}) {
        const auto& sprites = gametest::Tables().sprites;
        const auto it = std::find_if(sprites.begin(), sprites.end(), [&](const auto& s) { return s.family == family; });
        ASSERT_NE(it, sprites.end()) << family;
        others.push_back(it->name);
    }
    for (const std::string& name : others) {
        SpriteArt a;
        EXPECT_FALSE(art::DrawAvatar(gametest::Tables(), name, a)) << name;
    }
}

TEST(AvatarArt, EachKindOfSpriteHasItsFormat)
{
    using art::Mask;
    struct Case {
        const char* name;
        Mask mask;
        float speed;
    };
    // Everything worn clicks on its drawn pixels; the empty slot, the stand-ins and the models'
    // click mask are boxes. Walks run at 10 frames a second, everything else breathes at 5.
    const Case cases[] = {
        {"sFemBody1", Mask::Precise, 5},       {"sMalBody4Walk", Mask::Precise, 10},
        {"sUnderF", Mask::Precise, 5},         {"sUnderMWalk", Mask::Precise, 10},
        {"sTop_fem_blueCrop", Mask::Precise, 5}, {"sTop_mal_trackTop_lgreyWalk", Mask::Precise, 10},
        {"spjShorts", Mask::Precise, 5},       {"sM_WorkPantsWalk", Mask::Precise, 10},
        {"sShoes_f_glitterSandalsWalk", Mask::Precise, 10}, {"sHair_m2", Mask::Precise, 5},
        {"sEyesStart", Mask::Precise, 5},      {"sMouth_1_03_2", Mask::Precise, 5},
        {"sWings", Mask::Precise, 5},          {"sEmpty", Mask::Rectangle, 5},
        {"sPlaceholder", Mask::Rectangle, 5},  {"sPlaceholderMask", Mask::Rectangle, 5},
        {"sModelClickMask", Mask::Rectangle, 5}, {"sEyesClickMask", Mask::Rectangle, 5},
        {"sMouthsClickMask", Mask::Rectangle, 5},
    };
    for (const Case& c : cases) {
        const SpriteArt& a = Sprite(c.name);
        EXPECT_EQ(a.mask, c.mask) << c.name;
        EXPECT_EQ(a.playbackSpeed, c.speed) << c.name;
    }
    // One canvas for everything drawn on the avatar, so any layer stacks on any body, frame by
    // frame, and mirrors about the same line.
    for (const auto& [name, a] : Art()) {
        if (name == "sAvatarFeet") continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(a.width, 128);
        EXPECT_EQ(a.height, 192);
        EXPECT_EQ(a.originX, 64);
        EXPECT_EQ(a.originY, 184);
        ASSERT_EQ(a.frames.size(), 8u);
        EXPECT_EQ(a.playbackSpeed, EndsWith(name, "Walk") ? 10 : 5);
        for (const Image& f : a.frames) {
            ASSERT_EQ(f.width, 128);
            ASSERT_EQ(f.height, 192);
            ASSERT_EQ(f.rgba.size(), 128u * 192 * 4);
            if (a.mask == Mask::Precise) EXPECT_GT(Solid(f).count, 20);
        }
    }
    for (const Image& f : Sprite("sEmpty").frames)
        EXPECT_TRUE(std::all_of(f.rgba.begin(), f.rgba.end(), [](uint8_t v) { return v == 0; }));
    const SpriteArt& feet = Sprite("sAvatarFeet");
    EXPECT_EQ(feet.width, 40);
    EXPECT_EQ(feet.height, 10);
    EXPECT_EQ(feet.originX, 20);
    EXPECT_EQ(feet.originY, 10);
    EXPECT_EQ(feet.mask, Mask::Rectangle);
    EXPECT_EQ(feet.playbackSpeed, 0);
    ASSERT_EQ(feet.frames.size(), 1u);
    EXPECT_EQ(Solid(feet.frames[0]).count, 400) << "the footprint box is filled";
}

const char* const kFemale[] = {"sFemBody1", "sFemBody2", "sFemBody3", "sFemBody4"};
const char* const kMale[] = {"sMalBody1", "sMalBody2", "sMalBody3", "sMalBody4"};

TEST(AvatarArt, BodiesStandOnTheOriginAndTheModelsOfAGenderShareOneSilhouette)
{
    for (const auto* models : {kFemale, kMale})
        for (const std::string walk : {"", "Walk"}) {
            const SpriteArt& first = Sprite(models[0] + walk);
            for (int f = 0; f < 8; ++f) {
                SCOPED_TRACE(models[0] + walk + " frame " + std::to_string(f));
                const Pixels body = Solid(first.frames[f]);
                // The feet stand on the origin's row; the body's axis is the origin's column, the
                // line the mirror image turns about.
                int lowest = 0;
                double sumX = 0;
                for (int i = 0; i < kW * kH; ++i)
                    if (body.on[i]) lowest = std::max(lowest, i / kW), sumX += i % kW;
                EXPECT_NEAR(lowest, first.originY, 2);
                if (walk.empty()) EXPECT_NEAR(sumX / body.count, first.originX, 2);
                for (int m = 1; m < 4; ++m) {
                    const Image& other = Sprite(models[m] + walk).frames[f];
                    const int differ = body.count + Solid(other).count - 2 * Shared(body, Solid(other));
                    EXPECT_LT(differ, 40) << models[m];
                    // The models differ in skin: the middle of the chest.
                    const size_t chest = (100 * 128 + 64) * 4;
                    EXPECT_NE(std::vector<uint8_t>(first.frames[f].rgba.begin() + chest,
                                                   first.frames[f].rgba.begin() + chest + 3),
                              std::vector<uint8_t>(other.rgba.begin() + chest, other.rgba.begin() + chest + 3))
                        << models[m];
                }
            }
        }
    // The genders' silhouettes differ.
    const Pixels female = Solid(Sprite("sFemBody1").frames[0]), male = Solid(Sprite("sMalBody1").frames[0]);
    EXPECT_GT(female.count + male.count - 2 * Shared(female, male), 200);
}

TEST(AvatarArt, TheModelsClickMaskBoxesEveryBody)
{
    const Image& mask = Sprite("sModelClickMask").frames[0];
    int x0 = 128, y0 = 192, x1 = -1, y1 = -1;
    for (int i = 0; i < kW * kH; ++i)
        if (mask.rgba[4 * i + 3] > 0) {
            x0 = std::min(x0, i % kW), x1 = std::max(x1, i % kW);
            y0 = std::min(y0, i / kW), y1 = std::max(y1, i / kW);
        }
    int bx0 = 128, by0 = 192, bx1 = -1, by1 = -1;
    for (const auto* models : {kFemale, kMale})
        for (int m = 0; m < 4; ++m)
            for (const Image& f : Sprite(models[m]).frames)
                for (int i = 0; i < kW * kH; ++i)
                    if (f.rgba[4 * i + 3] > 0) {
                        bx0 = std::min(bx0, i % kW), bx1 = std::max(bx1, i % kW);
                        by0 = std::min(by0, i / kW), by1 = std::max(by1, i / kW);
                    }
    EXPECT_LE(x0, bx0);
    EXPECT_LE(y0, by0);
    EXPECT_GE(x1, bx1);
    EXPECT_GE(y1, by1);
    // A box round the body, not the whole canvas.
    EXPECT_LE(bx0 - x0 + y0 - by0 + x1 - bx1 + y1 - by1, 16);
}

// The box of the pixels a frame touches, as pixel edges from the origin.
struct Edges {
    double left = 0, top = 0, right = 0, bottom = 0;
};

Edges DrawnEdges(const Image& im, const SpriteArt& a)
{
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    for (int i = 0; i < kW * kH; ++i)
        if (im.rgba[4 * i + 3] > 0) {
            x0 = std::min(x0, i % kW), x1 = std::max(x1, i % kW);
            y0 = std::min(y0, i / kW), y1 = std::max(y1, i / kW);
        }
    return {static_cast<double>(x0 - a.originX), static_cast<double>(y0 - a.originY),
            static_cast<double>(x1 + 1 - a.originX), static_cast<double>(y1 + 1 - a.originY)};
}

// Hovering scales an eye or mouth item about its origin at the feet, far below the feature. The
// item's click box holds every feature of its kind in every frame at rest and hovered, whichever
// scale the box itself has, and still fits the 85 x 80 cell of a dressing room when hovered.
TEST(AvatarArt, TheFaceItemsClickBoxesHoldEveryFeatureAtRestAndHovered)
{
    struct Case {
        const char* mask;
        const char* kind;
        double rest, hover;
    } const cases[] = {{"sEyesClickMask", "sEyes", 1, 1.05}, {"sMouthsClickMask", "sMouth", 2, 2.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const SpriteArt& mask = Sprite(c.mask);
        const Edges box = DrawnEdges(mask.frames[0], mask);
        for (const Image& f : mask.frames) EXPECT_TRUE(f.rgba == mask.frames[0].rgba) << "one box in every frame";
        EXPECT_LT((box.right - box.left) * c.hover, 85);
        EXPECT_LT((box.bottom - box.top) * c.hover, 80);
        int features = 0;
        for (const std::string& name : AvatarNames()) {
            if (name.rfind(c.kind, 0) != 0 || name == c.mask) continue;
            ++features;
            const SpriteArt& feature = Sprite(name);
            for (size_t n = 0; n < feature.frames.size(); ++n) {
                const Edges e = DrawnEdges(feature.frames[n], feature);
                for (double shown : {c.rest, c.hover})
                    for (double boxed : {c.rest, c.hover}) {
                        SCOPED_TRACE(name + " frame " + std::to_string(n) + " at " + std::to_string(shown) +
                                     " in the box at " + std::to_string(boxed));
                        EXPECT_GE(e.left * shown, box.left * boxed);
                        EXPECT_GE(e.top * shown, box.top * boxed);
                        EXPECT_LE(e.right * shown, box.right * boxed);
                        EXPECT_LE(e.bottom * shown, box.bottom * boxed);
                    }
            }
        }
        EXPECT_GE(features, 5);
    }
}

// Clothing: every sprite with a walk cycle that is neither a body nor underwear.
std::vector<std::string> Garments()
{
    std::vector<std::string> garments;
    const std::vector<std::string> names = AvatarNames();
    for (const std::string& name : names)
        if (!EndsWith(name, "Walk") && std::count(names.begin(), names.end(), name + "Walk") &&
            name.find("Body") == std::string::npos && name.rfind("sUnder", 0) != 0)
            garments.push_back(name);
    return garments;
}

bool IsMale(const std::string& garment)
{
    return garment.find("_mal_") != std::string::npos || garment.rfind("sM_", 0) == 0 ||
           garment.rfind("sShoes_m_", 0) == 0;
}

TEST(AvatarArt, ClothesLieOverTheBodyInEveryFrame)
{
    const std::vector<std::string> garments = Garments();
    EXPECT_EQ(garments.size(), 46u);
    // The body each garment is worn on, widened by the cloth's thickness, frame by frame; for
    // skirts, with the gaps between the legs closed and room for the flare.
    std::map<std::string, std::vector<Pixels>> bodies, spans;
    for (const char* body : {"sFemBody1", "sFemBody1Walk", "sMalBody1", "sMalBody1Walk"})
        for (const Image& f : Sprite(body).frames) {
            bodies[body].push_back(Widened(Solid(f), 5));
            spans[body].push_back(Widened(RowSpans(Solid(f)), 12));
        }
    for (const std::string& garment : garments) {
        const bool spansLegs = garment.find("Skirt") != std::string::npos ||
                               garment.find("Dress") != std::string::npos ||
                               garment.find("offShoulder") != std::string::npos;
        for (const std::string walk : {"", "Walk"}) {
            const std::string body = std::string(IsMale(garment) ? "sMalBody1" : "sFemBody1") + walk;
            double offCycle = 1;
            for (int f = 0; f < 8; ++f) {
                SCOPED_TRACE(garment + walk + " on " + body + " frame " + std::to_string(f));
                // Nearly all of the cloth lies on the body of the same frame; a skirt hangs
                // across the legs and flares past them.
                const Pixels cloth = Solid(Sprite(garment + walk).frames[f]);
                EXPECT_GE(Shared(cloth, spansLegs ? spans[body][f] : bodies[body][f]), 0.95 * cloth.count);
                offCycle = std::min(offCycle, Shared(cloth, bodies[body][(f + 4) % 8]) / double(cloth.count));
            }
            // What reaches the feet follows them: half a walk cycle away it misses the legs.
            const Pixels standing = Solid(Sprite(garment).frames[0]);
            const bool toFeet = std::find(standing.on.begin() + 172 * kW, standing.on.end(), 1) != standing.on.end();
            if (toFeet && !spansLegs && !walk.empty()) EXPECT_LT(offCycle, 0.8) << garment;
        }
    }
    // Tops sit on the torso, bottoms from the hips down, shoes on the feet: where the middle of
    // each lies, in rows of the canvas (shoulders near 76, hips near 126, the ground at 184).
    for (const std::string& garment : garments)
        for (const Image& f : Sprite(garment).frames) {
            const Pixels cloth = Solid(f);
            double sumY = 0;
            for (int i = 0; i < kW * kH; ++i)
                if (cloth.on[i]) sumY += i / kW;
            const double middle = sumY / cloth.count;
            if (garment.rfind("sTop_", 0) == 0) {
                EXPECT_GT(middle, 76) << garment;
                EXPECT_LT(middle, 136) << garment;
            } else if (garment.rfind("sShoes_", 0) == 0) {
                EXPECT_GT(middle, 160) << garment;
            } else {
                EXPECT_GT(middle, 120) << garment;
                EXPECT_LT(middle, 170) << garment;
            }
        }
}

TEST(AvatarArt, TheFaceSitsOnTheHeadOfEveryBodyAndHairLeavesItClear)
{
    std::vector<std::string> faces, hair;
    for (const std::string& name : AvatarNames()) {
        if ((name.rfind("sEyes", 0) == 0 || name.rfind("sMouth", 0) == 0) && !EndsWith(name, "ClickMask"))
            faces.push_back(name);
        if (name.rfind("sHair_", 0) == 0) hair.push_back(name);
    }
    EXPECT_EQ(faces.size(), 15u);
    EXPECT_EQ(hair.size(), 6u);
    for (int f = 0; f < 8; ++f) {
        std::vector<Pixels> heads, hairs;
        for (const char* body : {"sFemBody1", "sFemBody1Walk", "sMalBody1", "sMalBody1Walk"})
            heads.push_back(Solid(Sprite(body).frames[f]));
        for (const std::string& h : hair) hairs.push_back(Solid(Sprite(h).frames[f]));
        for (const std::string& face : faces) {
            SCOPED_TRACE(face + " frame " + std::to_string(f));
            const Pixels feature = Solid(Sprite(face).frames[f]);
            for (const Pixels& head : heads) EXPECT_EQ(Shared(feature, head), feature.count);
            for (size_t h = 0; h < hair.size(); ++h) EXPECT_EQ(Shared(feature, hairs[h]), 0) << hair[h];
        }
    }
}

TEST(AvatarArt, WingsShowOnlyBesideTheBody)
{
    for (int f = 0; f < 8; ++f) {
        const Pixels wings = Solid(Sprite("sWings").frames[f]);
        for (const char* body : {"sFemBody1", "sFemBody1Walk", "sMalBody1", "sMalBody1Walk"})
            EXPECT_EQ(Shared(wings, Solid(Sprite(body).frames[f])), 0) << body << " frame " << f;
        int left = 0, right = 0;
        for (int i = 0; i < kW * kH; ++i)
            if (wings.on[i]) (i % kW < 64 ? left : right)++;
        EXPECT_GT(left, 300);
        EXPECT_GT(right, 300);
    }
}

TEST(AvatarArt, DrawingTwiceGivesTheSameBytes)
{
    const std::vector<std::string> names = AvatarNames();
    for (size_t i = 0; i < names.size(); i += 6) {
        SpriteArt again;
        ASSERT_TRUE(art::DrawAvatar(gametest::Tables(), names[i], again));
        const SpriteArt& first = Sprite(names[i]);
        ASSERT_EQ(again.frames.size(), first.frames.size()) << names[i];
        for (size_t f = 0; f < first.frames.size(); ++f)
            EXPECT_TRUE(again.frames[f].rgba == first.frames[f].rgba) << names[i] << " frame " << f;
    }
}

}  // namespace
