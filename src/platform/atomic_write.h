// Files replaced whole: the new bytes go to a temporary file beside the target, reach the disk, and
// only then take the target's name, so a write that fails or is cut short (full disk, killed
// process) leaves the old file as it was. The temporaries are named ".<name>.XXXXXX.saving".
#pragma once

#include <cstddef>
#include <string>

class AtomicFile {
public:
    // Opens a temporary beside path (a symbolic link is followed to its target). A target that
    // exists and is no regular file (a device, a pipe) is written in place, as is one whose folder
    // refuses new files while the file itself may be written.
    explicit AtomicFile(const char* path);
    // Removes the temporary unless Commit succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Writes every byte; false (and every later call false) once a write has failed.
    bool Write(const void* data, size_t length);
    // Flushes the temporary to the disk and renames it over the target; false with the target
    // untouched and the temporary removed when any step fails.
    bool Commit();
    // Why the first failing step failed ("" while none has).
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const char* step, int error);
    void Discard();

    std::string m_target;
    std::string m_temporary;  // empty when writing in place
    int m_fd = -1;
    bool m_done = false;
    std::string m_error;
};

// Replaces the file at path with length bytes of data through an AtomicFile; false with the reason
// in *error (when given) on failure.
bool WriteFileAtomically(const char* path, const void* data, size_t length, std::string* error = nullptr);

// Whether a file name is one an AtomicFile gives its temporaries.
bool IsAtomicTemporaryName(const std::string& name);
// Deletes the temporaries that replacements cut short by a killed process left in folder and its
// sub-folders; how many it deleted.
int RemoveAtomicTemporaries(const std::string& folder);
