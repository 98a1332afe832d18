// Play queues: sounds without data of their own (ids 200,000 and up) to which the game appends
// buffer ranges; each piece becomes a buffer sound queued on the queue's one voice, and every
// piece the device has finished with comes back as event 74 and is freed.
#pragma once

class CNoise;

// A new queue's id, or -1. type 1 (u8) or 4 (s16); channels 0 mono, 1 stereo, 2 3D.
int Audio_CreatePlayQueue(int type, int rate, int channels);
// Appends a range of a buffer to the queue; the queue's voice id, or -1.
int Audio_QueueBufferSound(int queue, int buffer, int offset, int length);
// 1 when a queue was freed (its pending pieces reported with "queue_shutdown" 1), 0 otherwise.
int Audio_FreePlayQueue(int queue);
// Unqueues, frees and reports (event 74) the pieces the voice's source has finished with.
void Audio_Unqueue_Processed_Buffers(CNoise* voice, int queueId, bool shutdown);
