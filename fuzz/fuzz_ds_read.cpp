// Text-form readers of stacks, queues, lists, priority queues and grids: any bytes are read or
// refused without a crash, leak or over-read, and a text that reads writes back to a text that
// reads to the same text again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_priority.h"
#include "ds/ds_proxy.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds/ds_text.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

// Arrays that a read makes are freed at once: no collector runs here.
void FreeAll(CDS_Stack& s) { RValue v; while (s.Pop(&v)) DS_FreeReadValue(&v); }
void FreeAll(CDS_Queue& q) { for (int i = 0; i < q.Capacity(); ++i) DS_FreeReadValue(q.CellAt(i)); }
void FreeAll(CDS_List& l) { for (int i = 0; i < l.Size(); ++i) DS_FreeReadValue(l.GetValue(i)); }
void FreeAll(CDS_Priority& p)
{
    for (int i = 0; i < p.Size(); ++i) {
        DS_FreeReadValue(p.ValueAt(i));
        DS_FreeReadValue(p.PriorityAt(i));
    }
}
void FreeAll(CDS_Grid& g)
{
    // A grid of 2147483647 x 0 reads: walking its columns would cost seconds for no cell.
    if (g.CellCount() == 0) return;
    for (int x = 0; x < g.Width(); ++x)
        for (int y = 0; y < g.Height(); ++y)
            if (RValue* c = g.Get(x, y)) DS_FreeReadValue(c);
}

// No collector sweeps the proxy that reading arrays made either.
template <typename T> void FreeProxy(T& s)
{
    if (DS_GCProxy* proxy = s.m_pProxy) {
        DS_DetachProxy(s.m_pProxy);
        proxy->Free(false);
    }
}

template <typename T, typename... A> void Check(const std::string& text, bool legacy, A... args)
{
    T first(args...);
    if (!first.ReadFromString(text.c_str(), legacy)) {
        FreeAll(first);
        FreeProxy(first);
        return;
    }
    std::string written;
    first.WriteToString(written);
    T second(args...);
    CHECK(second.ReadFromString(written.c_str(), false));
    std::string again;
    second.WriteToString(again);
    CHECK(again == written);
    FreeAll(first);
    FreeAll(second);
    FreeProxy(first);
    FreeProxy(second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t selector = data[0];
    const bool legacy = (selector & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (selector % 5) {
    case 0: Check<CDS_Stack>(text, legacy); break;
    case 1: Check<CDS_Queue>(text, legacy); break;
    case 2: Check<CDS_List>(text, legacy); break;
    case 3: Check<CDS_Priority>(text, legacy); break;
    default: Check<CDS_Grid>(text, legacy, 0, 0); break;
    }
    return 0;
}
