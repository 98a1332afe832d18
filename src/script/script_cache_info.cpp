/*
 * Builds the debugger's line index for one source text. The constructor decodes the UTF-8 text
 * into code points and keeps the byte offset of each one, counts the line breaks, then walks the
 * breaks once. At each break it writes a record, first reading any "#line" directive that opens
 * the next line to set that line's number and file. The file names are copied into the owned list,
 * and the destructor frees them, so records stay valid only while the object lives.
 */
#include "script/script_cache_info.h"

#include <cstring>
#include <string>
#include "value/utf8.h"
#include "value/ref_string.h"

namespace {
bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
}  // namespace

SScriptCacheInfo::SScriptCacheInfo(const char* text)
{
    // A null text is read as empty, which gives one line and the two records {0,1,null} and
    // {0,1,null}.
    if (text == nullptr) text = "";
    const size_t bytes = std::strlen(text);
    m_length = static_cast<int>(bytes);
    // Code points with the byte each starts at.
    std::vector<int> cps;
    std::vector<size_t> starts;
    const char* p = text;
    while (*p != '\0') {
        starts.push_back(static_cast<size_t>(p - text));
        // Reads one code point and moves p past it; starts keeps the matching byte offset so a
        // name can be cut from the raw bytes later.
        cps.push_back(static_cast<int>(utf8_extract_char(&p)));
    }

    int breaks = 0;
    for (int c : cps) breaks += c == '\n';
    m_lineCount = breaks + 1;
    // There is one record before the first break, one per break and one at the end, so breaks + 2
    // = m_lineCount + 1 records.
    m_lines.reserve(static_cast<size_t>(m_lineCount) + 1);
    m_lines.push_back({0, 1, nullptr});

    const int n = static_cast<int>(cps.size());
    int line = 1;
    const char* file = nullptr;
    static const char kDirective[] = "#line ";
    for (int i = 0; i < n; ++i) {
        if (cps[i] != '\n') continue;
        // The directive counts only where it opens the line.
        const int at = i + 1;
        // Needs six code points after the break for "#line " to fit.
        bool directive = at + 6 <= n;
        for (int k = 0; directive && k < 6; ++k) directive = cps[at + k] == kDirective[k];
        if (directive) {
            int j = at + 6;
            // The name runs from the byte after "#line " up to the next whitespace. It can be
            // empty, and at the end of the text the byte count closes it.
            const size_t from = j < n ? starts[static_cast<size_t>(j)] : bytes;
            for (; j < n && !IsSpace(cps[j]); ++j) {}
            const size_t to = j < n ? starts[static_cast<size_t>(j)] : bytes;
            const std::string name(text + from, to - from);
            // Each directive adds a new copy, even when the name repeats.
            m_files.push_back(VXStrDup(name.c_str()));
            file = m_files.back();
            for (; j < n && IsSpace(cps[j]); ++j) {}
            long number = 0;
            bool negative = false;
            if (j < n && (cps[j] == '-' || cps[j] == '+')) negative = cps[j++] == '-';
            // Stops after nine digits, so the value always fits an int.
            for (; j < n && cps[j] >= '0' && cps[j] <= '9' && number < 100000000; ++j)
                number = number * 10 + (cps[j] - '0');
            line = static_cast<int>(negative ? -number : number) - 1;
        }
        ++line;
        m_lines.push_back({i, line, file});
    }
    // The closing record keeps the last line number but no file.
    m_lines.push_back({n, line, nullptr});
}

SScriptCacheInfo::~SScriptCacheInfo()
{
    for (char* f : m_files) VXStrFree(f);
}
