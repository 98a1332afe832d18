// What the background-load benchmarks share: patterned PNG files in a temporary folder that stands
// as the data file's folder, the job workers started, and a count of load work the main thread did.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/texture_load.h"
#include "platform/job_manager.h"
#include "platform/save_paths.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"

namespace benchload {

// Load work seen on the main thread; the observer decides what counts.
inline pthread_t g_main;
inline std::atomic<int> g_mainThreadWork{0};
inline bool OnMainThread() { return pthread_equal(pthread_self(), g_main) != 0; }

struct PatternFiles {
    // count files "<prefix><n>.png" of side x side pixels, byte i of file n = (i * mul + n * add) >> shift.
    PatternFiles(const char* prefix, int count, int side, int mul, int add, int shift,
                 void (*observe)(const char*))
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
        for (int n = 0; n < count; ++n) {
            for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * mul + n * add) >> shift);
            const std::string file = dir.Path() + "/" + prefix + std::to_string(n) + ".png";
            testsupport::SavePNG(file.c_str(), rgba, side, side);
        }
        sysSetGameFilePath((dir.Path() + "/game.ios").c_str());
        if (g_pJobMan == nullptr) {
            g_pJobMan = new JobManager();
            g_pJobMan->Init();
            g_pJobMan->Start();
        }
        g_main = pthread_self();
        g_pTextureLoadWorkObserver = observe;
    }
    testsupport::TempDir dir;
};

}  // namespace benchload
