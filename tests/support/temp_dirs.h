// Temporary folders, the save area and the device identity of a test, and python3 as an outside
// oracle for file formats.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/device_id.h"
#include "platform/save_paths.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in a folder (not below it), sorted.
inline std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Points the save area at a temporary XDG_DATA_HOME and the device identity at a machine-id file
// of the test's own (no network interface is seen, so that file decides the identity); restores
// the system's interfaces and machine id afterwards.
class SandboxedSaveArea {
public:
    static constexpr const char* kIdentifier = "vxtest.game";
    SandboxedSaveArea()
    {
        ::setenv("XDG_DATA_HOME", (dir_.Path() + "/data").c_str(), 1);
        sysSetGameFilePath((dir_.Path() + "/bundle/game.ios").c_str());
        sysSetBundleIdentifier(kIdentifier);
        SetDevice("0123456789abcdef0123456789abcdef");
    }
    ~SandboxedSaveArea()
    {
        SetMachineIdPath(nullptr);
        SetHardwareInterfaces(nullptr);
        sysSetGameFilePath(nullptr);
        ::unsetenv("XDG_DATA_HOME");
    }
    SandboxedSaveArea(const SandboxedSaveArea&) = delete;
    SandboxedSaveArea& operator=(const SandboxedSaveArea&) = delete;

    // Makes this process another device: a machine id of its own.
    void SetDevice(const std::string& machineId)
    {
        WriteText(dir_.Path() + "/machine-id", machineId + "\n");
        SetMachineIdPath((dir_.Path() + "/machine-id").c_str());
        static const std::vector<HardwareInterface> kNone;
        SetHardwareInterfaces(&kNone);
    }
    std::string Root() const { return dir_.Path(); }
    std::string SaveArea() const { return dir_.Path() + "/data/" + kIdentifier; }
    std::string Bundle() const { return dir_.Path() + "/bundle"; }

private:
    TempDir dir_;
};

// Runs a command line of the test's own making; its standard output.
inline std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), p)) > 0) output.append(chunk, n);
        ::pclose(p);
    }
    return output;
}

// Runs a python3 program with input on its standard input; its standard output.
inline std::string Python(const std::string& program, const std::string& input)
{
    TempDir dir;
    WriteText(dir.Path() + "/program.py", program);
    WriteText(dir.Path() + "/input", input);
    return RunCommand("python3 '" + dir.Path() + "/program.py' < '" + dir.Path() + "/input'");
}

}  // namespace testsupport
