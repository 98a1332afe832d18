// String built-ins that build text from values and take text apart: "string" and "string_ext"
// with numbered placeholders, "string_format", the trims, the splits, joins and concatenations
// and "string_foreach".
#pragma once

#include "script/function_table.h"

void F_String(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringFormat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrimStart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrimEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrim(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSplit(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSplitExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringJoin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringJoinExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringConcat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringConcatExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The printed form of value as a new text from the memory manager; the caller frees it (VXFree).
char* VXQSL_string(const VXRValue& value);

// format with every placeholder "{i}" (i from 0 to count - 1, in decimal without leading zeros)
// replaced by texts[i]; other braces stay. Inserted texts are not scanned again. A new text from
// the memory manager; the caller frees it (VXFree).
char* StringExpandPlaceholders(const char* format, const char* const* texts, int count);
