// A playthrough of the demo game from a readable step list, one step a line ('#' starts a
// comment):
//   frames N            N frames with no new input
//   move X Y            the pointer to (X, Y); one frame
//   down / up           the left button pressed / released; one frame
//   rdown / rup         the same for the right button
//   click X Y           move, down, up: three frames
//   drag X Y X2 Y2 N    move to (X, Y), press, N frames moving to (X2, Y2), release: N + 3 frames
//   key NAME            a key (Escape, Return, Left, Right, Up, Down) down then up: two frames
//   type TEXT           the text typed; one frame
//   dialog FILE         the next dialog is answered with FILE in the run's folder
//   truncate FILE COPY  COPY in the run's folder is made as FILE cut to half its length
//   mark FILE           remembers FILE's bytes for "expect file"
//   shot NAME           the screen read back to NAME.png; its sha256 is kept
//   expect WHAT...      a checkpoint, one of:
//     room N                 the current room
//     global NAME VALUE      a global's value as text (gamestate's form: 2, "text", true)
//     var OBJECT NAME VALUE  a variable of the first instance of OBJECT
//     count OBJECT N         active instances of exactly OBJECT
//     number OBJECT N        instances of OBJECT and its children, as instance_number counts
//     file FILE same|changed FILE's bytes against its mark
//     console TEXT           a console line holding TEXT
// Recording, input steps push window events; playing back, they only run their frames, and the
// runner reads the input from its recording.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gameharness {
class Game;
}

namespace playthrough {

class Driver {
public:
    Driver(gameharness::Game& game, std::string dir, bool drivesInput);
    // Reads the list; false (with a test failure naming the line) when a line is not a step.
    bool Load(const std::string& path);
    // Plays every step; expectations failing are test failures naming their line.
    void Play();
    // The state hash after each frame, as 16 hex digits.
    const std::vector<std::string>& Hashes() const { return hashes_; }
    // Each shot's name and the sha256 of its PNG, in the list's order.
    const std::vector<std::pair<std::string, std::string>>& Shots() const { return shots_; }

private:
    struct Step {
        int line = 0;
        std::vector<std::string> words;
    };
    void Frames(int n);
    void Do(const Step& step);
    void Expect(const Step& step);
    std::string Path(const std::string& file) const { return dir_ + "/" + file; }

    gameharness::Game& game_;
    std::string dir_;
    bool drives_;
    std::vector<Step> steps_;
    std::vector<std::string> hashes_;
    std::vector<std::pair<std::string, std::string>> shots_;
    std::map<std::string, std::string> marks_;
};

}  // namespace playthrough
