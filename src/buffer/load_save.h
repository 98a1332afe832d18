// Every file the runner opens for the game: script file names mapped into the save area (all
// writing) or the bundle (the data file's folder), whole-file reads and writes, and the
// in-memory file handle.
#pragma once

#include <cstdint>

class IBuffer;
class IniFile;

// Any path outside the two roots is let through unchanged (an option of the data file).
// The sandbox switch of the game options (the runner sets it from them).
extern bool option_disablesandbox;

// The folder script file names count from; the data file's folder.
const char* GetWorkingDirectory();
// The standardized absolute path of name ('\' taken as '/', "~", ".", ".." and repeated or
// trailing separators resolved), cut to size - 1 bytes.
void GetFullPathName(const char* name, char* dest, int size);

// In-memory file: the whole file in a grow buffer whose position is the file position.
struct _VXFILE {
    IBuffer* buffer;
    uint8_t text;
    char* path;       // written back to on close; null for read-only handles
    uint8_t writeBack;
};

namespace LoadSave {
// Size of the buffers mapped paths are built in.
constexpr int kPathSize = 2048;
// The save-area path of name into dest (kPathSize bytes), or an empty path when the name is
// refused (it leads outside the two roots). 0, or -1 for a null name.
int _GetSaveFileName(char* dest, int size, const char* name);
// The bundle-area path (the part below the bundle lower-cased, spaces as '_'), or empty.
int _GetBundleFileName(char* dest, int size, const char* name);
bool SaveFileExists(const char* name);
bool BundleFileExists(const char* name);

// A new memory-manager block holding the file and one zero byte after it; null when it
// cannot be read or no block that size can be had (errno ENOMEM).
uint8_t* _ReadFile(const char* path, int* length);
uint8_t* ReadSaveFile(const char* name, int* length);
uint8_t* ReadBundleFile(const char* name, int* length);
// Replaces the file whole (platform/atomic_write.h): a failed write leaves the old file as it was
// and prints one console line naming the path and the reason; true on success.
bool _WriteFile(const char* path, const void* data, int length);
// Maps name into the save area, creates the missing folders on the way, then _WriteFile.
bool WriteFile(const char* name, const void* data, int length);

// Mode letters r, w, a, + and t; null when a mode without w, a or + finds no file.
_VXFILE* fopen(const char* path, const char* mode);
// Writes a writable handle back, then frees it; false when the write-back failed (the file on
// disk is then as it was before).
bool fclose(_VXFILE* file);
// Unpacks the zip into the folder (zip_archive.cpp): the number of entries, 0 when it cannot be
// opened.
int _ExpandCompressedFile(const char* destinationFolder, const char* zipPath, char* names, int stride, int count);
int ftell(_VXFILE* file);
// Origin 0 start, 1 current, 2 end (the offset counting back from the end); the new position.
int fseek(_VXFILE* file, int offset, int origin);
// Up to size x count bytes from the position, clipped at the length; the bytes copied.
int fread(void* dst, int size, int count, _VXFILE* file);
// size x count bytes at the position, growing the file; the bytes written.
int fwrite(const void* src, int size, int count, _VXFILE* file);
// The byte at the position as a signed 8-bit value, moving past it; -1 at the end (where the
// position still moves one past the length).
int fgetc(_VXFILE* file);
// At or past the length.
bool vxfeof(_VXFILE* file);
// At the end, or the byte at the position is CR or LF; the position does not move.
bool vxfeoln(_VXFILE* file);
// Skips white space and reads a number as strtod does (0 when there is none); the characters the
// number used.
int freadreal(_VXFILE* file, double* out);
// The text with each LF that does not follow a CR written as CR LF; the bytes written.
int fputs(_VXFILE* file, const char* text);
// Deletes the file at the save-area path of name; true on success.
bool RemoveSaveFile(const char* name);
// Reads at once with ReadBundleFile and hands the block (null on failure; the completion owns
// it), its length and the user value to the completion; nothing for a null name or completion.
void ReadBundleFileAsync(const char* name, void (*completion)(uint8_t* data, int length, void* user), void* user);
// Start-up hook with the parsed options; nothing to set up on this platform.
void SetUp(const IniFile* options);
// Platform save services that this platform has none of.
void SaveData();
void* LoadData();
}  // namespace LoadSave

// Plain-C entry points for the platform shell.
extern "C" int OSX_ExpandCompressedFile(const char* destinationFolder, const char* zipPath, char* names, int stride,
                                        int count);
extern "C" int OSX_GetSaveFileName(char* dest, int size, const char* name);

// Creates the folder of a file path with all its missing parents.
void EnsureDirectoryIsCreated(const char* path);
