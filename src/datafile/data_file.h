// The data file: a little-endian "FORM" container of 4-byte aligned chunks (tag, size, data),
// read whole into memory and kept for the run; chunk readers keep pointers into the image and
// check every offset they follow against it.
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

uint32_t DataFile_Tag(const char text[4]);
// A list at the start of a chunk: a u32 count, then count 32-bit words. False, reported as
// "<tag> chunk lists <count> <items> but holds <size> bytes", when the words do not fit the chunk.
bool DataFile_CountedList(const uint8_t* data, uint32_t size, const char* tag, const char* items, uint32_t& count);
