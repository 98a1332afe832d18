// The method built-in: method objects made from a function index or from another method.
#pragma once

#include "value/rvalue.h"

class CInstance;

// "method"(self, function): a method object for a built-in index, a script id or code index, or
// a method of a script rebound to self; undefined when function names nothing callable.
void F_Method(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
