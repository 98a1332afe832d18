// The builder: the same bytes on every build, rooms laid out from the table source and the art,
// formats that outside tools read back, and a damaged source or missing art that stops it with
// the previous file kept.
#include <gmock/gmock.h>

#include <filesystem>
#include "builder/build_game.h"
#include "builder/texture_packer.h"
#include "game/built_game.h"
#include "support/temp_dirs.h"

using namespace gametest;
using testsupport::RunCommand;

namespace {

// Tests the game builder on the cached Built() result and on fresh builds. A reassembly must match
// the cached bytes exactly, and rooms place instances by the table source and sprite boxes. The
// shelf packer must keep rectangles apart and on their pages. Texture pages and sounds are written
// to a temporary directory and checked with pngcheck, PIL, ogginfo, oggdec and numpy. Faulty
// sources or art must fail BuildFromSource without touching the existing output, and a good build
// must replace it and write contact sheets. InstanceOf and WriteBytes are the two helpers the
// tests share.
const builder::FileInstance& InstanceOf(const builder::FileRoom& room, int object, int nth = 0)
{
    // nth counts down over matches of the object, so nth 1 skips the first match and returns the
    // second; with too few matches it throws.
    for (const auto& i : room.instances)
        if (i.object == object && nth-- == 0) return i;
    throw std::runtime_error("no such instance");
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream writes and closes at the end of the statement.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(GameBuilder, TwoBuildsGiveTheSameBytes)
{
    builder::SpriteSlots sprites;
    builder::SoundEntries sounds;
    std::string error;
    ASSERT_TRUE(builder::DrawSprites(Tables(), testart::Drawers(), sprites, error)) << error;
    ASSERT_TRUE(builder::MakeSounds(Tables(), sounds, error)) << error;
    // Sprites and sounds drawn afresh and assembled again must equal the cached build byte for
    // byte.
    EXPECT_TRUE(builder::MakeGameData(Tables(), sprites, sounds) == Built().bytes);
}

TEST(GameBuilder, InstancesStandWhereTheRoomsAndTheArtPutThem)
{
    const builder::GameFile& f = Built().file;
    // The home room: the avatar at its spot, a zone's sprite (16 x 16) scaled over the wall band.
    const builder::FileRoom& home = *f.rooms[1];
    EXPECT_EQ(InstanceOf(home, 26).x, 640);
    EXPECT_EQ(InstanceOf(home, 26).y, 200);
    const builder::FileInstance& band = InstanceOf(home, 31);
    // With the 16 x 16 sprite, scales 80 and 11.125 cover 1280 x 178 pixels from the top-left
    // corner.
    EXPECT_EQ(std::make_tuple(band.x, band.y, band.xscale, band.yscale), std::make_tuple(0, 0, 80.0f, 11.125f));
    // A wardrobe item's drawn part (a 20 x 40 box of the 128 x 192 canvas, or 21 wide with the
    // frame that moves) is centred in its cell, not its origin.
    const builder::FileRoom& eyes = *f.rooms[3];
    const gametables::Object* item = Tables().ObjectNamed("omal_eyes_1_01");
    const gametables::Placement& cell =
        *std::find_if(Tables().rooms[3].instances.begin(), Tables().rooms[3].instances.end(),
                      [&](const auto& p) { return p.object == item->index; });
    const builder::FileSprite& sprite = *f.sprites[static_cast<size_t>(item->sprite)];
    const builder::FileInstance& placed = InstanceOf(eyes, item->index);
    // Bounding box in room coordinates, with 1 added on the right and bottom because bboxRight and
    // bboxBottom are inclusive pixel indices.
    const double left = placed.x + sprite.bboxLeft - sprite.originX,
                 right = placed.x + sprite.bboxRight + 1 - sprite.originX;
    const double top = placed.y + sprite.bboxTop - sprite.originY,
                 bottom = placed.y + sprite.bboxBottom + 1 - sprite.originY;
    EXPECT_NEAR((left + right) / 2, (cell.x + cell.x2) / 2.0, 0.5);
    EXPECT_NEAR((top + bottom) / 2, (cell.y + cell.y2) / 2.0, 0.5);
    // Layers in depth order, the front-most first; the background layer behind everything.
    const auto& layers = home.layers;
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers.front().name, "Instances_UI");
    EXPECT_EQ(layers.back().kind, 1);
    EXPECT_EQ(layers.back().sprite, Tables().SpriteNamed("sBackWorldStrip")->index);
    // New instances take ids above the rooms' own.
    int highest = 0;
    for (const auto& r : f.rooms)
        for (const auto& i : r->instances) highest = std::max(highest, i.id);
    // The header's maxInstanceId must equal the largest id placed in any room.
    EXPECT_EQ(f.header.maxInstanceId, highest);
}

TEST(GameBuilder, ThePackerKeepsRectanglesApartAndOnTheirPage)
{
    std::vector<builder::PackSize> sizes;
    // Widths run 30 to 229 and heights 20 to 169; for example i = 1 gives 67 x 73.
    for (int i = 0; i < 60; ++i) sizes.push_back({30 + (i * 37) % 200, 20 + (i * 53) % 150});
    sizes.push_back({256, 256});
    sizes.push_back({257, 10});  // wider than a page
    int pages = 0;
    // Page size 256 and a gap of 2; a size that cannot fit gets page -1, and pages returns the
    // count used.
    const auto places = builder::PackShelves(sizes, 256, 2, pages);
    EXPECT_EQ(places.back().page, -1);
    EXPECT_GE(pages, 2);
    // The last size, too wide for any page, is left out of both loops.
    for (size_t a = 0; a + 1 < sizes.size(); ++a) {
        ASSERT_GE(places[a].page, 0) << a;
        EXPECT_LE(places[a].x + sizes[a].width, 256) << a;
        EXPECT_LE(places[a].y + sizes[a].height, 256) << a;
        for (size_t b = a + 1; b + 1 < sizes.size(); ++b) {
            if (places[a].page != places[b].page) continue;
            // Two rectangles on one page are apart when at least a 2-pixel gap separates them on
            // one axis.
            const bool apart =
                places[a].x + sizes[a].width + 2 <= places[b].x || places[b].x + sizes[b].width + 2 <= places[a].x ||
                places[a].y + sizes[a].height + 2 <= places[b].y || places[b].y + sizes[b].height + 2 <= places[a].y;
            EXPECT_TRUE(apart) << a << " and " << b;
        }
    }
}

// Each page is a PNG that pngcheck accepts and that PIL decodes to the frames drawn, each where its
// page entry says; nothing else is on the page.
TEST(GameBuilder, TexturePagesAreSoundPngsOfThePixelsDrawn)
{
    const BuiltFile& b = Built();
    const builder::GameFile& f = b.file;
    ASSERT_FALSE(f.pages.empty());
    // Expected pages start fully transparent, and only the frames' crops are copied in, so any
    // stray pixel on a written page shows as a mismatch.
    std::vector<std::vector<uint8_t>> expected(f.pages.size());
    for (size_t p = 0; p < f.pages.size(); ++p) {
        ASSERT_EQ(f.pages[p].width, builder::kPageSize);
        ASSERT_EQ(f.pages[p].height, builder::kPageSize);
        expected[p].assign(static_cast<size_t>(builder::kPageSize) * builder::kPageSize * 4, 0);
    }
    std::set<int> groupsSeen[5];
    for (const auto& s : Tables().sprites) {
        const art::SpriteArt& a = *b.sprites[static_cast<size_t>(s.index)];
        const builder::FileSprite& fs = *f.sprites[static_cast<size_t>(s.index)];
        ASSERT_EQ(fs.frames.size(), a.frames.size()) << s.name;
        for (size_t n = 0; n < a.frames.size(); ++n) {
            // A frame's number indexes the page entries, and the entry's texture is its page.
            const builder::FilePageEntry& e = f.entries[static_cast<size_t>(fs.frames[n])];
            groupsSeen[builder::PageGroup(s)].insert(e.texture);
            std::vector<uint8_t>& page = expected[static_cast<size_t>(e.texture)];
            // What lies outside the entry's crop is transparent in the frame.
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x) {
                    const uint8_t* from = &a.frames[n].rgba[(static_cast<size_t>(y) * a.width + x) * 4];
                    // The crop starts at (xOffset, yOffset) in the frame and sits at (x, y) on the
                    // page: with xOffset 10 and e.x 100, frame column 12 lands on page column 102.
                    const bool inside =
                        x >= e.xOffset && x < e.xOffset + e.width && y >= e.yOffset && y < e.yOffset + e.height;
                    if (!inside) {
                        ASSERT_EQ(from[3], 0) << s.name << " frame " << n;
                        continue;
                    }
                    uint8_t* to =
                        &page[(static_cast<size_t>(e.y + y - e.yOffset) * builder::kPageSize + e.x + x - e.xOffset) *
                              4];
                    std::copy(from, from + 4, to);
                }
        }
    }
    // Pages are grouped by use: no page holds sprites of two groups.
    for (int g = 0; g < 5; ++g)
        for (int h = g + 1; h < 5; ++h)
            for (int page : groupsSeen[g]) EXPECT_FALSE(groupsSeen[h].contains(page)) << page;

    testsupport::TempDir dir;
    for (size_t p = 0; p < f.pages.size(); ++p) {
        const std::string png = dir.Path() + "/page" + std::to_string(p) + ".png";
        // A page's PNG is the slice of the built bytes at its offset and length.
        WriteBytes(png, std::vector<uint8_t>(b.bytes.begin() + f.pages[p].offset,
                                             b.bytes.begin() + f.pages[p].offset + f.pages[p].length));
        WriteBytes(dir.Path() + "/page" + std::to_string(p) + ".rgba", expected[p]);
        // The echoed rc shows pngcheck's exit status in the captured output.
        EXPECT_THAT(RunCommand("pngcheck '" + png + "' 2>&1; echo rc=$?"), testing::HasSubstr("rc=0")) << png;
    }
    // For each page, Python prints the index, mode, size and whether the PNG decoded to RGBA
    // equals the expected .rgba bytes.
    const std::string check = RunCommand(
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nfor i in range(" + std::to_string(f.pages.size()) +
        "):\n    d = sys.argv[1] + '/page%d' % i\n    im = Image.open(d + '.png')\n"
        "    print(i, im.mode, im.size, im.convert('RGBA').tobytes() == open(d + '.rgba', 'rb').read())\n\" '" +
        dir.Path() + "' 2>&1");
    for (size_t p = 0; p < f.pages.size(); ++p)
        EXPECT_THAT(check, testing::HasSubstr(std::to_string(p) + " RGBA (2048, 2048) True")) << check;
}

// The music is Ogg Vorbis that ogginfo accepts and oggdec decodes to over a minute; the click and
// the hover are 16-bit mono WAV at 44.1 kHz, the hover shorter and quieter.
TEST(GameBuilder, TheSoundsReadInOutsideTools)
{
    const builder::GameFile& f = Built().file;
    testsupport::TempDir dir;
    ASSERT_EQ(f.sounds.size(), 3u);
    // The names follow f.sounds order: 0 is the click, 1 the music and 2 the hover.
    const char* names[] = {"click.wav", "music.ogg", "hover.wav"};
    for (int i = 0; i < 3; ++i)
        WriteBytes(dir.Path() + "/" + names[i], *f.audio[static_cast<size_t>(f.sounds[i]->audioFile)]);
    EXPECT_THAT(RunCommand("ogginfo '" + dir.Path() + "/music.ogg' 2>&1; echo rc=$?"), testing::HasSubstr("rc=0"));
    RunCommand("oggdec -Q -o '" + dir.Path() + "/music.wav' '" + dir.Path() + "/music.ogg' 2>&1");
    // Each line holds the name, channels, sample width in bytes, rate, length in milliseconds and
    // the RMS of the 16-bit samples.
    const std::string report = RunCommand(
        "/usr/bin/python3 -c \"import sys, wave\nimport numpy as np\nfor n in ('click', 'hover', 'music'):\n"
        "    w = wave.open(sys.argv[1] + '/' + n + '.wav')\n"
        "    s = np.frombuffer(w.readframes(w.getnframes()), '<i2').astype(float)\n"
        "    print(n, w.getnchannels(), w.getsampwidth(), w.getframerate(), round(1000 * w.getnframes() / "
        "w.getframerate()),"
        " int(np.sqrt(np.mean(s * s))))\n\" '" +
        dir.Path() + "' 2>&1");
    std::istringstream lines(report);
    std::map<std::string, std::vector<long>> read;
    // Reads a name, then its five numbers, until the report runs out.
    for (std::string name; lines >> name;) {
        std::vector<long> v(5);
        for (long& x : v) lines >> x;
        read[name] = v;
    }
    ASSERT_EQ(read.size(), 3u) << report;
    EXPECT_EQ(read["click"][0], 1);
    EXPECT_EQ(read["click"][1], 2);
    EXPECT_EQ(read["click"][2], 44100);
    EXPECT_NEAR(read["click"][3], 50, 5);
    EXPECT_EQ(std::vector<long>(read["hover"].begin(), read["hover"].begin() + 3), (std::vector<long>{1, 2, 44100}));
    EXPECT_NEAR(read["hover"][3], 25, 5);
    // The hover's RMS must be below the click's, meaning it is quieter.
    EXPECT_LT(read["hover"][4], read["click"][4]);
    EXPECT_GE(read["music"][3], 60000);
    EXPECT_GT(read["music"][4], 500);  // not silence
}

// A damaged source or art that is not drawn stops the build with the row named; the previous file
// stays as it was and nothing half-written is left beside it.
TEST(GameBuilder, AFaultStopsTheBuildAndKeepsThePreviousFile)
{
    const std::string source = testsupport::ReadText(VX_GAME_TABLES);
    // Builds the message prefix naming the table row on which the sprite is defined.
    auto row = [](const char* name) {
        const gametables::Sprite* s = Tables().SpriteNamed(name);
        return "game.tables:" + std::to_string(s->line) + ": sprites: ";
    };
    auto refuse = [](const std::string& name) {
        builder::Drawers d = testart::Drawers();
        // The avatar drawer fails only for the named sprite and draws every other one.
        d.avatar = [name](const gametables::Tables& t, const std::string& n, art::SpriteArt& out) {
            return n != name && testart::DrawAvatar(t, n, out);
        };
        return d;
    };
    builder::Drawers badFrame = testart::Drawers();
    badFrame.finish = [](const gametables::Tables& t, const std::string& n, art::SpriteArt& out) {
        if (!testart::DrawFinish(t, n, out)) return false;
        // Narrows frame 0 so that it no longer matches the sprite's 128 x 46 size.
        if (n == "sFloor_07") out.frames[0].width = 3;
        return true;
    };
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        builder::Drawers drawers;
        std::string message;
    };
    // The first two cases edit the source text; the last two leave it unchanged and swap in
    // failing drawers.
    const Case cases[] = {
        {"a duplicate index", "\n1 sShoes_f_glitterSandalsWalk avatar", "\n0 sShoes_f_glitterSandalsWalk avatar",
         testart::Drawers(), row("sShoes_f_glitterSandalsWalk") + "duplicate index 0"},
        {"a row missing a field", "\n2 sWall_02 finish", "\n2 sWall_02", testart::Drawers(),
         row("sWall_02") + "the row has 2 fields where 3 (index name family) belong"},
        {"a sprite named but not drawn", "", "", refuse("sWings"),
         row("sWings") + "sWings (sprite 242) is not drawn by the avatar art"},
        {"a frame of another size", "", "", badFrame,
         row("sFloor_07") + "sFloor_07 (sprite " + std::to_string(Tables().SpriteNamed("sFloor_07")->index) +
             ") has frame 0 of 3 x 46 where the sprite is 128 x 46"},
    };
    testsupport::TempDir dir;
    const std::string output = dir.Path() + "/game.ios";
    for (const Case& c : cases) {
        std::string text = source;
        // Replaces only the first occurrence; an empty from leaves the text unchanged.
        if (*c.from) text.replace(text.find(c.from), std::strlen(c.from), c.to);
        testsupport::WriteText(dir.Path() + "/game.tables", text);
        // A marker in the output shows whether a failed build touched it.
        testsupport::WriteText(output, "the previous build");
        std::string error;
        builder::Options options;
        options.output = output;
        EXPECT_FALSE(builder::BuildFromSource(dir.Path() + "/game.tables", c.drawers, options, error)) << c.what;
        EXPECT_EQ(testsupport::ReadText(output), "the previous build") << c.what;
        // Only the two files may remain, so no temporary output is left beside them.
        EXPECT_THAT(testsupport::FileNames(dir.Path()), testing::ElementsAre("game.ios", "game.tables")) << c.what;
        // The error need only start with the expected message.
        EXPECT_THAT(error, testing::StartsWith(c.message)) << c.what;
    }
}

TEST(GameBuilder, ASoundBuildReplacesTheFileAndWritesTheContactSheets)
{
    testsupport::TempDir dir;
    builder::Options options;
    options.output = dir.Path() + "/game.ios";
    options.contactSheets = dir.Path() + "/sheets";
    testsupport::WriteText(options.output, "the previous build");
    std::string error;
    ASSERT_TRUE(builder::BuildFromSource(VX_GAME_TABLES, testart::Drawers(), options, error)) << error;
    const std::string built = testsupport::ReadText(options.output);
    // The replaced file must hold the same bytes as the cached build.
    EXPECT_TRUE(std::vector<uint8_t>(built.begin(), built.end()) == Built().bytes);
    EXPECT_THAT(
        testsupport::FileNames(options.contactSheets),
        testing::ElementsAre("bodies.png", "clothing.png", "face_hair.png", "finishes.png", "furniture.png", "ui.png"));
    for (const std::string& sheet : testsupport::FileNames(options.contactSheets))
        EXPECT_THAT(RunCommand("pngcheck -q '" + options.contactSheets + "/" + sheet + "' 2>&1; echo rc=$?"),
                    testing::HasSubstr("rc=0"))
            << sheet;
}

}  // namespace
