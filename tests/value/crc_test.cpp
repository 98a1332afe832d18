// CRC-32: against the common CRC-32 of an independent implementation, run as a child process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include "value/crc32.h"

namespace {

// The common CRC-32 of the file's bytes as Python's zlib computes it.
uint32_t PythonCrc32(const std::string& path)
{
    const std::string command =
        "python3 -c \"import sys,zlib; print(zlib.crc32(open(sys.argv[1],'rb').read()))\" '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return 0;
    unsigned long value = 0;
    const int read = fscanf(p, "%lu", &value);
    const int status = pclose(p);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(status, 0);
    return static_cast<uint32_t>(value);
}

TEST(DsCrc, MatchesZlibOnRandomBuffersOfOddAndEvenLengths)
{
    char path[] = "/tmp/vx_crc_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::mt19937 rng(1234);
    for (int length : {1, 2, 3, 64, 255, 1000, 4097}) {
        std::vector<char> bytes(static_cast<size_t>(length));
        for (char& b : bytes) b = static_cast<char>(rng());
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        const uint32_t expected = PythonCrc32(path);
        // Never inverted at the end: the complement of the common value.
        EXPECT_EQ(~CalcCRC(bytes.data(), length), expected) << length;
        // Continuing from a split gives the same value.
        const int half = length / 2;
        EXPECT_EQ(CalcCRC(bytes.data() + half, length - half, CalcCRC(bytes.data(), half)), CalcCRC(bytes.data(), length));
    }
    std::remove(path);
}

TEST(DsCrc, TextsIntegersAndEmptyInputs)
{
    EXPECT_EQ(CalcCRC("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CalcCRC_string("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CalcCRC_string(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC(""), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC("", 1234u), 1234u);
    EXPECT_EQ(CalcCRC("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC("abc", -5, 77u), 77u);
    EXPECT_EQ(CalcCRC("bc", CalcCRC("a")), CalcCRC("abc"));
    const char four[] = {0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(CalcCRC(0x01020304), CalcCRC(four, 4));
    const char eight[] = {1, 0, 0, 0, 0, 0, 0, 0x70};
    EXPECT_EQ(CalcCRC(0x7000000000000001ULL), CalcCRC(eight, 8));
    InitFastCRC();
    EXPECT_TRUE(CheckFastCRC());
}

}  // namespace
