// The rollback library's reach into the operating system: clock, process id, environment
// configuration, directories, the debugger stop and the consistency-check report.
#pragma once

#include <cstdint>

namespace Rollback {

struct RollbackPlatform {
    // Milliseconds of the monotonic clock since the first call (which returns 0).
    static uint32_t GetCurrentTimeMS();
    static int GetProcessID();
    // Writes the text and a line break to standard error and flushes.
    static void AssertFailed(const char* text);
    // mkdir with mode 0755; true when created.
    static bool CreateDirectory(const char* path);
    // The environment variable as a decimal integer; 0 when unset.
    static int GetConfigInt(const char* name);
    // True when the variable is set and equals "true", ignoring case.
    static bool GetConfigBool(const char* name);
    // Raises SIGTRAP only while a tracer is attached; otherwise does nothing.
    static void DebugBreak();
};

// A broken internal invariant: logs and reports "Assertion: ..." and ends the process with a
// failure status.
[[noreturn]] void AssertionFailure(const char* condition, const char* file, int line);

}  // namespace Rollback

#define ROLLBACK_ASSERT(cond) \
    do { \
        if (!(cond)) ::Rollback::AssertionFailure(#cond, __FILE__, __LINE__); \
    } while (0)
