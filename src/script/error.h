// Script errors: one error function for the whole runner, the error report built from where the
// error happened and the stack-trace frames of the compiled code, and how a report is shown.
#pragma once

#include <cstdint>
#include <string>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "value/rvalue.h"

class CCode;
class CInstance;
class VMExec;

// Set once an error stopped the game; no later report is shown.
extern bool aborterror;
// Diagnostics switched by debug_event: references to missing instances and structs are let pass
// rather than raised, and every script error breaks into the debugger (never cleared).
extern bool g_fJSIgnoreBadRefs;
extern bool g_ForceBreakOnError;
// The last shown report.
extern RefString* Display_Error_Message;
extern bool Display_Error_Occurred;

// The interpreter's error function: with errors suppressed it stops the activation.
void VMError(VMExec* exec, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The raise's handler (installed at start-up): builds the report of message (where it happened, the message, the stack trace) and throws it
// or, with noThrow or before the game's variables exist, shows it.
void Error_Show_Action(const char* message, bool abort, bool noThrow);
// The runner ends on the report it is about to show: errors raised from now on (building the report
// takes memory too) are shown, never thrown, since nothing is left to catch them.
void Error_EndingOnReport();
// Shows a report through the installed shower; once an error stopped the game, shows nothing.
void Error_Show(const char* text, bool abort);
// Notes a shown report: it becomes the last report and goes to the release console.
void Error_Note(const char* text);

// The report's opening: where the error happened (the event and object, the time line, the shader
// or the room) with message placed in it. Those live on higher floors, which install the writer
// at start-up; without one the opening is the message alone.
using ErrorWhereWriter = std::string (*)(const char* message);
// Installs the writer (null restores the default) and returns the one it replaced.
ErrorWhereWriter Error_SetWhereWriter(ErrorWhereWriter writer);

// Shows a report: the runner's error window under the game's options, the input cleared and, for
// an aborting report, the game stopped (aborterror set); the report is noted with Error_Note.
// Start-up installs it; without one, the report is only noted and an aborting one sets aborterror.
using ErrorShower = void (*)(const char* text, bool abort);
// Installs the shower (null restores the default) and returns the one it replaced.
ErrorShower Error_SetShower(ErrorShower shower);

// Lays the text out for the error window and shows it; true when the form was shown.
bool ShowForm(const char* text, bool abortButton);
// The remote debugger's part in the form: given the form's text, it holds the game until the
// debugger resumes and answers true, or answers false when no debugger is connected. Installed
// by the debugger link.
extern bool (*g_pErrorFormDebugger)(const char* text);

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
