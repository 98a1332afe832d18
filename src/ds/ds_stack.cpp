/*
 * Keeps script values in a growable cell array with a live count, where the top of the stack is
 * the cell at m_count - 1. Push, Pop and Clear keep the cells beyond the count undefined. Assign,
 * WriteToString and ReadFromString copy or serialise the live cells through the shared DS_Record
 * value encoding. The built-ins and compiled-code entries below resolve a script handle through
 * the thestacks pool, bounded by stacknumb, before calling these members.
 */
#include "ds/ds_stack.h"

#include <vector>
#include "ds/ds_pools.h"
#include "ds/ds_text.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

namespace {
// Stack headers are this base plus 1 to 3, and the writer always emits base + 3.
constexpr int32_t kStackBase = 100;
}  // namespace

CDS_Stack::~CDS_Stack()
{
    Clear();
}

void CDS_Stack::Push(const RValue* value)
{
    // A full array grows to 16 cells past the count; for example, a full stack of 32 gets room for
    // 48.
    if (m_count >= m_items.Capacity()) m_items.Resize(int64_t(m_count) + 16);
    RValue* cell = &m_items[m_count];
    SetUndefined(cell);
    Store(cell, value);
    ++m_count;
}

bool CDS_Stack::Pop(RValue* out)
{
    if (m_count == 0) return false;
    --m_count;
    *out = m_items[m_count];
    // The value was moved into out bit for bit, so the cell is only marked undefined, not
    // released, and the caller now holds the reference.
    SetUndefined(&m_items[m_count]);
    return true;
}

void CDS_Stack::Clear()
{
    for (int i = 0; i < m_count; ++i) FREE_RValue(&m_items[i]);
    m_items.Free();
    m_count = 0;
    DetachProxy();
}

void CDS_Stack::Assign(const CDS_Stack* source)
{
    // Returning early matters: otherwise Clear below would empty the source before it is copied.
    if (source == this) return;
    Clear();
    if (source == nullptr || source->Capacity() == 0) return;
    m_items.Resize(source->Capacity());
    CopyFrom(*source, m_items.Data(), source->m_items.Data(), source->m_count);
    m_count = source->m_count;
}

void CDS_Stack::WriteToString(std::string& out) const
{
    DS_Record r;
    r.WriteInt(DS_CurrentHeader(kStackBase));
    r.WriteInt(m_count);
    for (int i = 0; i < m_count; ++i) WriteValue(r, m_items[i]);
    out = r.ToString();
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy)
{
    DS_Record r = DS_Record::FromString(text);
    // A negative version means the header is not a stack header, and the stack is left as it was.
    const int version = DS_ValueVersion(r.ReadInt(), kStackBase, legacy);
    if (version < 0) return false;
    const int32_t count = r.ReadInt();
    if (!DS_CountPlausible(count, r)) return false;
    // Values go into a temporary vector first, so a refused record returns false with the stack
    // untouched; Clear runs only after a full read.
    std::vector<RValue> read(static_cast<size_t>(count));
    if (!DS_ReadValues(read, r, version)) return false;
    Clear();
    if (count > 0) {
        m_items.Resize(count);
        MoveRead(m_items.Data(), read.data(), count);
    }
    m_count = count;
    return true;
}

// ---- Built-ins ----

using namespace Function_Data_Structures;
using namespace ds_builtin;

namespace {
CDS_Stack* StackArg(const RValue* args, int i) { return Arg(thestacks, stacknumb, args, i); }
}  // namespace

int VXQSL_ds_stack_create()
{
    DS_AutoMutex lock;
    const int slot = DS_TakeSlot(thestacks, stacknumb);
    thestacks.m_pEntries[slot] = new CDS_Stack();
    return slot;
}

void VXQSL_ds_stack_push(int count, VXRValue** args)
{
    if (count < 1) return;
    // args[0] is the handle; an unknown handle leaves every argument unpushed.
    auto* s = static_cast<CDS_Stack*>(LookupHandle(reinterpret_cast<void**>(thestacks.m_pEntries), stacknumb, INT32_RValue(args[0])));
    if (s == nullptr) return;
    for (int i = 1; i < count; ++i) s->Push(args[i]);
}

VXRValue VXQSL_ds_stack_pop(int stack)
{
    VXRValue out;
    SetUndefined(&out);
    auto* s = static_cast<CDS_Stack*>(LookupHandle(reinterpret_cast<void**>(thestacks.m_pEntries), stacknumb, stack));
    RValue taken;
    if (s != nullptr && s->Pop(&taken)) {
        // The fields are copied out with the kind masked, which hands the popped reference to the
        // caller. An empty stack or a bad handle returns undefined.
        out.kind = taken.kind & KIND_MASK;
        out.flags = taken.flags;
        out.v64 = taken.v64;
    }
    return out;
}

DS_NATIVE(F_DsStackCreate)
{
    SetReal(result, VXQSL_ds_stack_create());
}

DS_NATIVE(F_DsStackDestroy)
{
    if (CDS_Stack* s = StackArg(args, 0)) {
        // The slot is emptied before deletion so the handle no longer reaches the stack.
        thestacks.m_pEntries[VXGetInt32(args, 0)] = nullptr;
        delete s;
    }
}

DS_NATIVE(F_DsStackClear)
{
    if (CDS_Stack* s = StackArg(args, 0)) s->Clear();
}

DS_NATIVE(F_DsStackCopy)
{
    CDS_Stack* d = StackArg(args, 0);
    if (d == nullptr) return;
    if (CDS_Stack* s = StackArg(args, 1)) d->Assign(s);
}

DS_NATIVE(F_DsStackSize)
{
    SetReal(result, 0);
    if (CDS_Stack* s = StackArg(args, 0)) SetReal(result, s->Size());
}

DS_NATIVE(F_DsStackEmpty)
{
    SetReal(result, 0);
    if (CDS_Stack* s = StackArg(args, 0)) SetReal(result, s->Empty() ? 1 : 0);
}

DS_NATIVE(F_DsStackPush)
{
    // With the handle alone the stack stays unchanged; a bad handle still raises the error.
    if (argc < 1) return;
    CDS_Stack* s = StackArg(args, 0);
    if (s == nullptr) return;
    for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}

DS_NATIVE(F_DsStackPop)
{
    CDS_Stack* s = StackArg(args, 0);
    RValue taken;
    if (s != nullptr && s->Pop(&taken)) SetTaken(result, taken);
}

DS_NATIVE(F_DsStackTop)
{
    CDS_Stack* s = StackArg(args, 0);
    if (s != nullptr && s->Top() != nullptr) SetCopy(result, s->Top());
}

DS_NATIVE(F_DsStackWrite)
{
    if (CDS_Stack* s = StackArg(args, 0)) {
        std::string text;
        s->WriteToString(text);
        SetString(result, text);
    }
}

DS_NATIVE(F_DsStackRead)
{
    CDS_Stack* s = StackArg(args, 0);
    if (s == nullptr || argc < 2 || KIND_RValue(&args[1]) != VALUE_STRING) return;
    // A third argument above zero forces the legacy version 1 encoding. A refused text leaves the
    // stack as it was and sets no result.
    s->ReadFromString(StringText(&args[1]), argc > 2 && VXGetInt32(args, 2) > 0);
}
