// The full load of the data file: the table of chunk tags with their readers, the resolution scan
// of the first start-up pass, the optional debug-info file, and forgetting the image.
#pragma once

#include <cstdint>
#include "datafile/data_file.h"

// One row of the full load's table. A row without a function is recognised and its data skipped:
// either the tag needs nothing in the full load, or the reader named comes with its subsystem.
struct ChunkHandler {
    const char* tag;
    const char* reader;
    ChunkReadFunc read;
};

// The row of a tag, or null when the tag is unrecognised.
const ChunkHandler* DataFile_FindChunk(uint32_t tag);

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
