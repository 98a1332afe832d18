/*
 * Reads a step list into Steps and plays it against a gameharness::Game, keeping a state hash for
 * each frame, a sha256 for each screenshot and remembered file bytes. Load checks each line's word
 * count through Arity and keeps the file's line number with each step; Play then hands the steps
 * to Do in order. Input verbs touch the Game only when driving, yet always run the same frames, so
 * a recording run and a playback run advance alike and their hash lists line up. Load must come
 * before Play, and Play stops at the first fatal failure.
 */
#include "game/playthrough.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "game/game_state.h"
#include "game/harness.h"
#include "instance/instance.h"
#include "instance/object.h"

namespace playthrough {
namespace {

// A missing file gives an empty string, which truncate refuses and expect file compares as plain
// bytes.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sha256 of a file as coreutils prints it.
std::string Sha256(const std::string& path)
{
    // The single quotes keep a path with spaces as one argument to sha256sum.
    std::string command = "sha256sum '" + path + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return "";
    char sum[65] = {};
    // sha256sum prints the 64 hex digits of the digest before the file name, so reading at most 64
    // bytes keeps only the digest; if the command fails, the string comes back shorter or empty.
    const size_t n = std::fread(sum, 1, 64, p);
    ::pclose(p);
    return std::string(sum, n);
}

// Any name outside this table gives SDL_SCANCODE_UNKNOWN, which Do turns into a fatal failure
// before it presses anything.
SDL_Scancode KeyNamed(const std::string& name)
{
    static const std::pair<const char*, SDL_Scancode> keys[] = {
        {"Escape", SDL_SCANCODE_ESCAPE}, {"Return", SDL_SCANCODE_RETURN}, {"Left", SDL_SCANCODE_LEFT},
        {"Right", SDL_SCANCODE_RIGHT},   {"Up", SDL_SCANCODE_UP},         {"Down", SDL_SCANCODE_DOWN},
    };
    for (const auto& [n, k] : keys)
        if (name == n) return k;
    return SDL_SCANCODE_UNKNOWN;
}

// Words a step must have after its verb (-1: any, at least one).
int Arity(const std::string& verb)
{
    static const std::pair<const char*, int> verbs[] = {
        {"frames", 1}, {"move", 2},     {"down", 0},   {"up", 0},   {"rdown", 0}, {"rup", 0},
        {"click", 2},  {"drag", 5},     {"key", 1},    {"type", -1}, {"dialog", 1}, {"truncate", 2},
        {"mark", 1},   {"shot", 1},     {"expect", -1},
    };
    for (const auto& [v, n] : verbs)
        if (verb == v) return n;
    // -2 marks an unknown verb, kept apart from -1 so that Load can refuse it.
    return -2;
}

int Int(const std::string& word)
{
    // std::stoi throws on a word that is no number; Load checks only how many words a step has,
    // not what they say.
    return std::stoi(word);
}

}  // namespace

Driver::Driver(gameharness::Game& game, std::string dir, bool drivesInput)
    : game_(game), dir_(std::move(dir)), drives_(drivesInput)
{
}

bool Driver::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "no step list at " << path;
        return false;
    }
    // Every line is counted, blank and comment-only ones too, so failures name the line as it
    // stands in the file.
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        Step step{number, {}};
        std::istringstream words(line);
        for (std::string w; words >> w;) step.words.push_back(w);
        if (step.words.empty()) continue;
        const int arity = Arity(step.words[0]);
        const int given = static_cast<int>(step.words.size()) - 1;
        // For example "move 10" has arity 2 but gives one word, and "type" alone gives 0 where at
        // least 1 is needed; both are refused.
        if (arity == -2 || (arity >= 0 && given != arity) || (arity == -1 && given < 1)) {
            ADD_FAILURE() << path << ":" << number << ": not a step: " << line;
            return false;
        }
        steps_.push_back(std::move(step));
    }
    return true;
}

void Driver::Play()
{
    for (const Step& step : steps_) {
        // The trace also covers the sub-steps that click and drag build, since they carry the same
        // line number.
        SCOPED_TRACE("step list line " + std::to_string(step.line));
        Do(step);
        // An ASSERT inside Do only leaves Do, so this check is what stops the remaining steps.
        if (testing::Test::HasFatalFailure()) return;
    }
}

void Driver::Frames(int n)
{
    for (int i = 0; i < n; ++i) {
        // When the runner stops, the ASSERT leaves Frames before a hash is kept for that frame.
        ASSERT_TRUE(game_.Frame()) << "the runner stopped";
        char hex[17];
        // Zero-padded to 16 digits, which with the terminator fill the 17 bytes, so every hash
        // line has the same width.
        std::snprintf(hex, sizeof hex, "%016" PRIx64, gamestate::Hash());
        hashes_.push_back(hex);
    }
}

void Driver::Do(const Step& step)
{
    const std::vector<std::string>& w = step.words;
    const std::string& verb = w[0];
    if (verb == "frames") {
        Frames(Int(w[1]));
    } else if (verb == "move") {
        if (drives_) game_.MoveTo(Int(w[1]), Int(w[2]));
        Frames(1);
    } else if (verb == "down" || verb == "up" || verb == "rdown" || verb == "rup") {
        // An 'r' prefix picks the right button; a verb ending in 'n' (down, rdown) presses, and
        // the others release.
        const int button = verb[0] == 'r' ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
        if (drives_) (verb.back() == 'n' ? game_.ButtonDown(button) : game_.ButtonUp(button));
        Frames(1);
    } else if (verb == "click") {
        Do({step.line, {"move", w[1], w[2]}});
        Do({step.line, {"down"}});
        Do({step.line, {"up"}});
    } else if (verb == "drag") {
        const int x = Int(w[1]), y = Int(w[2]), x2 = Int(w[3]), y2 = Int(w[4]), n = Int(w[5]);
        Do({step.line, {"move", w[1], w[2]}});
        Do({step.line, {"down"}});
        for (int i = 1; i <= n; ++i)
            Do({step.line, {"move", std::to_string(x + (x2 - x) * i / n), std::to_string(y + (y2 - y) * i / n)}});
        Do({step.line, {"up"}});
    } else if (verb == "key") {
        const SDL_Scancode key = KeyNamed(w[1]);
        ASSERT_NE(key, SDL_SCANCODE_UNKNOWN) << "no key " << w[1];
        if (drives_) game_.KeyDown(key);
        Frames(1);
        // Two frames, so the game sees the key held for a whole frame before its release.
        if (drives_) game_.KeyUp(key);
        Frames(1);
    } else if (verb == "type") {
        // The words were split on whitespace, so runs of spaces in TEXT come back as single
        // spaces.
        std::string text = w[1];
        for (size_t i = 2; i < w.size(); ++i) text += " " + w[i];
        if (drives_) game_.Type(text);
        Frames(1);
    } else if (verb == "dialog") {
        // Queues FILE for the dialog after the runs so far, that is, the next one to open; no
        // frame runs.
        game_.AnswerDialog(game_.DialogRuns() + 1, Path(w[1]));
    } else if (verb == "truncate") {
        const std::string bytes = Bytes(Path(w[1]));
        ASSERT_FALSE(bytes.empty()) << w[1] << " is missing";
        // For example, a 101-byte FILE gives a 50-byte COPY.
        std::ofstream(Path(w[2]), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    } else if (verb == "mark") {
        marks_[w[1]] = Bytes(Path(w[1]));
    } else if (verb == "shot") {
        const std::filesystem::path folder(VX_PLAYTHROUGH_SHOTS);
        std::filesystem::create_directories(folder);
        // Playback shots get ".playback" in their name, so the two runs do not overwrite each
        // other's PNGs in the one shots folder.
        const std::string png = (folder / (w[1] + (drives_ ? "" : ".playback") + ".png")).string();
        ASSERT_TRUE(game_.SaveScreen(png));
        shots_.emplace_back(w[1], Sha256(png));
    } else if (verb == "expect") {
        Expect(step);
    }
}

void Driver::Expect(const Step& step)
{
    const std::vector<std::string>& w = step.words;
    auto rest = [&](size_t from) {
        // rest joins the words from index from onward with single spaces and puts the run's folder
        // in place of each $DIR, so expected values can name paths.
        std::string text = w.size() > from ? w[from] : "";
        for (size_t i = from + 1; i < w.size(); ++i) text += " " + w[i];
        for (size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir_);
        return text;
    };
    const std::string& what = w[1];
    // Each form needs its exact word count; a step with the wrong count falls to the last branch
    // and fails.
    if (what == "room" && w.size() == 3) {
        EXPECT_EQ(game_.Room(), Int(w[2]));
    } else if (what == "global" && w.size() >= 4) {
        EXPECT_EQ(gamestate::Text(game_.Global(w[2].c_str())), rest(3)) << "global " << w[2];
    } else if (what == "var" && w.size() >= 5) {
        CInstance* first = game_.First(Object_Find(w[2].c_str()));
        ASSERT_NE(first, nullptr) << "no instance of " << w[2];
        EXPECT_EQ(gamestate::Text(game_.Get(first, w[3].c_str())), rest(4)) << w[2] << "." << w[3];
    } else if (what == "count" && w.size() == 4) {
        EXPECT_EQ(game_.Count(Object_Find(w[2].c_str())), Int(w[3])) << w[2];
    } else if (what == "number" && w.size() == 4) {
        // instance_number also counts children, unlike Count, which counts exactly OBJECT.
        const VXRValue n = game_.CallBuiltin("instance_number", {VXRValue(Object_Find(w[2].c_str()))});
        // The result is compared as text, so N must be written the way gamestate::Text prints it.
        EXPECT_EQ(gamestate::Text(n), w[3]) << "instances of " << w[2] << " and its children";
    } else if (what == "file" && w.size() == 4) {
        ASSERT_TRUE(marks_.count(w[2])) << w[2] << " has no mark";
        const bool same = Bytes(Path(w[2])) == marks_[w[2]];
        // "same" expects equal bytes; any other word, such as changed, expects a difference.
        EXPECT_EQ(same, w[3] == "same") << w[2] << " is not " << w[3];
    } else if (what == "console" && w.size() >= 3) {
        const std::string text = rest(2);
        bool found = false;
        // A line from either Out or Err that holds TEXT as a substring is enough.
        for (const auto& lines : {game_.Out(), game_.Err()})
            for (const std::string& l : lines) found = found || l.find(text) != std::string::npos;
        EXPECT_TRUE(found) << "no console line holds: " << text;
    } else {
        ADD_FAILURE() << "not an expectation: " << rest(1);
    }
}

}  // namespace playthrough
