/*
 * Replaces a file whole. The constructor resolves the target, following a symbolic link, and
 * creates a hidden temporary in the same folder with O_EXCL, copying the old file's mode and owner
 * onto it. Write appends bytes to the temporary; Commit fsyncs and closes it, renames it over the
 * target, then syncs the folder. Fail records only the first error and calls Discard, so every
 * later Write or Commit returns false. A target that is not a regular file, or whose folder
 * refuses new files, is truncated and written in place, marked by an empty m_temporary.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace {

constexpr const char kSuffix[] = ".saving";
// sizeof counts the terminating NUL, so ".saving" gives 7.
constexpr size_t kSuffixLength = sizeof(kSuffix) - 1;
constexpr size_t kRandomLength = 6;
// Keeps ".<name>.XXXXXX.saving" inside the file system's 255-byte name limit.
constexpr size_t kMaxNamePart = 200;
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Examples: "a/b" gives "a", "/b" gives "/" because the slash is at index 0, and "b" gives ".".
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomPart()
{
    // Each thread has its own engine, seeded once, so concurrent constructors share no generator
    // state.
    thread_local std::minstd_rand engine{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    // The alphabet has 62 letters and sizeof is 63 with the NUL, so indexes run from 0 to 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string part(kRandomLength, 'x');
    for (char& c : part) c = kAlphabet[pick(engine)];
    return part;
}

// The folder entry must reach the disk too, or a crash can bring back the old name's file.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is skipped; Commit still reports success.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

AtomicFile::AtomicFile(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        Fail("open", ENOENT);
        return;
    }
    m_target = path;
    struct stat link;
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code ignored;
        // If resolving fails, m_target keeps the path exactly as given.
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ignored);
        if (!resolved.empty()) m_target = resolved.string();
    }
    struct stat old;
    const bool exists = ::stat(m_target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // No temporary is made here, so m_temporary stays empty and Commit treats the write as in
        // place.
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (m_fd < 0) Fail("open", errno);
        return;
    }
    const std::string folder = Folder(m_target);
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, which takes the whole string.
    std::string name = m_target.substr(m_target.rfind('/') + 1);
    if (name.size() > kMaxNamePart) name.resize(kMaxNamePart);
    int error = EEXIST;
    // Only a name collision (EEXIST) draws a fresh random part, for at most 64 tries; any other
    // error stops the loop at once.
    for (int attempt = 0; attempt < 64 && error == EEXIST; ++attempt) {
        m_temporary = folder + "/." + name + "." + RandomPart() + kSuffix;
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = m_fd < 0 ? errno : 0;
    }
    if (m_fd >= 0) {
        if (exists) {
            // The replacement keeps the old file's permissions and, where allowed, its owner.
            ::fchmod(m_fd, old.st_mode & 07777);
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
                // A failed fchown is ignored, and the new file keeps the caller as owner.
                [[maybe_unused]] const int owned = ::fchown(m_fd, old.st_uid, old.st_gid);
            }
        }
        return;
    }
    m_temporary.clear();
    // The in-place fallback needs an existing, writable target; it opens that target without
    // O_CREAT.
    if ((error == EACCES || error == EPERM) && exists && ::access(m_target.c_str(), W_OK) == 0) {
        m_fd = ::open(m_target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (m_fd >= 0) return;
        error = errno;
    }
    Fail("create", error);
}

AtomicFile::~AtomicFile()
{
    if (!m_done) Discard();
}

bool AtomicFile::Write(const void* data, size_t length)
{
    if (m_fd < 0 || !m_error.empty()) return false;
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(m_fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        // A write returning 0 is turned into EIO, so the loop cannot spin without progress.
        if (n <= 0) return Fail("write", n < 0 ? errno : EIO);
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (m_done) return true;
    if (m_fd < 0 || !m_error.empty()) {
        Discard();
        return false;
    }
    const bool inPlace = m_temporary.empty();
    // A device or pipe written in place may have nothing to flush.
    if (::fsync(m_fd) != 0 && !(inPlace && (errno == EINVAL || errno == EROFS))) return Fail("flush", errno);
    const int fd = m_fd;
    // m_fd is cleared before close, so the Discard inside Fail does not close the descriptor a
    // second time.
    m_fd = -1;
    if (::close(fd) != 0) return Fail("close", errno);
    if (!inPlace) {
        // If rename fails, Fail unlinks the temporary and leaves the target as it was.
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) return Fail("rename", errno);
        m_temporary.clear();
        SyncFolder(Folder(m_target));
    }
    m_done = true;
    return true;
}

bool AtomicFile::Fail(const char* step, int error)
{
    // Only the first failure is kept; later steps cannot overwrite the reason.
    if (m_error.empty()) m_error = std::string(step) + ": " + Reason(error);
    Discard();
    return false;
}

void AtomicFile::Discard()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool WriteFileAtomically(const char* path, const void* data, size_t length, std::string* error)
{
    AtomicFile file(path);
    const bool ok = file.Write(data, length) && file.Commit();
    if (!ok && error != nullptr) *error = file.Error();
    return ok;
}

bool IsAtomicTemporaryName(const std::string& name)
{
    // ".", at least one byte of the name, ".", six random characters, ".saving".
    const size_t minimum = 1 + 1 + 1 + kRandomLength + kSuffixLength;
    if (name.size() < minimum || name[0] != '.') return false;
    if (name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) != 0) return false;
    // Example: ".a.Ab3xYz.saving" has 16 bytes, so random is 16 − 7 − 6 = 3, and name[2] must be
    // '.'.
    const size_t random = name.size() - kSuffixLength - kRandomLength;
    if (name[random - 1] != '.') return false;
    for (size_t i = random; i < random + kRandomLength; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

int RemoveAtomicTemporaries(const std::string& folder)
{
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // The walk stops at the first error the iterator reports, returning the count removed so far.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // Symbolic links are skipped, so only regular files inside the walked tree are deleted.
        if (!it->is_symlink(ignored) && it->is_regular_file(ignored) &&
            IsAtomicTemporaryName(it->path().filename().string()) && fs::remove(it->path(), ignored))
            ++removed;
    }
    return removed;
}
