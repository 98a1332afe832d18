// Script errors: one error function for the whole runner, the error report built from the event
// context and the stack-trace frames of the compiled code, and how a report is shown.
#pragma once

#include <cstdint>
#include "platform/console.h"
#include "value/rvalue.h"

class CCode;
class CInstance;
class VMExec;

// Errors are only noted while set.
extern bool g_fSuppressErrors;
// Set when an error was noted while suppressed; cleared when a code entry starts.
extern bool Code_Error_Occured;
// Set once an error stopped the game; no later report is shown.
extern bool aborterror;
// The last shown report.
extern RefString* Display_Error_Message;
extern bool Display_Error_Occurred;

// Formats the message (at most 1023 characters) and raises it: once the game's variables exist
// it is thrown as a script exception, before that it is shown and the game stops. Returns only
// when errors are suppressed or the report was shown.
void VXError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// VXError for a ready text; the text is never read as a format.
void VXErrorC(const char* text);
// The interpreter's error function: with errors suppressed it stops the activation.
void VMError(VMExec* exec, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Builds the report of message (where it happened, the message, the stack trace) and throws it
// or, with noThrow or before the game's variables exist, shows it.
void Error_Show_Action(const char* message, bool abort, bool noThrow);
// Shows a report in the error window and the release console; an aborting report stops the game.
void Error_Show(const char* text, bool abort);
// Lays the text out for the error window and shows it; true when the form was shown.
bool ShowForm(const char* text, bool abortButton);

// The error form: the text the error window shows and whether it asks for an abort button.
class Code_Error {
public:
    void Create();
    // Shows the form's text in the platform's message window; reports 1.
    int Show();

    char* m_pText = nullptr;  // owned, from the memory manager
    uint8_t m_abortButton = 0;
};
extern Code_Error ErrorForm;

// A console that collects its output in a growable text block.
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Create(const wchar_t* name, bool flag) override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    uint32_t m_capacity;
    char* m_pText;  // zero-terminated
};

// A console that drops its output.
class DummyConsole : public tagIConsole {
public:
    bool Create(const wchar_t* name, bool flag) override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// debug_get_callstack([maximum]): the stack-trace frames, innermost first ("name:line" with the
// line counted from 1, or the name alone), then a real 0.
void F_VMGetCallStack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The interpreter's call-stack text; nothing fills it, so it is empty.
const char* vmGetCallStack();

// The last compile-error report lives in Code_Error_String (script/script.h).
// Reports an error at a position of a code entry's source text, once until Code_Error_Occured is
// cleared.
void Code_Report_Error(CCode* code, int position, const char* message);
