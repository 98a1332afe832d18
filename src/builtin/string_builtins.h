// String built-ins that measure, index, search and edit text: characters and codes, lengths,
// position searches, copy, delete and insert, bytes, case and character classes, replace and
// count, prefix and suffix tests. Positions are 1-based characters; searches answer 0 for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include "script/function_table.h"

class VXStrBuilder;

void F_Chr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AnsiChar(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ord(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_StringPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_StringCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCharAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringOrdAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSetByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringInsert(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringRepeat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

void F_StringLower(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringUpper(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLetters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLettersdigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplaceAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringHashToNewline(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringStartsWith(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringEndsWith(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// string_byte_at for compiled code: the byte at min(index, byte length), an index below 1 counting
// as 1; 0 for the empty text.
int VXQSL_StringByteAt(const char* text, int index);

// Shared by the string built-ins.
// result becomes a new string holding a copy of the length bytes at text.
void SetStringResult(RValue& result, const char* text, size_t length);
// result becomes a string owning text (from the memory manager), of length bytes.
void AdoptStringResult(RValue& result, char* text, int32_t length);
// result becomes a new string taking over the builder's text; the builder is left empty.
void SetStringResult(RValue& result, VXStrBuilder& text);
// The builder's text (trimmed to size) for the caller to own, with its length; the builder is left
// empty.
char* TakeText(VXStrBuilder& text, int32_t* length);
void SetRealResult(RValue& result, double value);
// The next character start from p on, up to last, whose first byte is b; null when there is none.
// p is a character start.
const char* NextCharStartingWith(const char* p, const char* last, char b);
// Appends length bytes to the builder.
void AppendBytes(VXStrBuilder& out, const char* text, size_t length);
