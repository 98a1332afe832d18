// SHA-1, the device identifier and the device tag of device-bound map saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "ds/ds_map.h"
#include "platform/device_id.h"
#include "platform/sha1.h"

namespace {

// Hashes the bytes of text with the SHA1 context functions and writes the five 32-bit digest words
// as 40 lowercase hex digits; a result code other than 1 gives "corrupted" instead of digits.
std::string Sha1Hex(const std::string& text)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(text.data()), static_cast<unsigned int>(text.size()));
    if (SHA1Result(&ctx) != 1) return "corrupted";
    char out[41];
    // Each word takes 8 digits and snprintf also writes a terminator, so 5 × 8 = 40 digits plus
    // the final null fill the 41-byte buffer exactly.
    for (int i = 0; i < 5; ++i) std::snprintf(out + i * 8, 9, "%08x", ctx.Intermediate_Hash[i]);
    return out;
}

TEST(DsDigest, Sha1PublishedVectors)
{
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Once a result has been taken, the context is expected to refuse more input: the next
    // SHA1Result must report 0 rather than 1.
    SHA1Context ctx;
    SHA1Reset(&ctx);
    SHA1Result(&ctx);
    const uint8_t more = 1;
    SHA1Input(&ctx, &more, 1);
    EXPECT_EQ(SHA1Result(&ctx), 0);
}

TEST(DsDigest, DeviceTagIsStableHexAndHidesTheMachineId)
{
    char a[81];
    char b[81];
    DS_DeviceTag(a);
    DS_DeviceTag(b);
    // Two calls must give the same tag of 80 characters, each a lowercase hex digit.
    EXPECT_EQ(std::strlen(a), 80u);
    EXPECT_STREQ(a, b);
    for (int i = 0; i < 80; ++i) EXPECT_TRUE(std::strchr("0123456789abcdef", a[i]) != nullptr) << i;
    char* id = GetUDID();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::strlen(id), 40u);
    // Only when all 32 bytes of the machine id can be read is the check made that neither the
    // identifier nor the tag contains it verbatim.
    if (FILE* f = std::fopen("/etc/machine-id", "rb")) {
        char machine[64] = {};
        const size_t n = std::fread(machine, 1, 32, f);
        std::fclose(f);
        if (n == 32) {
            EXPECT_EQ(std::strstr(id, machine), nullptr);
            EXPECT_EQ(std::strstr(a, machine), nullptr);
        }
    }
    // GetUDID's text is released with free by the caller.
    std::free(id);
}

}  // namespace
