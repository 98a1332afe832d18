/*
 * Implements script lists. Each CDS_List keeps its entries in a DS_Cells buffer whose first
 * m_count cells are live, and the built-ins resolve a handle against the thelists pool before
 * calling a member. Clear destroys the maps and lists that flagged entries name, and m_clearing
 * stops a nesting cycle that leads back to the same list. Sort hands its direction to the qsort
 * comparator through g_DsListSortDirection, so that global must be set before each qsort. Lists
 * are written to and read from DS_Record text under a versioned header built on kListBase.
 */
#include "ds/ds_list.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "ds/ds_text.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/random_generator.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/ref_string.h"

int g_DsListSortDirection = 1;

namespace {

constexpr int32_t kListBase = 300;

// The qsort comparator is the value comparison times the direction, so with -1 an entry that
// compares less sorts after. qsort is not stable, so entries that compare equal may change order.
int CompareEntries(const void* a, const void* b)
{
    return VXCompareVal(*static_cast<const RValue*>(a), *static_cast<const RValue*>(b), theprec, false) * g_DsListSortDirection;
}

}  // namespace

// Clear destroys the structures that flagged entries name and releases every entry before the
// proxy is detached.
CDS_List::~CDS_List()
{
    Clear();
    DetachProxy();
}

void CDS_List::Reserve(int64_t capacity)
{
    // Reserve only grows the buffer; a smaller request leaves the capacity as it is.
    if (capacity > Capacity()) m_items.Resize(capacity);
}

void CDS_List::Add(const RValue* value)
{
    // The growth step is 16 cells while the capacity is 135 or less, then an eighth of the
    // capacity. Example: a full list of 16 grows to 32, and a full list of 200 grows to 225.
    if (m_count >= Capacity()) Reserve(int64_t(m_count) + (Capacity() <= 135 ? 16 : Capacity() / 8));
    RValue* cell = &m_items[m_count];
    // Cells past the count hold nothing that needs releasing.
    cell->kind = VALUE_REAL;
    Store(cell, value);
    ++m_count;
}

void CDS_List::Insert(int pos, const RValue* value)
{
    // A pos equal to the count appends. A negative pos, or one past the count, is ignored without
    // an error.
    if (pos < 0 || pos > m_count) return;
    // Insert grows by a fixed 16 cells, unlike Add's step.
    if (m_count >= Capacity()) Reserve(int64_t(m_count) + 16);
    // The tail moves up one cell as raw bytes, so cell pos still holds the same bits as cell
    // pos+1. It is overwritten with undefined without being released, because its value now
    // belongs to pos+1.
    std::memmove(&m_items[pos + 1], &m_items[pos], static_cast<size_t>(m_count - pos) * sizeof(RValue));
    SetUndefined(&m_items[pos]);
    Store(&m_items[pos], value);
    ++m_count;
}

bool CDS_List::Set(int pos, const RValue* value, RValue* old)
{
    if (pos < 0) return false;
    // A position past the end extends the list to pos+1 entries and reserves 16 cells of slack.
    // Example: with count 3, pos 10 reserves 27 cells and makes the count 11.
    if (pos >= m_count) {
        Reserve(int64_t(pos) + 1 + 16);
        m_count = pos + 1;
    }
    RValue* cell = &m_items[pos];
    // old gets a copy of the cell before the cell is overwritten.
    if (old) COPY_RValue(old, cell);
    Store(cell, value);
    return true;
}

void CDS_List::Replace(int pos, const RValue* value)
{
    // Unlike Set, Replace never extends the list: positions outside 0 to count-1 are ignored.
    if (pos < 0 || pos >= m_count) return;
    Store(&m_items[pos], value);
}

void CDS_List::Delete(int pos)
{
    if (pos < 0 || pos >= m_count) return;
    // The entry is released, then the tail moves down one cell as raw bytes.
    FREE_RValue(&m_items[pos]);
    std::memmove(&m_items[pos], &m_items[pos + 1], static_cast<size_t>(m_count - pos - 1) * sizeof(RValue));
    // The last live cell now duplicates the bits moved into the cell before it. It is reset to
    // real 0 without being released, which keeps the cells past the count free of anything to
    // release.
    RValue* last = &m_items[m_count - 1];
    last->v64 = 0;
    last->flags = 0;
    last->kind = VALUE_REAL;
    --m_count;
}

int CDS_List::Find(const RValue* value) const
{
    // The search is linear from position 0. The first equal entry wins, and -1 is returned when
    // none compares equal.
    for (int i = 0; i < m_count; ++i)
        if (VXCompareVal(m_items[i], *value, theprec, false) == 0) return i;
    return -1;
}

void CDS_List::Sort(bool ascending)
{
    // The comparator reads this global, so it must be set before qsort runs.
    g_DsListSortDirection = ascending ? 1 : -1;
    // A list of zero or one entry needs no sorting.
    if (m_count > 1) std::qsort(m_items.Data(), static_cast<size_t>(m_count), sizeof(RValue), CompareEntries);
}

void CDS_List::Shuffle()
{
    // An empty list runs zero rounds, so the generator is never called with 0.
    const int64_t rounds = int64_t(m_count) * 8;
    for (int64_t k = 0; k < rounds; ++k) {
        const int a = VXRandom(m_count);
        const int b = VXRandom(m_count);
        // a and b may be equal, which swaps a cell with itself.
        std::swap(m_items[a], m_items[b]);
    }
}

void CDS_List::Assign(const CDS_List* source)
{
    // Copying a list onto itself does nothing; a null source empties the list.
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    Reserve(source->Capacity());
    // Every cell of the source's capacity is copied, its live entries and the cells past its count
    // alike.
    CopyFrom(*source, m_items.Data(), source->m_items.Data(), source->Capacity());
    // Entries of this list past the source's count are no longer entries.
    for (int i = source->Capacity(); i < m_count; ++i) {
        FREE_RValue(&m_items[i]);
        SetUndefined(&m_items[i]);
    }
    // The count is set last, after the cells are in place.
    m_count = source->m_count;
}

void CDS_List::Clear()
{
    DS_AutoMutex lock;
    // A Clear reached again through a nesting cycle while this one runs returns at once.
    if (m_clearing) return;
    m_clearing = true;
    for (int i = 0; i < m_count; ++i) {
        const uint32_t kind = m_items[i].kind;
        // A kind at or above the list flag has one of the two nesting bits set.
        if (kind >= DS_FLAG_NESTED_LIST) {
            // The flags are stripped from a copy so the handle reads as a plain number; the entry
            // keeps its flags until the release pass.
            RValue plain = m_items[i];
            plain.kind &= KIND_MASK;
            const int32_t handle = INT32_RValue(&plain);
            // An entry with the map flag takes the map path even if the list flag is also set.
            if (kind & DS_FLAG_NESTED_MAP) {
                DS_DestroyNestedMap(handle);
            } else if (DS_ValidHandle(thelists, listnumb, handle) && !thelists.m_pEntries[handle]->Clearing()) {
                // A list being cleared further up (this one included) is finished by its own clear.
                DS_DestroyNestedList(handle);
            }
        }
    }
    // This second pass releases the entries only after every nested structure has been destroyed.
    for (int i = 0; i < m_count; ++i) {
        FREE_RValue(&m_items[i]);
        SetUndefined(&m_items[i]);
    }
    m_count = 0;
    m_clearing = false;
    DetachProxy();
}

void CDS_List::WriteToString(std::string& out) const
{
    DS_Record r;
    // The record holds the header, the count, then each entry in position order, the order
    // ReadFromString reads back.
    r.WriteInt(DS_CurrentHeader(kListBase));
    r.WriteInt(m_count);
    for (int i = 0; i < m_count; ++i) WriteValue(r, m_items[i]);
    out = r.ToString();
}

bool CDS_List::ReadFromString(const char* text, bool legacy)
{
    DS_Record r = DS_Record::FromString(text);
    // A negative version means the header is not a list's, and the list stays as it was.
    const int version = DS_ValueVersion(r.ReadInt(), kListBase, legacy);
    if (version < 0) return false;
    const int32_t count = r.ReadInt();
    if (!DS_CountPlausible(count, r)) return false;
    // Everything is read into a temporary vector first, so a refused body leaves the list
    // untouched.
    std::vector<RValue> read(static_cast<size_t>(count));
    if (!DS_ReadValues(read, r, version)) return false;
    // Clear destroys the structures that the old flagged entries name before the read entries
    // replace them.
    Clear();
    // A read leaves the capacity at the count read.
    m_items.Free();
    Reserve(count);
    MoveRead(m_items.Data(), read.data(), count);
    m_count = count;
    return true;
}

// ---- Built-ins ----

using namespace ds_builtin;

namespace {

constexpr const char* kNoStructure = "Data structure with index does not exist.";

CDS_List* ListArg(const RValue* args, int i) { return Arg(thelists, listnumb, args, i); }

void Mark(RValue& result, RValue* args, uint32_t flag)
{
    // The result stays -1 when the handle or the position is invalid.
    SetReal(result, -1);
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    if (RValue* v = l->GetValue(VXGetInt32(args, 1))) {
        // Flagging the stored kind makes a later Clear destroy the structure the entry names.
        v->kind |= flag;
        SetCopy(result, v);
    }
}

}  // namespace

CDS_List* F_DsListGetCDS(int handle)
{
    if (!DS_ValidHandle(thelists, listnumb, handle)) {
        VXErrorC(kNoStructure);
        return nullptr;
    }
    return thelists.m_pEntries[handle];
}

int F_DsListSize_Internal(int handle)
{
    CDS_List* l = F_DsListGetCDS(handle);
    return l ? l->Size() : 0;
}

DS_NATIVE(F_DsListCreate)
{
    // The lock spans finding the free slot and filling it, so two creators cannot get the same
    // slot.
    DS_AutoMutex lock;
    const int slot = FindFreeDsListIndex();
    thelists.m_pEntries[slot] = new CDS_List();
    SetReal(result, slot);
}

DS_NATIVE(F_DsListDestroy)
{
    const int handle = VXGetInt32(args, 0);
    // A slot in range that is already empty: nothing.
    if (handle >= 0 && handle < listnumb && thelists.m_pEntries[handle] == nullptr) return;
    // Any other invalid handle raises the handle error through ListArg. The slot empties before
    // delete, so a nesting cycle that reaches this handle during the destructor's Clear no longer
    // finds the list in its slot.
    if (CDS_List* l = ListArg(args, 0)) {
        thelists.m_pEntries[handle] = nullptr;
        delete l;
    }
}

DS_NATIVE(F_DsListClear)
{
    DS_AutoMutex lock;
    if (CDS_List* l = ListArg(args, 0)) l->Clear();
}

DS_NATIVE(F_DsListCopy)
{
    CDS_List* d = ListArg(args, 0);
    // An invalid destination stops before the source is checked, so only one handle error is
    // raised.
    if (d == nullptr) return;
    if (CDS_List* s = ListArg(args, 1)) d->Assign(s);
}

DS_NATIVE(F_DsListSize)
{
    SetReal(result, 0);
    if (CDS_List* l = ListArg(args, 0)) SetReal(result, l->Size());
}

DS_NATIVE(F_DsListEmpty)
{
    SetReal(result, 0);
    if (CDS_List* l = ListArg(args, 0)) SetReal(result, l->Empty() ? 1 : 0);
}

DS_NATIVE(F_DsListAdd)
{
    // Too few arguments raise the same message as a bad handle.
    if (argc < 2) {
        VXErrorC(kNoStructure);
        return;
    }
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    // Each value after the handle is appended in argument order.
    for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}

DS_NATIVE(F_DsListInsert)
{
    if (CDS_List* l = ListArg(args, 0)) l->Insert(VXGetInt32(args, 1), &args[2]);
}

DS_NATIVE(F_DsListReplace)
{
    if (CDS_List* l = ListArg(args, 0)) l->Replace(VXGetInt32(args, 1), &args[2]);
}

DS_NATIVE(F_DsListDelete)
{
    if (CDS_List* l = ListArg(args, 0)) l->Delete(VXGetInt32(args, 1));
}

DS_NATIVE(F_DsListFindIndex)
{
    SetReal(result, -1);
    if (CDS_List* l = ListArg(args, 0)) SetReal(result, l->Find(&args[1]));
}

DS_NATIVE(F_DsListFindValue)
{
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    if (RValue* v = l->GetValue(VXGetInt32(args, 1))) SetCopy(result, v);
}

DS_NATIVE(F_DsListIsMap)
{
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    if (RValue* v = l->GetValue(VXGetInt32(args, 1))) SetResultBool(result, (v->kind & DS_FLAG_NESTED_MAP) != 0);
}

DS_NATIVE(F_DsListIsList)
{
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    if (RValue* v = l->GetValue(VXGetInt32(args, 1))) SetResultBool(result, (v->kind & DS_FLAG_NESTED_LIST) != 0);
}

DS_NATIVE(F_DsListMarkAsMap) { Mark(result, args, DS_FLAG_NESTED_MAP); }
DS_NATIVE(F_DsListMarkAsList) { Mark(result, args, DS_FLAG_NESTED_LIST); }

DS_NATIVE(F_DsListSort)
{
    if (CDS_List* l = ListArg(args, 0)) l->Sort(VXGetBool(args, 1));
}

DS_NATIVE(F_DsListShuffle)
{
    if (CDS_List* l = ListArg(args, 0)) l->Shuffle();
}

DS_NATIVE(F_DsListWrite)
{
    if (CDS_List* l = ListArg(args, 0)) {
        std::string text;
        l->WriteToString(text);
        SetString(result, text);
    }
}

DS_NATIVE(F_DsListRead)
{
    CDS_List* l = ListArg(args, 0);
    // Only a string second argument is read. A third argument above 0 selects the legacy header.
    if (l == nullptr || argc < 2 || KIND_RValue(&args[1]) != VALUE_STRING) return;
    l->ReadFromString(StringText(&args[1]), argc > 2 && VXGetInt32(args, 2) > 0);
}

DS_NATIVE(F_DsListSet)
{
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    const int pos = VXGetInt32(args, 1);
    // A negative index prints a console line naming the list's handle instead of raising an error.
    if (pos < 0) {
        rel_csol->Output("LIST %d index is negative (%d)\n", VXGetInt32(args, 0), pos);
        return;
    }
    l->Set(pos, &args[2]);
}

DS_NATIVE(F_DsListSetPre)
{
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    const int pos = VXGetInt32(args, 1);
    if (pos < 0) {
        VXError("DS_LIST index is negative (%d)\n", pos);
        return;
    }
    l->Set(pos, &args[2]);
    // The result is the value assigned.
    COPY_RValue(&result, &args[2]);
}

DS_NATIVE(F_DsListSetPost)
{
    CDS_List* l = ListArg(args, 0);
    if (l == nullptr) return;
    const int pos = VXGetInt32(args, 1);
    if (pos < 0) {
        VXError("DS_LIST index is negative (%d)\n", pos);
        return;
    }
    // The result receives the cell's previous content with the nesting flags masked off.
    l->Set(pos, &args[2], &result);
    result.kind &= KIND_MASK;
}
