/*
 * Writes timestamped log lines and parses player tokens for the rollback library. Log reads the
 * rollback_log setting once, and on its first enabled line opens an optional per-process file and
 * fixes the time base; later lines reuse both. string_to_uuid_bytes checks the text's length and
 * characters with a regular expression, then packs hex digit pairs into 16 bytes, using
 * ascii_to_nibble for each digit.
 */
#include "rollback/rollback_log.h"

#include "rollback/rollback_platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <regex>

namespace Rollback {

namespace {

struct LogState {
    bool read = false;
    bool enabled = false;
    bool started = false;
    uint32_t startMs = 0;
    FILE* file = nullptr;
} g_log;

}  // namespace

void ResetLogForTesting() {
    if (g_log.file) fclose(g_log.file);
    // The file is closed before the state is replaced, so the next Log reopens it.
    g_log = LogState{};
}

void Log(const char* format, ...) {
    if (!g_log.read) {
        g_log.read = true;
        // The setting is read once; changing the environment later has no effect until
        // ResetLogForTesting.
        g_log.enabled = RollbackPlatform::GetConfigBool("rollback_log");
    }
    if (!g_log.enabled) return;
    if (!g_log.started) {
        g_log.started = true;
        if (RollbackPlatform::GetConfigBool("rollback_log_file") && !g_log.file) {
            char name[64];
            snprintf(name, sizeof name, "log-%d.log", RollbackPlatform::GetProcessID());
            // If fopen fails the file stays null and lines go to standard output.
            g_log.file = fopen(name, "w");
        }
        g_log.startMs = RollbackPlatform::GetCurrentTimeMS();
    }
    // Unsigned subtraction keeps elapsed right across a wrap of the millisecond clock; 12345 ms
    // prints as "12.345 : ".
    uint32_t elapsed = RollbackPlatform::GetCurrentTimeMS() - g_log.startMs;
    FILE* out = g_log.file ? g_log.file : stdout;
    fprintf(out, "%u.%03u : ", elapsed / 1000, elapsed % 1000);
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    // Flushed after each line so nothing is lost if the process ends abruptly.
    fflush(out);
}

uint8_t ascii_to_nibble(char c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    return 255;
}

// The token is a credential: the messages say what is wrong without repeating it.
std::optional<std::array<uint8_t, 16>> string_to_uuid_bytes(const char* text) {
    static const std::regex pattern("^[A-Fa-f0-9-]{36}$");
    if (!text || !std::regex_match(text, pattern)) {
        printf("User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length.\n");
        return std::nullopt;
    }
    std::array<uint8_t, 16> bytes{};
    size_t count = 0;
    int high = -1;
    // Dashes are skipped wherever they stand; two digits make a byte, the first as the high
    // nibble.
    for (const char* p = text; *p; ++p) {
        if (*p == '-') continue;
        if (high < 0) {
            high = ascii_to_nibble(*p);
            continue;
        }
        if (count < bytes.size()) bytes[count] = uint8_t(high << 4 | ascii_to_nibble(*p));
        ++count;
        high = -1;
    }
    // Of 36 characters, 4 dashes leave 32 digits and 16 bytes; 3 dashes leave 33 digits with one
    // left over, and 2 dashes give 17 bytes, both rejected.
    if (count != bytes.size() || high >= 0) {
        printf("User token should be a valid UUID string. Wrong format.\n");
        return std::nullopt;
    }
    return bytes;
}

}  // namespace Rollback
