// The rollback library's log (switched on by the environment) and player-token parsing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace Rollback {

// printf-style log line, written only when `rollback_log` is "true"; prefixed with the seconds
// and milliseconds since the first line; into "log-<pid>.log" when `rollback_log_file` is "true".
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test support: forget the settings read, the open file and the time base, so the next line
// reads the environment again.
void ResetLogForTesting();

// Hex digit value, 255 for anything else.
uint8_t ascii_to_nibble(char c);
// The 16 bytes of a UUID text, or none (with a console line that does not repeat the text).
std::optional<std::array<uint8_t, 16>> string_to_uuid_bytes(const char* text);

}  // namespace Rollback
