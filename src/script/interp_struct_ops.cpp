// The script-object semantics of the arithmetic, unary and conversion instructions (a mode in
// bits 8-11 of the word): operands are boxed into values and converted as the struct model does.
#include <cmath>
#include <cstdint>
#include <string>
#include "script/interp.h"
#include "script/interp_handlers.h"
#include "script/struct_errors.h"
#include "value/ref_string.h"
#include "value/struct_convert.h"

namespace {

// The texts each instruction raises: unset left and right operands, failed conversions of left
// and right.
struct Texts {
    // Raised as a reference error when the left operand, the one popped second, is missing; it is
    // checked before the right one, so when both are missing only this text is raised.
    const char* before;
    const char* after;
    // Passed to the number or integer conversion of the left operand and raised as a type error
    // when that conversion reports status 1.
    const char* left;
    const char* right;
};

// Only OP_ADD looks at mode, where mode 2 picks the "# 2" variants; an opcode not listed falls to
// the '>>' texts, and for '*', '/' and '%' one text serves both missing sides.
Texts TextsOf(int opcode, int mode)
{
    switch (opcode) {
    case OP_ADD:
        if (mode == 2)
            return {"could not find variable before '+'", "could not find variable after '+'",
                    "Could not convert left-hand-side of add operator to a number # 2",
                    "Could not convert right-hand-side of add operator to a number # 2"};
        return {"could not find variable before '+' operator", "could not find variable after '+' operator",
                "Could not convert left-hand-side of add operator to a number",
                "Could not convert right-hand-side of add operator to a number"};
    case OP_SUB:
        return {"could not find variable before '-'", "could not find variable after '-'",
                "Could not convert left-hand-side of subtraction operator to a number",
                "Could not convert right-hand-side of subtraction operator to a number"};
    case OP_MUL:
        return {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                "Could not convert left-hand-side of '*' operator to a number",
                "Could not convert right-hand-side of '*' operator to a number"};
    case OP_DIV:
        return {"could not find lhs variable on div", "could not find lhs variable on div",
                "Could not convert left-hand-side of '/' operator to a number",
                "Could not convert right-hand-side of '/' operator to a number"};
    case OP_MOD:
        return {"could not find lhs variable on mod", "could not find lhs variable on mod",
                "Could not convert left-hand-side of '%' operator to a number",
                "Could not convert right-hand-side of '%' operator to a number"};
    case OP_AND:
        return {"could not find variable before '&'", "could not find variable after '&'",
                "Could not convert left-hand-side of '&' operator to a number",
                "Could not convert right-hand-side of '&' operator to a number"};
    case OP_OR:
        return {"could not find variable before '|'", "could not find variable after '|'",
                "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    case OP_XOR:
        return {"could not find variable before '^'", "could not find variable after '^'",
                "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    case OP_SHL:
        return {"could not find variable before '<<'", "could not find variable after '<<'",
                "Could not convert left-hand-side of '<<' operator to a number",
                "Could not convert right-hand-side of '<<' operator to a number"};
    default:  // OP_SHR
        return {"could not find variable before '>>'", "could not find variable after '>>'",
                "Could not convert left-hand-side of '>>' operator to a number",
                "Could not convert right-hand-side of '>>' operator to a number"};
    }
}

// Pops one operand of a raw type into a value (a long as a real, type 9 as undefined; the
// reference of a string or variable moves into it). False when it is unset or of no such type.
bool Box(int type, uint8_t*& sp, RValue& out)
{
    // out starts undefined, so the undefined case and every false return leave a value that Owned
    // can release; sp then moves past the operand's raw size: 8 bytes for a double, long or string
    // pointer, 4 for a float, int or bool, 16 for a variable, and nothing for an unknown type.
    SetUndefined(&out);
    switch (type) {
    case VMT_DOUBLE: out = RealRValue(Peek<double>(sp)); sp += 8; return true;
    case VMT_FLOAT: out = RealRValue(Peek<float>(sp)); sp += 4; return true;
    case VMT_INT: out = RealRValue(Peek<int32_t>(sp)); sp += 4; return true;
    case VMT_LONG: out = RealRValue(static_cast<double>(Peek<int64_t>(sp))); sp += 8; return true;
    case VMT_BOOL: out = BoolRValue(Peek<int32_t>(sp) != 0); sp += 4; return true;
    case VMT_STRING:
    case VMT_DBGSTRING: {
        auto* s = Peek<RefString*>(sp);
        sp += 8;
        // A null string pointer becomes a new empty string, so a string operand always boxes to a
        // string value.
        out.pRefString = s != nullptr ? s : RefString::Create("");
        out.flags = 0;
        out.kind = VALUE_STRING;
        return true;
    }
    case VMT_VARIABLE:
        out = PeekValue(sp);
        sp += 16;
        // An unset variable counts as missing: out is reset to undefined so that its release has
        // nothing to free, and the caller raises a reference error.
        if (KIND_RValue(&out) != VALUE_UNSET) return true;
        SetUndefined(&out);
        return false;
    case VMT_UNDEFINED:
        return true;
    default:
        return false;
    }
}

// Values the instruction owns until it ends, however it ends.
struct Owned {
    // Both slots are released by the destructor, so every early return through Raise or a failed
    // conversion still frees the boxed operands.
    RValue v[2];
    Owned()
    {
        SetUndefined(&v[0]);
        SetUndefined(&v[1]);
    }
    ~Owned()
    {
        FREE_RValue(&v[0]);
        FREE_RValue(&v[1]);
    }
};

// A struct-model error: thrown as a script exception, or with errors suppressed noted and the
// activation stopped.
uint8_t* Raise(void (*thrower)(const char*), const char* text, uint8_t* sp, VMExec* exec)
{
    // The operands are already popped and nothing is pushed, so the handler returns this sp as the
    // stack after the error.
    thrower(text);
    VM_Stop(exec);
    return sp;
}

// ToNumber into d; false after the type error.
bool Number(RValue& v, double& d, const char* text, VMExec* exec)
{
    RValue n;
    SetUndefined(&n);
    // Status 0 gives the number; status 1 raises the instruction's type error; any other status
    // stops the activation without raising a text.
    const int status = F_JS_ToNumber(n, v, false);
    if (status == 0) {
        d = n.val;
        return true;
    }
    if (status == 1) Raise(JSThrowTypeError, text, nullptr, exec);
    else VM_Stop(exec);
    return false;
}

bool Int32(RValue& v, bool asUnsigned, uint32_t& out, const char* text, VMExec* exec)
{
    RValue n;
    SetUndefined(&n);
    const int status = asUnsigned ? F_JS_ToUint32(n, v) : F_JS_ToInt32(n, v);
    if (status == 0) {
        // Going through int64 keeps the 32 bits of an unsigned result: ToUint32 giving 4294967295
        // stores 0xFFFFFFFF, where a direct cast to a 32-bit type from that double could overflow.
        out = static_cast<uint32_t>(static_cast<int64_t>(n.val));
        return true;
    }
    if (status == 1) Raise(JSThrowTypeError, text, nullptr, exec);
    else VM_Stop(exec);
    return false;
}

uint8_t* PushReal(uint8_t* sp, double d)
{
    // The stack grows downward; a boxed value takes 16 bytes.
    sp -= 16;
    PokeValue(sp, RealRValue(d));
    return sp;
}

double ScriptMod(double l, double r)
{
    // NaN when either side is NaN, the left is infinite or the right is zero; the left unchanged
    // when the right is infinite or the left is zero, which keeps a -0 left; otherwise fmod, which
    // takes the left's sign: ScriptMod(-7, 3) is -1.
    if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0) return NAN;
    if (std::isinf(r) || l == 0) return l;
    return std::fmod(l, r);
}

}  // namespace

uint8_t* VM_StructBinary(uint32_t word, uint8_t* sp, VMExec* exec)
{
    // The word holds the opcode in bits 24-28, the left operand's type in bits 20-23, the right's
    // in bits 16-19 and the mode in bits 8-11.
    const int opcode = static_cast<int>((word >> 24) & 31), mode = static_cast<int>((word >> 8) & 15);
    const Texts t = TextsOf(opcode, mode);
    Owned own;
    RValue& r = own.v[0];
    RValue& l = own.v[1];
    // The right operand is on top, so it is boxed first; both are boxed before either is checked,
    // so both leave the stack even when one is missing.
    const bool rOk = Box(static_cast<int>((word >> 16) & 15), sp, r);
    const bool lOk = Box(static_cast<int>((word >> 20) & 15), sp, l);
    if (!lOk) return Raise(JSThrowReferenceError, t.before, sp, exec);
    if (!rOk) return Raise(JSThrowReferenceError, t.after, sp, exec);
    double a = 0, b = 0;
    // Add in any mode but 2 converts both sides to primitives; if either is a string, both are
    // stringified and joined left then right ("a" + 1 gives "a1"), else their numbers are added.
    // Mode 2 adds numbers only, through the switch below.
    if (opcode == OP_ADD && mode != 2) {
        Owned prim;
        if (F_JS_ToPrimitive(prim.v[1], l, 0) != 0)
            return Raise(JSThrowTypeError, "Could not convert left-hand-side of add operator to a primitive", sp, exec);
        if (F_JS_ToPrimitive(prim.v[0], r, 0) != 0)
            return Raise(JSThrowTypeError, "Could not convert right-hand-side of add operator to a primitive", sp, exec);
        if (KIND_RValue(&prim.v[0]) == VALUE_STRING || KIND_RValue(&prim.v[1]) == VALUE_STRING) {
            Owned text;
            F_JS_ToString(text.v[1], &prim.v[1]);
            F_JS_ToString(text.v[0], &prim.v[0]);
            const char* x = StringText(&text.v[1]);
            const char* y = StringText(&text.v[0]);
            RValue joined;
            // A null text reads as empty, so the join still yields a string.
            joined.pRefString = RefString::Create((std::string(x ? x : "") + (y ? y : "")).c_str());
            joined.flags = 0;
            joined.kind = VALUE_STRING;
            sp -= 16;
            PokeValue(sp, joined);
            return sp;
        }
        // The right side is not converted once the left fails, so only one error is raised.
        if (!Number(prim.v[1], a, t.left, exec) || !Number(prim.v[0], b, t.right, exec)) return sp;
        return PushReal(sp, a + b);
    }
    switch (opcode) {
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD:
        // The left side is converted first; if it fails, the right is never converted.
        if (!Number(l, a, t.left, exec) || !Number(r, b, t.right, exec)) return sp;
        switch (opcode) {
        case OP_ADD: return PushReal(sp, a + b);
        case OP_SUB: return PushReal(sp, a - b);
        case OP_MUL: return PushReal(sp, a * b);
        case OP_DIV: return PushReal(sp, a / b);
        default: return PushReal(sp, ScriptMod(a, b));
        }
    default: {
        // Bit 15 of the word selects the unsigned right shift: the left is then converted with
        // ToUint32 and shifted without its sign. The right of any '>>' is converted unsigned and
        // every other right signed; only its low five bits are used, so a shift by 33 shifts by 1.
        const bool logical = opcode == OP_SHR && (word & 0x8000u);
        uint32_t x = 0, y = 0;
        if (!Int32(l, logical, x, t.left, exec)) return sp;
        if (!Int32(r, opcode == OP_SHR, y, t.right, exec)) return sp;
        switch (opcode) {
        // Results are pushed as reals read from the 32 bits as signed: 0x80000000 gives
        // -2147483648.
        case OP_AND: return PushReal(sp, static_cast<int32_t>(x & y));
        case OP_OR: return PushReal(sp, static_cast<int32_t>(x | y));
        case OP_XOR: return PushReal(sp, static_cast<int32_t>(x ^ y));
        case OP_SHL: return PushReal(sp, static_cast<int32_t>(x << (y & 31)));
        default:
            // -1 >>> 0 gives x = 0xFFFFFFFF and pushes 4294967295, while the signed shift of -1 by
            // 0 pushes -1.
            if (logical) return PushReal(sp, static_cast<double>(x >> (y & 31)));
            return PushReal(sp, static_cast<int32_t>(x) >> (y & 31));
        }
    }
    }
}

// Uses the same word layout as VM_StructBinary; its single operand's type is in bits 16-19.
uint8_t* VM_StructUnary(uint32_t word, uint8_t* sp, VMExec* exec)
{
    const int opcode = static_cast<int>((word >> 24) & 31), mode = static_cast<int>((word >> 8) & 15);
    Owned own;
    RValue& v = own.v[0];
    const bool ok = Box(static_cast<int>((word >> 16) & 15), sp, v);
    if (opcode == OP_CONV) {
        if (!ok) return Raise(JSThrowReferenceError, "could not find lhs variable on conv", sp, exec);
        // Mode bit 0 makes the conversion push a 4-byte bool of 1 or 0 instead of a 16-byte value;
        // otherwise the number is pushed as a real.
        if (mode & 1) {
            sp -= 4;
            Poke<int32_t>(sp, JS_ToBoolean(v) ? 1 : 0);
            return sp;
        }
        double d = 0;
        if (!Number(v, d, "DoConv - could not convert expr to a number", exec)) return sp;
        return PushReal(sp, d);
    }
    // In mode 1, NOT is a logical not and pushes a 4-byte 0 or 1; in any other mode it is the
    // bitwise ~ below.
    if (opcode == OP_NOT && mode == 1) {
        if (!ok) return Raise(JSThrowReferenceError, "could not find lhs variable in logical not", sp, exec);
        sp -= 4;
        Poke<int32_t>(sp, JS_ToBoolean(v) ? 0 : 1);
        return sp;
    }
    if (opcode == OP_NOT) {
        if (!ok) return Raise(JSThrowReferenceError, "could not find lhs variable in binary not", sp, exec);
        uint32_t x = 0;
        if (!Int32(v, false, x, "Unary ~ could not convert expr to a number", exec)) return sp;
        // Goes through ToInt32 and pushes the complement as a signed real: ~5 gives -6.
        return PushReal(sp, static_cast<int32_t>(~x));
    }
    // The remaining opcodes are unary minus: mode 2 pushes the converted number unchanged, any
    // other mode pushes its negation.
    if (!ok)
        return Raise(JSThrowReferenceError, mode == 2 ? "could not find lhs variable in unary - #2" : "could not find lhs variable in unary-",
                     sp, exec);
    double d = 0;
    if (!Number(v, d, "Unary - could not convert expr to a number", exec)) return sp;
    return PushReal(sp, mode == 2 ? d : -d);
}
