// Unpacking a zip archive of any bytes into a folder of the save area: the archive is refused or
// unpacked entry by entry without a crash, leak or over-read; nothing lands outside the folder,
// no part file is left behind, and no file outgrows the free disk that unpacking was shown.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <zip.h>

#include "buffer/load_save.h"
#include "buffer/zip_archive.h"
#include "platform/console.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

// The disk unpacking may fill: a lying size up to this is streamed, beyond it refused.
constexpr uint64_t kDisk = 64u << 20;

struct Sandbox {
    testsupport::SandboxedSaveArea area;
    std::string archive = area.Root() + "/in.zip";
    std::string dest = area.SaveArea() + "/out";
    Sandbox()
    {
        rel_csol->m_silent = true;
        dbg_csol->m_silent = true;
    }
};

Sandbox& Box()
{
    static Sandbox box;
    return box;
}

uint64_t BytesUnder(const std::string& folder)
{
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) total += e.file_size(ec);
    return total;
}

// The disk as unpacking sees it: what earlier entries wrote is no longer free.
uint64_t FreeDisk(const char*)
{
    const uint64_t used = BytesUnder(Box().dest);
    return used >= kDisk ? 0 : kDisk - used;
}

void WriteArchive(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    CHECK(f != nullptr);
    CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    CHECK(std::fclose(f) == 0);
}

// Where each entry of the archive may land: its name under the destination, mapped as the
// unpacking maps it.
std::set<std::string> EntryPaths(const Sandbox& box)
{
    std::set<std::string> paths;
    zip_t* zip = zip_open(box.archive.c_str(), ZIP_RDONLY, nullptr);
    if (zip == nullptr) return paths;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
        if (name == nullptr) continue;
        char path[LoadSave::kPathSize];
        LoadSave::_GetSaveFileName(path, LoadSave::kPathSize, (box.dest + "/" + name).c_str());
        paths.insert(path);
    }
    zip_close(zip);
    return paths;
}

// Every file of the sandbox is the archive, the machine id of the sandbox, or an entry of the
// archive inside the destination: nothing escaped, no part file was left behind.
void CheckSandbox(const Sandbox& box)
{
    const std::set<std::string> entries = EntryPaths(box);
    std::error_code ec;
    const fs::path dest = box.dest;
    for (const auto& e : fs::recursive_directory_iterator(box.area.Root(), ec)) {
        if (!e.is_regular_file(ec)) continue;
        const fs::path& p = e.path();
        if (p == box.archive || p.filename() == "machine-id") continue;
        const fs::path rel = p.lexically_relative(dest);
        CHECK(!rel.empty() && *rel.begin() != "..");
        CHECK(entries.count(p.string()) == 1);
    }
    CHECK(BytesUnder(box.dest) <= kDisk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    Sandbox& box = Box();
    const ZipFreeSpaceQuery previous = Zip_SetFreeSpaceQuery(FreeDisk);
    WriteArchive(box.archive, data, size);
    const ZipUnpackResult r = Zip_Unpack(box.archive.c_str(), box.dest.c_str(), 0, 0, nullptr);
    CHECK(r.entries >= 0 && r.unwritten >= 0 && r.damaged >= 0);
    CHECK(r.damaged <= r.unwritten && r.unwritten <= r.entries);
    CHECK(r.opened || (r.entries == 0 && r.unwritten == 0));
    CheckSandbox(box);
    std::error_code ec;
    fs::remove_all(box.dest, ec);
    fs::remove(box.archive, ec);
    Zip_SetFreeSpaceQuery(previous);
    return 0;
}
