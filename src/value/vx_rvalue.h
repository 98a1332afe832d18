// The value class of compiled game code: an RValue with assignment and simple arithmetic.
#pragma once

#include <cstdint>
#include <type_traits>
#include "value/rvalue.h"

// Tolerance of numeric equality; the maths built-ins change it, never to 0.
extern double g_QSLMathEpsilon;

class VXRValue : public RValue {
public:
    // Compiled code starts its locals unset.
    VXRValue() { SetUnset(this); }
    // Script numbers are reals, so both number constructors make a real.
    VXRValue(double x) { v64 = 0; val = x; flags = 0; kind = VALUE_REAL; }
    VXRValue(int i) : VXRValue(static_cast<double>(i)) {}
    explicit VXRValue(int64_t i) { v64 = i; flags = 0; kind = VALUE_INT64; }
    explicit VXRValue(bool b) : RValue(BoolRValue(b)) {}
    // A string value owning a copy of text (null gives an empty string).
    VXRValue(const char* text);
    VXRValue(const VXRValue& other) { LocalCopy(&other); }
    explicit VXRValue(const RValue& other) { LocalCopy(&other); }
    ~VXRValue() { if (IsManaged(this)) FREE_RValue__Pre(this); }

    // Copy into a value whose old contents need no release.
    void __localCopy(const VXRValue& src) { LocalCopy(&src); }

    VXRValue& operator=(const VXRValue& src);
    VXRValue& operator=(const VXRValue* src);
    // Without these, `v = 0` would pick the pointer overload.
    VXRValue& operator=(double x) { return *this = VXRValue(x); }
    VXRValue& operator=(int i) { return *this = VXRValue(i); }

    VXRValue& operator+=(const VXRValue& rhs);
    VXRValue& operator-=(const VXRValue& rhs);
    VXRValue& operator+=(int i);
    VXRValue& operator+=(double x);
    VXRValue& operator-=(int i);
    VXRValue& operator-=(double x);

private:
    void LocalCopy(const RValue* src)
    {
        kind = src->kind;
        flags = src->flags;
        if (IsManagedKind(src->kind))
            COPY_RValue_do__Post(this, src);
        else
            v64 = src->v64;
    }
};
static_assert(sizeof(VXRValue) == sizeof(RValue) && sizeof(VXRValue) == 16, "VXRValue is an RValue");
static_assert(std::is_standard_layout_v<VXRValue>, "VXRValue and RValue pointers are interchangeable");

VXRValue operator+(const VXRValue& lhs, const VXRValue& rhs);
VXRValue operator+(const VXRValue& lhs, double rhs);
VXRValue operator+(const VXRValue& lhs, int rhs);
VXRValue operator-(const VXRValue& lhs, const VXRValue& rhs);
VXRValue operator-(const VXRValue& lhs, int rhs);

bool operator<(const VXRValue& lhs, int rhs);
bool operator<=(const VXRValue& lhs, int rhs);
bool operator>(const VXRValue& lhs, int rhs);
bool operator>=(const VXRValue& lhs, int rhs);
bool operator==(const VXRValue& lhs, int rhs);

// Reports an operator applied to kinds it does not take.
void VXOpError(const char* op, const VXRValue* lhs, const VXRValue* rhs);
