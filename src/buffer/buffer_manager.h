// The buffer table: script buffers by index, and the functions that make, find and free them.
#pragma once

#include "buffer/buffer.h"
#include "value/vx_rvalue.h"

// The table's slot count.
int BufferManager_GetBufferCount();
// Reserves the lowest free slot (the table growing to 32, then doubling) and returns its index;
// the caller stores its buffer there with BufferManager_SetSlot.
int AllocBuffer();
void BufferManager_SetSlot(int index, IBuffer* buffer);
// A new table buffer of the format (fixed, grow, wrap, fast, vbuffer); -1 after a console line
// for any other format.
int CreateBuffer(int size, eBuffer_Format format, int alignment);
// The buffer in the slot, or null for an index outside the table or a free slot. No lock.
IBuffer* GetIBuffer(int index);
// Deletes the buffer in the slot (if any) and frees the slot.
void FreeIBuffer(int index);
// Deletes every table buffer (shut-down).
void FreeAllBuffers();
// The direct form of buffer_write for compiled code: Write's result; -1 after "Illegal Buffer
// Index %d" for an index naming no buffer.
int VXQSL_BUFFER_Write(int index, int type, const VXRValue& value);
