// Debug messages: "show_debug_message" and "show_debug_message_ext" print a value, or a format
// with its numbered placeholders filled, to the release console.
#pragma once

#include "value/rvalue.h"

class CInstance;
class VXRValue;

// "show_debug_message"(value) or (format, value...).
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// "show_debug_message_ext"(format, array of values).
void F_ShowDebugMessageExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Prints the value's text (a string's own, any other value's printed form) and a newline to the
// release console; a text longer than 1024 bytes goes in pieces of 1023, the newline after the
// last. The text is never read as a format.
void VXQSL_show_debug_message(const VXRValue& value);
