// The stack-trace frame that every running compiled function keeps on its own stack.
#pragma once

#include <cstdint>

struct SVXStackTrace {
    SVXStackTrace* pPrev;  // the caller's frame; null for the outermost
    const char* pName;     // the compiled function's name
    int32_t line;          // current source line; a negative line prints the name alone

    // The innermost frame.
    static inline SVXStackTrace* s_pStart = nullptr;

    // Entry: the frame becomes the innermost one, at line 0.
    explicit SVXStackTrace(const char* name) : pPrev(s_pStart), pName(name), line(0) { s_pStart = this; }
    // Every exit, normal or by an exception passing through, puts the caller's frame back.
    ~SVXStackTrace() { s_pStart = pPrev; }

    SVXStackTrace(const SVXStackTrace&) = delete;
    SVXStackTrace& operator=(const SVXStackTrace&) = delete;
};
