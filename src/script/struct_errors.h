// Error objects of the struct model and the throws that raise them as script exceptions.
#pragma once

#include "value/rvalue.h"

class CInstance;
class VXObjectBase;

// result becomes an error object of class className with "message" (args[0] as text, or empty),
// "name" and "callstack", linked back from a "constructor" struct under key 0.
void NativeErrorCall(const char* className, VXObjectBase* proto, RValue& result, CInstance* self, CInstance* other,
                     int argc, RValue* args);
void F_JSReferenceErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSSyntaxErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSRangeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSTypeErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JSURIErrorCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Throw an error object of the class as a script exception; with errors suppressed they only note
// the error and return. JSThrowTypeError raises a plain script error.
void JSThrowReferenceError(const char* message);
void JSThrowSyntaxError(const char* message);
void JSThrowRangeError(const char* message);
void JSThrowTypeError(const char* message);
// Throws the ReferenceError "unimplemented function".
void JS_Global_unimplemented(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
