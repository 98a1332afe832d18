// The error raise: one error function for the whole runner. What a raised error then does (the
// report that names the event, object and room, the script exception, the error window) belongs
// to higher floors and is installed at start-up as the raise's handler.
#pragma once

// Errors are only noted while set.
extern bool g_fSuppressErrors;
// Set when an error was noted while suppressed; cleared when a code entry starts.
extern bool Code_Error_Occured;

// Formats the message (at most 1023 characters) and hands it to the installed handler, which
// throws it as a script exception or shows it. Returns only when errors are suppressed or the
// handler returned (the report was shown).
void VXError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// VXError for a ready text; the text is never read as a format.
void VXErrorC(const char* text);

// What a raised error does: message as formatted; abort asks to stop the game; noThrow asks for
// the report to be shown rather than thrown.
using ErrorActionHandler = void (*)(const char* message, bool abort, bool noThrow);
// Installs the handler (null restores the default, which writes the message to standard error
// and returns) and returns the one it replaced.
ErrorActionHandler ErrorRaise_SetHandler(ErrorActionHandler handler);
// Hands message to the installed handler.
void ErrorRaise_Action(const char* message, bool abort, bool noThrow);
