#include "buffer/value_serialise.h"

#include "buffer/buffer.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/ref_string.h"

namespace {

// Deeper nesting than this is refused: a damaged save must not run the reader off its stack.
constexpr int kMaxDepth = 1024;

void WriteItem(IBuffer* buffer, eBuffer_Type type, RValue item)
{
    buffer->Write(type, &item);
}

bool IsStorableKind(uint32_t word)
{
    return word <= VALUE_REF || word == VALUE_UNSET;
}

// Bytes the rest of the buffer holds.
int64_t Remaining(const IBuffer* buffer)
{
    const int64_t r = int64_t(buffer->m_Size) - buffer->m_BufferIndex;
    return r > 0 ? r : 0;
}

bool ReadItem(IBuffer* buffer, eBuffer_Type type, RValue* out)
{
    SetUndefined(out);
    if (buffer->Read(type, out) != 0) {
        FREE_RValue(out);
        SetUndefined(out);
        return false;
    }
    return true;
}

// Frees the arrays of a value that nothing but the reader has seen, and leaves it undefined.
void FreeUnpublished(RValue* value)
{
    if (KIND_RValue(value) == VALUE_ARRAY && value->pArray != nullptr) {
        RefDynamicArrayOfRValue* array = value->pArray;
        for (int i = 0; i < array->length; ++i) FreeUnpublished(&array->m_Array[i]);
        VXObjectBase::Free(array, false);
    } else {
        FREE_RValue(value);
    }
    SetUndefined(value);
}

// Registers every array of a value that has been read in full under its parent.
void Publish(const RValue* value, VXObjectBase* parent)
{
    if (KIND_RValue(value) != VALUE_ARRAY || value->pArray == nullptr) return;
    RefDynamicArrayOfRValue* array = value->pArray;
    DeterminePotentialRoot(parent, array);
    for (int i = 0; i < array->length; ++i) Publish(&array->m_Array[i], array);
}

bool Read(RValue* value, IBuffer* buffer, int depth)
{
    value->v64 = 0;
    value->kind = VALUE_UNDEFINED;
    RValue item;
    if (!ReadItem(buffer, eBuffer_S32, &item)) return false;
    const auto word = static_cast<uint32_t>(INT32_RValue(&item));
    if (!IsStorableKind(word)) return false;
    switch (word) {
    case VALUE_REAL:
    case VALUE_BOOL:
        if (!ReadItem(buffer, eBuffer_F64, &item)) return false;
        value->val = item.val;
        value->kind = word;
        return true;
    case VALUE_STRING: {
        if (!ReadItem(buffer, eBuffer_String, &item)) return false;
        // The string record moves from the scratch value into the result.
        value->pRefString = item.pRefString;
        value->kind = VALUE_STRING;
        return true;
    }
    case VALUE_INT32:
        if (!ReadItem(buffer, eBuffer_S32, &item)) return false;
        value->v64 = 0;
        value->v32 = INT32_RValue(&item);
        value->kind = VALUE_INT32;
        return true;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        if (!ReadItem(buffer, eBuffer_U64, &item)) return false;
        value->v64 = item.v64;
        value->kind = word;
        return true;
    case VALUE_ARRAY: {
        if (depth >= kMaxDepth || !ReadItem(buffer, eBuffer_S32, &item)) return false;
        const int32_t count = INT32_RValue(&item);
        // Every element takes at least its 4-byte kind word.
        if (count < 0 || count > ARRAY_MAX_LENGTH || int64_t(count) * 4 > Remaining(buffer)) return false;
        // Arrays stay unpublished (no write barrier) until the whole value has been read, so that
        // a damaged buffer's partial arrays can be freed at once rather than left to the collector.
        RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
        value->pArray = array;
        value->kind = VALUE_ARRAY;
        Array_SetLength(array, count);
        for (int i = 0; i < count; ++i) {
            RValue* element = &array->m_Array[i];
            if (!Read(element, buffer, depth + 1)) {
                FreeUnpublished(value);
                return false;
            }
            element->flags = 0;
        }
        return true;
    }
    default:
        // Kinds without a buffer form come back with a zero payload.
        value->kind = word;
        return true;
    }
}

}  // namespace

void RValue_Serialise(const RValue* value, IBuffer* buffer)
{
    const uint32_t word = value->kind;
    WriteItem(buffer, eBuffer_U32, Int64RValue(word));
    switch (word) {
    case VALUE_REAL:
    case VALUE_BOOL:
        WriteItem(buffer, eBuffer_F64, RealRValue(value->val));
        break;
    case VALUE_STRING: {
        const char* text = StringText(value);
        buffer->Write(text);
        break;
    }
    case VALUE_ARRAY: {
        // An array value without an array is written as an empty array, so that the reader,
        // which always expects a count after the kind word, stays in step.
        RefDynamicArrayOfRValue* array = value->pArray;
        const int count = array != nullptr ? array->length : 0;
        WriteItem(buffer, eBuffer_S32, RealRValue(count));
        for (int i = 0; i < count; ++i) RValue_Serialise(&array->m_Array[i], buffer);
        break;
    }
    case VALUE_INT32:
        WriteItem(buffer, eBuffer_S32, RealRValue(value->v32));
        break;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        WriteItem(buffer, eBuffer_U64, Int64RValue(value->v64));
        break;
    default:
        break;
    }
}

bool RValue_DeSerialise(RValue* value, IBuffer* buffer, VXObjectBase* parent)
{
    const uint32_t flags = value->flags;
    const bool ok = Read(value, buffer, 0);
    if (ok) Publish(value, parent);
    else SetUndefined(value);
    value->flags = ok ? flags : 0;
    return ok;
}
