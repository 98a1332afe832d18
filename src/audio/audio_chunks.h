// The sound chunks of the data file (SOND, AUDO, AGRP) and of audio-group files, and making the
// assets playable. Every offset, count and length is checked against the file: a damaged chunk
// is refused with a load error and leaves the tables as they were.
#pragma once

#include <cstdint>
#include "datafile/wad_span.h"

// "SOND" of the data file: the asset table and the names. Offsets count from the file's start.
bool Audio_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
bool Audio_Load(const WadSpan& file, uint8_t* chunk, uint32_t size);
// "AUDO" lying in file: points the group's assets at their entries. Entries of uncompressed
// sounds must be undamaged WAV images.
bool Audio_WAVs(const WadSpan& file, uint8_t* chunk, uint32_t size, int group);
bool Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* fileStart, uint64_t fileLength, int group);
// The data file's own "AUDO" (group 0).
bool Audio_WAVs(uint8_t* chunk, uint32_t size, uint8_t* base);
// "AGRP": creates the audio groups and names them.
bool AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
bool AudioGroup_Load(const WadSpan& file, uint8_t* chunk, uint32_t size);
// The header of an audio-group file: 8 bytes, then the "AUDO" tag and a non-zero chunk size
// that fits the file. On Ok, size holds the chunk size and the chunk starts at byte 16.
enum class AudioGroupHeader { Ok, NoChunk, BadSize };
AudioGroupHeader AudioGroupFile_Header(const WadSpan& file, uint32_t& size);
// An audio-group file read whole: 8 bytes, then an "AUDO" chunk whose offsets count from the
// file's start. The file must outlive the group's sounds.
bool Audio_LoadGroupFile(uint8_t* file, uint64_t length, int group);
void Audio_Prepare();
void Audio_PrepareGroup(int group);
// The highest asset index with exactly this name, or -1.
int Audio_Find(const char* name);
