/*
 * Maps script file names into a save area and a bundle area, reads and writes whole files there,
 * and offers a small file interface over in-memory buffers. GetFullPathName makes a name absolute
 * and resolves '.' and '..'. _GetSaveFileName and _GetBundleFileName then place the result under
 * the save or bundle root, or take it as it is when the sandbox is off or a whitelist holds it,
 * and give an empty path otherwise. The _VXFILE functions load the whole file into a growing
 * buffer at open and, for writable modes, write it back through WriteFile at fclose.
 */
#include "buffer/load_save.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/whitelist.h"
#include "platform/atomic_write.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"

// When true, names outside both areas are used as they stand.
bool option_disablesandbox = false;

namespace {
bool StartsWith(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    // An empty prefix never matches, so an empty root contains no path.
    return n > 0 && text.compare(0, n, prefix) == 0;
}

// Copies a mapped path out; a path that does not fit is refused rather than cut, since a cut
// path names another file.
int Emit(char* dest, std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    // The emptied path makes every caller treat the name as refused, since Exists, _ReadFile,
    // WriteFile and RemoveSaveFile all fail on an empty path.
    if (path.size() >= static_cast<size_t>(LoadSave::kPathSize)) path.clear();
    std::memcpy(dest, path.c_str(), path.size() + 1);
    // The result is 0 whether or not the path was kept; callers look at dest.
    return 0;
}

std::string FullPath(const char* name)
{
    char full[LoadSave::kPathSize];
    GetFullPathName(name, full, sizeof(full));
    return full;
}

// The part after the root, lower-cased, with spaces as '_'.
std::string BundleCase(std::string rest)
{
    for (char& c : rest) {
        // E.g. "Data/My File.TXT" becomes "data/my_file.txt".
        if (c == ' ') c = '_';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return rest;
}

bool Exists(const char* path)
{
    struct stat st;
    // An empty path never exists, so a refused mapping reads as a missing file.
    return path[0] != 0 && ::stat(path, &st) == 0;
}
}  // namespace

const char* GetWorkingDirectory() { return sysGetFilePrePend(); }

void GetFullPathName(const char* name, char* dest, int size)
{
    // A size of zero or less writes nothing, not even a terminator.
    if (size <= 0) return;
    std::string path = name != nullptr ? name : "";
    // Both separators are one here, so that ".." is resolved before any root is compared.
    std::replace(path.begin(), path.end(), '\\', '/');
    // Only a leading '~' standing alone or followed by '/' is replaced by HOME; with HOME unset it
    // becomes empty, so "~/a" gives "/a".
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
        const char* home = std::getenv("HOME");
        path = std::string(home != nullptr ? home : "") + path.substr(1);
    }
    // Relative names are taken from the working directory, which is the file prepend.
    if (path.empty() || path[0] != '/') path = std::string(GetWorkingDirectory()) + "/" + path;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string part = path.substr(i, j - i);
        // '..' drops the last part and stays at the root when none is left, e.g. "/a/../../b"
        // gives "/b".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out.push_back('/');
        out += part;
    }
    // A path whose parts are all removed gives the root.
    if (out.empty()) out.push_back('/');
    // A result longer than size - 1 bytes is cut to fit.
    const size_t n = std::min(out.size(), static_cast<size_t>(size - 1));
    std::memcpy(dest, out.data(), n);
    dest[n] = 0;
}

namespace LoadSave {

int _GetSaveFileName(char* dest, int, const char* name)
{
    // dest starts empty, so a name refused below leaves an empty path.
    dest[0] = 0;
    if (name == nullptr) return -1;
    const std::string full = FullPath(name);
    const char* work = GetWorkingDirectory();
    const char* save = sysGetSavePrePend();
    // Appending '/' lets the save root itself match as well as paths inside it; such paths are
    // used as they are.
    if (StartsWith(full + "/", save)) return Emit(dest, full);
    // A path under the working directory moves under the save root, e.g. with roots "/w/" and
    // "/s/", "/w/a.ini" becomes "/s/a.ini".
    if (StartsWith(full, work)) return Emit(dest, save + full.substr(std::strlen(work)));
    if (option_disablesandbox || IsFilenameInWhiteList(g_pSaveWhitelist, full.c_str())) return Emit(dest, full);
    // Any other name is refused by the empty path; -1 comes back only for a null name.
    return 0;
}

int _GetBundleFileName(char* dest, int, const char* name)
{
    dest[0] = 0;
    if (name == nullptr) return -1;
    const std::string full = FullPath(name);
    const std::string pre = sysGetFilePrePend();
    char cwd[LoadSave::kPathSize];
    // A failing getcwd counts as "/", which skips the next branch.
    const std::string cur = ::getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "/";
    // The match must end at '/' or at the path end, so "/gamex" does not count as inside "/game".
    if (cur != "/" && StartsWith(full, cur.c_str()) && (full.size() == cur.size() || full[cur.size()] == '/')) {
        // When the prepend is not under the process directory, the part after that directory moves
        // under the prepend in bundle case.
        if (!StartsWith(pre, cur.c_str())) return Emit(dest, pre + BundleCase(full.substr(std::min(full.size(), cur.size() + 1))));
        if (StartsWith(full, pre.c_str())) return Emit(dest, pre + BundleCase(full.substr(pre.size())));
    }
    // Only the part after the prepend is put in bundle case; the prepend keeps its own case.
    if (StartsWith(full, pre.c_str())) return Emit(dest, pre + BundleCase(full.substr(pre.size())));
    if (option_disablesandbox || IsFilenameInWhiteList(g_pLoadWhitelist, full.c_str())) return Emit(dest, full);
    return 0;
}

bool SaveFileExists(const char* name)
{
    char path[kPathSize];
    _GetSaveFileName(path, kPathSize, name);
    return Exists(path);
}

bool BundleFileExists(const char* name)
{
    char path[kPathSize];
    _GetBundleFileName(path, kPathSize, name);
    return Exists(path);
}

uint8_t* _ReadFile(const char* path, int* length)
{
    *length = 0;
    // An empty path from a refused mapping fails the same way as a missing file.
    FILE* f = path[0] != 0 ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) {
        char prefix[1024];
        std::snprintf(prefix, sizeof(prefix), "_ReadFile : %s ", path);
        std::perror(prefix);
        rel_csol->Output("filename is %s\n", path);
        return nullptr;
    }
    std::fseek(f, 0, SEEK_END);
    const long end = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A failed ftell, or a size that does not fit an int, is refused, so *length always fits.
    if (end < 0 || end >= INT32_MAX) {
        std::fclose(f);
        return nullptr;
    }
    // One extra byte holds a terminating zero, so text readers can treat the data as a C string.
    auto* data = static_cast<uint8_t*>(VX_MM_ALLOC(static_cast<size_t>(end) + 1, false));
    if (data == nullptr) {
        std::fclose(f);
        rel_csol->Output("_ReadFile : %s : out of memory for %ld bytes\n", path, end);
        errno = ENOMEM;
        return nullptr;
    }
    long got = 0;
    while (got < end) {
        const size_t n = std::fread(data + got, 1, static_cast<size_t>(end - got), f);
        // A read that returns nothing ends the loop, and the length is what was read so far.
        if (n == 0) break;
        if (static_cast<long>(n) < end - got) rel_csol->Output("%s", "read underflow detected");
        got += static_cast<long>(n);
    }
    std::fclose(f);
    data[got] = 0;
    *length = static_cast<int>(got);
    return data;
}

uint8_t* ReadSaveFile(const char* name, int* length)
{
    char path[kPathSize];
    _GetSaveFileName(path, kPathSize, name);
    return _ReadFile(path, length);
}

uint8_t* ReadBundleFile(const char* name, int* length)
{
    // The name is read as it stands only when it already lies inside one of the two areas: a
    // name that leads elsewhere is never opened unmapped.
    if (name != nullptr && name[0] == '/' && Exists(name)) {
        // FullPath resolves '..', so a name is judged by where it leads, e.g. "/game/../etc/x" is
        // compared as "/etc/x".
        const std::string full = FullPath(name);
        if (option_disablesandbox || StartsWith(full, sysGetFilePrePend()) || StartsWith(full + "/", sysGetSavePrePend()))
            return _ReadFile(name, length);
    }
    // Any other name is mapped into the bundle area; a refused one gives an empty path and a
    // failed read.
    char path[kPathSize];
    _GetBundleFileName(path, kPathSize, name);
    return _ReadFile(path, length);
}

bool _WriteFile(const char* path, const void* data, int length)
{
    std::string why;
    // A negative length writes an empty file.
    if (WriteFileAtomically(path, data, static_cast<size_t>(std::max(length, 0)), &why)) return true;
    rel_csol->Output("_WriteFile: %s: %s\n", path != nullptr ? path : "", why.c_str());
    return false;
}

bool WriteFile(const char* name, const void* data, int length)
{
    char path[kPathSize];
    _GetSaveFileName(path, kPathSize, name);
    // A refused name writes nothing and gives false.
    if (path[0] == 0) return false;
    // The directories leading to the file are made first.
    EnsureDirectoryIsCreated(path);
    return _WriteFile(path, data, length);
}

_VXFILE* fopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) return nullptr;
    const bool r = std::strchr(mode, 'r') != nullptr, w = std::strchr(mode, 'w') != nullptr;
    const bool a = std::strchr(mode, 'a') != nullptr, plus = std::strchr(mode, '+') != nullptr;
    const bool t = std::strchr(mode, 't') != nullptr;
    const bool writable = w || a || plus;
    uint8_t* data = nullptr;
    int length = 0;
    // Reading and appending load the existing file, the bundle's first and then the save area's;
    // 'w' or "w+" without 'r' or 'a' starts empty.
    if (r || a) {
        data = ReadBundleFile(path, &length);
        if (data == nullptr) data = ReadSaveFile(path, &length);
    }
    // A read-only open of a missing file fails; writable modes go on with an empty buffer.
    if (data == nullptr && !writable) return nullptr;
    auto* file = static_cast<_VXFILE*>(VX_MM_ALLOC(sizeof(_VXFILE), true));
    file->buffer = new Buffer_Standard(length, eBuffer_Format_Grow, 1);
    file->text = t ? 1 : 0;
    if (data != nullptr) {
        std::memcpy(file->buffer->m_Data, data, static_cast<size_t>(length));
        MemoryManager::Free(data);
        // In text mode a file starting with the same three bytes the ini parser skips has them
        // passed over.
        if (t && length > 2 && std::memcmp(file->buffer->m_Data, "\xEF\xBB\xBF", 3) == 0) file->buffer->m_BufferIndex = 3;
        // Appending starts at the end of the loaded bytes.
        if (a) file->buffer->m_BufferIndex = length;
    }
    if (writable) {
        const size_t n = std::strlen(path);
        file->path = static_cast<char*>(VX_MM_ALLOC(n + 1, false));
        std::memcpy(file->path, path, n + 1);
        file->writeBack = 1;
        // fclose writes back only the used bytes, bounded by the size, so the loaded bytes are
        // marked used.
        file->buffer->m_UsedSize = length;
    }
    return file;
}

bool fclose(_VXFILE* file)
{
    if (file == nullptr) return true;
    bool written = true;
    if (file->writeBack != 0 && file->path != nullptr)
        written = WriteFile(file->path, file->buffer->m_Data, std::min(file->buffer->m_UsedSize, file->buffer->m_Size));
    MemoryManager::Free(file->path);
    delete file->buffer;
    MemoryManager::Free(file);
    // False when the write-back failed; the file is freed either way.
    return written;
}

int ftell(_VXFILE* file) { return file->buffer->m_BufferIndex; }

int fseek(_VXFILE* file, int offset, int origin)
{
    // An unknown origin leaves the position as it is and returns it.
    if (origin < 0 || origin > 2) return file->buffer->m_BufferIndex;
    return file->buffer->Seek(static_cast<eBuffer_Seek>(origin), offset);
}

int fread(void* dst, int size, int count, _VXFILE* file)
{
    if (size <= 0 || count <= 0) return 0;
    return file->buffer->Read(dst, static_cast<unsigned long>(size), static_cast<unsigned long>(count));
}

int fwrite(const void* src, int size, int count, _VXFILE* file)
{
    if (file == nullptr || size <= 0 || count <= 0) return 0;
    return file->buffer->Write(src, static_cast<unsigned long>(size), static_cast<unsigned long>(count));
}

int fgetc(_VXFILE* file)
{
    IBuffer* b = file->buffer;
    const int at = b->m_BufferIndex;
    // Past the end -1 comes back and the position still moves on, stopping short of INT32_MAX.
    if (at < 0 || at >= b->m_Size) {
        if (b->m_BufferIndex < INT32_MAX) ++b->m_BufferIndex;
        return -1;
    }
    ++b->m_BufferIndex;
    // The byte comes back as a signed value, so bytes from 128 up are negative.
    return static_cast<int8_t>(b->m_Data[at]);
}

bool vxfeof(_VXFILE* file) { return file->buffer->m_BufferIndex >= file->buffer->m_Size; }

bool vxfeoln(_VXFILE* file)
{
    if (vxfeof(file)) return true;
    const uint8_t c = file->buffer->m_Data[file->buffer->m_BufferIndex];
    return c == '\r' || c == '\n';
}

int freadreal(_VXFILE* file, double* out)
{
    IBuffer* b = file->buffer;
    *out = 0.0;
    while (b->m_BufferIndex >= 0 && b->m_BufferIndex < b->m_Size && std::strchr(" \t\n\v\f\r", b->m_Data[b->m_BufferIndex]) != nullptr &&
           b->m_Data[b->m_BufferIndex] != 0)
        ++b->m_BufferIndex;
    // At the end, 0 is returned and *out stays 0.
    if (b->m_BufferIndex < 0 || b->m_BufferIndex >= b->m_Size) return 0;
    // The rest of the file as text: the block keeps a zero after its used bytes only by chance.
    const std::string rest(reinterpret_cast<const char*>(b->m_Data + b->m_BufferIndex),
                           static_cast<size_t>(b->m_Size - b->m_BufferIndex));
    char* end = nullptr;
    *out = std::strtod(rest.c_str(), &end);
    // used is 0 when no number starts here, which leaves the position where it was; e.g. "3.5x"
    // uses 3 bytes.
    const int used = static_cast<int>(end - rest.c_str());
    b->m_BufferIndex += used;
    return used;
}

int fputs(_VXFILE* file, const char* text)
{
    if (file == nullptr || text == nullptr || text[0] == '\0') return 0;
    std::string out;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        // A lone LF becomes CR LF, and an LF already after a CR is kept as it is, e.g. "a\nb" is
        // written as "a\r\nb".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return file->buffer->Write(out.data(), 1, out.size());
}

void ReadBundleFileAsync(const char* name, void (*completion)(uint8_t* data, int length, void* user), void* user)
{
    if (name == nullptr || completion == nullptr) return;
    int length = 0;
    uint8_t* data = ReadBundleFile(name, &length);
    // The read runs at once on the calling thread; on failure the completion gets null and length
    // 0.
    completion(data, data != nullptr ? length : 0, user);
}

// SetUp and SaveData do nothing here, and LoadData always gives null.
void SetUp(const IniFile*) {}
void SaveData() {}
void* LoadData() { return nullptr; }

bool RemoveSaveFile(const char* name)
{
    char path[kPathSize];
    _GetSaveFileName(path, kPathSize, name);
    // A refused name removes nothing and gives false.
    return path[0] != '\0' && std::remove(path) == 0;
}

}  // namespace LoadSave

void EnsureDirectoryIsCreated(const char* path)
{
    // The cut is at the last backslash if there is one, else at the last slash; a name with no
    // separator, or one only at its start, creates nothing.
    const char* cut = std::strrchr(path, '\\');
    if (cut == nullptr) cut = std::strrchr(path, '/');
    if (cut == nullptr || cut == path) return;
    std::error_code ignored;
    // Errors are ignored here; a write that then fails reports its own error.
    std::filesystem::create_directories(std::string(path, static_cast<size_t>(cut - path)), ignored);
}

// C-linkage entries that pass their arguments straight to the LoadSave functions.
extern "C" int OSX_ExpandCompressedFile(const char* destinationFolder, const char* zipPath, char* names, int stride,
                                        int count)
{
    return LoadSave::_ExpandCompressedFile(destinationFolder, zipPath, names, stride, count);
}

extern "C" int OSX_GetSaveFileName(char* dest, int size, const char* name)
{
    return LoadSave::_GetSaveFileName(dest, size, name);
}
