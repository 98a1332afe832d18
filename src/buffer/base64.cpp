/*
 * Converts bytes to and from standard base64 through OpenSSL's EVP block routines. base64_encode
 * checks the caller's buffer against the exact encoded size before writing anything. base64_decode
 * keeps only the leading run of alphabet characters and pads a short final group itself, so the
 * library always sees whole groups. It counts the real bytes itself instead of using the library's
 * padded output, and base64_decoded_length predicts that count from the text's length and the '='
 * padding of its last group.
 */
#include "buffer/base64.h"

#include <openssl/evp.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include "platform/error_raise.h"

namespace {
bool InAlphabet(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}
}  // namespace

int base64_encode(const void* bytes, int length, char* out, int outSize)
{
    if (length < 0) length = 0;
    // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8
    // characters, and the check below needs 9 because EVP_EncodeBlock appends a zero byte.
    const int64_t encoded = (int64_t(length) + 2) / 3 * 4;
    if (out == nullptr || encoded + 1 > outSize) {
        VXError("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                static_cast<int>(std::min<int64_t>(encoded + 1, INT32_MAX)), outSize);
        return -1;
    }
    return EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out), static_cast<const unsigned char*>(bytes), length);
}

int base64_decode(const char* text, int outSize, unsigned char* out, bool terminate)
{
    if (text == nullptr || out == nullptr || outSize <= 0) return 0;
    size_t n = 0;
    while (InAlphabet(static_cast<unsigned char>(text[n]))) ++n;
    // Whole groups go to the library as they stand; a short last group is filled with zero
    // digits so that it decodes as one more group, of which only its 1 or 2 real bytes are kept.
    // A single character carries no whole byte.
    const size_t whole = n / 4 * 4;
    const size_t rest = n - whole;
    std::vector<char> padded(text, text + whole);
    if (rest > 1) {
        padded.insert(padded.end(), text + whole, text + n);
        padded.resize(whole + 4, 'A');
    }
    std::vector<unsigned char> bytes(padded.size() / 4 * 3 + 1);
    if (!padded.empty() &&
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size())) < 0)
        return 0;
    // Three bytes per whole group, plus rest - 1 for a 2- or 3-character tail: 7 characters give 3
    // + 2 = 5 bytes.
    const size_t decoded = whole / 4 * 3 + (rest > 1 ? rest - 1 : 0);
    const size_t written = std::min(decoded, static_cast<size_t>(outSize));
    std::memcpy(out, bytes.data(), written);
    if (terminate && written < static_cast<size_t>(outSize)) out[written] = 0;
    return static_cast<int>(written);
}

int base64_decoded_length(const char* text)
{
    if (text == nullptr) return 0;
    const size_t n = std::strlen(text);
    if (n == 0) return 0;
    const size_t last = (n - 1) / 4 * 4;
    size_t data = 0;
    while (last + data < n && text[last + data] != '=') ++data;
    const size_t length = last / 4 * 3 + (data > 0 ? data - 1 : 0);
    return static_cast<int>(std::min<size_t>(length, INT32_MAX));
}
