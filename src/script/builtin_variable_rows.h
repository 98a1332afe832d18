// The pieces every folder's built-in variable rows are written with: results, the conversions of
// a new value, the instance a row acts on, counted texts, and the row shapes of a global number,
// a global text record and a variable whose subsystem is not built yet.
#pragma once

#include <cmath>
#include <cstdint>
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/builtin_variables.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace BuiltinRow {

// ---- Results ----

inline void SetReal(RValue* out, double d)
{
    FREE_RValue(out);
    out->v64 = 0;
    out->val = d;
    out->flags = 0;
    out->kind = VALUE_REAL;
}

inline void SetFlag(RValue* out, bool on)
{
    SetReal(out, on ? 1.0 : 0.0);
}

inline void SetKind(RValue* out, uint32_t kind, int64_t payload)
{
    FREE_RValue(out);
    out->v64 = payload;
    out->flags = 0;
    out->kind = kind;
}

// ---- New values ----

// A real as it is, any other kind through the number conversion (which reports a kind without one).
inline double NumberOf(const RValue* value)
{
    return REAL_RValue(value);
}

// Toward zero; out of range (and NaN) gives the lowest 32-bit integer, as the hardware does.
inline int32_t Truncated(double d)
{
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
}

// Nearest, halves to even (the default rounding mode, which the runner never changes).
inline double Rounded(double d)
{
    return std::nearbyint(d);
}

inline int32_t RoundedInt(double d)
{
    return Truncated(Rounded(d));
}

// Set when the rounded number is above 0.
inline bool AsFlag(double d)
{
    return Rounded(d) > 0.0;
}

inline float AsFloat(double d)
{
    return static_cast<float>(d);
}

// A colour is rounded and kept as its 32 bits.
inline uint32_t AsColour(double d)
{
    const double r = Rounded(d);
    return r > -2147483649.0 && r < 4294967296.0 ? static_cast<uint32_t>(static_cast<int64_t>(r)) : 0x80000000u;
}

// Rounded in single precision.
inline float RoundedF(double d)
{
    return std::nearbyintf(static_cast<float>(d));
}

inline int32_t RoundedIntF(double d)
{
    return Truncated(RoundedF(d));
}

// The instance the instance variables act on; anything else (a struct, no self) is refused: the
// fields live only in instances.
inline CInstance* InstanceOf(CInstance* self, const char* name)
{
    const auto* obj = reinterpret_cast<VXObjectBase*>(self);
    if (obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE) return self;
    VXError("built-in variable %s can only be used on an instance", name);
    return nullptr;
}

// A text held as a counted string record: it reads as the empty string while none is held; a
// string shares its own record, any other value is stored as its text.
inline void StoreRecord(RefString*& slot, RValue* value)
{
    RefString* record = nullptr;
    if (KIND_RValue(value) == VALUE_STRING && value->pRefString != nullptr) {
        record = value->pRefString;
        record->inc();
    } else {
        record = RefString::Create(VXGetString(value, 0));
    }
    if (slot != nullptr) slot->dec();
    slot = record;
}

}  // namespace BuiltinRow

// The macros below are used inside a row file's `using namespace BuiltinRow`.

// A global read as a number.
#define VX_GLOBAL_GETTER(fn, expr)               \
    bool fn(CInstance*, int, RValue* out)        \
    {                                            \
        SetReal(out, static_cast<double>(expr)); \
        return true;                             \
    }

// A global read as a number and written through a conversion.
#define VX_GLOBAL_NUMBER(getter, setter, global, convert) \
    VX_GLOBAL_GETTER(getter, global)                      \
    bool setter(CInstance*, int, RValue* value)           \
    {                                                     \
        global = convert(NumberOf(value));                \
        return true;                                      \
    }

// A text kept as a counted string record (StoreRecord).
#define VX_RECORD_TEXT(getter, setter, slot)            \
    bool getter(CInstance*, int, RValue* out)           \
    {                                                   \
        if (slot != nullptr) VXCreateString(out, slot); \
        else VXCreateString(out, "");                   \
        return true;                                    \
    }                                                   \
    bool setter(CInstance*, int, RValue* value)         \
    {                                                   \
        StoreRecord(slot, value);                       \
        return true;                                    \
    }

// A getter or setter whose subsystem is not built yet.
#define VX_NOT_AVAILABLE(fn, name) \
    bool fn(CInstance*, int, RValue*) { return Variable_BuiltIn_NotAvailable(name); }
