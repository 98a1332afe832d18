// Zip archives: unpacking an archive into a folder.
#pragma once

#include <cstdint>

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
