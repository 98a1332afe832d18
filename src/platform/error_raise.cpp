/*
 * Formats each error into a 1024-byte buffer and hands it to a replaceable handler, asking it to
 * abort and throw; by default the handler prints to standard error. While errors are suppressed,
 * they only set a flag.
 */
#include "platform/error_raise.h"

#include <cstdarg>
#include <cstdio>

bool g_fSuppressErrors = false;
bool Code_Error_Occured = false;

namespace {

constexpr size_t kMessageSize = 1024;

void WriteToStandardError(const char* message, bool, bool)
{
    std::fprintf(stderr, "ERROR!!! :: %s\n", message);
}

ErrorActionHandler g_errorAction = &WriteToStandardError;

}  // namespace

ErrorActionHandler ErrorRaise_SetHandler(ErrorActionHandler handler)
{
    ErrorActionHandler previous = g_errorAction;
    // A null handler restores the default, so g_errorAction is never null and can be called
    // without a check.
    g_errorAction = handler != nullptr ? handler : &WriteToStandardError;
    return previous;
}

void ErrorRaise_Action(const char* message, bool abort, bool noThrow)
{
    g_errorAction(message != nullptr ? message : "", abort, noThrow);
}

void VXError(const char* format, ...)
{
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        return;
    }
    char message[kMessageSize];
    message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    ErrorRaise_Action(message, true, false);
}

void VXErrorC(const char* text)
{
    // Passing the text through "%s" keeps any '%' in it from being read as a conversion.
    VXError("%s", text ? text : "");
}
