// Last-in-first-out stacks of script values.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_cells.h"
#include "ds/ds_native.h"
#include "value/rvalue.h"

class CDS_Stack : public DS_CellHolder<CDS_Stack, DS_KIND_STACK> {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Hands the top value over to out (the stack keeps no reference); false when empty.
    bool Pop(RValue* out);
    RValue* Top() const { return m_count > 0 ? &m_items[m_count - 1] : nullptr; }
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    int Capacity() const { return m_items.Capacity(); }
    void Clear();
    void Assign(const CDS_Stack* source);
    void WriteToString(std::string& out) const;
    bool ReadFromString(const char* text, bool legacy);
    // Calls f(cells, count) on the live cells (the collector hooks' walk).
    template <typename F> void ForLiveCells(F&& f) const { f(m_items.Data(), m_count); }
private:
    int32_t m_count = 0;
    DS_Cells m_items;
};

// Entries for compiled game code. push: args[0] is the handle, args[1] to args[count - 1] are
// pushed in order. pop: the removed top value, handed to the caller; undefined when empty.
class VXRValue;
int VXQSL_ds_stack_create();
void VXQSL_ds_stack_push(int count, VXRValue** args);
VXRValue VXQSL_ds_stack_pop(int stack);

DS_NATIVE(F_DsStackCreate);
DS_NATIVE(F_DsStackDestroy);
DS_NATIVE(F_DsStackClear);
DS_NATIVE(F_DsStackCopy);
DS_NATIVE(F_DsStackSize);
DS_NATIVE(F_DsStackEmpty);
DS_NATIVE(F_DsStackPush);
DS_NATIVE(F_DsStackPop);
DS_NATIVE(F_DsStackTop);
DS_NATIVE(F_DsStackWrite);
DS_NATIVE(F_DsStackRead);
