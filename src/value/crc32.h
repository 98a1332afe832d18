// CRC-32 of the reflected polynomial 0xEDB88320, started from all ones and never inverted at
// the end: every result is the complement of the common CRC-32 of the same bytes, and can be
// passed on as the start value of a further run.
#pragma once

#include <cstdint>

// Running value over the bytes of text before its NUL; null or empty text gives 0xFFFFFFFF.
uint32_t CalcCRC_string(const char* text);

// The table is built at compile time; these keep the start-up calls meaningful.
void InitFastCRC();
// True when every table entry equals its value recomputed bit by bit.
bool CheckFastCRC();

uint32_t CalcCRC(const char* text);
uint32_t CalcCRC(const char* text, unsigned int start);
// Over length bytes; a length of 0 or less gives the start value.
uint32_t CalcCRC(const char* bytes, int length);
uint32_t CalcCRC(const char* bytes, int length, unsigned int start);
// Over the integer's bytes, least significant first.
uint32_t CalcCRC(int value);
uint32_t CalcCRC(unsigned long long value);
