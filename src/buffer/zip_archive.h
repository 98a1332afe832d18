// Zip archives: unpacking an archive into a folder, and archives held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What unpacking an archive came to. An entry that was not written whole leaves no file behind.
struct ZipUnpackResult {
    int entries = 0;      // entries in the archive, empty ones and folders included
    bool opened = false;  // false: missing, or not readable as a zip archive
    int damaged = 0;      // entries whose data does not inflate to the size and CRC the archive gives
    int unwritten = 0;    // entries with data that were not unpacked, the damaged ones included
    bool Whole() const { return opened && unwritten == 0; }
};

// Unpacks every entry of the archive into destination ("destination/name", folders made on the
// way, permission bits kept when the archive stores them). Entries stream through a fixed piece of
// memory whatever size they claim; one that claims more than the destination's disk has free is
// refused before anything is written. The first nameCount names, as written, go into names at
// index x stride, cut to stride - 1 bytes (names may be null).
ZipUnpackResult Zip_Unpack(const char* archive, const char* destination, int nameCount, int stride, char* names);

// Zip_Unpack's entry count: 0 when the archive cannot be opened.
int Command_Unzip(const char* archive, const char* destination, int nameCount, int stride, char* names);

// Whether an entry name stays inside the folder it is unpacked into: relative, no ".." part.
bool Zip_EntryNameIsContained(const char* name);

// The bytes an unprivileged writer may still put in a folder (statvfs). Replaceable, so that the
// refusal can be shown without filling a disk; returns the query it replaces (null: statvfs).
using ZipFreeSpaceQuery = uint64_t (*)(const char* folder);
ZipFreeSpaceQuery Zip_SetFreeSpaceQuery(ZipFreeSpaceQuery query);

// One entry read out of an archive held in memory.
struct ZipExtracted {
    std::string name;            // as the archive gives it
    std::vector<uint8_t> data;
    uint32_t attributes = 0;     // external attributes; permission bits in bits 16 to 24
};

// What reading an archive held in memory came to.
struct ZipMemoryRead {
    bool opened = false;
    int entries = 0;                   // every entry, empty ones and folders included
    int refused = 0;                   // entries with data that were not read (console line each)
    std::vector<ZipExtracted> files;   // the entries with data, in archive order
};

// Reads every entry with data of the archive in bytes (libzip over an in-memory source). Names
// that climb out of the folder they are unpacked into are refused; an entry whose sizes do not fit
// the archive is refused before anything is allocated for it; one that does not inflate whole to
// the size and CRC the archive gives is refused. label names the archive in console lines.
ZipMemoryRead Zip_ReadMemory(const uint8_t* bytes, size_t size, const char* label);

// One file to put in a new archive; data is not copied until the archive is written.
struct ZipSourceFile {
    std::string path;  // inside the archive
    const uint8_t* data;
    size_t size;
};

// A new archive of the files written into out (libzip's default compression); false, with the
// reason in why, when libzip refuses. A file libzip cannot add is left out.
bool Zip_WriteMemory(const std::vector<ZipSourceFile>& files, std::vector<uint8_t>& out, std::string& why);

// The largest size an entry of that compressed size may claim (deflate's best ratio, with room).
uint64_t Zip_MaxInflatedSize(uint64_t compressedSize);
