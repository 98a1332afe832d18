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

bool Zip_EntryNameIsContained(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || name[0] == '\\') return false;
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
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
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

// Permission bits that the archive stores for the entry (upper half of the external attributes).
void ApplyMode(zip_t* zip, zip_uint64_t index, const char* path)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return;
    const mode_t mode = static_cast<mode_t>((attributes >> 16) & 0777);
    if (mode != 0) ::chmod(path, mode);
}

std::atomic<ZipFreeSpaceQuery> g_freeSpaceQuery{nullptr};

// The folder of a mapped (absolute) path, with its final '/'.
std::string FolderOf(const std::string& path)
{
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
        made = folder + ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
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
        if (total != claimed)
            damage = "inflates to " + std::to_string(total) + " of the " + std::to_string(claimed) +
                     " bytes the archive gives";
        else if ((st.valid & ZIP_STAT_CRC) != 0 && crc != st.crc)
            damage = "CRC mismatch";
    }
    written = ::close(out) == 0 && written;
    if (damage.empty() && written) {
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
    LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, target.c_str());
    if (path[0] == 0) {
        rel_csol->Output("%s", "UNZIP: Failed to write compressed file entry :o");
        return EntryOutcome::NotWritten;
    }
    EnsureDirectoryIsCreated(path);
    const uint64_t room = FreeSpaceOf(path);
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
        if (name == nullptr) {
            ++result.unwritten;
            ++result.damaged;
            continue;
        }
        const std::string target = std::string(destination != nullptr ? destination : "") + "/" + name;
        if (names != nullptr && i < nameCount && stride > 0)
            std::snprintf(names + i * stride, static_cast<size_t>(stride), "%s", target.c_str());
        const EntryOutcome outcome = UnpackEntry(zip, index, name, target, piece);
        if (outcome != EntryOutcome::Written) ++result.unwritten;
        if (outcome == EntryOutcome::Damaged) ++result.damaged;
    }
    zip_close(zip);
    result.entries = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    return result;
}

int Command_Unzip(const char* archive, const char* destination, int nameCount, int stride, char* names)
{
    return Zip_Unpack(archive, destination, nameCount, stride, names).entries;
}

namespace LoadSave {
int _ExpandCompressedFile(const char* destinationFolder, const char* zipPath, char* names, int stride, int count)
{
    return Command_Unzip(zipPath, destinationFolder, count, stride, names);
}
}  // namespace LoadSave
