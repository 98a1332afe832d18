// Image files for the sprite tests, written by PIL into the sandboxed save area.
#pragma once

#include <filesystem>
#include <string>
#include "buffer/load_save.h"
#include "support/temp_dirs.h"

namespace {

std::string SavePath(const char* name)
{
    char path[LoadSave::kPathSize];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    return path;
}

// Runs a PIL program with SAVE bound to the save area's folder; its standard output.
std::string Pil(const std::string& program)
{
    testsupport::TempDir dir;
    const std::string folder = std::filesystem::path(SavePath("x")).parent_path().string();
    std::filesystem::create_directories(folder);
    testsupport::WriteText(dir.Path() + "/pil.py", "from PIL import Image\nSAVE = '" + folder + "/'\n" + program);
    return testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/pil.py' 2>&1");
}

}  // namespace
