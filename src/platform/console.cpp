#include "platform/console.h"

#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <syslog.h>

namespace {
// Constant-initialised, so a static initialiser of any other file may already print through them.
// The process's main console, reached through both dbg_csol and rel_csol.
constinit TConsole g_MainConsole;
constinit TConsole g_StartupLog{true};
}

TConsole* dbg_csol = &g_MainConsole;
TConsole* rel_csol = &g_MainConsole;
TConsole* init_csol = &g_StartupLog;
AssertFunc g_pAssertFunc = nullptr;
ConsoleOutputHook g_pConsoleOutputHook = nullptr;

bool TConsole::Create(const wchar_t* /*name*/, bool /*flag*/)
{
    return true;
}

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args)
{
    if (!format || m_silent) return;
    char buffer[4096];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(length) < sizeof buffer) {
        std::fwrite(buffer, 1, static_cast<size_t>(length), stdout);
        if (g_pConsoleOutputHook) g_pConsoleOutputHook(buffer);
    } else {
        // Longer than the buffer: standard output still gets the whole text.
        // The system allocator is used so that console output never re-enters the memory manager.
        size_t size = static_cast<size_t>(length) + 1;
        char* text = static_cast<char*>(std::malloc(size));
        if (text) {
            std::vsnprintf(text, size, format, copy);
            std::fwrite(text, 1, static_cast<size_t>(length), stdout);
            if (g_pConsoleOutputHook) g_pConsoleOutputHook(text);
            std::free(text);
        } else {
            std::fwrite(buffer, 1, sizeof buffer - 1, stdout);
        }
    }
    va_end(copy);
    std::fflush(stdout);
}

void TConsole::Write(const char* text)
{
    if (!text || m_silent) return;
    std::fputs(text, stdout);
    if (g_pConsoleOutputHook) g_pConsoleOutputHook(text);
    std::fflush(stdout);
}

void VXAssertFailed(const char* expression, const char* file, int line)
{
    if (g_pAssertFunc) g_pAssertFunc(expression, file, line);
    std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", expression ? expression : "",
                 file ? file : "", line);
    std::fflush(stderr);
    std::abort();
}

void ShowMessage(const char* text)
{
    const char* message = text ? text : "";
    ShowMessageBox(GetMessageCaption(), message);
    std::fputs(message, stderr);
    size_t n = 0;
    while (message[n]) ++n;
    if (n == 0 || message[n - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
    syslog(LOG_ERR, "%s", message);
}

void ExitFullScreen()
{
}

void Terminate()
{
}
