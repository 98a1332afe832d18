// One player's input for one frame, the bit vectors inputs travel in, and the compressor that
// encodes an input as its difference to the previous one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Rollback {

constexpr int GAMEINPUT_MAX_BYTES = 10;
constexpr int GAMEINPUT_MAX_PLAYERS = 3;
constexpr int GAMEINPUT_BYTES = GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS;

struct GameInput {
    static constexpr int NullFrame = -1;

    int generation = -1;
    int frame = NullFrame;
    int size = 0;
    uint8_t bits[GAMEINPUT_BYTES] = {};

    // size must be 1..30; bits may be null (all zero).
    void init(const void* bits, int size);
    bool value(int bit) const { return (bits[bit / 8] >> (bit % 8)) & 1; }
    void clear() { for (auto& b : bits) b = 0; }
    // Text form for the log.
    void desc(char* buffer, size_t length, bool show_frame = true) const;
    // Compares generation and frame (unless bits only), then size and the first `size` bytes.
    bool equal(const GameInput& other, bool bits_only = false) const;
};

// Bits are numbered from the least significant bit of byte 0.
class BitVectorWriter {
public:
    BitVectorWriter(uint8_t* buffer, int size_in_bits) : _buffer(buffer), _size(size_in_bits) {}
    void Write(unsigned val, int number_of_bits);
    int Offset() const { return _offset; }

private:
    uint8_t* _buffer;
    int _size;
    int _offset = 0;
};

class BitVectorReader {
public:
    BitVectorReader(const uint8_t* buffer, int total_bits) : _buffer(buffer), _total_number_of_bits(total_bits) {}
    unsigned Read(int number_of_bits);
    int Offset() const { return _offset; }
    int Remaining() const { return _total_number_of_bits - _offset; }

private:
    const uint8_t* _buffer;
    int _total_number_of_bits;
    int _offset = 0;
};

struct GameInputCompressor {
    // Writes `input` as its difference to `previous` (both of the same size).
    static void EncodeGameInput(const GameInput& input, const GameInput& previous, BitVectorWriter& writer);
    // `input` holds the previous input on entry; it changes only when apply is true.
    static void DecodeGameInput(GameInput& input, BitVectorReader& reader, bool apply);
};

}  // namespace Rollback
