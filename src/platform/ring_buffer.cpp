/*
 * Fixed-capacity byte ring guarded by its own recursive mutex. Write copies at the write position
 * and Read at the read position, and each splits its copy in two where it passes the end of the
 * storage. With a nonzero capacity one slot stays empty, so used plus free equals capacity minus
 * one.
 */
#include "platform/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "platform/memory_manager.h"
#include "platform/mutex.h"

VXRingBuffer::VXRingBuffer(int size)
    : m_pMutex(new Mutex("VXRingBufferMutex")),
      m_pData(nullptr),
      m_Size(size > 0 ? static_cast<uint64_t>(size) : 0),
      m_ReadPos(0),
      m_WritePos(0)
{
    if (m_Size > 0) m_pData = static_cast<uint8_t*>(VX_MM_ALLOC(m_Size, true));
    // A non-positive size or a failed allocation leaves capacity 0, so every count is 0, nothing
    // is copied and no modulo divides by zero.
    if (!m_pData) m_Size = 0;
}

VXRingBuffer::~VXRingBuffer()
{
    MemoryManager::Free(m_pData);
    delete m_pMutex;
}

int VXRingBuffer::UsedLocked() const
{
    if (m_Size == 0) return 0;
    // Example with capacity 8, write at 2 and read at 6: (8 + 2 - 6) % 8 = 4 used, and free is (8
    // + 6 - 2 - 1) % 8 = 3.
    return static_cast<int>((m_Size + static_cast<uint64_t>(m_WritePos) - static_cast<uint64_t>(m_ReadPos)) % m_Size);
}

int VXRingBuffer::FreeLocked() const
{
    if (m_Size == 0) return 0;
    return static_cast<int>((m_Size + static_cast<uint64_t>(m_ReadPos) - static_cast<uint64_t>(m_WritePos) - 1) % m_Size);
}

int VXRingBuffer::LengthUsed()
{
    m_pMutex->Lock();
    int n = UsedLocked();
    m_pMutex->Unlock();
    return n;
}

int VXRingBuffer::LengthFree()
{
    m_pMutex->Lock();
    int n = FreeLocked();
    m_pMutex->Unlock();
    return n;
}

int VXRingBuffer::Write(const uint8_t* data, int length)
{
    if (!data || length <= 0) return 0;
    // Taken before locking; with one producer, the reader can only add free space in the meantime,
    // so count still fits.
    int available = LengthFree();
    m_pMutex->Lock();
    int count = std::min(available, length);
    if (count > 0) {
        auto size = static_cast<size_t>(m_Size);
        auto position = static_cast<size_t>(m_WritePos);
        // Wrap example: with capacity 8, write position 6 and 4 bytes, 2 go to offsets 6 and 7, 2
        // go to 0 and 1, and the position becomes 2.
        auto first = std::min(static_cast<size_t>(count), size - position);
        std::memcpy(m_pData + position, data, first);
        if (static_cast<size_t>(count) > first) std::memcpy(m_pData, data + first, static_cast<size_t>(count) - first);
        m_WritePos = static_cast<int32_t>((position + static_cast<size_t>(count)) % size);
    }
    m_pMutex->Unlock();
    return count;
}

int VXRingBuffer::Read(uint8_t* data, int length)
{
    if (!data || length <= 0) return 0;
    int waiting = LengthUsed();
    m_pMutex->Lock();
    int count = std::min(waiting, length);
    if (count > 0) {
        auto size = static_cast<size_t>(m_Size);
        auto position = static_cast<size_t>(m_ReadPos);
        auto first = std::min(static_cast<size_t>(count), size - position);
        std::memcpy(data, m_pData + position, first);
        if (static_cast<size_t>(count) > first) std::memcpy(data + first, m_pData, static_cast<size_t>(count) - first);
        m_ReadPos = static_cast<int32_t>((position + static_cast<size_t>(count)) % size);
    }
    m_pMutex->Unlock();
    return count;
}
