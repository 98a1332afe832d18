// Byte ring shared by one producer and one consumer thread. Holds at most
// capacity - 1 bytes, so equal positions mean empty.
#pragma once

#include <cstdint>

class Mutex;

class VXRingBuffer {
public:
    explicit VXRingBuffer(int size);
    ~VXRingBuffer();
    VXRingBuffer(const VXRingBuffer&) = delete;
    VXRingBuffer& operator=(const VXRingBuffer&) = delete;

    int LengthUsed();
    int LengthFree();
    // Copies as many bytes as fit; returns the count written (the rest is dropped).
    int Write(const uint8_t* data, int length);
    // Copies up to length waiting bytes; returns the count read.
    int Read(uint8_t* data, int length);

    // Fields in their fixed order.
    Mutex* m_pMutex;       // "VXRingBufferMutex"
    uint8_t* m_pData;      // owned, from the memory manager, zeroed
    uint64_t m_Size;       // capacity in bytes
    int32_t m_ReadPos;
    int32_t m_WritePos;

private:
    int UsedLocked() const;
    int FreeLocked() const;
};
