// What the benchmarks of the running demo game share: the terminal kept for the benchmark's table
// while the harness holds the console, and a frame's time on the main thread.
#pragma once

#include <unistd.h>

#include <ctime>

#include "game/harness.h"

namespace gamebench {

// The harness sends the console to files of its own; the benchmark's table goes to the terminal.
struct KeepConsole {
    int out = ::dup(1), err = ::dup(2);
    void Restore() const
    {
        ::dup2(out, 1);
        ::dup2(err, 2);
    }
};

inline double ThreadSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One frame's time on the main thread (the frame's wait for its slot at the room speed is not
// the main thread's work, so it is left out).
inline double FrameSeconds(gameharness::Game& game)
{
    const double start = ThreadSeconds();
    game.Frame();
    return ThreadSeconds() - start;
}

}  // namespace gamebench
