/*
 * Checks the memory log. With no writer, events are dropped and names still get stable indices.
 * With a writer, each new name and each event is written as a record: a four-letter tag, a
 * four-byte length, then the text. The same file must come out for every buffer capacity tried.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include "platform/mem_log.h"

namespace {
std::string TempPath()
{
    char path[] = "/tmp/vxmemlogXXXXXX";
    // mkstemp reserves a unique name; the file is then removed so the writer creates it itself.
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    std::remove(path);
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Record(const char* tag, const std::string& text)
{
    // The length is appended as four raw bytes in host byte order.
    uint32_t length = static_cast<uint32_t>(text.size());
    std::string r(tag, 4);
    r.append(reinterpret_cast<const char*>(&length), 4);
    return r + text;
}
}

TEST(MemLog, InertWithoutAWriter)
{
    ASSERT_EQ(g_memWriter, nullptr);
    memLogEvent("nothing %d", 1);
    int first = logName("mem-log-inert-name");
    EXPECT_EQ(iffLogGetName("mem-log-inert-name"), first);
    EXPECT_EQ(logName("mem-log-inert-name"), first);
}

TEST(MemLog, WriterRecordsEventsAndNewNamesOnce)
{
    // Capacities of 0, 8 and 4096 bytes must all produce the same file.
    for (int capacity : {0, 8, 4096}) {
        SCOPED_TRACE(capacity);
        std::string path = TempPath();
        g_memWriter = new CLogWriter(path.c_str(), capacity);
        // The name differs per capacity, so each pass registers a new name and writes one NAME
        // record.
        std::string name = "mem-log-name-" + std::to_string(capacity);
        char transient[64];
        std::snprintf(transient, sizeof transient, "%s", name.c_str());
        int index = logName(transient);
        // Overwriting the buffer shows the log kept its own copy of the name.
        std::memset(transient, 'x', sizeof transient - 1);  // the log keeps its own copy
        EXPECT_EQ(logName(name.c_str()), index);
        EXPECT_EQ(iffLogGetName("mem-log-never-added"), -1);
        memLogEvent("phase %s %d", "load", 7);
        std::string longText(600, 'e');
        memLogEvent("%s", longText.c_str());
        delete g_memWriter;
        g_memWriter = nullptr;
        EXPECT_EQ(ReadAll(path), Record("NAME", name) + Record("EVNT", "phase load 7") +
                                     Record("EVNT", std::string(511, 'e')));
        std::remove(path.c_str());
    }
}
