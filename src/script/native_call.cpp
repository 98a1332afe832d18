#include "script/native_call.h"

void Function_CallNative(BuiltinFunction fn, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    CurrentFunctionScope current(Function_FindEntry(fn), args, argc);
    fn(result, self, other, argc, args);
}
