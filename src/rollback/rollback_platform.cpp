/*
 * Provides the rollback library's operating-system calls: a monotonic millisecond clock, process
 * id, environment settings, directory creation, a debugger stop and the assertion report. A static
 * start-up object calls GetCurrentTimeMS before main so the clock's base is set at program start,
 * and seeds rand from the process id. Assertion failures log, write to standard error and end the
 * process.
 */
#include "rollback/rollback_platform.h"

#include "rollback/rollback_log.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace Rollback {

namespace {

bool g_haveStart = false;
int64_t g_startMs = 0;

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For 2 s and 345678901 ns this gives 2345 ms.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Records the clock's start and seeds the C generator with the process id, as the library's
// random numbers expect from the moment the program starts.
struct StartUp {
    StartUp() {
        RollbackPlatform::GetCurrentTimeMS();
        // The second clock call returns the few milliseconds since the base was set.
        srand(unsigned(getpid()) + RollbackPlatform::GetCurrentTimeMS());
    }
} g_startUp;

}  // namespace

uint32_t RollbackPlatform::GetCurrentTimeMS() {
    if (!g_haveStart) {
        g_haveStart = true;
        g_startMs = MonotonicMs();
        return 0;
    }
    // Returned as 32 bits, it wraps after 2^32 ms, about 49.7 days.
    return uint32_t(MonotonicMs() - g_startMs);
}

int RollbackPlatform::GetProcessID() { return int(getpid()); }

void RollbackPlatform::AssertFailed(const char* text) {
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}

bool RollbackPlatform::CreateDirectory(const char* path) { return mkdir(path, 0755) == 0; }

int RollbackPlatform::GetConfigInt(const char* name) {
    const char* v = getenv(name);
    return v ? int(strtol(v, nullptr, 10)) : 0;
}

bool RollbackPlatform::GetConfigBool(const char* name) {
    const char* v = getenv(name);
    return v && strcasecmp(v, "true") == 0;
}

namespace {

bool TracerAttached() {
    // Reads the Linux process status; when it cannot be opened the process counts as untraced.
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool attached = false;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "TracerPid:", 10) == 0) {
            // A TracerPid of 0 means no tracer is attached.
            attached = strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    fclose(f);
    return attached;
}

}  // namespace

void RollbackPlatform::DebugBreak() {
    if (TracerAttached()) raise(SIGTRAP);
}

void AssertionFailure(const char* condition, const char* file, int line) {
    char text[1024];
    // snprintf cuts the report at 1023 characters.
    snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", condition, file, line,
             RollbackPlatform::GetProcessID());
    // Both writes flush themselves, which matters because _exit does not flush stdio buffers or
    // run exit handlers.
    Log("%s\n\n\n\n", text);
    RollbackPlatform::AssertFailed(text);
    // A broken invariant is a failure: the exit status says so.
    _exit(1);
}

}  // namespace Rollback
