// The 16-byte script value shared by the runner and the compiled game code.
#pragma once

#include <cstdint>
#include <cstddef>

class VXObjectBase;
class RefDynamicArrayOfRValue;
template <typename T> struct _RefThing;
using RefString = _RefThing<char const*>;

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_REF = 15,
    VALUE_UNSET = 0x00ffffff,
};

constexpr uint32_t KIND_MASK = 0x00ffffff;
// Bit (kind mod 32) of this mask is set for the kinds that share their payload.
constexpr uint32_t MANAGED_MASK = 0x46;
// Flags bit: a pointer value owns the object it points to.
constexpr uint32_t RVALUE_FLAG_OWNED = 8;

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        RefString* pRefString;
        RefDynamicArrayOfRValue* pArray;
        VXObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "RValue layout");

inline bool IsManagedKind(uint32_t kindWord) { return ((1u << (kindWord & 31)) & MANAGED_MASK) != 0; }
inline bool IsManaged(const RValue* v) { return IsManagedKind(v->kind); }

// Releases what a managed value holds; kind and flags are left for the caller to overwrite.
void FREE_RValue__Pre(RValue* value);
// Releases a managed value in place (inline test first).
inline void FREE_RValue(RValue* value) { if (IsManaged(value)) FREE_RValue__Pre(value); }
// Second half of a copy: writes the payload of a managed kind and takes its reference.
void COPY_RValue_do__Post(RValue* dst, const RValue* src);
// Whole copy into a live value; unmanaged kinds cost no call.
inline void COPY_RValue(RValue* dst, const RValue* src)
{
    // Releasing first would drop the very reference a self-copy is about to take.
    if (dst == src) return;
    if (IsManaged(dst)) FREE_RValue__Pre(dst);
    dst->kind = src->kind;
    dst->flags = src->flags;
    if (IsManagedKind(src->kind))
        COPY_RValue_do__Post(dst, src);
    else
        dst->v64 = src->v64;
}

inline uint32_t KIND_RValue(const RValue* v) { return v->kind & KIND_MASK; }
const char* KindName(const RValue* v);
const char* KindName(uint32_t kind);

double REAL_RValue_Ex(const RValue* v);
inline double REAL_RValue(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

// Base of the objects a pointer value can own (flags bit 3): releasing the value deletes
// the object through this virtual destructor.
class RValueOwnedObject {
public:
    virtual ~RValueOwnedObject() = default;
};

// Value helpers used across the runner.
inline void SetUndefined(RValue* v) { v->v64 = 0; v->flags = 0; v->kind = VALUE_UNDEFINED; }
inline void SetUnset(RValue* v) { v->v64 = 0; v->flags = 0; v->kind = VALUE_UNSET; }
// A plain real value.
inline RValue RealRValue(double d)
{
    RValue v;
    v.v64 = 0;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}
// A plain 64-bit integer value.
inline RValue Int64RValue(int64_t n)
{
    RValue v;
    v.v64 = n;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return v;
}
// A bool: the real 1.0 or 0.0 in the payload, which BOOL_RValue and the comparisons read. Every
// bool of the runner is made here.
inline RValue BoolRValue(bool b, uint32_t flags = 0)
{
    RValue v;
    v.v64 = 0;
    v.val = b ? 1.0 : 0.0;
    v.flags = flags;
    v.kind = VALUE_BOOL;
    return v;
}
// An object value of obj (null allowed) with the given attribute flags.
inline RValue ObjectRValue(VXObjectBase* obj, uint32_t flags = 0)
{
    RValue v;
    v.pObj = obj;
    v.flags = flags;
    v.kind = VALUE_OBJECT;
    return v;
}

// Extension entry: release a value and leave it undefined with flags 0.
void FREE_RValue_Extension(RValue* value);

// A value that native code holds for a while: starts undefined, released however the scope ends.
struct HeldRValue {
    RValue value;
    HeldRValue() { SetUndefined(&value); }
    ~HeldRValue() { FREE_RValue(&value); }
    HeldRValue(const HeldRValue&) = delete;
    HeldRValue& operator=(const HeldRValue&) = delete;
};
