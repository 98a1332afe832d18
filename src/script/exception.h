// Script exceptions: the native exception that carries a thrown script value or the error struct
// of a runtime error, and the runner's top-level handlers.
#pragma once

#include <string>
#include "value/rvalue.h"

class CInstance;
class VXRValue;

class VXQSLException {
public:
    // Holds a full copy of the value.
    explicit VXQSLException(const RValue& value);
    // The error struct of a runtime error: "message", "longMessage", "script", "line" and
    // "stacktrace" (the count texts, innermost first, or the real 0 without any). Takes over the
    // texts and frees each one. self and other are not used.
    VXQSLException(CInstance* self, CInstance* other, const char* message, const char* longMessage,
                   const char* script, int line, const char** stackTexts, int count);
    VXQSLException(const VXQSLException& other);
    VXQSLException& operator=(const VXQSLException&) = delete;
    ~VXQSLException();

    const RValue& GetExceptionObject() const { return m_value; }

private:
    RValue m_value;
};

// The message of a thrown runtime error (its "message" member), or the text form of any other
// thrown value.
std::string VXQSLException_Message(const VXQSLException& e);

// The game's unhandled-exception handler; undefined until the game sets one.
extern RValue g_unhandledException;

// The runner's top-level handler: the game's handler decides the exit status, else the report is
// shown and the status is 1. Ends the process.
[[noreturn]] void VXCatchQSLException(const VXQSLException& e);
// For a native exception of any other type, from inside its handler: notes it on the release
// console and rethrows it.
[[noreturn]] void VXCatchUnhandledCPUException();

// exception_unhandled_handler(handler): sets the handler (a method or a function id; undefined
// clears it) and returns the previous one.
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
