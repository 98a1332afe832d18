// Collects what the release and debug consoles print, each write with its format, while it lives.
#pragma once

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include "platform/console.h"

class ConsoleCapture : public TConsole {
public:
    // Takes the place of both the release and debug consoles and keeps the old pointers, which the
    // destructor puts back. Nested captures therefore must be destroyed in the reverse order of
    // their creation.
    ConsoleCapture() : m_release(rel_csol), m_debug(dbg_csol) { rel_csol = dbg_csol = this; }
    ~ConsoleCapture() override
    {
        rel_csol = m_release;
        dbg_csol = m_debug;
    }
    void Output(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        char* text = nullptr;
        // Each write is kept as its format and its formatted text; a write that vasprintf cannot
        // format is dropped.
        if (vasprintf(&text, format, args) >= 0) {
            writes.emplace_back(format, text);
            std::free(text);
        }
        va_end(args);
    }
    std::string Printed() const
    {
        std::string all;
        for (const auto& w : writes) all += w.second;
        return all;
    }
    std::vector<std::pair<std::string, std::string>> writes;

private:
    TConsole* m_release;
    TConsole* m_debug;
};
