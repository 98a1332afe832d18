/*
 * Implements the interpreter's arithmetic, bitwise, shift, unary and conversion instructions. Add,
 * sub, mul and div first try a plain-real fast path. Otherwise RunBinary pops the right and then
 * the left entry into Operand records by their type codes, lets one of the *Op functions compute
 * and push the result, and releases both operands whatever happened. Results are pushed as 16-byte
 * variable entries when either operand was a variable, else as raw entries of the result class.
 * Binary errors go through VMError with the operands popped and released and nothing pushed;
 * conversion errors raised as exceptions are caught only to release operands and are then
 * rethrown.
 */
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/error.h"
#include "script/interp.h"
#include "script/interp_handlers.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {

// The classes operands take once loaded. A variable's real and bool values both load as K_DOUBLE,
// so K_BOOL and K_FLOAT come only from raw bool and float entries.
enum Cls { K_DOUBLE, K_INT, K_LONG, K_STRING, K_BOOL, K_FLOAT, K_NONE };

struct Operand {
    // K_NONE remains for type codes Load does not handle; such operands fail every Numeric check.
    Cls cls = K_NONE;
    // Holds the value for K_DOUBLE and K_FLOAT, and for K_BOOL the raw int as a double, which
    // AsDouble reads.
    double d = 0;
    int64_t l = 0;          // K_INT holds its value here too
    RefString* s = nullptr; // K_STRING: the record (owned by the entry)
    bool variable = false;  // the raw type was a variable
    // For a variable operand this copy owns the value, its string included, so Release frees it
    // instead of decrementing s. For a raw string entry it only mirrors s.
    RValue value;           // the variable's value, released with the operand
};

// The first type code describes the top entry (the right operand of a binary instruction), the
// second the entry below it.
inline int Type1(uint32_t w) { return static_cast<int>((w >> 16) & 15); }
inline int Type2(uint32_t w) { return static_cast<int>((w >> 20) & 15); }

// Pops one operand; false after its kind message.
bool Load(int type, uint8_t*& sp, Operand& o, VMExec* exec, const char* name, int side)
{
    // Each case advances sp by the entry's size: 8 bytes for double, long and string pointers, 4
    // for float, int and bool, and 16 for a variable. An unknown type moves nothing and yields
    // K_NONE.
    SetUndefined(&o.value);
    switch (type) {
    case VMT_DOUBLE: o.cls = K_DOUBLE; o.d = Peek<double>(sp); sp += 8; return true;
    case VMT_FLOAT: o.cls = K_FLOAT; o.d = Peek<float>(sp); sp += 4; return true;
    case VMT_INT: o.cls = K_INT; o.l = Peek<int32_t>(sp); sp += 4; return true;
    case VMT_LONG: o.cls = K_LONG; o.l = Peek<int64_t>(sp); sp += 8; return true;
    case VMT_BOOL: o.cls = K_BOOL; o.l = Peek<int32_t>(sp); o.d = static_cast<double>(o.l); sp += 4; return true;
    case VMT_STRING:
    case VMT_DBGSTRING:
        o.cls = K_STRING;
        o.s = Peek<RefString*>(sp);
        sp += 8;
        o.value.pRefString = o.s;
        o.value.flags = 0;
        o.value.kind = o.s != nullptr ? VALUE_STRING : VALUE_UNDEFINED;
        return true;
    case VMT_VARIABLE: {
        o.variable = true;
        // The operand now holds the popped entry's reference. sp is already past the entry when
        // the kind check fails, so a failed load still counts as popped.
        o.value = PeekValue(sp);
        sp += 16;
        const char* what = nullptr;
        switch (KIND_RValue(&o.value)) {
        case VALUE_REAL: case VALUE_BOOL: o.cls = K_DOUBLE; o.d = o.value.val; return true;
        case VALUE_INT32: o.cls = K_INT; o.l = o.value.v32; return true;
        case VALUE_INT64: o.cls = K_LONG; o.l = o.value.v64; return true;
        case VALUE_STRING: o.cls = K_STRING; o.s = o.value.pRefString; return true;
        case VALUE_ARRAY: what = "illegal array use"; break;
        case VALUE_PTR: what = "illegal pointer use"; break;
        case VALUE_UNDEFINED: what = "undefined value"; break;
        default: what = "Malformed variable"; break;
        }
        // A failed operand is the instruction's to release, like any it popped.
        FREE_RValue(&o.value);
        SetUndefined(&o.value);
        VMError(exec, "%s :%d: %s", name, side, what);
        return false;
    }
    default:
        o.cls = K_NONE;
        return true;
    }
}

void Release(Operand& o)
{
    // A variable's value is freed, which covers its string; a raw string entry's reference is
    // dropped once. Both s and value are cleared afterwards.
    if (o.variable) FREE_RValue(&o.value);
    else if (o.s != nullptr) o.s->dec();
    o.s = nullptr;
    SetUndefined(&o.value);
}

const char* TextOf(const Operand& o)
{
    return o.s != nullptr ? o.s->m_thing : nullptr;
}

// A string operand as a double (the strict conversion); false when it does not convert.
bool StringNumber(Operand& o)
{
    // Non-strings pass through unchanged. On success the class becomes K_DOUBLE, e.g. "12" becomes
    // 12.0, but s still points at the record, so the caller must drop or clear it. A null record
    // or text the strict conversion rejects gives false.
    if (o.cls != K_STRING) return true;
    const char* text = TextOf(o);
    if (text == nullptr) return false;
    bool failed = false;
    const double d = ConvertStringToDouble(text, true, &failed);
    if (failed) return false;
    o.cls = K_DOUBLE;
    o.d = d;
    return true;
}

// The integer of a string: "0b" binary digits, else a decimal integer as strtoll reads it.
int64_t StringInteger(const char* text)
{
    // Leading spaces, tabs and line breaks are skipped. A "0b" or "0B" prefix reads the rest in
    // base 2, so " 0b101" gives 5. Anything else reads in base 10, where "42xyz" gives 42 because
    // trailing text is not checked.
    if (text == nullptr) text = "";
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    char* end = nullptr;
    long long v;
    if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) v = vx_strtoll(p + 2, &end, 2);
    else v = vx_strtoll(p, &end, 10);
    // When no digits were read, including a bare "0b", the error is reported through VXError and
    // the result is 0.
    if (end == p || (p[0] == '0' && (p[1] == 'b' || p[1] == 'B') && end == p + 2)) {
        VXError("unable to convert string \"%s\" to int64", text);
        return 0;
    }
    return v;
}

double AsDouble(const Operand& o)
{
    // K_INT and K_LONG keep their value in l; every other class keeps it in d.
    return (o.cls == K_DOUBLE || o.cls == K_FLOAT || o.cls == K_BOOL) ? o.d : static_cast<double>(o.l);
}

// Writes the result: a variable entry when either operand was one, else an entry of its own type.
uint8_t* Store(uint8_t* sp, bool asVariable, Cls cls, double d, int64_t l, RefString* s = nullptr)
{
    // Variable entries take 16 bytes and raw entries their type's size. A K_INT variable clears
    // all 64 bits before setting the low 32. Any class other than the four numeric and bool ones
    // stores s as a string, taking over the caller's reference.
    if (asVariable) {
        RValue v;
        v.flags = 0;
        switch (cls) {
        case K_DOUBLE: v = RealRValue(d); break;
        case K_INT: v.v64 = 0; v.v32 = static_cast<int32_t>(l); v.kind = VALUE_INT32; break;
        case K_LONG: v.v64 = l; v.kind = VALUE_INT64; break;
        case K_BOOL: v = BoolRValue(l != 0); break;
        default: v.pRefString = s; v.kind = VALUE_STRING; break;
        }
        sp -= 16;
        PokeValue(sp, v);
        return sp;
    }
    switch (cls) {
    case K_DOUBLE: sp -= 8; Poke<double>(sp, d); break;
    case K_INT: sp -= 4; Poke<int32_t>(sp, static_cast<int32_t>(l)); break;
    case K_LONG: sp -= 8; Poke<int64_t>(sp, l); break;
    case K_BOOL: sp -= 4; Poke<int32_t>(sp, l != 0); break;
    default: sp -= 8; Poke<RefString*>(sp, s); break;
    }
    return sp;
}

Cls NumericResult(const Operand& a, const Operand& b)
{
    // Double wins over long, and long over int, so a K_INT and K_LONG pair computes in 64 bits.
    if (a.cls == K_DOUBLE || b.cls == K_DOUBLE) return K_DOUBLE;
    if (a.cls == K_LONG || b.cls == K_LONG) return K_LONG;
    return K_INT;
}

// Only the double, int32 and int64 classes count. Float, bool, string and K_NONE operands fail the
// checks built on this.
bool Numeric(Cls c) { return c == K_DOUBLE || c == K_INT || c == K_LONG; }

// These go through uint64_t so overflow wraps instead of being undefined, e.g. INT64_MAX + 1 gives
// INT64_MIN.
inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
inline int64_t Trunc64(double d)
{
    // NaN truncates to 0, and values at or beyond plus or minus 2^63 (9.2233720368547758e18)
    // saturate, so the final cast always gets an in-range double.
    if (!(d == d)) return 0;
    if (d >= 9.2233720368547758e18) return INT64_MAX;
    if (d <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}
// Takes the low 32 bits of the saturated 64-bit truncation: 4294967297.0 gives 1 and -1.5 gives
// -1.
inline int32_t Trunc32(double d) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Trunc64(d)))); }
// Integer results of 32-bit pairs wrap in 32 bits.
inline int64_t Fit(Cls c, int64_t v) { return c == K_INT ? static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))) : v; }

// Integer division and remainder: the minimum value by -1 wraps instead of trapping.
inline int64_t Div(int64_t a, int64_t b, Cls c)
{
    // Negating through WrapSub answers a / -1 without dividing. With K_INT, Fit wraps -INT32_MIN
    // back to INT32_MIN.
    if (b == -1) return Fit(c, WrapSub(0, a));
    return Fit(c, a / b);
}
inline int64_t Rem(int64_t a, int64_t b)
{
    // Any x % -1 is 0, so that case is answered without dividing.
    return b == -1 ? 0 : a % b;
}

using Binary = uint8_t* (*)(uint32_t word, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec* exec, bool& failed);

// Runs a binary instruction: pops right then left, computes, pushes the result.
uint8_t* RunBinary(uint32_t word, uint8_t* sp, VMExec* exec, const char* name, Binary op, bool numbersOnly)
{
    // Words with bits 8-11 set go to the struct path, except OP_REM, whose operands are always
    // taken as plain entries here.
    if ((word & 0xF00u) != 0 && ((word >> 24) & 31) != OP_REM) return VM_StructBinary(word, sp, exec);
    Operand r, l;
    // The right operand is on top, so it loads first with side 1 and the left with side 2. If the
    // left fails, the right operand already loaded is released before returning.
    if (!Load(Type1(word), sp, r, exec, name, 1)) return sp;
    if (!Load(Type2(word), sp, l, exec, name, 2)) {
        Release(r);
        return sp;
    }
    // One variable operand is enough to make the result a variable entry.
    const bool var = l.variable || r.variable;
    bool failed = false;
    uint8_t* out = sp;
    try {
    // For subtraction, division and the integer-only instructions, string operands are converted
    // strictly before the op runs. AddOp and MulOp pass numbersOnly false because they give
    // strings their own meaning.
    if (numbersOnly && (l.cls == K_STRING || r.cls == K_STRING)) {
        Operand* strings[2] = {&l, &r};
        for (Operand* o : strings) {
            if (o->cls != K_STRING) continue;
            RefString* record = o->s;
            const bool owned = !o->variable;
            if (!StringNumber(*o)) {
                Release(l);
                Release(r);
                VMError(exec, "%s :: Execution Engine - Cannot operate on string type", name);
                return sp;
            }
            // A raw string entry's reference is dropped as soon as it converts, since its class is
            // no longer K_STRING. A variable's string stays inside value for Release.
            if (owned && record != nullptr) record->dec();
            if (owned) o->s = nullptr;
        }
    }
    // The op works on operands that are already popped and returns the new stack pointer. When it
    // refuses the classes it sets failed and returns sp; divide-by-zero errors are raised inside
    // the op itself.
    out = op(word, sp, l, r, var, exec, failed);
    } catch (...) {
        // A conversion error thrown as a script exception still releases the operands.
        Release(l);
        Release(r);
        throw;
    }
    Release(l);
    Release(r);
    // The generic message is raised only after both operands have been released.
    if (failed) {
        VMError(exec, "%s :: Execution Error", name);
        return sp;
    }
    return out;
}

uint8_t* AddOp(uint32_t, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec*, bool& failed)
{
    // Two strings concatenate, and a null record counts as empty text.
    if (l.cls == K_STRING && r.cls == K_STRING) {
        // One pass over each text and one copy: concatenation in a loop stays linear per step.
        const char* a = TextOf(l);
        const char* b = TextOf(r);
        size_t la = a != nullptr ? std::strlen(a) : 0, lb = b != nullptr ? std::strlen(b) : 0;
        // Records hold at most INT32_MAX bytes: longer text is cut there.
        if (la > static_cast<size_t>(INT32_MAX)) la = INT32_MAX;
        // Lengths are clamped so la + lb fits the record's 32-bit length; for example, la =
        // INT32_MAX leaves lb at 0.
        if (lb > static_cast<size_t>(INT32_MAX) - la) lb = static_cast<size_t>(INT32_MAX) - la;
        char* joined = static_cast<char*>(VX_MM_ALLOC(la + lb + 1, false));
        if (la > 0) std::memcpy(joined, a, la);
        if (lb > 0) std::memcpy(joined + la, b, lb);
        joined[la + lb] = '\0';
        return Store(sp, var, K_STRING, 0, 0, RefString::Adopt(joined, static_cast<int32_t>(la + lb)));
    }
    // A string to the right of a number adds its numeric value. With a double left, the text is
    // read by vx_strtod and truncated to 32 bits, so 1.5 + "2.9" gives 3.5. With an int or long
    // left, StringInteger's value is added with wrapping. A string to the left of a number reaches
    // the Numeric check and fails.
    if (r.cls == K_STRING && Numeric(l.cls)) {
        const char* text = TextOf(r);
        if (l.cls == K_DOUBLE) {
            char* end = nullptr;
            const double n = text != nullptr ? vx_strtod(text, &end) : 0.0;
            return Store(sp, var, K_DOUBLE, l.d + static_cast<double>(Trunc32(n)), 0);
        }
        return Store(sp, var, l.cls, 0, Fit(l.cls, WrapAdd(l.l, StringInteger(text))));
    }
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    const Cls c = NumericResult(l, r);
    if (c == K_DOUBLE) return Store(sp, var, c, AsDouble(l) + AsDouble(r), 0);
    return Store(sp, var, c, 0, Fit(c, WrapAdd(l.l, r.l)));
}

uint8_t* SubOp(uint32_t, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec*, bool& failed)
{
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    const Cls c = NumericResult(l, r);
    if (c == K_DOUBLE) return Store(sp, var, c, AsDouble(l) - AsDouble(r), 0);
    return Store(sp, var, c, 0, Fit(c, WrapSub(l.l, r.l)));
}

uint8_t* MulOp(uint32_t, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec*, bool& failed)
{
    // A double or int count on the left repeats the right text, so 3 * "ab" gives "ababab". A
    // count of 0 or less, or empty text, gives an empty string. A long count reaches the numeric
    // check and fails.
    if (r.cls == K_STRING && (l.cls == K_DOUBLE || l.cls == K_INT)) {
        const int64_t n = l.cls == K_DOUBLE ? Trunc64(l.d) : l.l;
        const char* text = TextOf(r);
        std::string out;
        const size_t len = text != nullptr ? std::strlen(text) : 0;
        if (n > 0 && len > 0) {
            // Output above 2^26 bytes (67108864) fails instead of being built; for example, a
            // count of 1000000 on 100-byte text would need 100000000 bytes.
            if (static_cast<uint64_t>(n) * len > (1u << 26)) {
                failed = true;
                return sp;
            }
            out.reserve(static_cast<size_t>(n) * len);
            for (int64_t i = 0; i < n; ++i) out += text;
        }
        return Store(sp, var, K_STRING, 0, 0, RefString::Create(out.c_str()));
    }
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    const Cls c = NumericResult(l, r);
    if (c == K_DOUBLE) return Store(sp, var, c, AsDouble(l) * AsDouble(r), 0);
    return Store(sp, var, c, 0, Fit(c, WrapMul(l.l, r.l)));
}

uint8_t* DivOp(uint32_t, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec* exec, bool& failed)
{
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    const Cls c = NumericResult(l, r);
    // Real division follows IEEE rules, so x / 0.0 gives an infinity or NaN without error. Only
    // integer division checks for zero.
    if (c == K_DOUBLE) return Store(sp, var, c, AsDouble(l) / AsDouble(r), 0);
    if (r.l == 0) {
        VMError(exec, "DoDiv :: Divide by zero");
        return sp;
    }
    return Store(sp, var, c, 0, Div(l.l, r.l, c));
}

uint8_t* RemOp(uint32_t, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec* exec, bool& failed)
{
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    // narrow selects 32-bit division when the left is an int and the right an int or double; a
    // double divisor is then cut to 32 bits, otherwise to 64.
    const bool dbl = l.cls == K_DOUBLE || r.cls == K_DOUBLE;
    const bool narrow = l.cls == K_INT && (r.cls == K_INT || r.cls == K_DOUBLE);
    const int64_t b = r.cls == K_DOUBLE ? (narrow ? Trunc32(r.d) : Trunc64(r.d)) : r.l;
    // A double divisor counts as zero when its magnitude truncates to 0, so 0.5 is refused as well
    // as 0.0.
    const bool zero = r.cls == K_DOUBLE ? Trunc32(std::fabs(r.d)) == 0 : b == 0;
    if (zero) {
        VMError(exec, "DoRem :: Divide by zero");
        return sp;
    }
    const int64_t a = l.cls == K_DOUBLE ? Trunc64(l.d) : l.l;
    // q is the truncated integer quotient. For 7.9 and 2.0, Trunc64(7.9) = 7, then 7 / 2 = 3,
    // stored as 3.0 because a double was involved; int operands store an int.
    const int64_t q = narrow ? Div(static_cast<int32_t>(a), static_cast<int32_t>(b), K_INT) : Div(a, b, K_LONG);
    if (dbl) return Store(sp, var, K_DOUBLE, static_cast<double>(q), 0);
    const Cls c = NumericResult(l, r);
    return Store(sp, var, c, 0, Fit(c, q));
}

uint8_t* ModOp(uint32_t, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec* exec, bool& failed)
{
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    const Cls c = NumericResult(l, r);
    if (c == K_DOUBLE) {
        const double b = AsDouble(r);
        // Real divisors below 1e-10 in magnitude count as zero. fmod keeps the sign of the
        // dividend, so -7.0 mod 3.0 gives -1.0.
        if (std::fabs(b) < 1e-10) {
            VMError(exec, "DoMod :: Divide by zero");
            return sp;
        }
        return Store(sp, var, c, std::fmod(AsDouble(l), b), 0);
    }
    if (r.l == 0) {
        VMError(exec, "DoMod :: Divide by zero");
        return sp;
    }
    // Integer remainders also truncate toward zero, so -7 mod 3 gives -1.
    return Store(sp, var, c, 0, Fit(c, Rem(l.l, r.l)));
}

template <int Which>  // 0 and, 1 or, 2 xor
uint8_t* BitOp(uint32_t, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec*, bool& failed)
{
    // Which picks the operator at compile time; the same lambda serves the integer and the double
    // paths.
    auto apply = [](int64_t a, int64_t b) { return Which == 0 ? (a & b) : Which == 1 ? (a | b) : (a ^ b); };
    // Two bools give a bool by their logical meaning, so true xor true is false.
    if (l.cls == K_BOOL && r.cls == K_BOOL) {
        const bool a = l.l != 0, b = r.l != 0;
        return Store(sp, var, K_BOOL, 0, Which == 0 ? (a && b) : Which == 1 ? (a || b) : (a != b));
    }
    // A bool mixed with a number works only for and and or, and the number must be a double. And
    // uses the bool's raw int; or counts the bool as 1 only when it is exactly 1. The result is a
    // double: 6.9 and true gives 6 & 1 = 0.0. For xor, a single bool reaches the numeric check and
    // fails.
    if (Which != 2 && (l.cls == K_BOOL || r.cls == K_BOOL)) {
        Operand& boolean = l.cls == K_BOOL ? l : r;
        Operand& other = l.cls == K_BOOL ? r : l;
        if (other.cls != K_DOUBLE) {
            failed = true;
            return sp;
        }
        const int64_t d = Trunc64(other.d);
        const int64_t b = Which == 0 ? boolean.l : (boolean.l == 1 ? 1 : 0);
        return Store(sp, var, K_DOUBLE, static_cast<double>(apply(d, b)), 0);
    }
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    // Doubles are truncated to 64-bit integers first, so 5.7 and 3 compute 5 & 3 = 1, which is
    // pushed as 1.0 because a double was involved.
    const int64_t a = l.cls == K_DOUBLE ? Trunc64(l.d) : l.l;
    const int64_t b = r.cls == K_DOUBLE ? Trunc64(r.d) : r.l;
    const Cls c = NumericResult(l, r);
    if (c == K_DOUBLE) return Store(sp, var, c, static_cast<double>(apply(a, b)), 0);
    return Store(sp, var, c, 0, Fit(c, apply(a, b)));
}

template <bool Left>
uint8_t* ShiftOp(uint32_t word, uint8_t* sp, Operand& l, Operand& r, bool var, VMExec*, bool& failed)
{
    if (!Numeric(l.cls) || !Numeric(r.cls)) {
        failed = true;
        return sp;
    }
    // Bit 15 of the word marks the unsigned right shift. It is an arithmetic shift followed by
    // clearing the sign bit, so in the 32-bit path -8 gives -4 (0xFFFFFFFC), masked to 0x7FFFFFFC.
    const bool unsignedForm = !Left && (word & 0x8000u);
    const int64_t count = r.cls == K_DOUBLE ? Trunc64(r.d) : r.l;
    const bool dbl = l.cls == K_DOUBLE || r.cls == K_DOUBLE;
    // An int left with an int or double count takes the 32-bit path. The count is masked to 5
    // bits, so a shift by 33 shifts by 1. With a double count the result is pushed as the unsigned
    // 32-bit value, so -1 << 0 gives 4294967295.0.
    if (l.cls == K_INT && r.cls != K_LONG) {
        const int32_t a = static_cast<int32_t>(l.l);
        const int n = static_cast<int>(count & 31);
        int32_t v = Left ? static_cast<int32_t>(static_cast<uint32_t>(a) << n) : (a >> n);
        if (unsignedForm) v &= 0x7FFFFFFF;
        if (dbl) return Store(sp, var, K_DOUBLE, static_cast<double>(static_cast<uint32_t>(v)), 0);
        return Store(sp, var, K_INT, 0, v);
    }
    // The 64-bit path masks the count to 6 bits. A double result reads a left shift's value as
    // signed and a right shift's as unsigned.
    const int64_t a = l.cls == K_DOUBLE ? Trunc64(l.d) : l.l;
    const int n = static_cast<int>(count & 63);
    int64_t v = Left ? static_cast<int64_t>(static_cast<uint64_t>(a) << n) : (a >> n);
    if (unsignedForm) v &= INT64_MAX;
    if (dbl) {
        const double d = Left ? static_cast<double>(v) : static_cast<double>(static_cast<uint64_t>(v));
        return Store(sp, var, K_DOUBLE, d, 0);
    }
    return Store(sp, var, K_LONG, 0, v);
}

}  // namespace

// Real arithmetic on plain operands needs none of the general classification.
#define VM_PLAIN_REAL(expr)                                                    \
    do {                                                                       \
        double l, r;                                                           \
        int bytes;                                                             \
        bool var;                                                              \
        if (PlainReals(word, sp, l, r, bytes, var)) return PushPlainReal(sp, bytes, var, (expr)); \
    } while (0)

// Add, sub, mul and div try PlainReals first and push through PushPlainReal when it accepts the
// word. Rem, mod, the bitwise ops and the shifts always go through RunBinary.
VM_HANDLER(DoAdd) { (void)data; VM_PLAIN_REAL(l + r); return RunBinary(word, sp, exec, "DoAdd", AddOp, false); }
VM_HANDLER(DoSub) { (void)data; VM_PLAIN_REAL(l - r); return RunBinary(word, sp, exec, "DoSub", SubOp, true); }
VM_HANDLER(DoMul) { (void)data; VM_PLAIN_REAL(l * r); return RunBinary(word, sp, exec, "DoMul", MulOp, false); }
VM_HANDLER(DoDiv) { (void)data; VM_PLAIN_REAL(l / r); return RunBinary(word, sp, exec, "DoDiv", DivOp, true); }
VM_HANDLER(DoRem) { (void)data; return RunBinary(word, sp, exec, "DoRem", RemOp, true); }
VM_HANDLER(DoMod) { (void)data; return RunBinary(word, sp, exec, "DoMod", ModOp, true); }
VM_HANDLER(DoAnd) { (void)data; return RunBinary(word, sp, exec, "DoAnd", BitOp<0>, true); }
VM_HANDLER(DoOr) { (void)data; return RunBinary(word, sp, exec, "DoOr", BitOp<1>, true); }
VM_HANDLER(DoXor) { (void)data; return RunBinary(word, sp, exec, "DoXor", BitOp<2>, true); }
VM_HANDLER(DoShl) { (void)data; return RunBinary(word, sp, exec, "DoShl", ShiftOp<true>, true); }
VM_HANDLER(DoShr) { (void)data; return RunBinary(word, sp, exec, "DoShr", ShiftOp<false>, true); }

// ---------------------------------------------------------------------------------------------
// Unary

namespace {

// A unary instruction on the top entry, by its type.
template <bool Negate>
uint8_t* Unary(uint32_t word, uint8_t* sp, VMExec* exec)
{
    const char* name = Negate ? "DoNeg" : "DoNot";
    // Words with bits 8-11 set go to the struct path. Otherwise the fixed-size types are rewritten
    // in place on the top entry.
    if ((word & 0xF00u) != 0) return VM_StructUnary(word, sp, exec);
    switch (Type1(word)) {
    case VMT_DOUBLE: {
        const double d = Peek<double>(sp);
        // Not on a real complements its truncated integer, so 5.0 gives -6.0.
        Poke<double>(sp, Negate ? -d : static_cast<double>(~Trunc64(d)));
        return sp;
    }
    case VMT_FLOAT: {
        const float f = Peek<float>(sp);
        Poke<float>(sp, Negate ? -f : static_cast<float>(~Trunc32(f)));
        return sp;
    }
    case VMT_INT: {
        const int32_t v = Peek<int32_t>(sp);
        Poke<int32_t>(sp, Negate ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : ~v);
        return sp;
    }
    case VMT_BOOL: {
        const int32_t v = Peek<int32_t>(sp);
        // Negating a bool entry gives -1 for true, while not gives 1 only for 0.
        Poke<int32_t>(sp, Negate ? -v : (v == 0 ? 1 : 0));
        return sp;
    }
    case VMT_LONG: {
        const int64_t v = Peek<int64_t>(sp);
        Poke<int64_t>(sp, Negate ? WrapSub(0, v) : ~v);
        return sp;
    }
    case VMT_STRING: {
        Operand o;
        // The 8-byte string entry is popped. On success a 16-byte real variable is pushed, not a
        // string; on failure a null string entry is pushed back in its place before the error.
        Load(VMT_STRING, sp, o, exec, name, 1);
        RefString* record = o.s;
        bool ok = false;
        try {
            ok = StringNumber(o);
        } catch (...) {
            if (record != nullptr) record->dec();
            throw;
        }
        if (record != nullptr) record->dec();
        if (!ok) {
            sp -= 8;
            Poke<RefString*>(sp, nullptr);
            VMError(exec, "%s :: Execution Engine - Cannot operate on string type", name);
            return sp;
        }
        return Store(sp, true, K_DOUBLE, Negate ? -o.d : static_cast<double>(~Trunc64(o.d)), 0);
    }
    case VMT_VARIABLE: {
        // The copy is edited and written back over the same 16 bytes with its kind kept, so a bool
        // variable stays a bool holding the negated or complemented real.
        RValue v = PeekValue(sp);
        const char* failure = nullptr;
        switch (KIND_RValue(&v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            v.val = Negate ? -v.val : static_cast<double>(~Trunc64(v.val));
            break;
        case VALUE_INT32: v.v32 = Negate ? static_cast<int32_t>(0u - static_cast<uint32_t>(v.v32)) : ~v.v32; break;
        case VALUE_INT64: v.v64 = Negate ? WrapSub(0, v.v64) : ~v.v64; break;
        case VALUE_STRING: {
            // failed starts true, so a null text counts as a failed conversion. The string is then
            // freed below along with the other failure kinds.
            bool failed = true;
            double d = 0;
            try {
                if (StringText(&v) != nullptr) d = ConvertStringToDouble(StringText(&v), true, &failed);
            } catch (...) {
                FREE_RValue(&v);
                throw;
            }
            if (failed) {
                failure = Negate ? "DoNeg :: Execution Engine - Cannot operate on string type"
                                 : "DoNot :: Execution Engine - Cannot operate on string type";
                break;
            }
            FREE_RValue(&v);
            v = RealRValue(Negate ? -d : static_cast<double>(~Trunc64(d)));
            break;
        }
        case VALUE_ARRAY: failure = Negate ? "DoNeg :1: illegal array use" : "DoNot :: illegal array use"; break;
        case VALUE_PTR: failure = Negate ? "DoNeg :1: illegal pointer use" : "DoNot :: Malformed variable"; break;
        case VALUE_UNDEFINED: failure = Negate ? "DoNeg :1: undefined value" : "DoNot :: Malformed variable"; break;
        default: failure = Negate ? "DoNeg :1: Malformed variable" : "DoNot :: Malformed variable"; break;
        }
        if (failure != nullptr) {
            // The operand is released and popped before the activation stops.
            FREE_RValue(&v);
            VMError(exec, "%s", failure);
            // The failed operand counts as popped: the returned pointer lies past its 16 bytes.
            return sp + 16;
        }
        PokeValue(sp, v);
        return sp;
    }
    default:
        return sp;
    }
}

}  // namespace

VM_HANDLER(DoNeg) { (void)data; return Unary<true>(word, sp, exec); }
VM_HANDLER(DoNot) { (void)data; return Unary<false>(word, sp, exec); }

// ---------------------------------------------------------------------------------------------
// Conversion

VM_HANDLER(DoConvIntToVariable)
{
    (void)word;
    (void)data;
    (void)exec;
    // The 4-byte int is replaced by a 16-byte real variable, so the pointer moves down by 16 - 4 =
    // 12 bytes.
    const int32_t v = Peek<int32_t>(sp);
    sp -= 12;
    PokeValue(sp, RealRValue(v));
    return sp;
}

namespace {

RefString* Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* Text(const char* format, ...)
{
    // Output longer than 63 characters is cut by vsnprintf to fit the buffer.
    char buffer[64];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return RefString::Create(buffer);
}

}  // namespace

VM_HANDLER(DoConv)
{
    (void)data;
    // Words with bits 8-9 set go to the struct path. from is the top entry's type and to is the
    // type it becomes.
    if ((word & 0x300u) != 0) return VM_StructUnary(word, sp, exec);
    const int from = Type1(word), to = Type2(word);
    Operand o;
    SetUndefined(&o.value);
    if (from == VMT_VARIABLE) {
        RValue v = PeekValue(sp);
        switch (KIND_RValue(&v)) {
        // An unset variable stops with an error and leaves the entry on the stack.
        case VALUE_UNSET: VMError(exec, "DoConv :1: Could not find variable"); return sp;
        case VALUE_ARRAY:
            FREE_RValue(&v);
            VMError(exec, "DoConv :1: illegal array use");
            return sp + 16;
        // Undefined and null convert only to bool, as false, so the 16-byte entry becomes a 4-byte
        // 0. Any other target raises an error without popping.
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            if (to != VMT_BOOL) {
                VMError(exec, "DoConv :1: illegal undefined/null use");
                return sp;
            }
            sp += 16;
            sp -= 4;
            Poke<int32_t>(sp, 0);
            return sp;
        default:
            break;
        }
        // A variable converted to a variable is rewritten in place.
        if (to == VMT_VARIABLE) {
            // A variable stays a variable, an int32 becoming a real.
            if (KIND_RValue(&v) == VALUE_INT32) PokeValue(sp, RealRValue(v.v32));
            return sp;
        }
        // A string variable becomes a string entry: 16 bytes shrink to 8 and the existing
        // reference is reused, so no count changes.
        if (KIND_RValue(&v) == VALUE_STRING && to == VMT_STRING) {
            sp += 16;
            sp -= 8;
            Poke<RefString*>(sp, v.pRefString);  // the reference moves into the entry
            return sp;
        }
        // Load's error for a pointer or object is undone by clearing Code_Error_Occured, and the
        // address carries on as a 64-bit integer. Any other failed load returns with Load's error
        // raised and the entry popped.
        if (!Load(VMT_VARIABLE, sp, o, exec, "DoConv", 1)) {
            // Pointers and objects convert as 64-bit integers.
            if (KIND_RValue(&v) == VALUE_PTR || KIND_RValue(&v) == VALUE_OBJECT) {
                Code_Error_Occured = false;
                o.cls = K_LONG;
                o.l = static_cast<int64_t>(reinterpret_cast<intptr_t>(v.ptr));
            } else {
                return sp;
            }
        }
        // The reference now belongs to the operand as a raw string entry's would, so Release drops
        // it with dec instead of freeing the value.
        if (o.cls == K_STRING) {
            o.variable = false;  // the text's reference is released below like a string entry's
            o.value.kind = VALUE_STRING;
        }
    } else {
        Load(from, sp, o, exec, "DoConv", 1);
    }
    double d = 0;
    int64_t l = 0;
    RefString* s = nullptr;
    bool failed = false;
    try {
    switch (o.cls) {
    case K_DOUBLE: d = o.d; break;
    // A float converted to double is truncated to its integer, so 2.7f becomes 2.0; for any other
    // target it keeps its fraction.
    case K_FLOAT: d = (to == VMT_DOUBLE) ? static_cast<double>(Trunc64(o.d)) : o.d; break;
    case K_INT: case K_LONG: d = static_cast<double>(o.l); l = o.l; break;
    case K_BOOL: d = o.l ? 1.0 : 0.0; l = o.l != 0; break;
    case K_STRING: {
        const char* text = TextOf(o);
        if (to == VMT_DOUBLE || to == VMT_FLOAT) {
            d = ConvertStringToDouble(text != nullptr ? text : "", true, &failed);
        } else if (to == VMT_INT || to == VMT_LONG) {
            // StringInteger reads strings for int and long targets, so "0b11" gives 3 and "7.9"
            // gives 7.
            l = StringInteger(text);
        } else if (to == VMT_BOOL) {
            bool b = false;
            if (text == nullptr || !tryParseBool(text, b)) VXError("unable to convert string \"%s\" to bool", text ? text : "");
            l = b;
        } else if (to == VMT_STRING || to == VMT_VARIABLE) {
            // For string and variable targets an extra reference is taken, because Release(o)
            // below drops the popped one.
            s = o.s;
            if (s != nullptr) s->inc();
        }
        break;
    }
    default:
        VMError(exec, "DoConv :: Execution Error");
        Release(o);
        return sp;
    }
    } catch (...) {
        Release(o);
        throw;
    }
    const Cls src = o.cls;
    Release(o);
    // A string the strict double conversion rejects yields 0 without an error.
    if (failed) {
        d = 0;
    }
    switch (to) {
    case VMT_DOUBLE:
        if (src == K_INT || src == K_LONG || src == K_BOOL) d = static_cast<double>(l);
        sp -= 8;
        Poke<double>(sp, d);
        break;
    case VMT_FLOAT:
        sp -= 4;
        Poke<float>(sp, static_cast<float>(src == K_INT || src == K_LONG ? static_cast<double>(l) : d));
        break;
    case VMT_INT:
        sp -= 4;
        Poke<int32_t>(sp, (src == K_DOUBLE || src == K_FLOAT) ? Trunc32(d) : static_cast<int32_t>(static_cast<uint32_t>(l)));
        break;
    case VMT_LONG:
        sp -= 8;
        Poke<int64_t>(sp, (src == K_DOUBLE || src == K_FLOAT) ? Trunc64(d) : l);
        break;
    case VMT_BOOL:
        sp -= 4;
        // Reals are true only above 0.5, so 0.5 is false and 0.51 true. Integers are true when
        // positive, so -1 is false. A string keeps its parsed bool.
        if (src == K_DOUBLE || src == K_FLOAT) Poke<int32_t>(sp, d > 0.5);
        else Poke<int32_t>(sp, src == K_STRING ? static_cast<int32_t>(l) : (l > 0));
        break;
    case VMT_VARIABLE: {
        RValue v;
        if (src == K_STRING) {
            // A null record becomes an empty string, so the variable never holds a null record.
            v.pRefString = s != nullptr ? s : RefString::Create("");
            v.flags = 0;
            v.kind = VALUE_STRING;
        } else if (src == K_LONG) {
            v = Int64RValue(l);
        } else if (src == K_BOOL) {
            v = BoolRValue(l != 0);
        } else if (src == K_INT) {
            // An int32 source becomes a real variable, while an int64 source stays int64.
            v = RealRValue(static_cast<double>(l));
        } else {
            v = RealRValue(d);
        }
        sp -= 16;
        PokeValue(sp, v);
        break;
    }
    case VMT_STRING: {
        if (src == K_STRING) {
            if (s == nullptr) s = RefString::Create("");
        } else if (src == K_DOUBLE || src == K_FLOAT) {
            // %g keeps six significant digits: 0.1 gives "0.1" and 1234567.0 gives "1.23457e+06".
            s = Text("%g", d);
        } else if (src == K_INT) {
            s = Text("%d", static_cast<int32_t>(l));
        } else if (src == K_LONG) {
            s = Text("%lld", static_cast<long long>(l));
        } else {
            // Bools, and any class not handled above, format as "true" or "false" by whether l is
            // nonzero.
            s = RefString::Create(l ? "true" : "false");
        }
        sp -= 8;
        Poke<RefString*>(sp, s);
        break;
    }
    default:
        VMError(exec, "DoConv :: Execution Error");
        break;
    }
    return sp;
}
