/*
 * Reads an object's variable by id: its own cell first, then each prototype up the chain, and,
 * when prepare is set, a new empty array made in the object itself. While the read runs, the
 * global read container names the object whose cell is being read, and a scope object puts back
 * the previous value on every return.
 */
#include "value/object_read.h"

#include "value/array.h"
#include "value/gc.h"
#include "value/object_base.h"

namespace {

// Records the object whose cell is being read and puts the previous one back on every exit.
class ReadContainerScope {
public:
    explicit ReadContainerScope(VXObjectBase* obj) : m_previous(g_pGetRValueContainer) { g_pGetRValueContainer = obj; }
    ~ReadContainerScope() { g_pGetRValueContainer = m_previous; }
    void Set(VXObjectBase* obj) { g_pGetRValueContainer = obj; }
    ReadContainerScope(const ReadContainerScope&) = delete;
    ReadContainerScope& operator=(const ReadContainerScope&) = delete;

private:
    VXObjectBase* m_previous;
};

}  // namespace

bool Object_GetVariable(VXObjectBase* obj, int id, int index, RValue* out, bool prepare, bool grow)
{
    FREE_RValue(out);
    SetUnset(out);
    if (obj == nullptr) return false;

    ReadContainerScope container(obj);
    if (RValue* cell = ObjectVarReadCell(obj, id)) return GET_RValue(out, cell, obj, index, prepare, grow);

    for (VXObjectBase* p = obj->m_prototype; p != nullptr; p = p->m_prototype) {
        if (RValue* cell = ObjectVarReadCell(p, id)) {
            // The container becomes the prototype that holds the cell, but GET_RValue is still
            // given obj itself.
            container.Set(p);
            return GET_RValue(out, cell, obj, index, prepare, grow);
        }
    }

    if (!prepare) return false;
    RValue* cell = ObjectVarCell(obj, id);
    // The fresh cell is released before the new array is stored in it, and the collector is then
    // told that obj now refers to the array.
    FREE_RValue(cell);
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    cell->pArray = array;
    cell->kind = VALUE_ARRAY;
    DeterminePotentialRoot(obj, array);
    return GET_RValue(out, cell, obj, index, prepare, grow);
}
