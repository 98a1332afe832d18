// Zip archives: unpacking an archive into a folder.
#pragma once

// Unpacks every entry of the archive into destination ("destination/name", folders made on the
// way, permission bits kept when the archive stores them) and returns the number of entries,
// empty ones included; 0 when the archive cannot be opened. The first nameCount names, as written,
// go into names at index x stride, cut to stride - 1 bytes (names may be null).
int Command_Unzip(const char* archive, const char* destination, int nameCount, int stride, char* names);

// Whether an entry name stays inside the folder it is unpacked into: relative, no ".." part.
bool Zip_EntryNameIsContained(const char* name);
