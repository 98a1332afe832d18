// A damaged game played for a few frames: its rooms start, step, change and end, and the runner
// either plays them or refuses the file with an error, without a crash, leak or out-of-bounds
// access. The compiled code answers to the names the seeds' code chunk gives; its step event asks
// for the next room now and then, so rooms end and start again on damaged data too.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "room_units.h"

namespace {
SLLVMVars g_vars;
}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    roomunits::Fill(vars);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::PlaySetup setup;
    if (size > (1u << 20)) return 0;
    fuzzsupport::HandOver(g_vars);
    roomunits::g_calls = 0;
    std::vector<uint8_t> image(data, data + size);
    fuzzsupport::LoadAndPlay(image, 12, [] {});
    return 0;
}
