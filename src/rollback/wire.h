// Little-endian field writers and readers for the rollback wire messages. Writers leave out a
// field that would pass the end and every field after it; readers give zero for a field the bytes do not reach.
#pragma once

#include <cstdint>
#include <cstring>

namespace Rollback::wire {

class Writer {
public:
    Writer(uint8_t* data, int capacity) : _data(data), _capacity(capacity) {}
    void U8(uint32_t v) { Put(v, 1); }
    void U16(uint32_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void U64(uint64_t v) { Put(v, 8); }
    void Bytes(const uint8_t* bytes, int length) {
        if (_overflow || length < 0 || _position + length > _capacity) { _overflow = true; return; }
        memcpy(_data + _position, bytes, size_t(length));
        _position += length;
    }
    int Position() const { return _position; }
    bool Overflow() const { return _overflow; }

private:
    void Put(uint64_t v, int size) {
        if (_overflow || _position + size > _capacity) { _overflow = true; return; }
        for (int i = 0; i < size; ++i) _data[_position++] = uint8_t(v >> (8 * i));
    }
    uint8_t* _data;
    int _capacity;
    int _position = 0;
    bool _overflow = false;
};

class Reader {
public:
    Reader(const uint8_t* data, int length) : _data(data), _length(length < 0 ? 0 : length) {}
    uint8_t U8() { return uint8_t(Get(1)); }
    uint16_t U16() { return uint16_t(Get(2)); }
    uint32_t U32() { return uint32_t(Get(4)); }
    int32_t I32() { return int32_t(U32()); }
    uint64_t U64() { return Get(8); }
    // Copies what is there of `length` bytes; the rest of `out` is zeroed.
    void Bytes(uint8_t* out, int length) {
        int available = _length - _position;
        int n = length < available ? length : available;
        if (n < 0) n = 0;
        memcpy(out, _data + _position, size_t(n));
        memset(out + n, 0, size_t(length - n));
        _position += n;
    }
    int Position() const { return _position; }
    int Remaining() const { return _length - _position; }

private:
    uint64_t Get(int size) {
        if (_position + size > _length) { _position = _length; return 0; }
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) v |= uint64_t(_data[_position++]) << (8 * i);
        return v;
    }
    const uint8_t* _data;
    int _length;
    int _position = 0;
};

// Sign-extends the low 31 bits.
inline int32_t FromLow31(uint32_t v) { return int32_t(v << 1) >> 1; }

}  // namespace Rollback::wire
