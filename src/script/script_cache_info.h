// The line index of one source text, for the debugger: where each line break lies (in code
// points) and which line, and file named by a "#line" directive, begins after it.
#pragma once

#include <vector>

struct SScriptLineRecord {
    int position;      // code-point index of the line break (the text's length for the last record)
    int line;          // number of the line that begins after it
    const char* file;  // file name of the last "#line" directive, or null
};

class SScriptCacheInfo {
public:
    explicit SScriptCacheInfo(const char* text);
    ~SScriptCacheInfo();
    SScriptCacheInfo(const SScriptCacheInfo&) = delete;
    SScriptCacheInfo& operator=(const SScriptCacheInfo&) = delete;

    int m_lineCount = 1;   // line breaks + 1
    int m_length = 0;      // bytes
    // Starts with {0, 1, null}; one record per line break; ends with {code points, last line, null}.
    std::vector<SScriptLineRecord> m_lines;

private:
    std::vector<char*> m_files;  // the file names the records point at, owned
};
