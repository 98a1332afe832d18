/*
 * Holds the out-of-line halves of releasing and copying script values, and names value kinds.
 * FREE_RValue__Pre drops a string's count, an array's reference or an owned pointer object.
 * COPY_RValue_do__Post takes the matching reference for a copy and reports an array or object to
 * the collector as reachable from the destination.
 */
#include "value/rvalue.h"

#include "value/array.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"

void FREE_RValue__Pre(RValue* value)
{
    // The kind is masked to its low 24 bits, so the top byte of the kind word does not change the
    // case.
    switch (value->kind & KIND_MASK) {
    case VALUE_STRING:
        if (value->pRefString) value->pRefString->dec();
        // The kind still says string, so clearing the pointer makes a second release of the same
        // value skip the decrement.
        value->pRefString = nullptr;
        break;
    case VALUE_ARRAY:
        // The pointer stays: the collector owns the array, and copy-on-write reads the stamp later.
        if (value->pArray) {
            Array_DecRef(value->pArray);
            Array_SetOwner(value->pArray);
        }
        break;
    case VALUE_PTR:
        if ((value->flags & RVALUE_FLAG_OWNED) && value->ptr) delete static_cast<RValueOwnedObject*>(value->ptr);
        break;
    default:
        break;
    }
}

void COPY_RValue_do__Post(RValue* dst, const RValue* src)
{
    switch (src->kind & KIND_MASK) {
    case VALUE_STRING:
        dst->pRefString = src->pRefString;
        if (dst->pRefString) dst->pRefString->inc();
        break;
    case VALUE_ARRAY:
        dst->pArray = src->pArray;
        if (dst->pArray) {
            Array_IncRef(dst->pArray);
            Array_SetOwner(dst->pArray);
            // The destination is reported as a potential root at the top of the context stack, as
            // an object is at the next case.
            DeterminePotentialRootAt(GetContextStackTop(), dst->pArray, dst);
        }
        break;
    case VALUE_OBJECT:
        dst->pObj = src->pObj;
        if (dst->pObj) DeterminePotentialRootAt(GetContextStackTop(), dst->pObj, dst);
        break;
    default:
        break;
    }
}

const char* KindName(uint32_t kind)
{
    switch (kind & KIND_MASK) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    case VALUE_REF: return "ref";
    default: return "unknown";
    }
}

namespace {
// Method objects are the callable kind until the call machinery decides callability itself.
bool IsCallableObject(const VXObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF;
}
}

const char* KindName(const RValue* v)
{
    // A method object is named "method" rather than "struct", and every other value falls back to
    // the name of its kind.
    if ((v->kind & KIND_MASK) == VALUE_OBJECT && IsCallableObject(v->pObj)) return "method";
    return KindName(v->kind);
}

void FREE_RValue_Extension(RValue* value)
{
    FREE_RValue(value);
    // Leaving the value undefined with flags 0 makes a second release do nothing, since undefined
    // is not a managed kind.
    SetUndefined(value);
}
