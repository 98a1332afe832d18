// The runner started with -profiledump on a short game: at game end the report lists the events
// and built-ins the game ran, with counts that match what the game traced. The report is read by
// a parser of its own (python), not by the runner's code.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include "datafile_writer.h"
#include "instance/event.h"
#include "objt_writer.h"
#include "page_formats.h"
#include "room_writer.h"
#include "runner/life_game.h"
#include "runner/run_child.h"
#include "script/profiler.h"
#include "sprite/sprite.h"
#include "sprite_writer.h"
#include "support/temp_dirs.h"

using namespace loadtest;

namespace {

// Checks the report's layout line by line and prints "frames N", then "<calls> <name>" per entry
// (calls = calls/frame x frames) and "bad <line>" for any line out of layout.
constexpr const char* kParser = R"(
import re, sys
lines = sys.stdin.read().split('\n')
def bad(i): print('bad', i, repr(lines[i] if i < len(lines) else None))
if not re.fullmatch(r'.* \(MacOSX\)', lines[0]) or lines[1] != '': bad(0)
labels = ['Frame Count:', 'Frame total ms:', 'Average frame time(ms):', 'Average step time(ms):']
values = []
for i, label in enumerate(labels, 2):
    m = re.fullmatch(re.escape(label) + r' {%d}(\d+(?:\.\d\d)?)' % (31 - len(label)), lines[i])
    if not m: bad(i); values.append('0')
    else: values.append(m.group(1))
if lines[6] != '': bad(6)
if lines[7] != 'CALL'.ljust(50) + ' ' + 'MS/FRAME'.ljust(12) + ' ' + 'MS/CALL'.ljust(12) + ' CALLS/FRAME': bad(7)
frames = int(values[0])
print('frames', frames)
last = None
for i in range(8, len(lines)):
    if lines[i] == '' and i == len(lines) - 1: break
    m = re.fullmatch(r'(.{50}) (\d+\.\d{3}) +(\d+\.\d{3}) +(\d+\.\d{3})', lines[i])
    if not m: bad(i); continue
    per_frame = float(m.group(2))
    if last is not None and per_frame > last + 0.0015: bad(i)
    last = per_frame
    print(round(float(m.group(4)) * frames), m.group(1).rstrip())
)";

struct Report {
    int frames = -1;
    std::map<std::string, int> calls;
    std::vector<std::string> bad;
};

Report Parse(const std::string& text)
{
    Report report;
    std::istringstream in(testsupport::Python(kParser, text));
    std::string first;
    while (in >> first) {
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (first == "frames") report.frames = std::stoi(rest);
        else if (first == "bad") report.bad.push_back(rest);
        else report.calls[rest] = std::stoi(first);
    }
    return report;
}

// The life game's units in rooms that draw and collide: each of r0 and r1 holds two overlapping
// oA instances of one precise 8x8 sprite, one of them twice as wide, and oA has a collision event
// with itself and a draw event (in which the profiler game draws the sprite). The units end the
// game as in the life game.
std::vector<uint8_t> DrawingGame()
{
    vxdf::Writer w;
    vxdf::Header header;
    header.roomOrder = {0, 1};
    header.maxInstanceId = 100004;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    vxdf::WriteCode(w, {{"qsl_Object_oA_event"}, {"qsl_Object_oA_Create_0"}, {"qsl_Room_r0_Create"},
                        {"qsl_RoomCC_r0_creation"}, {"qsl_RoomCC_r0_precreation"}});
    constexpr int kEventUnit = 0, kCreateUnit = 1;
    const std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
    vxdf::WriteTextures(w, {{0, 0, 8, 8, 0, vxdf::EncodePNGPage(pixels.data(), 8, 8)}});
    std::vector<vxdf::Label> entries;
    vxdf::WriteTexturePageEntries(w, {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}}, &entries);
    vxdf::SpriteRecord sprite;
    sprite.name = "sBlock";
    sprite.width = sprite.height = 8;
    sprite.bboxRight = sprite.bboxBottom = 7;
    sprite.collisionCheck = SPRITE_COLLISION_PRECISE;
    sprite.frames = entries;
    sprite.masks = {vxdf::MaskFromRows(8, std::vector<std::string>(8, "########"))};
    vxdf::WriteSprites(w, {sprite});

    vxdf::ObjectRecord a;
    a.name = "oA";
    a.sprite = 0;
    a.events = {
        {EVENT_CREATE, {{0, kCreateUnit}}},
        {EVENT_ALARM, {{0, kEventUnit}}},
        {EVENT_STEP, {{0, kEventUnit}, {1, kEventUnit}, {2, kEventUnit}}},
        {EVENT_COLLISION, {{0, kEventUnit}}},
        {EVENT_DRAW, {{0, kEventUnit}}},
    };
    vxdf::WriteObjects(w, {a});

    std::vector<std::optional<vxdf::Room>> rooms;
    for (int r = 0; r < 2; ++r) {
        vxdf::Room room;
        room.name = r == 0 ? "r0" : "r1";
        vxdf::RoomInstance plain, wide;
        plain.id = 100001 + 2 * r;
        plain.x = plain.y = 10;
        wide.id = plain.id + 1;
        wide.x = wide.y = 14;
        wide.xscale = 2;
        room.instances = {plain, wide};
        vxdf::RoomLayer layer;
        layer.name = "Instances";
        layer.id = 1;
        layer.kind = 2;
        layer.instances = {plain.id, wide.id};
        room.layers = {layer};
        rooms.push_back(room);
    }
    vxdf::WriteRooms(w, rooms);
    return w.Finish();
}

TEST(ProfilerRun, TheDumpAtGameEndListsTheEventsAndBuiltinsTheGameRan)
{
    TempDir dir;
    const std::string game = WriteGame(dir, lifegame::MakeDataFile());
    const std::string dump = dir.Path() + "/profile.txt";
    const RunResult r = RunRunner(dir, {"-game", game, "-profiledump", dump, "0"}, VX_PROFILER_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    EXPECT_NE(r.out.find("Dumping profile data to " + dump), std::string::npos) << r.out;

    const Report report = Parse(ReadText(dump));
    EXPECT_TRUE(report.bad.empty()) << ::testing::PrintToString(report.bad) << "\n" << ReadText(dump);
    // The game ends itself in r1's first frame: three frames in r0 and one in r1.
    EXPECT_EQ(report.frames, 4);

    // Every step and end step ran in a profiled frame, so the built-ins' counts follow the trace.
    const int steps = static_cast<int>(Count(r.out, ": step 1"));
    const int endSteps = static_cast<int>(Count(r.out, ": end step 1"));
    ASSERT_GT(steps, 0);
    const std::map<std::string, int> expected = {
        {"abs", steps},
        {"sqrt", 2 * endSteps},
        {"[HandleStep]", 3 * report.frames},
        {"[DoAStep]", report.frames},
    };
    for (const auto& [name, calls] : expected) {
        const auto it = report.calls.find(name);
        ASSERT_NE(it, report.calls.end()) << name << "\n" << ReadText(dump);
        EXPECT_EQ(it->second, calls) << name;
    }
    // The objects' events share one body; r1's create runs in the frame of the room change.
    ASSERT_TRUE(report.calls.count("qsl_Object_oA_event"));
    EXPECT_GE(report.calls.at("qsl_Object_oA_event"), steps + endSteps);
    EXPECT_EQ(report.calls.count("qsl_Object_oA_Create_0"), 1u) << ReadText(dump);
    EXPECT_EQ(report.calls.count("<?>"), 0u) << ReadText(dump);
}

// On a game that draws and collides in a window, every engine region of a subsystem this runner
// has is timed, the frame's own regions once per frame.
TEST(ProfilerRun, TheDumpTimesTheEngineRegionsOfEverySubsystemTheRunnerHas)
{
    TempDir dir;
    const std::string game = WriteGame(dir, DrawingGame());
    const std::string dump = dir.Path() + "/profile.txt";
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    const RunResult r = RunRunner(dir, {"-game", game, "-profiledump", dump, "0"}, VX_PROFILER_GAME_RUNNER);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(SanitizerSpoke(r)) << r.err;
    const std::string text = ReadText(dump);
    const Report report = Parse(text);
    EXPECT_TRUE(report.bad.empty()) << ::testing::PrintToString(report.bad) << "\n" << text;
    ASSERT_EQ(report.frames, 4) << text;

    // Physics, the debugger link and rollback are not part of this runner, and the profiler's own
    // region has no caller.
    const std::set<int> untimed = {PROFILE_PhysicsWorldUpdate, PROFILE_RoundTrip, PROFILE_ProfileCode,
                                   PROFILE_TickDebugger};
    const std::set<int> perFrame = {PROFILE_Mainloop_Process, PROFILE_RoomSpeedSync, PROFILE_SoundTick,
                                    PROFILE_DoAStep, PROFILE_Start_Frame, PROFILE_End_Frame};
    for (int region = 0; region < PROFILE_REGION_COUNT; ++region) {
        const std::string name = std::string("[") + Profile_RegionName(region) + "]";
        const auto it = report.calls.find(name);
        if (untimed.count(region) != 0) {
            EXPECT_EQ(it, report.calls.end()) << name;
            continue;
        }
        ASSERT_NE(it, report.calls.end()) << name << "\n" << text;
        if (perFrame.count(region) != 0) EXPECT_EQ(it->second, report.frames) << name;
        else EXPECT_GT(it->second, 0) << name;
    }
}

}  // namespace
