#include "buffer/zip_archive.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstdint>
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

// Reads the whole entry; short reads are reported and the bytes read so far kept.
std::vector<uint8_t> ReadEntry(zip_file_t* file, zip_uint64_t size)
{
    std::vector<uint8_t> data(size);
    zip_uint64_t got = 0;
    while (got < size) {
        const zip_int64_t n = zip_fread(file, data.data() + got, size - got);
        if (n <= 0) break;
        if (static_cast<zip_uint64_t>(n) < size - got) rel_csol->Output("%s", "read underflow detected");
        got += static_cast<zip_uint64_t>(n);
    }
    data.resize(got);
    return data;
}

}  // namespace

int Command_Unzip(const char* archive, const char* destination, int nameCount, int stride, char* names)
{
    int error = 0;
    zip_t* zip = archive != nullptr ? zip_open(archive, ZIP_RDONLY, &error) : nullptr;
    if (zip == nullptr) {
        rel_csol->Output("Unable to open %s for decompression\n", archive != nullptr ? archive : "");
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
        if (name == nullptr) continue;
        const std::string target = std::string(destination) + "/" + name;
        if (names != nullptr && i < nameCount && stride > 0)
            std::snprintf(names + i * stride, static_cast<size_t>(stride), "%s", target.c_str());

        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip, name, ZIP_FL_NOCASE, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 || st.size == 0) continue;
        // An entry that climbs out of the destination would write anywhere the process may.
        if (!Zip_EntryNameIsContained(name)) {
            rel_csol->Output("UNZIP: Refused entry outside the destination: %s\n", name);
            continue;
        }
        zip_file_t* file = zip_fopen(zip, name, ZIP_FL_NOCASE);
        if (file == nullptr) continue;
        const std::vector<uint8_t> data = ReadEntry(file, st.size);
        zip_fclose(file);

        if (!LoadSave::WriteFile(target.c_str(), data.data(), static_cast<int>(data.size()))) {
            rel_csol->Output("%s", "UNZIP: Failed to write compressed file entry :o");
            continue;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0) {
            const mode_t mode = static_cast<mode_t>((attributes >> 16) & 0777);
            char path[LoadSave::kPathSize];
            LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, target.c_str());
            if (mode != 0 && path[0] != 0) ::chmod(path, mode);
        }
    }
    zip_close(zip);
    return static_cast<int>(count);
}

namespace LoadSave {
int _ExpandCompressedFile(const char* destinationFolder, const char* zipPath, char* names, int stride, int count)
{
    return Command_Unzip(zipPath, destinationFolder, count, stride, names);
}
}  // namespace LoadSave
