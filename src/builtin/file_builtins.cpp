/*
 * Script file built-ins over two fixed tables of slots, one for binary handles and one for text
 * handles. Slot 0 is never handed out, so a handle is 1 to 31 and -1 means failure. A name is
 * mapped to a path in the save area or in the bundle: reads look in the save area first and then
 * the bundle, while writes and new files go to the save area. A text slot's status (free, reading
 * or writing) is checked by TextFor before every read or write. File searching keeps one global
 * list, filled by FileFindFirst and walked by FileFindNext. The file also has filename string
 * helpers, command-line and environment lookups, and CSV loading into a ds_grid.
 */
#include "builtin/file_builtins.h"

#include <glob.h>
#include <sys/stat.h>
#include <utf8proc.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/file_support.h"
#include "buffer/load_save.h"
#include "ds/ds_grid.h"
#include "ds/ds_pools.h"
#include "platform/atomic_write.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "runner/command_line.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace {

// Index 0 of each table is skipped by FreeSlot and rejected by every lookup, which leaves 31
// usable handles per table.
constexpr int kSlots = 32;

// mode holds the value given at open: 0 opens "rb", 1 opens "wb", anything else opens "rw". Reads
// are allowed in modes 0 and 2, writes in modes 1 and 2.
struct BinFile {
    bool open = false;
    std::string path;
    int mode = 0;
    _VXFILE* file = nullptr;
};
struct TextFile {
    int status = 0;  // 0 free, 1 reading, 2 writing
    std::string path;
    _VXFILE* file = nullptr;
};
BinFile g_Bin[kSlots];
TextFile g_Text[kSlots];

// names holds each match once. index is the position of the name last returned. active is set only
// when FileFindFirst found something.
struct FindData {
    std::vector<std::string> names;
    size_t index = 0;
    bool active = false;
} g_Find;

// A null name is treated as empty. Callers treat an empty result as a name that cannot be mapped.
std::string SavePath(const char* name)
{
    char out[LoadSave::kPathSize];
    LoadSave::_GetSaveFileName(out, LoadSave::kPathSize, name != nullptr ? name : "");
    return out;
}

std::string BundlePath(const char* name)
{
    char out[LoadSave::kPathSize];
    LoadSave::_GetBundleFileName(out, LoadSave::kPathSize, name != nullptr ? name : "");
    return out;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    // An empty path is false without calling stat.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folders above a file. For example "saves/slot1/a.sav" creates "saves/slot1". A name
// with no separator, or with only a leading one, creates nothing.
void ForceParent(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0) return;
    std::string parent = path.substr(0, cut);
    ForceDirectories(parent.data());
}

void SetText(RValue& result, const std::string& text)
{
    // The result is reset to undefined before the string is made in it.
    SetResult(result, VALUE_UNDEFINED, 0);
    VXCreateString(&result, text.c_str());
}

// Returns the lowest free slot from 1 upward. When all 31 are in use it raises a script error and
// returns -1.
int FreeSlot(bool text)
{
    for (int i = 1; i < kSlots; ++i)
        if (text ? g_Text[i].status == 0 : !g_Bin[i].open) return i;
    VXError("Cannot open another file (maximum exceeded).");
    return -1;
}

BinFile* OpenBin(int slot)
{
    // Out-of-range or closed slots raise "File is not opened." and give null, so callers just
    // return.
    if (slot < 1 || slot >= kSlots || !g_Bin[slot].open) {
        VXError("File is not opened.");
        return nullptr;
    }
    return &g_Bin[slot];
}

TextFile* TextFor(int slot, int status, const char* message)
{
    // The status must match exactly, so a read on a handle opened for writing fails with the given
    // message.
    if (slot < 1 || slot >= kSlots || g_Text[slot].status != status) {
        VXError("%s", message);
        return nullptr;
    }
    return &g_Text[slot];
}

// The mapped path of a name to read: the save area's when it exists there, else the bundle's,
// else empty.
std::string ExistingPath(const char* name)
{
    if (LoadSave::SaveFileExists(name)) return SavePath(name);
    if (LoadSave::BundleFileExists(name)) return BundlePath(name);
    return "";
}

size_t LastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

// The composed form of a file-system name (file systems may hand names out decomposed).
std::string Composed(const std::string& name)
{
    // utf8proc_NFC returns a malloc'd copy, which is freed with std::free. For example, "e"
    // followed by a combining acute comes back as the single "é". On failure the name is kept as
    // it was.
    utf8proc_uint8_t* out = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(name.c_str()));
    if (out == nullptr) return name;
    std::string s(reinterpret_cast<char*>(out));
    std::free(out);
    return s;
}

// Only the last path component of each match is kept. ".", ".." and empty names are skipped. The
// linear duplicate check keeps first-seen order, so a name found in both areas is listed once.
void AddMatches(const std::string& mask)
{
    if (mask.empty()) return;
    glob_t found{};
    if (::glob(mask.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            std::string path = found.gl_pathv[i];
            const size_t cut = path.rfind('/');
            std::string name = Composed(cut == std::string::npos ? path : path.substr(cut + 1));
            if (name == "." || name == ".." || name.empty()) continue;
            if (std::find(g_Find.names.begin(), g_Find.names.end(), name) == g_Find.names.end()) g_Find.names.push_back(name);
        }
    }
    ::globfree(&found);
}

// False when the write-back failed; the slot is free either way.
bool CloseBin(BinFile& slot)
{
    // The write-back result is taken before the slot is reset to a fresh BinFile.
    const bool written = LoadSave::fclose(slot.file);
    slot = BinFile();
    return written;
}

// Splits a CSV line into fields as the loader reads them.
std::vector<std::string> CsvFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    bool atStart = true;
    bool pendingQuote = false;  // the first of a pair of quotes was dropped
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A quote that opens a field only marks the field as quoted; it is not kept.
        if (atStart && c == '"') {
            quoted = true;
            atStart = false;
            continue;
        }
        atStart = false;
        if (c == '"') {
            // A quote closes the field only when it ends the line or comes right before a comma,
            // and only if it is not the second quote of a pair.
            const bool closes = quoted && (i + 1 == line.size() || line[i + 1] == ',') && !pendingQuote;
            if (closes) {
                quoted = false;
                continue;
            }
            // Of two quotes in a row the first is dropped and the second is kept, so a doubled
            // quote becomes a single one.
            if (pendingQuote) field += '"';
            pendingQuote = !pendingQuote;
            continue;
        }
        if (c == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
            atStart = true;
            // A pending quote does not carry over into the next field.
            pendingQuote = false;
            continue;
        }
        field += c;
    }
    fields.push_back(field);
    return fields;
}

}  // namespace

// Resets every slot in both tables to free.
void File_InitTables()
{
    for (BinFile& b : g_Bin) b = BinFile();
    for (TextFile& t : g_Text) t = TextFile();
}

void FINALIZE_Function_File()
{
    // Binary files are closed normally, so their contents are written back.
    for (BinFile& b : g_Bin)
        if (b.open) CloseBin(b);
    for (TextFile& t : g_Text) {
        if (t.file != nullptr) {
            // Let go without writing back.
            t.file->writeBack = 0;
            LoadSave::fclose(t.file);
        }
        t = TextFile();
    }
    // Clears any file search that is still in progress.
    g_Find = FindData();
}

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set to -1 first, so every early return reports failure.
    SetResultReal(result, -1.0);
    const char* name = VXGetString(args, 0);
    const int mode = VXGetInt32(args, 1);
    const int slot = FreeSlot(false);
    if (slot < 0) return;
    // Prefers an existing save-area file, then a bundle file. Otherwise it uses the save-area
    // path, so a new file is created there.
    std::string path = LoadSave::SaveFileExists(name)     ? SavePath(name)
                       : LoadSave::BundleFileExists(name) ? BundlePath(name)
                                                          : SavePath(name);
    // Writing modes create the missing parent folders before the open.
    if (mode != 0) ForceParent(path);
    _VXFILE* file = path.empty() ? nullptr : LoadSave::fopen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    if (file == nullptr) {
        rel_csol->Output("Error opening binary file %s\n", name != nullptr ? name : "");
        return;
    }
    // The slot is filled only once the open has succeeded, so a failure leaves it free.
    g_Bin[slot] = BinFile{true, path, mode, file};
    SetResultReal(result, slot);
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = VXGetInt32(args, 0);
    if (slot < 1 || slot >= kSlots || !g_Bin[slot].open) {
        VXError("Trying to rewrite unopened file.");
        return;
    }
    BinFile& b = g_Bin[slot];
    LoadSave::fclose(b.file);
    // Reopens the same path truncated. The mode becomes 1, so later reads on this handle are
    // refused.
    b.file = LoadSave::fopen(b.path.c_str(), "wb+");
    b.mode = 1;
}

void F_FileBinClose(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = VXGetInt32(args, 0);
    if (slot < 1 || slot >= kSlots || !g_Bin[slot].open) {
        VXError("Trying to close unopened file.");
        return;
    }
    // The result is set to -1 only when the write-back fails; on success it is left as it was.
    if (!CloseBin(g_Bin[slot])) SetResultReal(result, -1.0);
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (BinFile* b = OpenBin(VXGetInt32(args, 0))) SetResultReal(result, LoadSave::ftell(b->file));
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The size is taken from the handle's buffer (m_Size), not from the disk.
    if (BinFile* b = OpenBin(VXGetInt32(args, 0))) SetResultReal(result, b->file->buffer->m_Size);
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Negative positions are clamped to 0. The origin passed is 0.
    if (BinFile* b = OpenBin(VXGetInt32(args, 0))) LoadSave::fseek(b->file, std::max(VXGetInt32(args, 1), 0), 0);
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    BinFile* b = OpenBin(VXGetInt32(args, 0));
    if (b == nullptr) return;
    // Set to 0 first, so a refused or failed read returns 0 as well as raising an error.
    SetResultReal(result, 0.0);
    unsigned char byte = 0;
    if ((b->mode != 0 && b->mode != 2) || LoadSave::fread(&byte, 1, 1, b->file) != 1) {
        VXError("Error reading byte.");
        return;
    }
    SetResultReal(result, byte);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    BinFile* b = OpenBin(VXGetInt32(args, 0));
    if (b == nullptr || (b->mode != 1 && b->mode != 2)) return;
    // Only the low 8 bits are kept: 300 becomes 44.
    const unsigned char byte = static_cast<unsigned char>(VXGetInt32(args, 1));
    // A write past the end grows the file over a gap of zeros.
    LoadSave::fwrite(&byte, 1, 1, b->file);
}

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    // A non-string argument gives -1 with a console message.
    if (KIND_RValue(&args[0]) != VALUE_STRING) {
        rel_csol->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int slot = FreeSlot(true);
    if (slot < 0) return;
    const char* text = StringText(&args[0]);
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    auto* file = static_cast<_VXFILE*>(VX_MM_ALLOC(sizeof(_VXFILE), true));
    // The handle reads from an in-memory buffer holding an n-byte copy of the string. It has no
    // file on disk behind it, and its path is labelled "FileFromString".
    file->buffer = new Buffer_Standard(static_cast<int>(n), eBuffer_Format_Grow, 1);
    if (n > 0) std::memcpy(file->buffer->m_Data, text, n);
    g_Text[slot] = TextFile{1, "FileFromString", file};
    SetResultReal(result, slot);
}

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    const char* name = VXGetString(args, 0);
    const int slot = FreeSlot(true);
    if (slot < 0) return;
    // An empty path means the name exists in neither area, so the open fails with -1.
    const std::string path = ExistingPath(name);
    if (path.empty()) {
        rel_csol->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    _VXFILE* file = LoadSave::fopen(path.c_str(), "rt");
    if (file == nullptr) {
        rel_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    g_Text[slot] = TextFile{1, path, file};
    SetResultReal(result, slot);
}

namespace {

void OpenTextForWriting(RValue& result, const char* name, bool append)
{
    // Writing always targets the save area, even when only a bundle copy of the name exists.
    SetResultReal(result, -1.0);
    const int slot = FreeSlot(true);
    if (slot < 0) return;
    const std::string path = SavePath(name);
    if (path.empty()) {
        rel_csol->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return;
    }
    ForceParent(path);
    // Appending to a name that exists only in the bundle first copies the bundle's bytes to the
    // save path.
    if (append && !LoadSave::SaveFileExists(name) && LoadSave::BundleFileExists(name)) {
        int length = 0;
        uint8_t* bytes = LoadSave::ReadBundleFile(name, &length);
        // Without its copy the handle would start empty and its close would lose the old text.
        const bool copied = bytes != nullptr && LoadSave::_WriteFile(path.c_str(), bytes, length);
        MemoryManager::Free(bytes);
        if (!copied) {
            rel_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
            return;
        }
    }
    // "a+" keeps the existing text for appending; "w" starts the file empty.
    _VXFILE* file = LoadSave::fopen(path.c_str(), append ? "a+" : "w");
    if (file == nullptr) {
        rel_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    g_Text[slot] = TextFile{2, path, file};
    SetResultReal(result, slot);
}

}  // namespace

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    OpenTextForWriting(result, VXGetString(args, 0), false);
}

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    OpenTextForWriting(result, VXGetString(args, 0), true);
}

void F_FileTextClose(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = VXGetInt32(args, 0);
    // Only the range is checked, not the status, so closing a slot that is already free succeeds
    // quietly.
    if (slot < 1 || slot >= kSlots) {
        VXError("Trying to close text file that has not been opened.");
        return;
    }
    TextFile& t = g_Text[slot];
    // A slot with no file counts as written.
    const bool written = t.file == nullptr || LoadSave::fclose(t.file);
    t = TextFile();
    if (!written) SetResultReal(result, -1.0);
}

// Returns the text up to the line break, without the break. The break character is put back by
// moving m_BufferIndex back one, so for "ab\ncd" this returns "ab" and a second call returns ""
// until Readln consumes the break.
void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TextFile* t = TextFor(VXGetInt32(args, 0), 1, "File is not opened for reading.");
    if (t == nullptr) return;
    std::string text;
    while (!LoadSave::vxfeof(t->file)) {
        const int c = LoadSave::fgetc(t->file);
        if (c == '\r' || c == '\n') {
            --t->file->buffer->m_BufferIndex;
            break;
        }
        // The -1 end-of-file value is never added to the text.
        if (c != -1) text += static_cast<char>(c);
    }
    SetText(result, text);
}

// Returns characters up to and including the next '\n'. A "\r\n" ending keeps both characters.
// After ReadString has returned "ab" from "ab\ncd", this returns just "\n".
void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TextFile* t = TextFor(VXGetInt32(args, 0), 1, "File is not opened for reading.");
    if (t == nullptr) return;
    std::string text;
    while (!LoadSave::vxfeof(t->file)) {
        const char c = static_cast<char>(LoadSave::fgetc(t->file));
        text += c;
        if (c == '\n') break;
    }
    SetText(result, text);
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    TextFile* t = TextFor(VXGetInt32(args, 0), 1, "File is not opened for reading.");
    if (t == nullptr) return;
    double d = 0.0;
    LoadSave::freadreal(t->file, &d);
    SetResultReal(result, d);
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (TextFile* t = TextFor(VXGetInt32(args, 0), 1, "File is not opened for reading."))
        SetResultBool(result, LoadSave::vxfeof(t->file));
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (TextFile* t = TextFor(VXGetInt32(args, 0), 1, "File is not opened for reading."))
        SetResultBool(result, LoadSave::vxfeoln(t->file));
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (TextFile* t = TextFor(VXGetInt32(args, 0), 2, "File not opened for writing."))
        LoadSave::fputs(t->file, VXGetString(args, 1));
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    TextFile* t = TextFor(VXGetInt32(args, 0), 2, "File not opened for writing.");
    if (t == nullptr) return;
    char text[64];
    // Written with six significant digits and a trailing space: 3.14159265 becomes "3.14159 " and
    // 1e7 becomes "1e+07 ".
    std::snprintf(text, sizeof text, "%g ", VXGetReal(args, 1));
    LoadSave::fputs(t->file, text);
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (TextFile* t = TextFor(VXGetInt32(args, 0), 2, "File not opened for writing.")) LoadSave::fputs(t->file, "\n");
}

void F_FileExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultBool(result, FileExists(VXGetString(args, 0)));
}

void F_FileDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    // Only save-area files can be deleted. A bundle-only name reports false.
    SetResultBool(result, LoadSave::SaveFileExists(name) && LoadSave::RemoveSaveFile(name));
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* from = VXGetString(args, 0);
    const std::string to = SavePath(VXGetString(args, 1));
    bool ok = false;
    // The source must exist in the save area. Both names are mapped to save-area paths before
    // std::rename.
    if (LoadSave::SaveFileExists(from) && !to.empty()) ok = std::rename(SavePath(from).c_str(), to.c_str()) == 0;
    SetResultBool(result, ok);
}

namespace {

// The source's bytes into the destination: the open stream 4,096 bytes at a time, else the block.
bool CopyInto(AtomicFile& out, FILE* in, const uint8_t* whole, int length)
{
    if (in == nullptr) return out.Write(whole, static_cast<size_t>(length));
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        if (!out.Write(chunk, n)) return false;
    // A read error counts as a failure even when every chunk that was read has been written.
    return std::ferror(in) == 0;
}

}  // namespace

void F_FileCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, -1.0);
    const char* source = VXGetString(args, 0);
    const char* target = VXGetString(args, 1);
    // The source is found before the destination is made, so a failed copy leaves no empty file.
    const std::string from = ExistingPath(source);
    // The source is streamed from its mapped path when it can be opened. Otherwise the whole
    // bundle copy is read into one block.
    FILE* in = from.empty() ? nullptr : std::fopen(from.c_str(), "rb");
    int length = 0;
    uint8_t* whole = in == nullptr && source != nullptr ? LoadSave::ReadBundleFile(source, &length) : nullptr;
    if (in == nullptr && whole == nullptr) {
        rel_csol->Output("Unable to open source file %s\n", source != nullptr ? source : "");
        return;
    }
    const std::string to = SavePath(target);
    if (!to.empty()) ForceParent(to);
    // Copied into a temporary renamed over the destination: a copy that fails midway leaves an
    // older destination as it was.
    AtomicFile out(to.empty() ? nullptr : to.c_str());
    const bool opened = out.Error().empty();
    // Commit runs only after the copy has succeeded, so a failed copy never replaces the
    // destination.
    const bool ok = opened && CopyInto(out, in, whole, length) && out.Commit();
    if (in != nullptr) std::fclose(in);
    MemoryManager::Free(whole);
    const char* shown = target != nullptr ? target : "";
    if (!opened) rel_csol->Output("Unable to open destination file %s\n", shown);
    else if (!ok)
        rel_csol->Output("Unable to write destination file %s: %s\n", shown,
                         out.Error().empty() ? "the source could not be read" : out.Error().c_str());
    SetResultReal(result, ok ? 0.0 : -1.0);
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    // True when the name is a folder in either the save area or the bundle.
    SetResultBool(result, IsDirectory(SavePath(name)) || IsDirectory(BundlePath(name)));
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    std::string path = SavePath(VXGetString(args, 0));
    // The result is what ForceDirectories returns for the save-area path. An unmappable name gives
    // false.
    SetResultBool(result, !path.empty() && ForceDirectories(path.data()));
}

void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string path = SavePath(VXGetString(args, 0));
    // Removes folders only from the save area and sets no result.
    if (!path.empty()) DestroyDir(path.c_str());
}

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* mask = VXGetString(args, 0);
    // Starting a search throws away any earlier one. Save-area matches are gathered before bundle
    // matches.
    g_Find = FindData();
    AddMatches(SavePath(mask));
    AddMatches(BundlePath(mask));
    if (g_Find.names.empty()) {
        SetText(result, "");
        return;
    }
    g_Find.active = true;
    SetText(result, g_Find.names[0]);
}

void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (!g_Find.active) {
        SetText(result, "");
        return;
    }
    // The index advances before it is read, so the first call after FileFindFirst returns the
    // second name. Past the end, every call returns "".
    ++g_Find.index;
    SetText(result, g_Find.index < g_Find.names.size() ? g_Find.names[g_Find.index] : "");
}

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (g_Find.active) g_Find = FindData();
}

// Always returns 0; no attributes are read.
void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 0.0); }

void F_FilenameName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    const std::string s = name != nullptr ? name : "";
    const size_t cut = LastSeparator(s);
    // Cuts at the last '/' or '\': "a/b/c.txt" gives "c.txt".
    SetText(result, cut == std::string::npos ? s : s.substr(cut + 1));
}

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    const std::string s = name != nullptr ? name : "";
    const size_t dot = s.rfind('.');
    // The extension keeps its dot: "a.tar.gz" gives ".gz", and a name with no dot gives "".
    SetText(result, dot == std::string::npos ? "" : s.substr(dot));
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    // The whole name is returned unchanged.
    SetText(result, name != nullptr ? name : "");
}

namespace {

// The directory of a separator-less name's mapped path (save area first), or empty.
std::string MappedDirectory(const char* name)
{
    const std::string path = ExistingPath(name);
    const size_t cut = LastSeparator(path);
    // The directory keeps its trailing separator.
    return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

}  // namespace

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    if (name == nullptr) {
        VXError("null string passed to filename_path");
        return;
    }
    const std::string s = name;
    if (s.empty()) {
        SetText(result, "");
        return;
    }
    const size_t cut = LastSeparator(s);
    // "saves/a.txt" gives "saves/". A bare name gives the folder of its mapped path in the save
    // area or the bundle, or "" when it exists in neither.
    std::string out = cut != std::string::npos ? s.substr(0, cut + 1) : MappedDirectory(name);
    // Guarantees a trailing separator on any non-empty result.
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    SetText(result, out);
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    if (name == nullptr) {
        VXError("null string passed to filename_dir");
        return;
    }
    const std::string s = name;
    const size_t cut = LastSeparator(s);
    // "saves/a.txt" gives "saves", without the trailing separator. "/a" gives "".
    std::string out = cut != std::string::npos ? s.substr(0, cut) : MappedDirectory(name);
    // The trailing separator of a mapped directory is dropped, to match the separator case.
    if (cut == std::string::npos && !out.empty() && (out.back() == '/' || out.back() == '\\')) out.pop_back();
    SetText(result, out);
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = VXGetString(args, 0);
    const char* ext = VXGetString(args, 1);
    const std::string s = name != nullptr ? name : "";
    const std::string e = ext != nullptr ? ext : "";
    const size_t dot = s.rfind('.');
    // Everything from the last dot is replaced by the extension exactly as given: ("a.txt",
    // ".dat") gives "a.dat", and ("a.txt", "") gives "a".
    if (dot != std::string::npos) {
        SetText(result, s.substr(0, dot) + e);
        return;
    }
    // With no dot in the name, a dot is added when the extension lacks one: ("a", "dat") gives
    // "a.dat".
    SetText(result, s + (!e.empty() && e[0] != '.' ? "." : "") + e);
}

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_nArgC); }

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int n = VXGetInt32(args, 0);
    // An index outside 0 to g_nArgC-1, or a null entry, gives "".
    SetText(result, n >= 0 && n < g_nArgC && g_pArgV[n] != nullptr ? g_pArgV[n] : "");
}

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    char* value = EnvironmentGetVariable(VXGetString(args, 0));
    SetText(result, value != nullptr ? value : "");
    // The returned block is freed only after it has been copied into the result; a missing
    // variable gives "".
    MemoryManager::Free(value);
}

// Returns the new grid's index, or -1 when the file is missing, has no lines, or no grid could be
// made.
int LoadCSV(const char* name)
{
    int length = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave::SaveFileExists(name)) bytes = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name)) bytes = LoadSave::ReadBundleFile(name, &length);
    if (bytes == nullptr) return -1;
    const std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
    MemoryManager::Free(bytes);
    std::vector<std::string> lines;
    size_t at = 0;
    // Splits on any run of '\r' and '\n', so blank lines are dropped. For example
    // "a,b\r\n\r\nc,d,e\n" gives the lines "a,b" and "c,d,e".
    while (at < text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        if (end != at) lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = text.find_first_not_of("\r\n", end);
        if (at == std::string::npos) break;
    }
    if (lines.empty()) return -1;
    // The column count comes from the first line only. In the example the grid is 2 by 2, and the
    // "e" on the second line is never stored.
    const int columns = static_cast<int>(CsvFields(lines[0]).size());
    const int rows = static_cast<int>(lines.size());
    const int grid = VXQSL_ds_grid_create(columns, rows);
    CDS_Grid* g = grid >= 0 ? Function_Data_Structures::thegrids.m_pEntries[grid] : nullptr;
    if (g == nullptr) return -1;
    for (int y = 0; y < rows; ++y) {
        const std::vector<std::string> fields = CsvFields(lines[static_cast<size_t>(y)]);
        // A line with fewer fields than columns leaves the cells after its last field unset.
        for (int x = 0; x < columns && x < static_cast<int>(fields.size()); ++x) {
            RValue v;
            SetUndefined(&v);
            VXCreateString(&v, fields[static_cast<size_t>(x)].c_str());
            g->Set(x, y, &v);
            // The local value is released after each Set.
            FREE_RValue(&v);
        }
    }
    return grid;
}

void F_LoadCSV(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A non-string argument raises an error and leaves the result untouched.
    if (KIND_RValue(&args[0]) != VALUE_STRING) {
        VXError("load_csv - parameter should be a filename");
        return;
    }
    SetResultReal(result, LoadCSV(StringText(&args[0])));
}
