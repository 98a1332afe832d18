// Archives held in memory, as the background unzip reads them out of a buffer: any bytes are read
// or refused without a crash, leak or over-read; every entry read stays inside its folder and
// within the sizes its archive allows; what is read writes into a new archive that reads back the
// same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "buffer/zip_archive.h"
#include "platform/console.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

const bool kQuiet = [] {
    rel_csol->m_silent = true;
    dbg_csol->m_silent = true;
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const ZipMemoryRead read = Zip_ReadMemory(data, size, "fuzz.zip");
    CHECK(read.opened || (read.entries == 0 && read.files.empty()));
    CHECK(read.refused >= 0 && static_cast<size_t>(read.refused) + read.files.size() <= static_cast<size_t>(read.entries));
    std::vector<ZipSourceFile> sources;
    for (const ZipExtracted& f : read.files) {
        CHECK(Zip_EntryNameIsContained(f.name.c_str()));
        CHECK(!f.data.empty() && f.data.size() <= Zip_MaxInflatedSize(size));
        sources.push_back({f.name, f.data.data(), f.data.size()});
    }
    if (sources.empty()) return 0;
    std::vector<uint8_t> archive;
    std::string why;
    CHECK(Zip_WriteMemory(sources, archive, why));
    const ZipMemoryRead again = Zip_ReadMemory(archive.data(), archive.size(), "again.zip");
    CHECK(again.opened && again.refused == 0);
    // Names met twice keep the last one's data.
    for (const ZipExtracted& f : again.files) {
        const ZipExtracted* last = nullptr;
        for (const ZipExtracted& o : read.files)
            if (o.name == f.name) last = &o;
        CHECK(last != nullptr && last->data == f.data);
    }
    return 0;
}
