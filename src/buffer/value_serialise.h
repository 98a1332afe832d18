// The buffer form of a script value, as the game-state save writes every global and instance
// variable: the kind word, then what the kind carries (a number, a text, an array's elements).
#pragma once

#include "value/rvalue.h"

class IBuffer;
class VXObjectBase;

// Appends the value at the buffer's position. Kinds without a buffer form (undefined, objects,
// unset, ...) write their kind word alone.
void RValue_Serialise(const RValue* value, IBuffer* buffer);
// Reads one value written by RValue_Serialise into value, which must hold nothing that needs
// releasing. Arrays it makes are registered under parent with the write barrier. False, with the
// value left undefined and nothing kept, when the buffer ends early or holds no such value.
bool RValue_DeSerialise(RValue* value, IBuffer* buffer, VXObjectBase* parent);
