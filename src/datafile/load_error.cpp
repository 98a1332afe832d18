/*
 * Collects load errors. Each one is formatted, echoed to the release console and counted, but only
 * the first since the last clear keeps its text. Clearing resets the count, the flag and the text
 * together.
 */
#include "datafile/load_error.h"

#include <cstdarg>
#include <cstdio>
#include "platform/console.h"

namespace {
char g_text[1024];
bool g_occurred = false;
int g_count = 0;
}

void LoadError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (rel_csol) rel_csol->Output("Error on load\n%s\n", text);
    ++g_count;
    if (g_occurred) return;
    g_occurred = true;
    std::snprintf(g_text, sizeof g_text, "%s", text);
}

const char* LoadError_Text()
{
    return g_occurred ? g_text : "";
}

bool LoadError_Occurred()
{
    return g_occurred;
}

int LoadError_Count()
{
    return g_count;
}

void LoadError_Clear()
{
    g_count = 0;
    g_occurred = false;
    g_text[0] = '\0';
}
