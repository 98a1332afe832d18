// Buffer sounds: a range of a binary buffer copied once into a device buffer, then played like
// any uncompressed sound by its id (100,000 and up). The binary buffer cannot be deleted while a
// buffer sound made from it exists.
#pragma once

#include <cstdint>

// A new buffer sound's id, or -1. type 1 (u8) or 4 (s16); channels 0 mono, 1 stereo, 2 3D.
int Audio_CreateBufferSound(int buffer, int type, int rate, int offset, int length, int channels);
// 1 when a buffer sound was freed (its voices stopped at once), 0 when the id names none.
int Audio_FreeBufferSound(int id);

// A device buffer that came off a play queue's source and belongs to no buffer sound: when its
// buffer sound was freed while the buffer was queued, the buffer is deleted now (true).
bool Audio_DeleteOrphanedBuffer(uint32_t alBuffer);
