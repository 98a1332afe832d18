// Memory log: records of allocation phases for an external viewer. The runner never creates
// the writer, so the log is inert unless a tool installs one.
#pragma once

#include <cstdint>

class CLogWriter {
public:
    CLogWriter(const char* path, int capacity);
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    void Write(const void* data, int length);
    void Flush();

    char* m_pPath;
    unsigned char* m_pBuffer;
    int m_used;
    int m_capacity;
};

extern CLogWriter* g_memWriter;
extern int g_curStringIndex;

void memLogPushContext(const char* name);
void memLogPopContext();
void memLogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Interns a name; a new name is written to the log as a "NAME" record.
int logName(const char* name);
int iffLogGetName(const char* name);
int iffLogAddName(const char* name, int* index);
