/*
 * Sends one frame's input as a small bit stream. GameInput holds up to 30 bytes of input with a
 * generation and a frame. The bit vectors read and write fields of 1 to 8 bits, starting at bit 0
 * of byte 0. The compressor compares an input with the previous one and writes whichever form
 * looks cheapest. The decoder starts from that same previous input, so both ends must agree on it
 * and on the size.
 */
#include "rollback/game_input.h"

#include "rollback/rollback_log.h"
#include "rollback/rollback_platform.h"

#include <cstdio>
#include <cstring>

namespace Rollback {

// All 30 bytes are zeroed before the copy, so bytes past `size` are always zero.
void GameInput::init(const void* data, int new_size) {
    ROLLBACK_ASSERT(new_size > 0 && new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
    generation = -1;
    frame = NullFrame;
    size = new_size;
    clear();
    if (data) memcpy(bits, data, size_t(size));
}

// Bits are printed in groups of eight, from bit 0 up. A first byte of 5 prints as " 10100000". The
// loop stops three characters short of the end, leaving room for ')' and '\0'.
void GameInput::desc(char* buffer, size_t length, bool show_frame) const {
    size_t used = show_frame ? size_t(snprintf(buffer, length, "(gen: %d, frame: %d, size: %d, bits:", generation, frame, size))
                             : size_t(snprintf(buffer, length, "(size:%d, bits:", size));
    for (int i = 0; i < size * 8 && used + 3 < length; ++i) {
        if (i % 8 == 0) buffer[used++] = ' ';
        buffer[used++] = value(i) ? '1' : '0';
    }
    if (used + 1 < length) buffer[used++] = ')';
    if (used < length) buffer[used] = '\0';
}

// Every mismatch is logged, not just the first, so one call shows all the differences. The sizes
// are checked before memcmp, so buffers of different sizes are never compared byte by byte.
bool GameInput::equal(const GameInput& other, bool bits_only) const {
    if (!bits_only && generation != other.generation) Log("generations don't match: %d, %d\n", generation, other.generation);
    if (!bits_only && frame != other.frame) Log("frames don't match: %d, %d\n", frame, other.frame);
    if (size != other.size) Log("sizes don't match: %d, %d\n", size, other.size);
    bool bitsSame = size == other.size && memcmp(bits, other.bits, size_t(size)) == 0;
    if (!bitsSame) Log("bits don't match\n");
    return (bits_only || (generation == other.generation && frame == other.frame)) && size == other.size && bitsSame;
}

// Writes val from its lowest bit up, clearing bits as well as setting them, so the buffer need not
// be zeroed first. For example, Write(5, 3) at offset 6 sets bit 6, clears bit 7 and sets bit 0 of
// the next byte.
void BitVectorWriter::Write(unsigned val, int number_of_bits) {
    ROLLBACK_ASSERT(number_of_bits <= 8);
    ROLLBACK_ASSERT(val < (1u << number_of_bits));
    ROLLBACK_ASSERT((_offset + number_of_bits) <= _size);
    for (int i = 0; i < number_of_bits; ++i, ++_offset) {
        uint8_t mask = uint8_t(1u << (_offset % 8));
        if ((val >> i) & 1)
            _buffer[_offset / 8] |= mask;
        else
            _buffer[_offset / 8] &= uint8_t(~mask);
    }
}

// Reads bits back in the order Write put them, so the same widths in the same order give back the
// same values.
unsigned BitVectorReader::Read(int number_of_bits) {
    ROLLBACK_ASSERT(number_of_bits <= 8);
    ROLLBACK_ASSERT((_offset + number_of_bits) <= _total_number_of_bits);
    unsigned val = 0;
    for (int i = 0; i < number_of_bits; ++i, ++_offset)
        val |= unsigned((_buffer[_offset / 8] >> (_offset % 8)) & 1) << i;
    return val;
}

namespace {

// Four bits index the 16 bits of a 1–2 byte input or the bytes of an input up to 16 bytes long.
// Eight bits reach 255, which covers the 240 bits of 30 bytes.
int BitIndexWidth(int size) { return size < 3 ? 4 : 8; }
int ByteIndexWidth(int size) { return size < 17 ? 4 : 8; }

}  // namespace

// The stream starts with one bit: 0 means no change. After a 1 comes a 2-bit mode: 0 is a list of
// changed bits, 1 a list of changed bytes, 2 all bytes. Each list entry starts with a 1 bit, and a
// 0 bit ends the list.
void GameInputCompressor::EncodeGameInput(const GameInput& input, const GameInput& previous, BitVectorWriter& writer) {
    const int size = input.size;
    if (memcmp(input.bits, previous.bits, size_t(size)) == 0) {
        writer.Write(0, 1);
        return;
    }
    writer.Write(1, 1);
    unsigned changedBits = 0, changedBytes = 0;
    for (int i = 0; i < size; ++i) {
        uint8_t diff = input.bits[i] ^ previous.bits[i];
        changedBits += unsigned(__builtin_popcount(diff));
        changedBytes += diff != 0;
    }
    // These are cost estimates. On a tie, bytes win over bits and the full form wins over bytes.
    // For a 2-byte input with one changed bit: bitCost 5, byteCost 12, fullCost 16, so the bit
    // list is chosen.
    const unsigned bitCost = changedBits * unsigned(BitIndexWidth(size) + 1);
    const unsigned byteCost = changedBytes * (size < 17 ? 12u : 16u);
    const unsigned fullCost = unsigned(size) * 8;
    if (bitCost < fullCost && bitCost < byteCost) {
        writer.Write(0, 2);
        for (int p = 0; p < size * 8; ++p) {
            if (input.value(p) == previous.value(p)) continue;
            writer.Write(1, 1);
            writer.Write(unsigned(p), BitIndexWidth(size));
            writer.Write(input.value(p), 1);
        }
        writer.Write(0, 1);
    } else if (byteCost < fullCost) {
        writer.Write(1, 2);
        for (int i = 0; i < size; ++i) {
            if (input.bits[i] == previous.bits[i]) continue;
            writer.Write(1, 1);
            writer.Write(unsigned(i), ByteIndexWidth(size));
            writer.Write(input.bits[i], 8);
        }
        writer.Write(0, 1);
    } else {
        writer.Write(2, 2);
        for (int i = 0; i < size; ++i) writer.Write(input.bits[i], 8);
    }
}

// The stream is read in full even when apply is false, so the reader stays aligned for the next
// input. Indexes beyond size are read but ignored.
void GameInputCompressor::DecodeGameInput(GameInput& input, BitVectorReader& reader, bool apply) {
    const int size = input.size;
    if (!reader.Read(1)) return;
    const unsigned mode = reader.Read(2);
    if (mode == 0) {
        while (reader.Read(1)) {
            unsigned p = reader.Read(BitIndexWidth(size));
            unsigned v = reader.Read(1);
            if (apply && int(p) < size * 8) {
                uint8_t mask = uint8_t(1u << (p % 8));
                input.bits[p / 8] = v ? uint8_t(input.bits[p / 8] | mask) : uint8_t(input.bits[p / 8] & ~mask);
            }
        }
    } else if (mode == 1) {
        while (reader.Read(1)) {
            unsigned i = reader.Read(ByteIndexWidth(size));
            unsigned v = reader.Read(8);
            if (apply && int(i) < size) input.bits[i] = uint8_t(v);
        }
    } else {
        for (int i = 0; i < size; ++i) {
            unsigned v = reader.Read(8);
            if (apply) input.bits[i] = uint8_t(v);
        }
    }
}

}  // namespace Rollback
