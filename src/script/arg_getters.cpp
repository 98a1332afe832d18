/*
 * Reads the arguments of built-in functions as typed C values. When a value is missing or of the
 * wrong kind, it raises a script error naming the current function and the one-based argument.
 * Each public getter first asks IsMissing whether the index lies beyond the call's arguments, then
 * hands the value to a reader for its type. Readers convert numbers directly; digit-led strings
 * and objects go through the struct model's ToNumber and are read again. After a VXError each
 * getter returns a fixed fallback: 0, empty text, null or -1.
 */
#include "script/arg_getters.h"

#include <cstdint>
#include <cstring>
#include "platform/memory_manager.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_convert.h"

namespace {

// Kind name of an argument the caller did not pass.
constexpr const char* kMissing = "missing";

// The name used in messages, taken from the function currently running.
const char* FunctionName()
{
    return g_pFunction && g_pFunction->name ? g_pFunction->name : "<unknown>";
}

// True when args[i] lies beyond the arguments the current built-in was given. An array that is
// not (part of) the current call's cannot be checked and counts as present.
bool IsMissing(const RValue* args, int i)
{
    // A negative index or a null array always counts as missing.
    if (i < 0 || args == nullptr) return true;
    const RValue* base = g_pFunctionArgs;
    // With no current call recorded, nothing can be checked, so every index counts as present.
    if (base == nullptr) return false;
    const auto a = reinterpret_cast<uintptr_t>(args);
    const auto b = reinterpret_cast<uintptr_t>(base);
    const uintptr_t end = b + sizeof(RValue) * static_cast<size_t>(g_FunctionArgCount);
    // args may point inside the call's array, as when a built-in passes args + 1; the offset then
    // shortens the range.
    if (a != b && (a < b || a >= end)) return false;
    const size_t offset = (a - b) / sizeof(RValue);
    // With 3 arguments and args at element 1, i = 2 gives 1 + 2 = 3 >= 3, so the argument is
    // missing.
    return offset + static_cast<size_t>(i) >= static_cast<size_t>(g_FunctionArgCount);
}

// Truncation toward zero; beyond the range (NaN too) the type's minimum, as the hardware gives.
int64_t Truncate64(double d)
{
    // 3.9 gives 3 and -3.9 gives -3. 1e19 and NaN fail the bounds and give INT64_MIN.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
    return INT64_MIN;
}

int32_t Truncate32(double d)
{
    // The open bounds let -2147483648.5 through, which truncates to INT32_MIN, while 2147483648.0
    // is out of range.
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

const char* TextOf(const RValue* v)
{
    // A string value without a ref string reads as null, which DigitLed treats as not digit-led.
    return v->pRefString ? v->pRefString->m_thing : nullptr;
}

bool DigitLed(const RValue* v)
{
    const char* t = TextOf(v);
    // Only the first character is checked: "12abc" passes and ToNumber decides the rest, while
    // "-5" and " 5" fail.
    return t != nullptr && IsDigit(t[0]);
}

// The struct model's ToNumber of v into out (a real or an int64); false when it failed.
bool ToNumber(const RValue* v, RValue& out, bool wantInt64)
{
    SetUndefined(&out);
    const int status = F_JS_ToNumber(out, *const_cast<RValue*>(v), wantInt64);
    // A nonzero status means failure; out is freed so that no partial result remains.
    if (status != 0) {
        FREE_RValue(&out);
        return false;
    }
    return true;
}

// Each reader converts one value whose presence is settled; i is the zero-based index for the
// message. Strings and objects go through ToNumber and are read again.

int32_t Int32Of(const RValue* v, int i)
{
    RValue n;
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Reals wrap modulo 2^32 through 64-bit truncation: 4294967297.0 gives 1 and 3000000000.0
        // gives -1294967296.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Truncate64(v->val))));
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32;
    case VALUE_INT64:
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->v64)));
    case VALUE_STRING:
        // A string not led by a digit, such as "-5", falls through to the type error.
        if (DigitLed(v) && ToNumber(v, n, false)) return Int32Of(&n, i);
        break;
    case VALUE_OBJECT:
        // Objects go through ToNumber without the digit check.
        if (ToNumber(v, n, false)) return Int32Of(&n, i);
        break;
    default:
        break;
    }
    VXError("%s argument %d incorrect type (%s) expecting a Number (VXGI32)", FunctionName(), i + 1, KindName(v));
    return 0;
}

uint32_t Uint32Of(const RValue* v, int i)
{
    RValue n;
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Negatives truncate through 32 bits, so -1.0 gives 4294967295 and -3e9 gives 2147483648.
        // Positives wrap through 64 bits, so 4294967297.0 gives 1.
        if (v->val < 0.0) return static_cast<uint32_t>(Truncate32(v->val));
        return static_cast<uint32_t>(static_cast<uint64_t>(Truncate64(v->val)));
    case VALUE_INT32:
    case VALUE_REF:
        return static_cast<uint32_t>(v->v32);
    case VALUE_INT64:
        return static_cast<uint32_t>(static_cast<uint64_t>(v->v64));
    case VALUE_STRING:
        if (DigitLed(v) && ToNumber(v, n, false)) return Uint32Of(&n, i);
        break;
    case VALUE_OBJECT:
        if (ToNumber(v, n, false)) return Uint32Of(&n, i);
        break;
    default:
        break;
    }
    VXError("%s argument %d incorrect type (%s) expecting a Number (VXGU32)", FunctionName(), i + 1, KindName(v));
    return 0;
}

int64_t Int64Of(const RValue* v, int i)
{
    RValue n;
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return Truncate64(v->val);
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32;
    case VALUE_INT64:
        return v->v64;
    case VALUE_STRING:
        // Unlike the 32-bit readers, strings and objects are converted with wantInt64 set.
        if (DigitLed(v) && ToNumber(v, n, true)) return Int64Of(&n, i);
        break;
    case VALUE_OBJECT:
        if (ToNumber(v, n, true)) return Int64Of(&n, i);
        break;
    default:
        break;
    }
    VXError("%s argument %d incorrect type (%s) expecting a Number", FunctionName(), i + 1, KindName(v));
    return 0;
}

// The double a number reads as; a string through ToNumber only when acceptText says so.
bool NumberOf(const RValue* v, bool acceptText, double& out)
{
    RValue n;
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        out = v->val;
        return true;
    case VALUE_INT32:
    case VALUE_REF:
        out = v->v32;
        return true;
    case VALUE_INT64:
        out = static_cast<double>(v->v64);
        return true;
    case VALUE_STRING:
        // Strings pass only when acceptText is set; objects always try ToNumber.
        return acceptText && ToNumber(v, n, false) && NumberOf(&n, true, out);
    case VALUE_OBJECT:
        return ToNumber(v, n, false) && NumberOf(&n, true, out);
    default:
        return false;
    }
}

double RealOf(const RValue* v, int i)
{
    // Only a string led by a digit is accepted, so "-2.5" is a type error here.
    const bool acceptText = (v->kind & KIND_MASK) == VALUE_STRING && DigitLed(v);
    double d = 0.0;
    if (NumberOf(v, acceptText, d)) return d;
    VXError("%s argument %d incorrect type (%s) expecting a Number (VXGR)", FunctionName(), i + 1, KindName(v));
    return 0.0;
}

float FloatOf(const RValue* v, int i)
{
    bool acceptText = false;
    if ((v->kind & KIND_MASK) == VALUE_STRING) {
        const char* t = TextOf(v);
        // Unlike RealOf, a minus followed by a digit is also allowed, so "-2.5" reads as -2.5f.
        acceptText = t != nullptr && (IsDigit(t[0]) || (t[0] == '-' && IsDigit(t[1])));
    }
    double d = 0.0;
    if (NumberOf(v, acceptText, d)) return static_cast<float>(d);
    VXError("%s argument %d incorrect type (%s) expecting a Number (VXGF)", FunctionName(), i + 1, KindName(v));
    return 0.0f;
}

// The built-in that makes method objects from function ids.
BuiltinFunctionEntry* MethodBuiltin()
{
    // A linear search of the function table by name on every call; null when no built-in named
    // method is registered.
    for (int k = 0; k < the_numb; ++k) {
        if (the_functions[k].name && std::strcmp(the_functions[k].name, "method") == 0) return &the_functions[k];
    }
    return nullptr;
}

}  // namespace

int32_t VXGetInt32(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Number (VXGI32)", FunctionName(), i + 1, kMissing);
        return 0;
    }
    return Int32Of(&args[i], i);
}

uint32_t VXGetUint32(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Number (VXGU32)", FunctionName(), i + 1, kMissing);
        return 0;
    }
    return Uint32Of(&args[i], i);
}

int64_t VXGetInt64(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Number", FunctionName(), i + 1, kMissing);
        return 0;
    }
    return Int64Of(&args[i], i);
}

double VXGetReal(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Number (VXGR)", FunctionName(), i + 1, kMissing);
        return 0.0;
    }
    const RValue* v = &args[i];
    // Reals return at once; every other kind goes through RealOf.
    if ((v->kind & KIND_MASK) == VALUE_REAL) return v->val;
    return RealOf(v, i);
}

double VXGetRealNoErr(const RValue* args, int i)
{
    // Both flags are saved, errors are suppressed and the occurred flag is cleared, so only an
    // error from this read is seen; both flags are then restored.
    const bool suppressed = g_fSuppressErrors;
    const bool occurred = Code_Error_Occured;
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    const double d = VXGetReal(args, i);
    const bool failed = Code_Error_Occured;
    g_fSuppressErrors = suppressed;
    Code_Error_Occured = occurred;
    // A failed read gives 0.0 and leaves no error visible to the caller.
    return failed ? 0.0 : d;
}

float VXGetFloat(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Number (VXGF)", FunctionName(), i + 1, kMissing);
        return 0.0f;
    }
    return FloatOf(&args[i], i);
}

bool VXGetBool(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Boolean (VXGB)", FunctionName(), i + 1, kMissing);
        return false;
    }
    const RValue* v = &args[i];
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
        // Reals are true only above 0.5, so 0.5 is false and 0.6 is true. Integers must be
        // positive, so -1 is false.
        return v->val > 0.5;
    case VALUE_PTR:
        return v->ptr != nullptr;
    case VALUE_UNDEFINED:
        return false;
    case VALUE_OBJECT:
        return v->pObj != nullptr;
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32 > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_BOOL:
        return v->val != 0.0;
    default:
        break;
    }
    VXError("%s argument %d incorrect type (%s) expecting a Boolean (VXGB)", FunctionName(), i + 1, KindName(v));
    return false;
}

const char* VXGetString(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a String (VXGS)", FunctionName(), i + 1, kMissing);
        return "";
    }
    const RValue* v = &args[i];
    switch (v->kind & KIND_MASK) {
    case VALUE_STRING: {
        const char* t = TextOf(v);
        // A string without a ref string reads as empty text.
        return t ? t : "";
    }
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        // The conversion's own buffer is freed at once, also when the conversion raises an error.
        struct Buffer {
            // STRING_RValue gets the addresses of block and capacity, so it can grow the 16-byte
            // start and update both.
            int capacity = 16;
            char* block = static_cast<char*>(VX_MM_ALLOC(16, false));
            ~Buffer() { MemoryManager::Free(block); }
        } buffer;
        char* cursor = buffer.block;
        *cursor = '\0';
        STRING_RValue(&cursor, &buffer.block, &buffer.capacity, v);
        // The text's length is how far the cursor moved.
        const size_t length = static_cast<size_t>(cursor - buffer.block);
        // The copy lives in the nursery, so the returned pointer lasts only as long as that
        // scratch area.
        char* text = static_cast<char*>(NurseryAlloc(static_cast<int>(length + 1)));
        // If the allocation fails, empty text is returned without an error.
        if (text == nullptr) return "";
        std::memcpy(text, buffer.block, length);
        text[length] = '\0';
        return text;
    }
    default:
        break;
    }
    VXError("%s argument %d incorrect type (%s) expecting a String (VXGS)", FunctionName(), i + 1, KindName(v));
    return "";
}

void* VXGetPtr(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Pointer", FunctionName(), i + 1, kMissing);
        return nullptr;
    }
    const RValue* v = &args[i];
    // Only a pointer kind is accepted; numbers are type errors here, unlike in VXGetPtrOrInt.
    if ((v->kind & KIND_MASK) == VALUE_PTR) return v->ptr;
    VXError("%s argument %d incorrect type (%s) expecting a Pointer", FunctionName(), i + 1, KindName(v));
    return nullptr;
}

intptr_t VXGetPtrOrInt(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) expecting a Number or Pointer", FunctionName(), i + 1, kMissing);
        return -1;
    }
    const RValue* v = &args[i];
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
        // Reals truncate as in Int64Of, so NaN becomes INT64_MIN.
        return static_cast<intptr_t>(Truncate64(v->val));
    case VALUE_PTR:
        return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_INT64:
        return static_cast<intptr_t>(v->v64);
    case VALUE_INT32:
    case VALUE_REF:
        return v->v32;
    default:
        break;
    }
    VXError("%s argument %d incorrect type (%s) expecting a Number or Pointer", FunctionName(), i + 1, KindName(v));
    return -1;
}

VXObjectBase* VXGetStruct(const RValue* args, int i)
{
    if (IsMissing(args, i)) {
        VXError("%s argument %d incorrect type (%s) needs to be a struct", FunctionName(), i + 1, kMissing);
        return nullptr;
    }
    const RValue* v = &args[i];
    // Any non-instance object counts as a struct; an instance or a null object is a type error.
    if ((v->kind & KIND_MASK) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind != OBJECT_KIND_INSTANCE)
        return v->pObj;
    VXError("%s argument %d incorrect type (%s) needs to be a struct", FunctionName(), i + 1, KindName(v));
    return nullptr;
}

RefDynamicArrayOfRValue* VXGetArray(const RValue* args, int i, bool writable)
{
    if (IsMissing(args, i) || (args[i].kind & KIND_MASK) != VALUE_ARRAY) {
        // These messages print the zero-based index, unlike the other getters, which print i + 1.
        VXError("%s :: argument %d is not an array", FunctionName(), i);
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = args[i].pArray;
    // The immutable flag matters only when the caller will write; a null array is returned as it
    // is.
    if (writable && array != nullptr && (array->m_flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        VXError("%s :: argument %d cannot be an immutable array", FunctionName(), i);
        return nullptr;
    }
    return array;
}

RValue* VXGetMethod(const RValue* args, int i, CInstance* self, CInstance* other)
{
    if (IsMissing(args, i) || !RValue_IsCallable(&args[i])) {
        VXError("%s :: argument %d is neither a method or a function", FunctionName(), i);
        return nullptr;
    }
    const RValue* v = &args[i];
    // Object-kind callables are returned as they are; any other callable is read as a function id.
    if ((v->kind & KIND_MASK) == VALUE_OBJECT) return const_cast<RValue*>(v);

    // A function id: the method built-in makes the method object, bound to self, in a value that
    // lives as long as the frame's scratch area.
    BuiltinFunctionEntry* method = MethodBuiltin();
    if (method == nullptr || method->function == nullptr) {
        VXError("%s :: argument %d cannot become a method: the built-in \"method\" is not registered",
                FunctionName(), i);
        return nullptr;
    }
    // The result is in the nursery, so the caller does not free it.
    auto* result = static_cast<RValue*>(NurseryAlloc(sizeof(RValue)));
    if (result == nullptr) return nullptr;
    SetUndefined(result);
    RValue methodArgs[2];
    SetUndefined(&methodArgs[0]);
    // Without self, the first argument stays undefined.
    if (self != nullptr) methodArgs[0] = ObjectRValue(reinterpret_cast<VXObjectBase*>(self));
    methodArgs[1].v64 = 0;
    // The function id, read through INT32_RValue, is passed to the method built-in as a real.
    methodArgs[1].val = static_cast<double>(INT32_RValue(v));
    methodArgs[1].flags = 0;
    methodArgs[1].kind = VALUE_REAL;
    // The method built-in writes its result straight into the nursery value.
    method->function(*result, self, other, 2, methodArgs);
    return result;
}
