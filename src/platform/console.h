// Diagnostic consoles: printf-style text to standard output and, on request, a debug-output file.
#pragma once

#include <cstdarg>

struct tagIConsole {
    constexpr virtual ~tagIConsole() = default;
    virtual bool Create(const wchar_t* name, bool flag) = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    constexpr explicit TConsole(bool silent = false) : m_silent(silent) {}
    bool Create(const wchar_t* name, bool flag) override;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);
    // Writes text unchanged (never as a format).
    void Write(const char* text);
    // Takes over another console's state: whether it writes.
    void TakeState(const TConsole& from) { m_silent = from.m_silent; }

    bool m_silent = false;
};

// Receives every text a console writes (after formatting), when set: the debug overlay's log.
using ConsoleOutputHook = void (*)(const char* text);
extern ConsoleOutputHook g_pConsoleOutputHook;

extern TConsole* dbg_csol;
extern TConsole* rel_csol;
// The start-up log: silent until start-up (or -debugoutput) gives it the console's state.
extern TConsole* init_csol;

// Assertion hook: when absent, or when it returns 3, the caller stops the process.
using AssertFunc = int (*)(const char* expression, const char* file, int line);
extern AssertFunc g_pAssertFunc;
[[noreturn]] void VXAssertFailed(const char* expression, const char* file, int line);
#define VX_ASSERT(expr) ((expr) ? (void)0 : VXAssertFailed(#expr, __FILE__, __LINE__))

// Modal message box titled with the game's caption when there is a display; the text also goes
// to standard error and the system log.
void ShowMessage(const char* text);
void ExitFullScreen();
void Terminate();
