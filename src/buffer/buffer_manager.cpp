/*
 * Keeps a growable table of buffer pointers addressed by integer index. AllocBuffer reserves a
 * slot under the table lock by storing kReserved, the caller builds its buffer without the lock,
 * and BufferManager_SetSlot stores the buffer, or null to give the slot back. GetIBuffer reports a
 * reserved slot as empty, so a half-made buffer is never handed out. FreeIBuffer clears the slot
 * under the lock and deletes the buffer after releasing it. The lock taken by Buffer_AutoMutex is
 * separate from the table lock and is made by Buffer_CreateMutexes.
 */
#include "buffer/buffer_manager.h"

#include <cstring>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "platform/error_raise.h"
#include "platform/slot_count.h"

namespace {
// Slot array of length g_BufferCount: null means free, kReserved means taken but not yet filled,
// and anything else is a live buffer.
IBuffer** g_Buffers = nullptr;
int g_BufferCount = 0;

// Held by a slot whose buffer is being made outside the lock.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t(1));

// A function-local static, so the mutex is built on first use whatever order static objects are
// initialised in.
Mutex& AllocMutex()
{
    static Mutex mutex("Buffer_Alloc");
    return mutex;
}

// Scoped guard for the table lock; copying is deleted so each lock is matched by exactly one
// unlock.
struct AllocLock {
    AllocLock() { AllocMutex().Lock(); }
    ~AllocLock() { AllocMutex().Unlock(); }
    AllocLock(const AllocLock&) = delete;
    AllocLock& operator=(const AllocLock&) = delete;
};
}  // namespace

Mutex* g_pBufferMutex = nullptr;

void Buffer_CreateMutexes()
{
    // Made with the system allocator: it lives until the process ends.
    if (g_pBufferMutex == nullptr) g_pBufferMutex = CreateSystemMutex("g_pBufferMutex");
}

Buffer_AutoMutex::Buffer_AutoMutex()
{
    // Buffer_CreateMutexes must have run before any Buffer_AutoMutex is made.
    VX_ASSERT(g_pBufferMutex != NULL);
    g_pBufferMutex->Lock();
}

Buffer_AutoMutex::~Buffer_AutoMutex()
{
    g_pBufferMutex->Unlock();
}

int BufferManager_GetBufferCount() { return g_BufferCount; }

int AllocBuffer()
{
    AllocLock lock;
    // The lowest free slot is reused before the table grows.
    for (int i = 0; i < g_BufferCount; ++i) {
        if (g_Buffers[i] == nullptr) {
            g_Buffers[i] = kReserved;
            return i;
        }
    }
    const int first = g_BufferCount;
    // Growth example: 0 slots becomes 32, and 32 becomes 64; the new tail is zeroed so it reads as
    // free, and its first index is handed out.
    const int grown = g_BufferCount == 0 ? 32 : g_BufferCount * 2;
    g_Buffers = static_cast<IBuffer**>(
        MemoryManager::ReAlloc(g_Buffers, sizeof(IBuffer*) * static_cast<size_t>(grown), __FILE__, __LINE__, false));
    std::memset(g_Buffers + first, 0, sizeof(IBuffer*) * static_cast<size_t>(grown - first));
    g_BufferCount = grown;
    g_Buffers[first] = kReserved;
    return first;
}

void BufferManager_SetSlot(int index, IBuffer* buffer)
{
    AllocLock lock;
    // An index outside the table is ignored without any report.
    if (index >= 0 && index < g_BufferCount) g_Buffers[index] = buffer;
}

int CreateBuffer(int size, eBuffer_Format format, int alignment)
{
    // The slot is reserved first, so its index stays fixed while the buffer is constructed outside
    // the table lock.
    const int index = AllocBuffer();
    IBuffer* buffer = nullptr;
    switch (format) {
    case eBuffer_Format_Fixed:
    case eBuffer_Format_Grow:
    case eBuffer_Format_Wrap:
    case eBuffer_Format_VBuffer: buffer = new Buffer_Standard(size, format, alignment); break;
    case eBuffer_Format_Fast: buffer = new Buffer_Fast(size, format, alignment); break;
    default:
        rel_csol->Output("%s\n", "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
        // Gives the reservation back so the slot can be reused.
        BufferManager_SetSlot(index, nullptr);
        return -1;
    }
    BufferManager_SetSlot(index, buffer);
    return index;
}

IBuffer* GetIBuffer(int index)
{
    if (index < 0 || index >= g_BufferCount) return nullptr;
    IBuffer* buffer = g_Buffers[index];
    // The marker is turned into null so callers never dereference it.
    return buffer == kReserved ? nullptr : buffer;
}

IBuffer* GetIBuffer(void* data)
{
    if (data == nullptr) return nullptr;
    // Linear scan over every slot; the first buffer whose m_Data equals the address exactly is
    // returned.
    for (int i = 0; i < g_BufferCount; ++i) {
        IBuffer* buffer = GetIBuffer(i);
        if (buffer != nullptr && buffer->m_Data == data) return buffer;
    }
    return nullptr;
}

void FreeIBuffer(int index)
{
    IBuffer* buffer = nullptr;
    {
        AllocLock lock;
        if (index < 0 || index >= g_BufferCount) return;
        buffer = g_Buffers[index];
        // A reserved slot is left alone, because the thread creating its buffer still owns it.
        if (buffer == kReserved) return;
        g_Buffers[index] = nullptr;
    }
    // The delete runs after the lock is released, so the destructor never runs while the table
    // lock is held.
    delete buffer;
}

void FreeAllBuffers()
{
    for (int i = 0; i < g_BufferCount; ++i) FreeIBuffer(i);
}

int VXQSL_BUFFER_Write(int index, int type, const VXRValue& value)
{
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) {
        VXError("Illegal Buffer Index %d", index);
        return -1;
    }
    // Copied into a local RValue because Write takes a non-const pointer.
    RValue v = value;
    return buffer->Write(static_cast<eBuffer_Type>(type), &v);
}

int CountBuffers(int* maxIndex, int* allocated)
{
    // Counts non-null slots, so reserved slots are included.
    return CountLiveSlots(g_BufferCount, [](int i) { return g_Buffers[i] != nullptr; }, maxIndex, allocated);
}
