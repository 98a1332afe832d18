/*
 * Keeps a priority queue as two parallel unsorted cell arrays, where the value at index i pairs
 * with the priority at index i over the first m_count cells, and exposes it to scripts through the
 * ds_priority built-ins. Add appends at the end. Lookups by value scan linearly with VXCompareVal,
 * and Extreme finds the lowest or highest priority by another linear scan, so no order is kept
 * between pairs. Removal fills the gap with the last pair. The text form writes a versioned
 * header, the count, all priorities and then all values, and reading parses everything before
 * replacing the contents.
 */
#include "ds/ds_priority.h"

#include <vector>
#include "ds/ds_pools.h"
#include "ds/ds_text.h"
#include "script/arg_getters.h"
#include "value/compare.h"
#include "value/ref_string.h"

namespace {
constexpr int32_t kPriorityBase = 500;
}  // namespace

CDS_Priority::~CDS_Priority()
{
    Clear();
}

// Grows both arrays together by 16 cells when full, so m_priorities always has the same capacity
// as m_values, which Capacity() reports; e.g. count 16 at capacity 16 resizes both to 32.
void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    if (m_count >= Capacity()) {
        const int64_t capacity = int64_t(m_count) + 16;
        m_values.Resize(capacity);
        m_priorities.Resize(capacity);
    }
    // Both target cells start from undefined before Store writes the caller's value and priority
    // into them.
    SetUndefined(&m_values[m_count]);
    SetUndefined(&m_priorities[m_count]);
    Store(&m_values[m_count], value);
    Store(&m_priorities[m_count], priority);
    ++m_count;
}

// Returns the first index whose value compares equal under theprec, or -1, so Change, Find and
// Delete act only on the first of several equal values.
int CDS_Priority::IndexOf(const RValue* value) const
{
    for (int i = 0; i < m_count; ++i)
        if (VXCompareVal(m_values[i], *value, theprec, false) == 0) return i;
    return -1;
}

// The pair with the lowest (sign -1) or highest (sign +1) priority; the earliest wins ties.
int CDS_Priority::Extreme(int sign) const
{
    // An empty queue yields -1, which every caller treats as "nothing there".
    if (m_count == 0) return -1;
    int best = 0;
    for (int i = 1; i < m_count; ++i) {
        // Earliest means array position, not insertion order: RemoveAt moves the last pair into
        // the hole, so after a removal a later-added pair can win a tie.
        const int c = VXCompareVal(m_priorities[i], m_priorities[best], theprec, false);
        if ((sign < 0 && c < 0) || (sign > 0 && c > 0)) best = i;
    }
    return best;
}

// Only the first matching pair gets the new priority; an absent value changes nothing.
void CDS_Priority::Change(const RValue* value, const RValue* priority)
{
    const int i = IndexOf(value);
    if (i >= 0) Store(&m_priorities[i], priority);
}

// The pointer refers to the stored cell itself, so a later RemoveAt can overwrite that cell with
// the last pair.
RValue* CDS_Priority::Find(const RValue* value) const
{
    const int i = IndexOf(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// Releases pair i, then copies the last pair into its place as plain structs and resets the last
// cells, so each moved reference sits in one cell only; e.g. count 4, i=1: pair 3 moves to 1,
// cells 3 are cleared, count becomes 3.
void CDS_Priority::RemoveAt(int i)
{
    FREE_RValue(&m_values[i]);
    FREE_RValue(&m_priorities[i]);
    const int last = m_count - 1;
    if (i != last) {
        m_values[i] = m_values[last];
        m_priorities[i] = m_priorities[last];
    }
    SetUndefined(&m_values[last]);
    SetUndefined(&m_priorities[last]);
    --m_count;
}

void CDS_Priority::Delete(const RValue* value)
{
    const int i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

// result is first set to real 0, which an empty queue returns; otherwise the value is copied out
// before RemoveAt releases the stored one.
void CDS_Priority::DeleteMin(RValue* result)
{
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_REAL;
    const int i = Extreme(-1);
    if (i < 0) return;
    COPY_RValue(result, &m_values[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue* result)
{
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_REAL;
    const int i = Extreme(1);
    if (i < 0) return;
    COPY_RValue(result, &m_values[i]);
    RemoveAt(i);
}

RValue* CDS_Priority::FindMin() const
{
    const int i = Extreme(-1);
    return i >= 0 ? &m_values[i] : nullptr;
}

RValue* CDS_Priority::FindMax() const
{
    const int i = Extreme(1);
    return i >= 0 ? &m_values[i] : nullptr;
}

// Releases each live pair before freeing the arrays, then detaches the proxy; the destructor uses
// this path too.
void CDS_Priority::Clear()
{
    for (int i = 0; i < m_count; ++i) {
        FREE_RValue(&m_values[i]);
        FREE_RValue(&m_priorities[i]);
    }
    m_values.Free();
    m_priorities.Free();
    m_count = 0;
    DetachProxy();
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    // Without this guard, Clear would empty the source before anything was copied from it.
    if (source == this) return;
    Clear();
    // A null source or one that never allocated leaves this queue empty.
    if (source == nullptr || source->Capacity() == 0) return;
    // Sized to the source's capacity rather than its count, so the copy keeps the same spare room;
    // only the m_count live pairs are copied.
    m_values.Resize(source->Capacity());
    m_priorities.Resize(source->Capacity());
    CopyFrom(*source, m_values.Data(), source->m_values.Data(), source->m_count);
    CopyFrom(*source, m_priorities.Data(), source->m_priorities.Data(), source->m_count);
    m_count = source->m_count;
}

void CDS_Priority::WriteToString(std::string& out) const
{
    DS_Record r;
    // The layout is the header, the count, count priorities and then count values; ReadFromString
    // depends on this order.
    r.WriteInt(DS_CurrentHeader(kPriorityBase));
    r.WriteInt(m_count);
    for (int i = 0; i < m_count; ++i) WriteValue(r, m_priorities[i]);
    for (int i = 0; i < m_count; ++i) WriteValue(r, m_values[i]);
    out = r.ToString();
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    // Everything is parsed into a temporary vector before Clear, so a rejected or short text
    // leaves the current contents untouched.
    DS_Record r = DS_Record::FromString(text);
    const int version = DS_ValueVersion(r.ReadInt(), kPriorityBase, legacy);
    if (version < 0) return false;
    const int32_t count = r.ReadInt();
    if (!DS_CountPlausible(count, r)) return false;
    // The first count entries read are priorities and the next count are values, as WriteToString
    // wrote them.
    std::vector<RValue> read(static_cast<size_t>(count) * 2);
    if (!DS_ReadValues(read, r, version)) return false;
    Clear();
    // With count 0 the arrays stay freed from Clear.
    if (count > 0) {
        m_priorities.Resize(count);
        m_values.Resize(count);
        MoveRead(m_priorities.Data(), read.data(), count);
        MoveRead(m_values.Data(), read.data() + count, count);
    }
    m_count = count;
    return true;
}

// ---- Built-ins ----

using namespace Function_Data_Structures;
using namespace ds_builtin;

namespace {
// Looks up script argument i in the theprio pool; each built-in below treats null as a bad handle
// and does nothing more.
CDS_Priority* PrioArg(const RValue* args, int i) { return Arg(theprio, prionumb, args, i); }
}  // namespace

// Takes a free slot under the data-structure mutex and returns its index to the script as a real
// handle.
DS_NATIVE(F_DsPriorityCreate)
{
    DS_AutoMutex lock;
    const int slot = DS_TakeSlot(theprio, prionumb);
    theprio.m_pEntries[slot] = new CDS_Priority();
    SetReal(result, slot);
}

DS_NATIVE(F_DsPriorityDestroy)
{
    if (CDS_Priority* p = PrioArg(args, 0)) {
        // The slot is cleared before the delete, so the handle no longer reaches the freed queue.
        theprio.m_pEntries[VXGetInt32(args, 0)] = nullptr;
        delete p;
    }
}

DS_NATIVE(F_DsPriorityClear)
{
    if (CDS_Priority* p = PrioArg(args, 0)) p->Clear();
}

DS_NATIVE(F_DsPriorityCopy)
{
    CDS_Priority* d = PrioArg(args, 0);
    if (d == nullptr) return;
    if (CDS_Priority* s = PrioArg(args, 1)) d->Assign(s);
}

DS_NATIVE(F_DsPrioritySize)
{
    SetReal(result, 0);
    if (CDS_Priority* p = PrioArg(args, 0)) SetReal(result, p->Size());
}

DS_NATIVE(F_DsPriorityEmpty)
{
    SetReal(result, 0);
    if (CDS_Priority* p = PrioArg(args, 0)) SetReal(result, p->Empty() ? 1 : 0);
}

DS_NATIVE(F_DsPriorityAdd)
{
    if (CDS_Priority* p = PrioArg(args, 0)) p->Add(&args[1], &args[2]);
}

DS_NATIVE(F_DsPriorityChangePriority)
{
    if (CDS_Priority* p = PrioArg(args, 0)) p->Change(&args[1], &args[2]);
}

DS_NATIVE(F_DsPriorityFindPriority)
{
    CDS_Priority* p = PrioArg(args, 0);
    if (p == nullptr) return;
    // When the value is absent, result keeps whatever the caller set.
    if (RValue* found = p->Find(&args[1])) SetCopy(result, found);
}

DS_NATIVE(F_DsPriorityDeleteValue)
{
    if (CDS_Priority* p = PrioArg(args, 0)) p->Delete(&args[1]);
}

DS_NATIVE(F_DsPriorityFindMin)
{
    CDS_Priority* p = PrioArg(args, 0);
    if (p != nullptr && p->FindMin() != nullptr) SetCopy(result, p->FindMin());
}

DS_NATIVE(F_DsPriorityFindMax)
{
    CDS_Priority* p = PrioArg(args, 0);
    if (p != nullptr && p->FindMax() != nullptr) SetCopy(result, p->FindMax());
}

DS_NATIVE(F_DsPriorityDeleteMin)
{
    CDS_Priority* p = PrioArg(args, 0);
    if (p == nullptr) return;
    RValue taken;
    // DeleteMin writes real 0 for an empty queue, so the script then gets 0 rather than an
    // undefined result.
    p->DeleteMin(&taken);
    SetTaken(result, taken);
}

DS_NATIVE(F_DsPriorityDeleteMax)
{
    CDS_Priority* p = PrioArg(args, 0);
    if (p == nullptr) return;
    RValue taken;
    p->DeleteMax(&taken);
    SetTaken(result, taken);
}

DS_NATIVE(F_DsPriorityWrite)
{
    if (CDS_Priority* p = PrioArg(args, 0)) {
        std::string text;
        p->WriteToString(text);
        SetString(result, text);
    }
}

DS_NATIVE(F_DsPriorityRead)
{
    CDS_Priority* p = PrioArg(args, 0);
    if (p == nullptr || argc < 2 || KIND_RValue(&args[1]) != VALUE_STRING) return;
    // A non-string text is ignored; the third argument, read as a bool, selects the legacy format.
    // A failed read leaves the queue as it was.
    p->ReadFromString(StringText(&args[1]), argc > 2 && VXGetBool(args, 2));
}
