// Scripted stand-ins for the programs the runner starts (zenity, xdg-open): each records its
// argument vector and answers as the test arranged. The folder holding them goes first on PATH
// for the life of the object.
#pragma once

#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/temp_dirs.h"

namespace testsupport {

class FakePrograms {
public:
    FakePrograms() : oldPath_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "")
    {
        setenv("PATH", (dir_.Path() + ":" + oldPath_).c_str(), 1);
    }
    ~FakePrograms() { setenv("PATH", oldPath_.c_str(), 1); }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // A program that appends each argument as a line to <name>.argv, then a line "--end--"; its
    // n-th run writes the text arranged by Answer(n, ...) and exits with that status (0 when
    // nothing was arranged).
    void Install(const std::string& name)
    {
        const std::string d = dir_.Path();
        const std::string script = "#!/bin/sh\n"
                                   "d='" + d + "'\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/" + name + ".argv\"; done\n"
                                   "n=$(($(cat \"$d/" + name + ".count\" 2>/dev/null || echo 0) + 1))\n"
                                   "echo $n > \"$d/" + name + ".count\"\n"
                                   "[ -f \"$d/" + name + ".out.$n\" ] && cat \"$d/" + name + ".out.$n\"\n"
                                   "printf '%s\\n' '--end--' >> \"$d/" + name + ".argv\"\n"
                                   "exit $(cat \"$d/" + name + ".status.$n\" 2>/dev/null || echo 0)\n";
        WriteText(d + "/" + name, script);
        chmod((d + "/" + name).c_str(), 0755);
    }
    // The n-th run (from 1) prints text and a line end and exits with status.
    void Answer(const std::string& name, int n, int status, const std::string& text)
    {
        WriteText(dir_.Path() + "/" + name + ".out." + std::to_string(n), text + "\n");
        WriteText(dir_.Path() + "/" + name + ".status." + std::to_string(n), std::to_string(status) + "\n");
    }
    // Every run so far: its arguments, each followed by a line end (see Joined).
    std::vector<std::string> Runs(const std::string& name) const
    {
        std::ifstream in(dir_.Path() + "/" + name + ".argv");
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        std::vector<std::string> runs;
        size_t start = 0;
        for (size_t end; (end = text.find("--end--\n", start)) != std::string::npos; start = end + 8) {
            runs.push_back(text.substr(start, end - start));
        }
        return runs;
    }
    // How a run's argument vector appears in the record: arguments may hold line ends, so the
    // record is compared whole.
    static std::string Joined(const std::vector<std::string>& args)
    {
        std::string joined;
        for (const std::string& a : args) joined += a + "\n";
        return joined;
    }
    // Waits until the program has run n times in all (up to ten seconds).
    bool WaitForRuns(const std::string& name, size_t n) const
    {
        for (int i = 0; i < 1000; ++i) {
            if (Runs(name).size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    const std::string& Dir() const { return dir_.Path(); }

private:
    TempDir dir_;
    std::string oldPath_;
};

}  // namespace testsupport
