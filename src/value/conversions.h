// Conversions of script values to C numbers, truth values, pointers and text.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

int32_t INT32_RValue(const RValue* v);
int64_t INT64_RValue(const RValue* v);
intptr_t PTR_RValue(const RValue* v);
bool BOOL_RValue(const RValue* v);
// REAL_RValue_Ex is declared with RValue.

bool tryParseDouble(const char* text, double& out);
bool tryParseInt32(const char* text, int& out);
bool tryParseInt64(const char* text, long long& out);
bool tryParseBool(const char* text, bool& out);
double ConvertStringToDouble(const char* text, bool report, bool* failed);
int64_t ConvertStringToInt64(const char* text, bool report, bool* failed);
bool ConvertStringToBool(const char* text, bool report, bool* failed);

// Appends the text form of value at *cursor inside the growable block *block of *capacity bytes.
void STRING_RValue(char** cursor, char** block, int* capacity, const RValue* value);

// Visited list shared by the printers that guard against cycles: the containers on the
// current printing path, sorted by address.
extern int g_stringCountStackPointer;
extern int g_incQuotesSTRING_RValue;
extern void** g_stringVisitedList;
extern int g_stringVisitedCurrent;
extern int g_stringVisitedSize;
int STRING_AddVisited(void* container);
void STRING_RemoveVisited(int index, void* container);
bool STRING_HasBeenVisited(void* container);

// Shortest round-trip decimal text of a double (digits 0), or with that many digits.
// Returns the end of the text (its NUL), or null when size is too small.
char* g_dfmt(char* out, double* value, int digits, size_t size);

// Locale-independent C-locale number reading and printing.
double vx_strtod(const char* text, char** end);
long long vx_strtoll(const char* text, char** end, int base);
long vx_strtol(const char* text, char** end, int base);
// atoi in the C locale, with out-of-range values held to the int range instead of undefined.
int vx_atoi(const char* text);
