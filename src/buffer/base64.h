// Standard base64 (A-Z, a-z, 0-9, '+', '/', '=' filling the last group).
#pragma once

// Writes the encoding of length bytes and a zero byte into out. When the encoding and its zero
// do not fit in outSize bytes nothing is written and a script error is raised. Returns the
// encoded length, or -1 when it did not fit (errors suppressed).
int base64_encode(const void* bytes, int length, char* out, int outSize);
// Decodes text until its first '=' or first character outside the alphabet; a last incomplete
// group gives its 1 or 2 bytes. At most outSize bytes are written; with terminate a zero byte
// follows when room is left. Returns the number of bytes written.
int base64_decode(const char* text, int outSize, unsigned char* out, bool terminate);
// The bytes text decodes to, judged from its length and the padding of its last group.
int base64_decoded_length(const char* text);
