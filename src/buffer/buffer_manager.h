// The buffer table: script buffers by index, and the functions that make, find and free them.
#pragma once

#include "buffer/buffer.h"
#include "value/vx_rvalue.h"

class Mutex;

// The buffer lock: held by the frame loop around each step, so threads that touch buffer contents
// never see a half-run step. Made once by Buffer_CreateMutexes and kept for the whole run.
extern Mutex* g_pBufferMutex;
// Makes the buffer lock when it does not exist yet.
void Buffer_CreateMutexes();

// Holds the buffer lock for its scope.
class Buffer_AutoMutex {
public:
    Buffer_AutoMutex();
    ~Buffer_AutoMutex();
    Buffer_AutoMutex(const Buffer_AutoMutex&) = delete;
    Buffer_AutoMutex& operator=(const Buffer_AutoMutex&) = delete;
};

// The table's slot count.
int BufferManager_GetBufferCount();
// Buffers in use (reserved slots included), the highest such index (-1 when none) and the slot count.
int CountBuffers(int* maxIndex, int* allocated);
// Reserves the lowest free slot (the table growing to 32, then doubling) and returns its index;
// the caller stores its buffer there with BufferManager_SetSlot.
int AllocBuffer();
void BufferManager_SetSlot(int index, IBuffer* buffer);
// A new table buffer of the format (fixed, grow, wrap, fast, vbuffer); -1 after a console line
// for any other format.
int CreateBuffer(int size, eBuffer_Format format, int alignment);
// The buffer in the slot, or null for an index outside the table or a free slot. No lock.
IBuffer* GetIBuffer(int index);
// The table buffer whose data starts at that address, or null.
IBuffer* GetIBuffer(void* data);
// Deletes the buffer in the slot (if any) and frees the slot.
void FreeIBuffer(int index);
// Deletes every table buffer (shut-down).
void FreeAllBuffers();
// The direct form of buffer_write for compiled code: Write's result; -1 after "Illegal Buffer
// Index %d" for an index naming no buffer.
int VXQSL_BUFFER_Write(int index, int type, const VXRValue& value);
