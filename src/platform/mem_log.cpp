/*
 * Writes a binary log of records, each a four-byte tag, a 32-bit length and the bytes, through a
 * global CLogWriter that buffers them and appends to its file. With no writer installed, records
 * are dropped, but names are still interned. iffLogAddName gives each distinct name the next index
 * from g_curStringIndex and logs it once.
 */
#include "platform/mem_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "platform/hash_map.h"
#include "platform/memory_manager.h"

CLogWriter* g_memWriter = nullptr;
int g_curStringIndex = 0;

namespace {
CHashMap<const char*, int, 3>& MemStringsMap()
{
    // Lives for the process, with the name copies it holds.
    static auto* map = new CHashMap<const char*, int, 3>();
    return *map;
}

void WriteRecord(const char tag[4], const char* text, uint32_t length)
{
    if (g_memWriter == nullptr) return;
    g_memWriter->Write(tag, 4);
    // The length goes out as raw bytes in the machine's byte order.
    g_memWriter->Write(&length, sizeof length);
    g_memWriter->Write(text, static_cast<int>(length));
}
}

CLogWriter::CLogWriter(const char* path, int capacity)
    : m_pPath(vx_strdup(path)), m_pBuffer(nullptr), m_used(0), m_capacity(capacity)
{
    if (m_capacity > 0)
        m_pBuffer = static_cast<unsigned char*>(MemoryManager::Alloc(m_capacity, __FILE__, __LINE__, false));
    // A zero or negative capacity, or a failed allocation, leaves capacity 0, so every write goes
    // straight to the file.
    if (m_pBuffer == nullptr) m_capacity = 0;
}

CLogWriter::~CLogWriter()
{
    Flush();
    MemoryManager::Free(m_pBuffer);
    MemoryManager::Free(m_pPath);
}

void CLogWriter::Flush()
{
    if (m_used <= 0 || m_pPath == nullptr) return;
    if (FILE* f = std::fopen(m_pPath, "ab")) {
        std::fwrite(m_pBuffer, 1, static_cast<size_t>(m_used), f);
        std::fclose(f);
    }
    // The buffer is emptied even when the file cannot be opened.
    m_used = 0;
}

void CLogWriter::Write(const void* data, int length)
{
    if (length <= 0 || m_pPath == nullptr) return;
    // A write larger than the buffer flushes the earlier bytes first, so the file keeps them in
    // order.
    if (m_capacity <= 0 || length > m_capacity) {
        Flush();
        if (FILE* f = std::fopen(m_pPath, "ab")) {
            std::fwrite(data, 1, static_cast<size_t>(length), f);
            std::fclose(f);
        }
        return;
    }
    if (m_used + length > m_capacity) Flush();
    std::memcpy(m_pBuffer + m_used, data, static_cast<size_t>(length));
    m_used += length;
}

void memLogPushContext(const char* /*name*/)
{
}

void memLogPopContext()
{
}

void memLogEvent(const char* format, ...)
{
    if (g_memWriter == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf reports the untruncated length: a 600-character message gives n of 600 and is
    // logged as its first 511 bytes.
    uint32_t length = static_cast<uint32_t>(n < static_cast<int>(sizeof text) ? n : sizeof text - 1);
    WriteRecord("EVNT", text, length);
}

int iffLogGetName(const char* name)
{
    auto* e = MemStringsMap().Find(name);
    return e ? e->v : -1;
}

int iffLogAddName(const char* name, int* index)
{
    auto& map = MemStringsMap();
    // A name already interned returns its first index and writes no record.
    if (auto* e = map.Find(name)) {
        if (index) *index = e->v;
        return e->v;
    }
    int id = g_curStringIndex++;
    // The map keeps the key pointer: give it a copy that lives as long as the log.
    map.Insert(vx_strdup(name), id);
    WriteRecord("NAME", name, static_cast<uint32_t>(std::strlen(name)));
    if (index) *index = id;
    return id;
}

int logName(const char* name)
{
    return iffLogAddName(name, nullptr);
}
