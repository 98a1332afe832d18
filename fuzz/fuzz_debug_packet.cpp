// Debugger requests: any bytes, taken whole as a frame and again behind a well-formed header of
// the command their first byte names, are answered, refused or dropped without a crash, leak or
// over-read; every reply is framed with its true size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debug/debug_link.h"
#include "ds/ds_pools.h"
#include "runner/run_state.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

void CheckReply(const uint8_t* data, int size)
{
    CHECK(size >= 8);
    uint32_t magic, length;
    std::memcpy(&magic, data, 4);
    std::memcpy(&length, data + 4, 4);
    CHECK(magic == 0xBE11C0DE);
    CHECK(length == uint32_t(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    g_DbgReplySink = &CheckReply;
    ProcessDebugPacket(nullptr, data, static_cast<int>(size));
    if (size >= 1) {
        // Commands 1 to 21 (the restart, 14, needs a running game and is left out).
        uint32_t command = data[0] % 22;
        if (command == 14) command = 15;
        std::vector<uint8_t> frame(16 + size - 1);
        const uint32_t head[4] = {0xBE11C0DE, 44, static_cast<uint32_t>(frame.size()), command};
        std::memcpy(frame.data(), head, 16);
        if (size > 1) std::memcpy(frame.data() + 16, data + 1, size - 1);
        ProcessDebugPacket(nullptr, frame.data(), static_cast<int>(frame.size()));
    }
    Debug_ShutdownRemoteInterface();
    Run_Paused = false;
    g_DbgReplySink = nullptr;
    return 0;
}
