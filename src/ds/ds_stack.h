// Last-in-first-out stacks of script values.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_native.h"
#include "value/rvalue.h"

class CGCGeneration;
class DS_GCProxy;

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Hands the top value over to out (the stack keeps no reference); false when empty.
    bool Pop(RValue* out);
    RValue* Top() const { return m_count > 0 ? &m_pItems[m_count - 1] : nullptr; }
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }
    int Capacity() const { return m_capacity; }
    void Clear();
    void Assign(const CDS_Stack* source);
    void WriteToString(std::string& out) const;
    bool ReadFromString(const char* text, bool legacy);

    // Collector hooks: every live value is marked (children only) or added as a root.
    // Queues every live value for marking with the proxy as owner (the proxy's own marking).
    void Mark4GC(uint32_t* bitmap, int bitCount) const;
    void MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount) const;
    void Add4GC(CGCGeneration* gen) const;
    // Made by the first store of an array, struct or accessor; detached by Clear and the destructor.
    DS_GCProxy* m_pProxy = nullptr;
private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_pItems = nullptr;
};

// Grows a value array to capacity cells; new cells read as the real 0. Refuses absurd sizes.
RValue* DS_GrowCells(RValue* cells, int32_t oldCapacity, int64_t capacity);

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
