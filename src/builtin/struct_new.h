// "@@NewQSLObject@@", the struct model's new: a script id finds its constructor through the method
// built-in.
#pragma once

#include "value/rvalue.h"

class CInstance;

// "@@NewQSLObject@@"(constructor, arguments...): constructs with a method, a function id or a
// script id.
void F_JSNewQSLObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
