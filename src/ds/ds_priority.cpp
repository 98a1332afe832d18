#include "ds/ds_priority.h"

#include <cstdlib>
#include <vector>
#include "ds/ds_pools.h"
#include "ds/ds_proxy.h"
#include "ds/ds_stack.h"
#include "ds/ds_text.h"
#include "script/arg_getters.h"
#include "value/compare.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {
constexpr int32_t kPriorityBase = 500;
}  // namespace

CDS_Priority::~CDS_Priority()
{
    Clear();
}

void CDS_Priority::Add(const RValue* value, const RValue* priority)
{
    if (m_count >= m_valuesCapacity) {
        const int64_t capacity = int64_t(m_count) + 16;
        m_pValues = DS_GrowCells(m_pValues, m_valuesCapacity, capacity);
        m_pPriorities = DS_GrowCells(m_pPriorities, m_prioritiesCapacity, capacity);
        m_valuesCapacity = m_prioritiesCapacity = static_cast<int32_t>(capacity);
    }
    SetUndefined(&m_pValues[m_count]);
    SetUndefined(&m_pPriorities[m_count]);
    if (DS_NeedsProxy(value) || DS_NeedsProxy(priority)) DS_MakeProxy(m_pProxy, DS_KIND_PRIORITY, this);
    DS_ProxyContext owner(m_pProxy);
    COPY_RValue(&m_pValues[m_count], value);
    COPY_RValue(&m_pPriorities[m_count], priority);
    ++m_count;
}

int CDS_Priority::IndexOf(const RValue* value) const
{
    for (int i = 0; i < m_count; ++i)
        if (VXCompareVal(m_pValues[i], *value, theprec, false) == 0) return i;
    return -1;
}

// The pair with the lowest (sign -1) or highest (sign +1) priority; the earliest wins ties.
int CDS_Priority::Extreme(int sign) const
{
    if (m_count == 0) return -1;
    int best = 0;
    for (int i = 1; i < m_count; ++i) {
        const int c = VXCompareVal(m_pPriorities[i], m_pPriorities[best], theprec, false);
        if ((sign < 0 && c < 0) || (sign > 0 && c > 0)) best = i;
    }
    return best;
}

void CDS_Priority::Change(const RValue* value, const RValue* priority)
{
    const int i = IndexOf(value);
    if (i < 0) return;
    if (DS_NeedsProxy(priority)) DS_MakeProxy(m_pProxy, DS_KIND_PRIORITY, this);
    DS_ProxyContext owner(m_pProxy);
    COPY_RValue(&m_pPriorities[i], priority);
}

RValue* CDS_Priority::Find(const RValue* value) const
{
    const int i = IndexOf(value);
    return i >= 0 ? &m_pPriorities[i] : nullptr;
}

void CDS_Priority::RemoveAt(int i)
{
    FREE_RValue(&m_pValues[i]);
    FREE_RValue(&m_pPriorities[i]);
    const int last = m_count - 1;
    if (i != last) {
        m_pValues[i] = m_pValues[last];
        m_pPriorities[i] = m_pPriorities[last];
    }
    SetUndefined(&m_pValues[last]);
    SetUndefined(&m_pPriorities[last]);
    --m_count;
}

void CDS_Priority::Delete(const RValue* value)
{
    const int i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

void CDS_Priority::DeleteMin(RValue* result)
{
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_REAL;
    const int i = Extreme(-1);
    if (i < 0) return;
    COPY_RValue(result, &m_pValues[i]);
    RemoveAt(i);
}

void CDS_Priority::DeleteMax(RValue* result)
{
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_REAL;
    const int i = Extreme(1);
    if (i < 0) return;
    COPY_RValue(result, &m_pValues[i]);
    RemoveAt(i);
}

RValue* CDS_Priority::FindMin() const
{
    const int i = Extreme(-1);
    return i >= 0 ? &m_pValues[i] : nullptr;
}

RValue* CDS_Priority::FindMax() const
{
    const int i = Extreme(1);
    return i >= 0 ? &m_pValues[i] : nullptr;
}

void CDS_Priority::Clear()
{
    for (int i = 0; i < m_count; ++i) {
        FREE_RValue(&m_pValues[i]);
        FREE_RValue(&m_pPriorities[i]);
    }
    std::free(m_pValues);
    std::free(m_pPriorities);
    m_pValues = m_pPriorities = nullptr;
    m_count = m_valuesCapacity = m_prioritiesCapacity = 0;
    DS_DetachProxy(m_pProxy);
}

void CDS_Priority::Assign(const CDS_Priority* source)
{
    if (source == this) return;
    Clear();
    if (source == nullptr || source->m_valuesCapacity == 0) return;
    m_pValues = DS_GrowCells(nullptr, 0, source->m_valuesCapacity);
    m_pPriorities = DS_GrowCells(nullptr, 0, source->m_valuesCapacity);
    m_valuesCapacity = m_prioritiesCapacity = source->m_valuesCapacity;
    if (source->m_pProxy != nullptr) DS_MakeProxy(m_pProxy, DS_KIND_PRIORITY, this);
    DS_ProxyContext owner(m_pProxy);
    for (int i = 0; i < source->m_count; ++i) {
        COPY_RValue(&m_pValues[i], &source->m_pValues[i]);
        COPY_RValue(&m_pPriorities[i], &source->m_pPriorities[i]);
    }
    m_count = source->m_count;
}

void CDS_Priority::WriteToString(std::string& out) const
{
    DS_Record r;
    r.WriteInt(DS_CurrentHeader(kPriorityBase));
    r.WriteInt(m_count);
    for (int i = 0; i < m_count; ++i) WriteValue(r, m_pPriorities[i]);
    for (int i = 0; i < m_count; ++i) WriteValue(r, m_pValues[i]);
    out = r.ToString();
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy)
{
    DS_Record r = DS_Record::FromString(text);
    const int version = DS_ValueVersion(r.ReadInt(), kPriorityBase, legacy);
    if (version < 0) return false;
    const int32_t count = r.ReadInt();
    if (!DS_CountPlausible(count, r)) return false;
    std::vector<RValue> read(static_cast<size_t>(count) * 2);
    if (!DS_ReadValues(read, r, version)) return false;
    Clear();
    if (count > 0) {
        m_pPriorities = DS_GrowCells(nullptr, 0, count);
        m_pValues = DS_GrowCells(nullptr, 0, count);
        for (int32_t i = 0; i < count; ++i) {
            if (DS_NeedsProxy(&read[i]) || DS_NeedsProxy(&read[count + i]))
                DS_MakeProxy(m_pProxy, DS_KIND_PRIORITY, this);
            m_pPriorities[i] = read[i];
            m_pValues[i] = read[count + i];
        }
    }
    m_valuesCapacity = m_prioritiesCapacity = m_count = count;
    return true;
}

void CDS_Priority::Mark4GC(uint32_t* /*bitmap*/, int /*bitCount*/) const
{
    DS_QueueCells(m_pValues, m_count, m_pProxy);
    DS_QueueCells(m_pPriorities, m_count, m_pProxy);
}

void CDS_Priority::MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount) const
{
    for (int i = 0; i < m_count; ++i) {
        RVALUE_GC_THISONLY(&m_pValues[i], bitmap, bitCount);
        RVALUE_GC_THISONLY(&m_pPriorities[i], bitmap, bitCount);
    }
}

void CDS_Priority::Add4GC(CGCGeneration* gen) const
{
    for (int i = 0; i < m_count; ++i) {
        RVALUE_GC_ADDROOT(&m_pValues[i], gen);
        RVALUE_GC_ADDROOT(&m_pPriorities[i], gen);
    }
}

// ---- Built-ins ----

using namespace Function_Data_Structures;
using namespace ds_builtin;

namespace {
CDS_Priority* PrioArg(const RValue* args, int i) { return Arg(theprio, prionumb, args, i); }
}  // namespace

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
    p->ReadFromString(StringText(&args[1]), argc > 2 && VXGetBool(args, 2));
}
