// The runner started with -profiledump on a short game: at game end the report lists the events
// and built-ins the game ran, with counts that match what the game traced. The report is read by
// a parser of its own (python), not by the runner's code.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include "runner/life_game.h"
#include "runner/run_child.h"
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

}  // namespace
