#include "script/error.h"

#include <cstdarg>
#include <cstdio>
#include "script/exception.h"
#include "value/ref_string.h"

bool g_fSuppressErrors = false;
bool Code_Error_Occured = false;

namespace {
[[noreturn]] void ThrowScriptError(const char* message)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, message);
    VXQSLException e(v);
    FREE_RValue(&v);
    throw e;
}
}

void VXError(const char* format, ...)
{
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ThrowScriptError(message);
}

void VXErrorC(const char* text)
{
    VXError("%s", text ? text : "");
}
