/*
 * Unpacks zip archives from disk into the save area, and reads or writes archives wholly in
 * memory, on top of libzip with zlib CRCs. Zip_Unpack walks the entries; for each, UnpackEntry
 * checks the name stays inside the destination, maps it to a save path and checks free space
 * against the claimed size. WriteEntry then streams it through one 64 KiB buffer, shared by all
 * entries, into a sibling file renamed over the target only when complete. Zip_ReadMemory bounds
 * each claimed size by its compressed size before reading. An atomic free-space query can replace
 * statvfs.
 */
#include "buffer/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/load_save.h"
#include "platform/console.h"

// Rejects empty names, absolute names and any ".." part, with either slash as separator: "a/../b"
// and "..\x" fail, while "a/..b" and "a/./b" pass.
bool Zip_EntryNameIsContained(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || name[0] == '\\') return false;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            // A part is checked when its separator or the end is reached, so a trailing ".." as in
            // "a/.." is caught too.
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == 0) return true;
            part = p + 1;
        }
    }
}

namespace {

// Entries inflate through this much memory at a time, whatever size they claim.
constexpr size_t kPieceSize = 64 * 1024;

uint64_t StatvfsFreeSpace(const char* folder)
{
    struct statvfs vfs {};
    // A file system that cannot tell leaves the cap to the writes themselves, which fail cleanly.
    if (::statvfs(folder, &vfs) != 0) return UINT64_MAX;
    // f_bavail counts the blocks free to unprivileged processes, each f_frsize bytes.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// Permission bits that the archive stores for the entry (upper half of the external attributes).
void ApplyMode(zip_t* zip, zip_uint64_t index, const char* path)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return;
    // Only the rwx bits are kept, so set-id and sticky bits are dropped; with 0 the file keeps the
    // mode open gave it.
    const mode_t mode = static_cast<mode_t>((attributes >> 16) & 0777);
    if (mode != 0) ::chmod(path, mode);
}

std::atomic<ZipFreeSpaceQuery> g_freeSpaceQuery{nullptr};

// The folder of a mapped (absolute) path, with its final '/'.
std::string FolderOf(const std::string& path)
{
    // "/saves/x/a.txt" gives "/saves/x/"; a path with no '/' gives "" since npos + 1 is 0.
    return path.substr(0, path.find_last_of('/') + 1);
}

uint64_t FreeSpaceOf(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const ZipFreeSpaceQuery query = g_freeSpaceQuery.load();
    return query != nullptr ? query(folder.c_str()) : StatvfsFreeSpace(folder.c_str());
}

enum class EntryOutcome { Written, Damaged, NotWritten };

// A new file in path's folder that no one else is writing (named apart from path, whose own name
// may already be as long as a name can be); -1 when none can be made.
int CreateSibling(const std::string& path, std::string& made)
{
    static std::atomic<unsigned> serial{0};
    const std::string folder = FolderOf(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The process id and a shared counter keep names apart across processes and threads;
        // O_EXCL fails rather than reuse an existing file.
        made = folder + ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only EEXIST is retried, up to 16 times; any other error returns -1 at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        // A short write continues from where it stopped and EINTR retries; a 0 return counts as
        // failure so the loop cannot spin.
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Why reading an entry failed, in words.
std::string ReadFailure(zip_file_t* file, unsigned long long total, unsigned long long claimed)
{
    const int code = zip_error_code_zip(zip_file_get_error(file));
    if (code == ZIP_ER_CRC) return "CRC mismatch";
    if (code == ZIP_ER_INCONS && total < claimed)
        return "inflates to " + std::to_string(total) + " of the " + std::to_string(claimed) +
               " bytes the archive gives";
    return zip_file_strerror(file);
}

// Streams the entry's data into a new file beside path, which takes path's place only once the
// whole entry, as the archive describes it, is there: a damaged entry leaves neither a partial
// file nor a damaged copy over what path held before.
EntryOutcome WriteEntry(zip_t* zip, zip_uint64_t index, const zip_stat_t& st, const char* name, const char* path,
                        std::vector<uint8_t>& piece)
{
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (file == nullptr) {
        const int code = zip_error_code_zip(zip_get_error(zip));
        // Unsupported compression, encryption or a missing password count as not written rather
        // than damaged.
        const bool unsupported = code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD;
        rel_csol->Output("UNZIP: %s entry %s: %s\n", unsupported ? "Cannot unpack" : "Damaged", name,
                         zip_strerror(zip));
        return unsupported ? EntryOutcome::NotWritten : EntryOutcome::Damaged;
    }
    std::string partial;
    const int out = CreateSibling(path, partial);
    if (out < 0) {
        zip_fclose(file);
        rel_csol->Output("%s", "UNZIP: Failed to write compressed file entry :o");
        return EntryOutcome::NotWritten;
    }
    const unsigned long long claimed = st.size;
    unsigned long long total = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::string damage;
    bool written = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, piece.data(), piece.size());
        if (n < 0) {
            damage = ReadFailure(file, total, claimed);
            break;
        }
        if (n == 0) break;
        // The claimed size is what the free space was measured against: not one byte past it.
        if (static_cast<unsigned long long>(n) > claimed - total) {
            damage = "inflates to more than the " + std::to_string(claimed) + " bytes the archive gives";
            break;
        }
        if (!WriteAll(out, piece.data(), static_cast<size_t>(n))) {
            written = false;
            break;
        }
        crc = crc32(crc, piece.data(), static_cast<uInt>(n));
        total += static_cast<unsigned long long>(n);
    }
    zip_fclose(file);
    if (damage.empty() && written) {
        // A short entry, or a CRC mismatch when the archive records a CRC, is damage even though
        // every read succeeded.
        if (total != claimed)
            damage = "inflates to " + std::to_string(total) + " of the " + std::to_string(claimed) +
                     " bytes the archive gives";
        else if ((st.valid & ZIP_STAT_CRC) != 0 && crc != st.crc)
            damage = "CRC mismatch";
    }
    // close can report a deferred write error, so its result also decides whether the file is
    // kept.
    written = ::close(out) == 0 && written;
    if (damage.empty() && written) {
        // The mode is set on the sibling, so the file has it when rename gives it path's name in
        // one step.
        ApplyMode(zip, index, partial.c_str());
        if (::rename(partial.c_str(), path) == 0) return EntryOutcome::Written;
    }
    ::unlink(partial.c_str());
    if (!damage.empty()) {
        rel_csol->Output("UNZIP: Damaged entry %s: %s\n", name, damage.c_str());
        return EntryOutcome::Damaged;
    }
    rel_csol->Output("%s", "UNZIP: Failed to write compressed file entry :o");
    return EntryOutcome::NotWritten;
}

EntryOutcome UnpackEntry(zip_t* zip, zip_uint64_t index, const char* name, const std::string& target,
                         std::vector<uint8_t>& piece)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // Empty entries (folders among them) create nothing.
    if (zip_stat_index(zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 || st.size == 0)
        return EntryOutcome::Written;
    // An entry that climbs out of the destination would write anywhere the process may.
    if (!Zip_EntryNameIsContained(name)) {
        rel_csol->Output("UNZIP: Refused entry outside the destination: %s\n", name);
        return EntryOutcome::NotWritten;
    }
    char path[LoadSave::kPathSize];
    // An empty result is taken as no save path for this target.
    LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, target.c_str());
    if (path[0] == 0) {
        rel_csol->Output("%s", "UNZIP: Failed to write compressed file entry :o");
        return EntryOutcome::NotWritten;
    }
    // Folders the entry name implies are made before the free-space query, which looks at the
    // file's folder.
    EnsureDirectoryIsCreated(path);
    const uint64_t room = FreeSpaceOf(path);
    // The claimed uncompressed size is compared, so an entry claiming 5 GB with 4 GB free is
    // refused before any byte is written; WriteEntry then holds the data to that claim.
    if (st.size > room) {
        rel_csol->Output("UNZIP: Refused entry %s: it unpacks to %llu bytes and only %llu are free for %s\n", name,
                         static_cast<unsigned long long>(st.size), static_cast<unsigned long long>(room), path);
        return EntryOutcome::NotWritten;
    }
    return WriteEntry(zip, index, st, name, path, piece);
}

}  // namespace

ZipFreeSpaceQuery Zip_SetFreeSpaceQuery(ZipFreeSpaceQuery query)
{
    // Returns the previous query so a caller can put it back; null restores statvfs.
    return g_freeSpaceQuery.exchange(query);
}

ZipUnpackResult Zip_Unpack(const char* archive, const char* destination, int nameCount, int stride, char* names)
{
    ZipUnpackResult result;
    int error = 0;
    zip_t* zip = archive != nullptr ? zip_open(archive, ZIP_RDONLY, &error) : nullptr;
    if (zip == nullptr) {
        rel_csol->Output("Unable to open %s for decompression\n", archive != nullptr ? archive : "");
        return result;
    }
    result.opened = true;
    std::vector<uint8_t> piece(kPieceSize);
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(zip, index, ZIP_FL_UNCHANGED);
        // An entry with no name counts as both unwritten and damaged.
        if (name == nullptr) {
            ++result.unwritten;
            ++result.damaged;
            continue;
        }
        // A null destination counts as empty: destination "out" and entry "a/b.txt" give
        // "out/a/b.txt".
        const std::string target = std::string(destination != nullptr ? destination : "") + "/" + name;
        // Row i of names, stride bytes wide, gets entry i's target cut to stride - 1 characters
        // plus the terminator; entries from nameCount on are unpacked but not listed.
        if (names != nullptr && i < nameCount && stride > 0)
            std::snprintf(names + i * stride, static_cast<size_t>(stride), "%s", target.c_str());
        const EntryOutcome outcome = UnpackEntry(zip, index, name, target, piece);
        if (outcome != EntryOutcome::Written) ++result.unwritten;
        if (outcome == EntryOutcome::Damaged) ++result.damaged;
    }
    zip_close(zip);
    // Counts every entry, written or not, clamped to INT32_MAX.
    result.entries = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    return result;
}

int Command_Unzip(const char* archive, const char* destination, int nameCount, int stride, char* names)
{
    // Only the entry count reaches callers, so a positive return does not mean every entry was
    // written.
    return Zip_Unpack(archive, destination, nameCount, stride, names).entries;
}

namespace LoadSave {
int _ExpandCompressedFile(const char* destinationFolder, const char* zipPath, char* names, int stride, int count)
{
    // Command_Unzip takes the zip path first and the name count before the stride.
    return Command_Unzip(zipPath, destinationFolder, count, stride, names);
}
}  // namespace LoadSave

uint64_t Zip_MaxInflatedSize(uint64_t compressedSize)
{
    // Deflate cannot do better than about 1032 to 1; stored entries are their own size.
    constexpr uint64_t kRatio = 1100;
    // 1000 compressed bytes allow 1000 × 1100 + 1024 = 1101024; a size whose product would
    // overflow gives UINT64_MAX.
    return compressedSize > UINT64_MAX / kRatio ? UINT64_MAX : compressedSize * kRatio + 1024;
}

namespace {

// An entry's bytes, or a reason it was refused.
bool ReadMemoryEntry(zip_t* zip, zip_uint64_t index, const zip_stat_t& st, size_t archiveSize, ZipExtracted& out,
                     std::string& why)
{
    if ((st.valid & ZIP_STAT_COMP_SIZE) == 0 || st.comp_size > archiveSize) {
        why = "its compressed size does not fit the archive";
        return false;
    }
    // Claims past the ratio bound or INT32_MAX are refused before any memory is allocated for
    // them.
    if (st.size > Zip_MaxInflatedSize(st.comp_size) || st.size > static_cast<uint64_t>(INT32_MAX)) {
        why = "it claims " + std::to_string(st.size) + " bytes from " + std::to_string(st.comp_size);
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (file == nullptr) {
        why = zip_strerror(zip);
        return false;
    }
    out.data.resize(static_cast<size_t>(st.size));
    zip_uint64_t total = 0;
    bool ok = true;
    while (total < st.size) {
        // zip_fread may return fewer bytes than asked, so reading resumes at total until the claim
        // is filled.
        const zip_int64_t n = zip_fread(file, out.data.data() + total, st.size - total);
        if (n < 0) {
            why = zip_file_strerror(file);
            ok = false;
            break;
        }
        // A 0 before the claim is filled means the entry is shorter than the archive says.
        if (n == 0) {
            rel_csol->Output("%s", "read underflow detected");
            why = "inflates to " + std::to_string(total) + " of the " + std::to_string(st.size) + " bytes the archive gives";
            ok = false;
            break;
        }
        total += static_cast<zip_uint64_t>(n);
    }
    // Reading one byte more runs libzip's own end-of-entry checks (the CRC among them).
    uint8_t extra = 0;
    if (ok && zip_fread(file, &extra, 1) != 0) {
        why = zip_file_strerror(file);
        // When libzip gives no error text yet returns a byte, the entry holds more than it claims.
        if (why.empty() || why == "No error") why = "inflates to more than the " + std::to_string(st.size) + " bytes the archive gives";
        ok = false;
    }
    zip_fclose(file);
    if (ok && (st.valid & ZIP_STAT_CRC) != 0 && crc32(crc32(0, nullptr, 0), out.data.data(), static_cast<uInt>(out.data.size())) != st.crc) {
        why = "CRC mismatch";
        ok = false;
    }
    if (!ok) out.data.clear();
    return ok;
}

}  // namespace

ZipMemoryRead Zip_ReadMemory(const uint8_t* bytes, size_t size, const char* label)
{
    ZipMemoryRead result;
    const char* name = label != nullptr ? label : "";
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = size > 0 ? zip_source_buffer_create(bytes, size, 0, &error) : nullptr;
    // ZIP_CHECKCONS has libzip check the archive's consistency on open; size 0 makes no source and
    // is reported as unopenable.
    zip_t* zip = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (zip == nullptr) {
        // Until zip_open_from_source succeeds the source is still ours to free.
        if (source != nullptr) zip_source_free(source);
        rel_csol->Output("Unable to open %s for decompression\n", name);
        return result;
    }
    result.opened = true;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // Counts every entry, skipped empties included; refused counts those left out for damage or an
    // escaping name.
    result.entries = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
            rel_csol->Output("UNZIP: Damaged entry %lld in %s\n", static_cast<long long>(i), name);
            ++result.refused;
            continue;
        }
        // Empty entries, folders among them, are skipped without being refused.
        if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size == 0) continue;
        if (!Zip_EntryNameIsContained(st.name)) {
            rel_csol->Output("UNZIP: Refused entry outside the destination: %s\n", st.name);
            ++result.refused;
            continue;
        }
        ZipExtracted entry;
        entry.name = st.name;
        zip_uint8_t system = 0;
        if (zip_file_get_external_attributes(zip, index, 0, &system, &entry.attributes) != 0) entry.attributes = 0;
        std::string why;
        if (!ReadMemoryEntry(zip, index, st, size, entry, why)) {
            rel_csol->Output("UNZIP: Damaged entry %s: %s\n", st.name, why.c_str());
            ++result.refused;
            continue;
        }
        result.files.push_back(std::move(entry));
    }
    // Nothing is written back, so the archive and its source are freed without a close.
    zip_discard(zip);
    return result;
}

bool Zip_WriteMemory(const std::vector<ZipSourceFile>& files, std::vector<uint8_t>& out, std::string& why)
{
    out.clear();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target == nullptr) {
        why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (zip == nullptr) {
        why = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(target);
        return false;
    }
    zip_error_fini(&error);
    // Kept past zip_close, which writes the archive into it.
    zip_source_keep(target);
    for (const ZipSourceFile& f : files) {
        // With freep 0 the file data is read at zip_close, so it must stay alive until then;
        // entries whose source or add fails are left out and the call can still succeed.
        zip_source_t* data = zip_source_buffer(zip, f.size > 0 ? f.data : nullptr, f.size, 0);
        if (data == nullptr) continue;
        // With ZIP_FL_OVERWRITE a repeated path replaces the earlier entry; a source the add did
        // not take is still ours to free.
        if (zip_file_add(zip, f.path.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) zip_source_free(data);
    }
    if (zip_close(zip) != 0) {
        why = zip_strerror(zip);
        // zip_discard drops the archive's hold on target and zip_source_free the kept reference.
        zip_discard(zip);
        zip_source_free(target);
        return false;
    }
    // The finished archive is read back out of target in 64 KiB pieces into out.
    bool ok = zip_source_open(target) == 0;
    if (ok) {
        uint8_t piece[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_source_read(target, piece, sizeof(piece));
            if (n < 0) {
                ok = false;
                why = zip_error_strerror(zip_source_error(target));
                break;
            }
            if (n == 0) break;
            out.insert(out.end(), piece, piece + n);
        }
        zip_source_close(target);
    } else {
        why = zip_error_strerror(zip_source_error(target));
    }
    // Drops the kept reference whether or not the read-back succeeded.
    zip_source_free(target);
    return ok;
}
