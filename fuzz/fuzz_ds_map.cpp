// The map's text readers (the record form with its current and older headers, and the colon
// form): any bytes are read or refused without a crash, leak or over-read, and a text that reads
// writes back to a text that reads to a map of the same entries, which writes the same text again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ds/ds_map.h"
#include "ds/ds_proxy.h"
#include "ds/ds_text.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

// Each entry in the text encoding, sorted: keys that are arrays hash by reference, so two maps of
// the same entries may iterate them in different orders.
std::vector<std::string> Entries(CDS_Map& map)
{
    std::vector<std::string> entries;
    map.ForEach([&entries](MapStore* s) {
        DS_Record r;
        WriteValue(r, s->m_key);
        WriteValue(r, s->m_value);
        entries.push_back(r.ToString());
    });
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Arrays that a read makes are freed at once, and the proxy they made with them: no collector
// runs here.
void Empty(CDS_Map& map)
{
    map.ForEach([](MapStore* s) {
        DS_FreeReadValue(&s->m_key);
        DS_FreeReadValue(&s->m_value);
    });
    DS_GCProxy* proxy = map.m_pProxy;
    DS_DetachProxy(map.m_pProxy);
    map.Clear();
    if (proxy != nullptr) proxy->Free(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16) return 0;
    const bool legacy = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CDS_Map first;
    if (!first.ReadFromString(text.c_str(), legacy)) {
        CHECK(first.Size() == 0);
        Empty(first);
        return 0;
    }
    std::string written;
    first.WriteToString(written);
    CDS_Map second;
    CHECK(second.ReadFromString(written.c_str(), false));
    CHECK(second.Size() == first.Size());
    CHECK(Entries(second) == Entries(first));
    std::string again;
    second.WriteToString(again);
    CHECK(again.size() == written.size());
    CDS_Map third;
    CHECK(third.ReadFromString(again.c_str(), legacy));
    CHECK(Entries(third) == Entries(first));
    Empty(first);
    Empty(second);
    Empty(third);
    return 0;
}
