/*
 * Implements a first-in-first-out queue over one growable cell array. Enqueue writes at m_end,
 * Dequeue hands out the cell at m_head and advances it, and the live values always lie between
 * head and end. Once the head has passed 16 cells and half the end, Dequeue shifts the live cells
 * to the front. The text form stores end, head, capacity and every cell, and reading checks those
 * indices and parses into a temporary vector before replacing anything.
 */
#include "ds/ds_queue.h"

#include <cstring>
#include <vector>
#include "ds/ds_pools.h"
#include "ds/ds_text.h"
#include "script/arg_getters.h"
#include "value/ref_string.h"

namespace {
constexpr int32_t kQueueBase = 200;
}  // namespace

CDS_Queue::~CDS_Queue()
{
    FreeCells();
    DetachProxy();
}

// Cells outside head..end hold nothing managed (dequeued cells are handed over, cells never used
// are zero), so releasing all of them is safe.
void CDS_Queue::FreeCells()
{
    // Walks the whole capacity, not just head to end, and leaves every cell undefined.
    for (int i = 0; i < Capacity(); ++i) {
        FREE_RValue(&m_items[i]);
        SetUndefined(&m_items[i]);
    }
}

void CDS_Queue::Enqueue(const RValue* value)
{
    // Growth depends on m_end, not Size(), so dead cells before the head count toward capacity
    // until a compaction reclaims them.
    if (m_end >= Capacity()) m_items.Resize(int64_t(m_end) + 16);
    RValue* cell = &m_items[m_end];
    SetUndefined(cell);
    Store(cell, value);
    ++m_end;
}

bool CDS_Queue::Dequeue(RValue* out)
{
    if (m_head == m_end) return false;
    const int a = m_head;
    m_head = a + 1;
    *out = m_items[a];
    SetUndefined(&m_items[a]);
    // Example: head a=20 and end 30 pass both tests (20>=16, 20>=15), so live = 30-21 = 9, cells
    // 21..29 move to 0..8, cells 9..29 are reset, end becomes 9 and head 0; with a=10 nothing
    // moves.
    if (a >= 16 && a >= m_end / 2) {
        const int live = m_end - (a + 1);
        // Cells before the head read from a text still hold their values.
        for (int i = 0; i < a; ++i) FREE_RValue(&m_items[i]);
        // memmove is needed because the source and destination ranges can overlap.
        std::memmove(m_items.Data(), &m_items[a + 1], static_cast<size_t>(live) * sizeof(RValue));
        // The cells the live values left hold no references of their own now.
        for (int i = live; i < m_end; ++i) SetUndefined(&m_items[i]);
        m_end = live;
        m_head = 0;
    }
    return true;
}

void CDS_Queue::Clear()
{
    // Cell values are released before Free drops the storage that holds them.
    FreeCells();
    m_end = 0;
    m_head = 0;
    m_items.Free();
    DetachProxy();
}

void CDS_Queue::Assign(const CDS_Queue* source)
{
    // Without this guard, Clear would wipe the source before the copy.
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    // Copies the whole capacity, dead cells included, and keeps head and end, so the copy has the
    // same layout as the source.
    m_items.Resize(source->Capacity());
    CopyFrom(*source, m_items.Data(), source->m_items.Data(), Capacity());
    m_end = source->m_end;
    m_head = source->m_head;
}

void CDS_Queue::WriteToString(std::string& out) const
{
    DS_Record r;
    r.WriteInt(DS_CurrentHeader(kQueueBase));
    r.WriteInt(m_end);
    r.WriteInt(m_head);
    r.WriteInt(Capacity());
    // Every cell up to the capacity is written, including dead ones before the head, which is why
    // reading must validate head and end.
    for (int i = 0; i < Capacity(); ++i) WriteValue(r, m_items[i]);
    out = r.ToString();
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy)
{
    DS_Record r = DS_Record::FromString(text);
    const int version = DS_ValueVersion(r.ReadInt(), kQueueBase, legacy);
    if (version < 0) return false;
    const int32_t end = r.ReadInt();
    const int32_t head = r.ReadInt();
    const int32_t capacity = r.ReadInt();
    // A head after the end or an end past the capacity would point the queue outside its cells.
    if (head < 0 || head > end || end > capacity || !DS_CountPlausible(capacity, r)) return false;
    // Parsing goes into a temporary vector first, so a failed read leaves the queue unchanged.
    std::vector<RValue> read(static_cast<size_t>(capacity));
    if (!DS_ReadValues(read, r, version)) return false;
    Clear();
    m_items.Resize(capacity);
    MoveRead(m_items.Data(), read.data(), capacity);
    m_end = end;
    m_head = head;
    return true;
}

// ---- Built-ins ----

using namespace Function_Data_Structures;
using namespace ds_builtin;

namespace {
CDS_Queue* QueueArg(const RValue* args, int i) { return Arg(thequeues, queuenumb, args, i); }
}  // namespace

DS_NATIVE(F_DsQueueCreate)
{
    DS_AutoMutex lock;
    const int slot = DS_TakeSlot(thequeues, queuenumb);
    thequeues.m_pEntries[slot] = new CDS_Queue();
    SetReal(result, slot);
}

DS_NATIVE(F_DsQueueDestroy)
{
    if (CDS_Queue* q = QueueArg(args, 0)) {
        thequeues.m_pEntries[VXGetInt32(args, 0)] = nullptr;
        delete q;
    }
}

DS_NATIVE(F_DsQueueClear)
{
    if (CDS_Queue* q = QueueArg(args, 0)) q->Clear();
}

DS_NATIVE(F_DsQueueCopy)
{
    CDS_Queue* d = QueueArg(args, 0);
    if (d == nullptr) return;
    if (CDS_Queue* s = QueueArg(args, 1)) d->Assign(s);
}

DS_NATIVE(F_DsQueueSize)
{
    SetReal(result, 0);
    if (CDS_Queue* q = QueueArg(args, 0)) SetReal(result, q->Size());
}

DS_NATIVE(F_DsQueueEmpty)
{
    SetReal(result, 0);
    if (CDS_Queue* q = QueueArg(args, 0)) SetReal(result, q->Empty() ? 1 : 0);
}

// Enqueues each argument after the handle, in argument order; with no value argument nothing
// happens.
DS_NATIVE(F_DsQueueEnqueue)
{
    if (argc < 2) return;
    CDS_Queue* q = QueueArg(args, 0);
    if (q == nullptr) return;
    for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

DS_NATIVE(F_DsQueueDequeue)
{
    CDS_Queue* q = QueueArg(args, 0);
    RValue taken;
    // On an empty queue or a bad handle, result is left as the caller set it.
    if (q != nullptr && q->Dequeue(&taken)) SetTaken(result, taken);
}

DS_NATIVE(F_DsQueueHead)
{
    CDS_Queue* q = QueueArg(args, 0);
    if (q != nullptr && q->Head() != nullptr) SetCopy(result, q->Head());
}

DS_NATIVE(F_DsQueueTail)
{
    CDS_Queue* q = QueueArg(args, 0);
    if (q != nullptr && q->Tail() != nullptr) SetCopy(result, q->Tail());
}

DS_NATIVE(F_DsQueueWrite)
{
    if (CDS_Queue* q = QueueArg(args, 0)) {
        std::string text;
        q->WriteToString(text);
        SetString(result, text);
    }
}

DS_NATIVE(F_DsQueueRead)
{
    CDS_Queue* q = QueueArg(args, 0);
    if (q == nullptr || argc < 2 || KIND_RValue(&args[1]) != VALUE_STRING) return;
    // Here the legacy flag is the third argument read as an int and tested for being positive.
    q->ReadFromString(StringText(&args[1]), argc > 2 && VXGetInt32(args, 2) > 0);
}
