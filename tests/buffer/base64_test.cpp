// base64 against python3's base64 module.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include "buffer/base64.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"

namespace {

// Sizes the output at 4 characters per started group of 3 bytes plus the terminator, so 5 bytes
// give 8 + 1 = 9.
std::string Encode(const std::string& bytes)
{
    std::vector<char> out((bytes.size() + 2) / 3 * 4 + 1, '#');
    base64_encode(bytes.data(), static_cast<int>(bytes.size()), out.data(), static_cast<int>(out.size()));
    return out.data();
}

// The output gets one byte of slack past outSize, filled with 0xEE, and false is passed as the
// last argument. Only the n bytes the decoder reports are kept.
std::string Decode(const std::string& text, int outSize)
{
    std::vector<unsigned char> out(static_cast<size_t>(outSize) + 1, 0xEE);
    const int n = base64_decode(text.c_str(), outSize, out.data(), false);
    return std::string(out.begin(), out.begin() + n);
}

TEST(Base64, EncodesAndDecodesAsPythonDoes)
{
    std::mt19937 random(7);
    std::string all;
    std::vector<std::string> samples;
    // Every remainder of the last group, the empty input and bytes of every value.
    for (size_t length : {0, 1, 2, 3, 4, 5, 31, 256, 1000}) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(length == 256 ? i : random() & 0xFF));
        samples.push_back(bytes);
    }
    std::string input;
    // Each sample goes as its length, a newline and then the raw bytes. The Python loop splits on
    // the first newline and takes exactly n bytes, even when the bytes themselves hold newlines.
    for (const std::string& s : samples) input += std::to_string(s.size()) + "\n" + s;
    const std::string expected = testsupport::Python(
        "import base64, sys\n"
        "data = sys.stdin.buffer.read()\n"
        "while data:\n"
        "    head, data = data.split(b'\\n', 1)\n"
        "    n = int(head)\n"
        "    print(base64.b64encode(data[:n]).decode())\n"
        "    data = data[n:]\n",
        input);
    std::string ours;
    for (const std::string& s : samples) ours += Encode(s) + "\n";
    ASSERT_FALSE(expected.empty()) << "python3 gave nothing";
    EXPECT_EQ(ours, expected);
    size_t pos = 0;
    for (const std::string& s : samples) {
        const size_t end = expected.find('\n', pos);
        const std::string text = expected.substr(pos, end - pos);
        pos = end + 1;
        // The output limit is 8 bytes above the expected size, so it never cuts the result here.
        EXPECT_EQ(Decode(text, static_cast<int>(s.size()) + 8), s) << text;
        EXPECT_EQ(base64_decoded_length(text.c_str()), static_cast<int>(s.size())) << text;
    }
}

TEST(Base64, DecodingStopsAtPaddingOrAStrangeCharacterAndKeepsToTheOutput)
{
    struct Case {
        const char* text;
        int outSize;
        std::string bytes;
    } const cases[] = {
        {"TWFu", 8, "Man"},
        {"TWE=TWFu", 8, "Ma"},         // characters after the first '=' are ignored
        {"TWFu!TWFu", 8, "Man"},       // as is everything from a character outside the alphabet
        {"TWE", 8, "Ma"},              // an incomplete last group gives its bytes
        {"TQ", 8, "M"},
        {"T", 8, ""},
        {"TWFuTWFu", 4, "ManM"},       // never more than the output size
        {"", 8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.text, c.outSize), c.bytes) << c.text;

    unsigned char out[4] = {9, 9, 9, 9};
    // With true as the last argument, a zero follows the 2 decoded bytes when there is room. When
    // the output is exactly 3 bytes, 3 is still returned.
    EXPECT_EQ(base64_decode("TWE=", 4, out, true), 2);
    EXPECT_EQ(out[2], 0) << "terminated when room is left";
    unsigned char full[3] = {9, 9, 9};
    EXPECT_EQ(base64_decode("TWFu", 3, full, true), 3);
}

TEST(Base64, DecodedLengthCountsTheLastGroup)
{
    // For example, 8 characters with one '=' give 6 − 1 = 5 bytes.
    EXPECT_EQ(base64_decoded_length("AAAAAAA="), 5);
    EXPECT_EQ(base64_decoded_length("AAAAAA=="), 4);
    EXPECT_EQ(base64_decoded_length("AAAAAAAA"), 6);
    EXPECT_EQ(base64_decoded_length(""), 0);
}

TEST(Base64, TooSmallAnOutputRaisesAndWritesNothing)
{
    testsupport::ScriptErrorsThrow();
    char out[8] = "XXXXXXX";
    try {
        // Encoding 6 bytes gives 8 characters, and with the terminator 9 bytes are needed, one
        // more than the buffer holds.
        base64_encode("abcdef", 6, out, 8);  // 8 characters and the zero need 9
        FAIL() << "no error";
    } catch (const VXQSLException& e) {
        EXPECT_NE(testsupport::ErrorText(e).find("encoded size 9, buffer size 8"), std::string::npos) << testsupport::ErrorText(e);
        testsupport::FreeErrorStruct(e.GetExceptionObject());
    }
    EXPECT_STREQ(out, "XXXXXXX");
}

}  // namespace
