#include "value/array.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include "platform/hash_map.h"
#include "platform/memory_manager.h"
#include "platform/error_raise.h"
#include "value/global_scope.h"
#include "value/variable_names.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/value_hash.h"
#include "value/vx_rvalue.h"

bool g_fCopyOnWriteEnabled = true;
int64_t g_CurrentArrayOwner = 0;
VXObjectBase* g_pGetRValueContainer = nullptr;
VXObjectBase* g_pArraySetContainer = nullptr;

bool g_fIndexOutOfRange = false;
int g_nIndexOutOfRange1 = 0;
int g_nIndexOutOfRange2 = 0;
int g_nMaxIndexRange1 = 0;
int g_nMaxIndexRange2 = 0;

std::unordered_map<RValue, RValue, hashRValue, equalsRValue> g_recursiveReferenceMap;

namespace {

inline bool IsArrayValue(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_ARRAY; }

bool HoldsPropertyObject(const RValue* v)
{
    return v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// Variables 0, 1 and 2 of a property object: owner, getter, setter, each a pointer value.
void* PropertyVariable(VXObjectBase* property, int id)
{
    RValue* cell = property->InternalGetVXVarRefL(id);
    return (cell != nullptr && (cell->kind & KIND_MASK) == VALUE_PTR) ? cell->ptr : nullptr;
}

// The object a property runs on: its owner, or for an unbound property whatever it was read through.
VXObjectBase* PropertyBinding(VXObjectBase* property, VXObjectBase* self)
{
    auto* owner = static_cast<VXObjectBase*>(PropertyVariable(property, 0));
    return owner != nullptr ? owner : self;
}

// Compiled code sees every script object through the instance type.
inline CInstance* AsInstance(VXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

VXObjectBase* ParentOrGlobal(VXObjectBase* parent) { return parent != nullptr ? parent : g_pGlobal; }

void SetIndexError(int index, int max)
{
    g_fIndexOutOfRange = true;
    g_nIndexOutOfRange1 = index;
    g_nIndexOutOfRange2 = 0;
    g_nMaxIndexRange1 = max;
    g_nMaxIndexRange2 = -1;
}

void SetRealZero(RValue* v)
{
    FREE_RValue(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_REAL;
}

// v's old payload is released and v holds a new empty array, registered under parent.
// The flags word stays: in a struct cell it carries the property attributes.
RefDynamicArrayOfRValue* MakeArrayIn(RValue* v, VXObjectBase* parent)
{
    FREE_RValue(v);
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    v->pArray = a;
    v->kind = VALUE_ARRAY;
    DeterminePotentialRoot(parent, a);
    return a;
}

// Makes the array newLength cells long (new cells read as the real 0). The caller releases
// cells that a shrink cuts off. The block grows by half again at least, so appends cost
// amortised constant time instead of a copy per element. False, with nothing changed, when the
// block cannot be had.
bool ResizeBlock(RefDynamicArrayOfRValue* a, int newLength)
{
    if (newLength == a->length) return true;
    if (newLength == 0) {
        MemoryManager::Free(a->m_Array);
        a->m_Array = nullptr;
        a->length = 0;
        a->m_capacity = 0;
        return true;
    }
    if (newLength < a->length) {
        std::memset(static_cast<void*>(a->m_Array + newLength), 0,
                    sizeof(RValue) * static_cast<size_t>(a->length - newLength));
        a->length = newLength;
        return true;
    }
    if (newLength <= a->m_capacity) {
        a->length = newLength;
        return true;
    }
    int64_t capacity = static_cast<int64_t>(a->m_capacity) + a->m_capacity / 2;
    if (capacity < newLength) capacity = newLength;
    if (capacity > ARRAY_MAX_LENGTH) capacity = ARRAY_MAX_LENGTH;
    void* block = MemoryManager::ReAlloc(a->m_Array, sizeof(RValue) * static_cast<size_t>(capacity), __FILE__,
                                         __LINE__, true);
    if (block == nullptr) {
        VXError("unable to grow array to %d elements", newLength);
        return false;
    }
    a->m_Array = static_cast<RValue*>(block);
    a->length = newLength;
    a->m_capacity = static_cast<int32_t>(capacity);
    return true;
}

// Grows the array so that index is inside it. An index the runner will not allocate for raises
// an error; false then, with nothing changed.
bool GrowForIndex(RefDynamicArrayOfRValue* a, int index)
{
    if (index < a->length) return true;
    if (index >= ARRAY_MAX_LENGTH) {
        VXError("array index %d out of range", index);
        return false;
    }
    return ResizeBlock(a, index + 1);
}

// Where a cell of the old block lies in the new one, when the block moved.
RValue* Relocated(const RValue* cell, uintptr_t oldBlock, int oldLength, const RValue* newBlock)
{
    const auto p = reinterpret_cast<uintptr_t>(cell);
    if (oldLength > 0 && p >= oldBlock && p < oldBlock + sizeof(RValue) * static_cast<size_t>(oldLength))
        return const_cast<RValue*>(newBlock) + (p - oldBlock) / sizeof(RValue);
    return const_cast<RValue*>(cell);
}

bool ShouldCopyForWrite(const RefDynamicArrayOfRValue* a)
{
    return g_fCopyOnWriteEnabled && a->m_Owner != g_CurrentArrayOwner && a->m_refCount != 1;
}

// The value's array is replaced by a private copy, registered under parent.
RefDynamicArrayOfRValue* CopyForWrite(RValue* v, VXObjectBase* parent)
{
    RefDynamicArrayOfRValue* copy = CopyRefArrayAndUnref(v->pArray, g_CurrentArrayOwner, 0, ARRAY_COPY_ALL);
    v->pArray = copy;
    DeterminePotentialRoot(parent, copy);
    return copy;
}

// The index as a 64-bit integer value, sign-extended (no index gives -2147483648).
VXRValue IndexArgument(int index)
{
    return VXRValue(static_cast<int64_t>(index));
}

void CloneVariables(VXObjectBase* clone, VXObjectBase* source, CInstance* self, CInstance* other, double depth);

}  // namespace

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : VXObjectBase(0, VALUE_UNSET)
{
    m_kind = OBJECT_KIND_ARRAY;
    GCRegisterNewObject(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    for (int i = 0; i < length; ++i) {
        FREE_RValue(&m_Array[i]);
        SetUndefined(&m_Array[i]);
    }
    MemoryManager::Free(m_Array);
    m_Array = nullptr;
    length = 0;
    m_capacity = 0;
}

bool RefDynamicArrayOfRValue::Mark4GC(uint32_t* bitmap, int bitCount)
{
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    // Each element's object is read to decide whether to queue it, and a long array's objects lie
    // all over the heap: they are requested ahead so that the cache misses overlap.
    constexpr int kAhead = 16;
    for (int i = 0; i < length; ++i) {
        if (i + kAhead < length) {
            const RValue& ahead = m_Array[i + kAhead];
            const uint32_t kind = ahead.kind & KIND_MASK;
            if ((kind == VALUE_OBJECT || kind == VALUE_ARRAY) && ahead.ptr != nullptr)
                __builtin_prefetch(&static_cast<const VXObjectBase*>(ahead.pObj)->m_flags);
        }
        AddGCRefRValue(&m_Array[i], this);
    }
    // An element costs about a quarter of a traced object: one read of what it holds.
    g_GCmarkExtraWork += length / 4;
    return true;
}

void RefDynamicArrayOfRValue::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void RefDynamicArrayOfRValue::ThreadFree(bool keepMap, GCContext* ctx)
{
    FreeVars(this, keepMap, ctx);
    for (int i = 0; i < length; ++i) {
        RValue* element = &m_Array[i];
        const uint32_t kind = element->kind & KIND_MASK;
        // The thread changes no reference count: the main thread drops these later.
        if (ctx != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
            ctx->AddRValToDecRef(element, false);
        } else {
            FREE_RValue(element);
            SetUndefined(element);
        }
    }
    length = 0;
    if (ctx == nullptr) {
        delete this;
    } else {
        ctx->AddArrayToFree(this);
    }
}

RefDynamicArrayOfRValue* ARRAY_RefAlloc()
{
    auto* a = new RefDynamicArrayOfRValue();
    a->m_refCount = 1;
    a->m_Owner = 0;
    return a;
}

void Array_SetLength(RefDynamicArrayOfRValue* a, int newLength)
{
    if (newLength < 0) newLength = 0;
    if (newLength > ARRAY_MAX_LENGTH) {
        VXError("array size too large");
        return;
    }
    for (int i = newLength; i < a->length; ++i) SetRealZero(&a->m_Array[i]);
    ResizeBlock(a, newLength);
}

void GET_RValue_Property(RValue* dst, RValue* src, VXObjectBase* self, int index)
{
    if (!HoldsPropertyObject(src)) {
        COPY_RValue(dst, src);
        return;
    }
    VXObjectBase* property = src->pObj;
    auto getter = reinterpret_cast<PFUNC_VXC_SCRIPT>(PropertyVariable(property, 1));
    if (getter == nullptr) {
        VXError("Unable to get property");
        return;
    }
    VXObjectBase* bound = PropertyBinding(property, self);
    if (bound == nullptr) {
        VXError("Dynamically bound property called with NULL self");
        return;
    }
    VXRValue indexArg = IndexArgument(index);
    VXRValue* args[1] = {&indexArg};
    getter(AsInstance(bound), AsInstance(bound), *static_cast<VXRValue*>(dst), 1, args);
    const uint32_t kind = dst->kind & KIND_MASK;
    if ((kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && dst->pObj != nullptr)
        DeterminePotentialRoot(GetContextStackTop(), kind == VALUE_ARRAY ? dst->pArray : dst->pObj);
}

void SET_RValue_Property(RValue* dst, RValue* src, VXObjectBase* self, int index)
{
    if (!HoldsPropertyObject(dst)) {
        if (dst != src) COPY_RValue(dst, src);
        return;
    }
    VXObjectBase* property = dst->pObj;
    auto setter = reinterpret_cast<PFUNC_VXC_SCRIPT>(PropertyVariable(property, 2));
    if (setter == nullptr) {
        VXError("Unable to set property");
        return;
    }
    VXObjectBase* bound = PropertyBinding(property, self);
    if (bound == nullptr) {
        VXError("Dynamically bound property called with NULL self");
        return;
    }
    VXRValue result(0.0);
    VXRValue indexArg = IndexArgument(index);
    VXRValue* args[2] = {static_cast<VXRValue*>(src), &indexArg};
    setter(AsInstance(bound), AsInstance(bound), result, 1, args);
}

bool GET_RValue(RValue* dst, RValue* src, VXObjectBase* self, int index, bool prepare, bool grow)
{
    const bool indexed = index != ARRAY_INDEX_NO_INDEX;
    if (!IsArrayValue(src)) {
        if (indexed && prepare) {
            MakeArrayIn(src, ParentOrGlobal(g_pGetRValueContainer));
        } else {
            if (indexed && !HoldsPropertyObject(src)) VXError("trying to index a variable which is not an array");
            GET_RValue_Property(dst, src, self, index);
            return true;
        }
    } else if (!indexed) {
        if (src->pArray != nullptr) Array_SetOwner(src->pArray);
        COPY_RValue(dst, src);
        return true;
    }

    RefDynamicArrayOfRValue* a = src->pArray;
    if (a != nullptr) Array_SetOwner(a);
    if (index < 0 || a == nullptr) {
        SetIndexError(index, a != nullptr ? a->length : 0);
        SetRealZero(dst);
        return false;
    }
    if (prepare && grow) {
        // The reference count is not consulted: the nested write must not reach a shared inner
        // array. The copy comes before the growth, which would otherwise lengthen the array of
        // every other value sharing it.
        if (g_fCopyOnWriteEnabled && a->m_Owner != g_CurrentArrayOwner)
            a = CopyForWrite(src, ParentOrGlobal(g_pGetRValueContainer));
        if (!GrowForIndex(a, index)) {
            SetIndexError(index, a->length);
            SetRealZero(dst);
            return false;
        }
    }
    if (index >= a->length) {
        SetIndexError(index, a->length);
        SetRealZero(dst);
        return false;
    }

    RValue* element = &a->m_Array[index];
    if (!prepare) {
        GET_RValue_Property(dst, element, self, index);
        g_pArraySetContainer = nullptr;
        return true;
    }
    if (!IsArrayValue(element) || element->pArray == nullptr) {
        MakeArrayIn(element, a);
        element->flags = 0;
    }
    FREE_RValue(dst);
    dst->ptr = element;
    dst->flags = 0;
    dst->kind = VALUE_PTR;
    g_pArraySetContainer = a;
    return true;
}

void SET_RValue_Array(RValue* dst, RValue* src, VXObjectBase* self, int index)
{
    if (!IsArrayValue(dst) || dst->pArray == nullptr) {
        MakeArrayIn(dst, ParentOrGlobal(GetContextStackTop()));
        Array_SetOwner(dst->pArray);
    }
    RefDynamicArrayOfRValue* a = dst->pArray;
    if (a->m_flags & ARRAY_FLAG_IMMUTABLE) {
        VXError("Unable to write to immutable array");
        return;
    }
    if (index >= a->length) {
        const auto oldBlock = reinterpret_cast<uintptr_t>(a->m_Array);
        const int oldLength = a->length;
        if (!GrowForIndex(a, index)) return;
        // src may be an element of this very array: read it where the block now is.
        src = Relocated(src, oldBlock, oldLength, a->m_Array);
    }
    if (index < 0) {
        SetIndexError(index, a->length);
        return;
    }
    ContextStackScope scope(a);
    SET_RValue_Property(&a->m_Array[index], src, self, index);
}

void SET_RValue(RValue* dst, RValue* src, VXObjectBase* self, int index)
{
    const bool indexed = index != ARRAY_INDEX_NO_INDEX;
    if (!IsArrayValue(dst) && !indexed) {
        SET_RValue_Property(dst, src, self, ARRAY_INDEX_NO_INDEX);
        return;
    }
    if (HoldsPropertyObject(dst)) {
        SET_RValue_Property(dst, src, self, index);
        return;
    }
    if (IsArrayValue(dst) && !indexed) {
        if (IsArrayValue(src) && src->pArray != nullptr) Array_SetOwner(src->pArray);
        COPY_RValue(dst, src);
        return;
    }
    if (IsArrayValue(dst) && dst->pArray != nullptr) {
        if (ShouldCopyForWrite(dst->pArray)) CopyForWrite(dst, ParentOrGlobal(GetContextStackTop()));
        Array_SetOwner(dst->pArray);
        SET_RValue_Array(dst, src, self, index);
        return;
    }
    // Writing with an index into a plain value makes it an array. When src is that very value,
    // its old contents are what gets stored, so they are held before the value lets go of them.
    VXRValue held;
    if (src == dst) {
        held = VXRValue(*src);
        src = &held;
    }
    MakeArrayIn(dst, ParentOrGlobal(GetContextStackTop()));
    Array_SetOwner(dst->pArray);
    SET_RValue_Array(dst, src, self, index);
}

RValue* ARRAY_RVAL_RValue(const RValue* v, int index)
{
    if ((v->kind & KIND_MASK) == VALUE_UNSET) {
        VXError("ARRAY argument is unset");
        return nullptr;
    }
    if (!IsArrayValue(v) || v->pArray == nullptr) return nullptr;
    RefDynamicArrayOfRValue* a = v->pArray;
    if (index < 0 || index >= a->length) return nullptr;
    return &a->m_Array[index];
}

RValue* ARRAY_LVAL_RValue(VXRValue* v, int index)
{
    RefDynamicArrayOfRValue* a;
    if (!IsArrayValue(v) || v->pArray == nullptr) {
        a = MakeArrayIn(v, ParentOrGlobal(GetContextStackTop()));
        a->m_Owner = g_CurrentArrayOwner;
    } else {
        a = v->pArray;
        if (ShouldCopyForWrite(a)) a = CopyForWrite(v, ParentOrGlobal(GetContextStackTop()));
        Array_SetOwner(a);
    }
    if (a->m_flags & ARRAY_FLAG_IMMUTABLE) {
        VXError("Unable to write to immutable array");
        return nullptr;
    }
    if (index >= a->length && !GrowForIndex(a, index)) return nullptr;
    if (index < 0) return nullptr;
    return &a->m_Array[index];
}

RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* src, int64_t owner, int start, int count)
{
    if (src == nullptr) return nullptr;
    // Only elements that exist are copied: a range reaching past the source is cut at its end.
    const int available = src->length - (start < 0 ? 0 : (start > src->length ? src->length : start));
    const int first = src->length - available;
    const int n = (count < 0) ? 0 : (count > available ? available : count);

    RefDynamicArrayOfRValue* copy = ARRAY_RefAlloc();
    copy->m_Owner = owner;
    if (n > 0 && ResizeBlock(copy, n)) {
        ContextStackScope scope(copy);
        for (int i = 0; i < n; ++i) COPY_RValue(&copy->m_Array[i], &src->m_Array[first + i]);
    }
    Array_DecRef(src);
    return copy;
}

void DEEP_COPY_RValue(RValue* dst, const RValue* src)
{
    const uint32_t kindWord = src->kind;
    const uint32_t flags = src->flags;
    switch (kindWord & KIND_MASK) {
    case VALUE_STRING:
        dst->pRefString = src->pRefString;
        if (dst->pRefString != nullptr) dst->pRefString->inc();
        break;
    case VALUE_ARRAY:
        dst->pArray = CopyRefArrayAndUnref(src->pArray, g_CurrentArrayOwner, 0, ARRAY_COPY_ALL);
        if (dst->pArray != nullptr) DeterminePotentialRoot(GetContextStackTop(), dst->pArray);
        break;
    case VALUE_INT32: {
        const int32_t n = src->v32;
        dst->v64 = 0;
        dst->v32 = n;
        break;
    }
    default:
        dst->v64 = src->v64;
        break;
    }
    dst->kind = kindWord;
    dst->flags = flags;
}

size_t hashRValue::operator()(const RValue& v) const
{
    return HASH_RValue(&v);
}

bool equalsRValue::operator()(const RValue& a, const RValue& b) const
{
    return VXCompareVal(a, b, g_QSLMathEpsilon, false) == 0;
}

void Variable_Clone(RValue& dst, CInstance* self, CInstance* other, RValue* src, double depth)
{
    const uint32_t kind = src->kind & KIND_MASK;
    // Only arrays and objects are ever recorded; looking anything else up could only match by
    // accident (undefined equals a null array) or raise the hash's unset error.
    const bool container = (kind == VALUE_ARRAY || kind == VALUE_OBJECT) && src->ptr != nullptr;
    if (container) {
        auto it = g_recursiveReferenceMap.find(*src);
        if (it != g_recursiveReferenceMap.end()) {
            COPY_RValue(&dst, &it->second);
            return;
        }
    }
    if (kind == VALUE_UNSET) {
        VXError("STRING argument is unset");
        return;
    }
    if (kind > VALUE_REF) return;

    // Null arrays and objects have nothing to clone and are shared like plain values. A depth
    // that is not a number counts as 0 rather than as no limit.
    if (!container || !(depth > 0)) {
        switch (kind) {
        case VALUE_REAL: case VALUE_STRING: case VALUE_PTR: case VALUE_UNDEFINED: case VALUE_INT32:
        case VALUE_INT64: case VALUE_BOOL: case VALUE_REF: case VALUE_ARRAY: case VALUE_OBJECT:
            COPY_RValue(&dst, src);
            break;
        default:
            break;
        }
        return;
    }

    const RValue source = *src;
    if (kind == VALUE_ARRAY) {
        MakeArrayIn(&dst, ParentOrGlobal(GetContextStackTop()));
        dst.flags = source.flags;
        dst.pArray->m_Owner = g_CurrentArrayOwner;
        g_recursiveReferenceMap.emplace(source, dst);
        RefDynamicArrayOfRValue* from = source.pArray;
        for (int i = from->length - 1; i >= 0; --i) {
            VXRValue element(0.0);
            Variable_Clone(element, self, other, &from->m_Array[i], depth - 1);
            SET_RValue_Array(&dst, &element, nullptr, i);
        }
        return;
    }

    VXObjectBase* from = source.pObj;
    VXObjectBase* clone = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    FREE_RValue(&dst);
    dst.pObj = clone;
    dst.flags = source.flags;
    dst.kind = VALUE_OBJECT;
    DeterminePotentialRoot(ParentOrGlobal(GetContextStackTop()), clone);
    clone->m_class = from->m_class;
    clone->m_prototype = from->m_prototype;
    DeterminePotentialRoot(clone, clone->m_prototype);
    g_recursiveReferenceMap.emplace(source, dst);
    CloneVariables(clone, from, self, other, depth);
}

namespace {

// The clone's own cell for id, written as a variable store writes it.
void StoreVariable(VXObjectBase* obj, int id, RValue* value)
{
    ContextStackScope scope(obj);
    SET_RValue(obj->InternalGetVXVarRefL(id), value, obj, ARRAY_INDEX_NO_INDEX);
}

void CloneVariables(VXObjectBase* clone, VXObjectBase* source, CInstance* self, CInstance* other, double depth)
{
    CHashMap<int, RValue*, 3>* map = source->m_yyvarsMap;
    if (map == nullptr) return;
    for (int i = 0; i < map->m_curSize; ++i) {
        const auto& entry = map->m_elements[i];
        if (entry.hash == 0 || entry.v == nullptr) continue;
        RValue* cell = entry.v;
        if (cell->kind == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
            StoreVariable(clone, entry.k, cell);
            // Only real method objects have a bound self to look at.
            auto* method = dynamic_cast<CScriptRef*>(cell->pObj);
            if (method != nullptr && method->m_boundThis.kind == VALUE_OBJECT && method->m_boundThis.pObj == source) {
                RValue rebound;
                rebound.pObj = RebindMethod(method, clone);
                rebound.flags = cell->flags;
                rebound.kind = VALUE_OBJECT;
                StoreVariable(clone, entry.k, &rebound);
            }
            continue;
        }
        VXRValue value(0.0);
        Variable_Clone(value, self, other, cell, depth - 1);
        StoreVariable(clone, entry.k, &value);
    }
}

}  // namespace

void CreateArray(RValue* value, int count, ...)
{
    if (count < 0) count = 0;
    if (count > ARRAY_MAX_LENGTH) {
        VXError("array size too large");
        return;
    }
    RefDynamicArrayOfRValue* a = MakeArrayIn(value, GetContextStackTop());
    value->flags = 0;
    if (!ResizeBlock(a, count)) return;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        a->m_Array[i].val = va_arg(args, double);
        a->m_Array[i].kind = VALUE_REAL;
    }
    va_end(args);
}

void AddRValueToArray(RefDynamicArrayOfRValue* a, const RValue* v)
{
    if (a->length >= ARRAY_MAX_LENGTH) {
        VXError("array size too large");
        return;
    }
    const auto oldBlock = reinterpret_cast<uintptr_t>(a->m_Array);
    const int n = a->length;
    if (!ResizeBlock(a, n + 1)) return;
    // Appending one of the array's own elements: the block has moved under it.
    v = Relocated(v, oldBlock, n, a->m_Array);
    SetUndefined(&a->m_Array[n]);
    ContextStackScope scope(a);
    COPY_RValue(&a->m_Array[n], v);
}

void AddRValueToArray(RValue* arrayValue, RValue* v)
{
    if (arrayValue == nullptr || v == nullptr || !IsArrayValue(arrayValue) || arrayValue->pArray == nullptr) return;
    AddRValueToArray(arrayValue->pArray, v);
}

void ResizeArray(RefDynamicArrayOfRValue* a, int length)
{
    Array_SetLength(a, length);
}

int ArrayGetLength(RValue* v)
{
    if (!IsArrayValue(v) || v->pArray == nullptr) return -1;
    return v->pArray->length;
}

int cmp_ascending(const void* a, const void* b)
{
    return VXCompareVal(*static_cast<const RValue*>(a), *static_cast<const RValue*>(b), g_QSLMathEpsilon, false);
}

int cmp_descending(const void* a, const void* b)
{
    return -cmp_ascending(a, b);
}

void VXDuplicateMultiply(VXRValue* v, const VXRValue& text)
{
    const int32_t n = INT32_RValue(v);
    const char* piece = (KIND_RValue(&text) == VALUE_STRING) ? StringText(&text) : nullptr;
    const size_t pieceLength = piece != nullptr ? std::strlen(piece) : 0;
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    if (pieceLength != 0 && count > static_cast<size_t>(INT32_MAX) / pieceLength) {
        VXError("string too long: %zu copies of %zu bytes", count, pieceLength);
        return;
    }
    const size_t total = pieceLength * count;
    // Built before v lets go of its payload: text may be v's own string.
    auto* out = static_cast<char*>(VX_MM_ALLOC(total + 1, false));
    for (size_t i = 0; i < count && pieceLength != 0; ++i) std::memcpy(out + i * pieceLength, piece, pieceLength);
    out[total] = '\0';
    RefString* record = RefString::Adopt(out, static_cast<int32_t>(total));
    FREE_RValue(v);
    v->pRefString = record;
    v->flags = 0;
    v->kind = VALUE_STRING;
}

CScriptRef* RebindMethod(const CScriptRef* method, VXObjectBase* self)
{
    auto* copy = new CScriptRef(g_nInstanceVariables, static_cast<int>(VALUE_UNSET));
    copy->m_class = method->m_class;
    copy->m_callCpp = method->m_callCpp;
    copy->m_callScript = method->m_callScript;
    copy->m_callVXC = method->m_callVXC;
    {
        ContextStackScope scope(copy);
        COPY_RValue(&copy->m_scope, &method->m_scope);
    }
    copy->m_tag = method->m_tag;
    copy->m_pStaticObject = method->m_pStaticObject;
    DeterminePotentialRoot(copy, copy->m_pStaticObject);
    copy->m_hasInstance = method->m_hasInstance;
    copy->m_construct = method->m_construct;
    copy->m_boundThis.pObj = self;
    copy->m_boundThis.flags = 0;
    copy->m_boundThis.kind = VALUE_OBJECT;
    DeterminePotentialRoot(copy, self);
    return copy;
}
