// The data file: a little-endian "FORM" container of 4-byte aligned chunks (tag, size, data),
// read whole into memory and kept for the run; chunk readers keep pointers into the image.
// Two scans walk it: the resolution scan of the first start-up pass and the full load.
#pragma once

#include <cstdint>
#include "datafile/wad_span.h"

extern uint8_t* g_pWADBaseAddress;
extern uint8_t* g_pWADEndAddress;
// "TPAG", remembered until the texture chunk rewrites its entries' texture fields.
extern uint8_t* g_pTexturePageChunk;
extern uint32_t g_TexturePageChunkSize;
// "STRG": the string list for the bytecode interpreter (first reference, count).
extern uint32_t* g_ppVXString;
extern int g_VXStringCount;

// The data-file image recorded by the resolution scan.
WadSpan Wad();
bool MemoryInWad(const void* address);

// A chunk reader: the chunk's data, its size and the image's base.
using ChunkReadFunc = bool (*)(uint8_t* data, uint32_t size, uint8_t* base);

// One row of the full load's table. A row without a function is recognised and its data skipped:
// either the tag needs nothing in the full load, or the reader named comes with its subsystem.
struct ChunkHandler {
    const char* tag;
    const char* reader;
    ChunkReadFunc read;
};
// The row of a tag, or null when the tag is unrecognised.
const ChunkHandler* DataFile_FindChunk(uint32_t tag);
uint32_t DataFile_Tag(const char text[4]);

// A list at the start of a chunk: a u32 count, then count 32-bit words. False, reported as
// "<tag> chunk lists <count> <items> but holds <size> bytes", when the words do not fit the chunk.
bool DataFile_CountedList(const uint8_t* data, uint32_t size, const char* tag, const char* items, uint32_t& count);

// The resolution scan: records the image, reads the header, the variables and what the first
// pass needs. False, with LoadError_Text() saying why, for a damaged file.
bool GetResolution(uint8_t* image, uint32_t length);
// The full load: every chunk to its reader, then the names bound. False when a tag was
// unrecognised or the file is damaged (LoadError_Text() says why).
bool LoadGameData(uint8_t* image, uint32_t length);
// The optional debug-info file; one whose recorded size does not match its length is ignored.
// False only for a damaged file.
bool LoadDebugInfo(uint8_t* image, uint32_t length);
// Forgets the image and everything that points into it (before the image is freed).
void DataFile_Free();
