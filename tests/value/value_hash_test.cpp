/*
 * Checks CalcCRC_string and HASH_RValue. The CRC is compared three ways: with a bit-by-bit
 * reference, with published check values complemented, and with zlib's crc32, which adds the final
 * inversion this code leaves out. The hash is checked kind by kind against a table of expected
 * words. The unset kind is then checked on both error paths: raised, and suppressed with the hash
 * still computed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include "platform/error_raise.h"
#include "value/compare.h"
#include "value/crc32.h"
#include "value/value_hash.h"
#include "value_builders.h"

#include <zlib.h>

using namespace valuetest;

namespace {

// Bitwise definition, one bit at a time, as the reference for the table-driven code.
uint32_t BitwiseCrc(const std::string& bytes)
{
    // Starting at all ones and skipping the final inversion gives the complement of the common
    // CRC-32, and leaves an input with no bytes at 0xFFFFFFFF.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // Reflected form: when the low bit falls out, shift right and XOR the reflected CRC-32
        // polynomial; otherwise just shift.
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

// Besides plain ASCII and the standard check string, the texts hold multi-byte UTF-8 and bytes at
// and above 0x80, where the signedness of char matters.
const char* const kCrcTexts[] = {
    "a", "abc", "123456789", "The quick brown fox jumps over the lazy dog",
    "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\x01\x7F\x80\xFF",
};

}  // namespace

TEST(CalcCRCString, NullAndEmptyGiveTheStartValue)
{
    EXPECT_EQ(CalcCRC_string(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC_string(""), 0xFFFFFFFFu);
}

TEST(CalcCRCString, IsTheComplementOfTheCommonCrc32)
{
    // Published check values of the common CRC-32, complemented (no final inversion here).
    EXPECT_EQ(CalcCRC_string("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CalcCRC_string("123456789"), ~0xCBF43926u);
    for (const char* text : kCrcTexts) EXPECT_EQ(CalcCRC_string(text), BitwiseCrc(text)) << text;
}

TEST(CalcCRCString, AgreesWithZlib)
{
    for (const char* text : kCrcTexts) {
        const auto* bytes = reinterpret_cast<const Bytef*>(text);
        // zlib started from 0 returns the inverted CRC, so its complement is what CalcCRC_string
        // returns; strlen is enough because no text holds a NUL.
        const auto common = static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(std::strlen(text))));
        EXPECT_EQ(CalcCRC_string(text), ~common) << text;
    }
}

TEST(HashRValue, FollowsTheKindTable)
{
    // Three elements give the array an element block whose address is the expected hash; the array
    // with no elements hashes to 0.
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    Array_SetLength(a, 3);
    RefDynamicArrayOfRValue* empty = ARRAY_RefAlloc();
    RefString* noText = RefString::Create(nullptr);
    int target = 0;
    {
        VXRValue textless = Make(VALUE_STRING, 0);
        textless.pRefString = noText;
        // An extra reference keeps the textless record alive while the case table holds a copy; it
        // is dropped again after the block.
        noText->inc();
        const auto blockBits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a->m_Array));
        const auto ptrBits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&target));
        // Reals truncate toward zero: -3.7 gives -3, -0.5 gives 0, and 2.9999999 gives 2 though it
        // compares equal to 3. NaN, infinities and anything outside int32 give 0x80000000. Other
        // kinds take the low 32 bits of their payload or pointer, so 0x1234567890ABCDEF gives
        // 0x90ABCDEF and a bool holding 1.0 gives 0.
        struct Case {
            const char* name;
            VXRValue value;
            uint32_t hash;
        } cases[] = {
            {"3.7", Real(3.7), 3u},
            {"-3.7", Real(-3.7), static_cast<uint32_t>(-3)},
            {"2.9999999 (equal to 3 but hashed apart)", Real(2.9999999), 2u},
            {"3.0", Real(3.0), 3u},
            {"-0.5", Real(-0.5), 0u},
            {"2147483647.9", Real(2147483647.9), 2147483647u},
            {"-2147483648.9", Real(-2147483648.9), 0x80000000u},
            {"NaN", Real(std::nan("")), 0x80000000u},
            {"1e20", Real(1e20), 0x80000000u},
            {"-inf", Real(-std::numeric_limits<double>::infinity()), 0x80000000u},
            {"\"abc\"", Str("abc"), 0xCADBBE3Du},
            {"\"\"", Str(""), 0xFFFFFFFFu},
            {"string without record", NoRecord(), 0u},
            {"string record without text", textless, 0xFFFFFFFFu},
            {"array", Arr(a), blockBits},
            {"array without elements", Arr(empty), 0u},
            {"array value without array", Arr(nullptr), 0u},
            {"undefined", Undefined(), 1u},
            {"int32 -5", Int32(-5), static_cast<uint32_t>(-5)},
            {"int64", Int64(0x1234567890ABCDEFll), 0x90ABCDEFu},
            {"ref", Ref(42), 42u},
            {"ptr", Ptr(&target), ptrBits},
            {"bool true (payload 1.0: low word 0)", Bool(1.0), 0u},
            {"object", Obj(reinterpret_cast<VXObjectBase*>(&target)), ptrBits},
            {"null", Make(VALUE_NULL, 0x700000007ll), 7u},
        };
        for (const auto& c : cases) EXPECT_EQ(HASH_RValue(&c.value), c.hash) << c.name;
        // A second reference to an array is equal to the first and hashes alike.
        VXRValue again = Arr(a);
        EXPECT_EQ(VXCompareVal(again, cases[14].value, g_QSLMathEpsilon, false), 0);
        EXPECT_EQ(HASH_RValue(&again), HASH_RValue(&cases[14].value));
    }
    noText->dec();
    delete a;
    delete empty;
}

TEST(HashRValue, UnsetIsReportedAndStillHashed)
{
    VXRValue unset = Unset();
    EXPECT_EQ(ErrorOf([&] { HASH_RValue(&unset); }), "HASH argument is unset");

    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    // With errors suppressed, the unset value is only flagged and is still hashed from its low
    // word: 0x0000000500000009 gives 9.
    unset.v64 = 0x0000000500000009ll;
    EXPECT_EQ(HASH_RValue(&unset), 9u);
    EXPECT_TRUE(Code_Error_Occured);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    unset.v64 = 0;
}
