// CRC-32 of the reflected polynomial 0xEDB88320, started from all ones and never inverted at
// the end: every result is the complement of the common CRC-32 of the same bytes, and can be
// passed on as the start value of a further run.
#pragma once

#include <cstdint>

// Running value over the bytes of text before its NUL; null or empty text gives 0xFFFFFFFF.
uint32_t CalcCRC_string(const char* text);
