/*
 * Renders a value as text into a growable buffer, reached through three caller-owned pointers: the
 * write cursor, the block start and its capacity. STRING_RValue dispatches on the value's kind.
 * Arrays call back into it once per element, and a count of enclosing containers makes strings
 * inside them print quoted. The addresses of containers being printed are kept in a sorted list,
 * so a container met again inside itself prints a warning instead of recursing. The list empties
 * when printing starts again at depth zero, and each scope object undoes its counter or list entry
 * when it ends.
 */
#include "value/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/error_raise.h"
#include "value/variable_names.h"
#include "value/array.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/object_read.h"
#include "value/ref_string.h"

// Nesting depth of STRING_RValue calls; 0 means the next call is a fresh top-level print.
int g_stringCountStackPointer = 0;
// Number of enclosing arrays or structs; above 0, strings print in quotes.
int g_incQuotesSTRING_RValue = 0;
// Addresses of the containers being printed, kept sorted for binary search. g_stringVisitedSize is
// the capacity and g_stringVisitedCurrent the count.
void** g_stringVisitedList = nullptr;
int g_stringVisitedCurrent = 0;
int g_stringVisitedSize = 0;

namespace {

// First index whose address is not below container's.
int LowerBound(void* container)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(container);
    int lo = 0;
    int hi = g_stringVisitedCurrent;
    // Binary search: with addresses {0x10, 0x30}, the key 0x20 gives index 1.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (reinterpret_cast<uintptr_t>(g_stringVisitedList[mid]) < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

struct TextBlock {
    char** cursor;
    char** block;
    int* capacity;

    // Makes room for n more bytes and the terminating NUL.
    void Reserve(size_t n)
    {
        // used is the length of the text before the cursor; the +1 below keeps room for the NUL.
        const size_t used = *block ? static_cast<size_t>(*cursor - *block) : 0;
        const size_t cap = *capacity > 0 ? static_cast<size_t>(*capacity) : 0;
        if (*block && used + n + 1 <= cap) return;
        // Growth doubles or jumps to fit. Capacity 0 with used 0 and n 0 allocates 2 bytes.
        const size_t grown = std::max(cap * 2, used + n + 2);
        *block = static_cast<char*>(MemoryManager::ReAlloc(*block, grown, __FILE__, __LINE__, false));
        *cursor = *block + used;
        *capacity = static_cast<int>(grown);
    }

    void Append(const char* text, size_t n)
    {
        Reserve(n);
        std::memcpy(*cursor, text, n);
        *cursor += n;
        **cursor = '\0';
    }

    void Append(const char* text) { Append(text, std::strlen(text)); }

    template <typename Int>
    void AppendInteger(Int value)
    {
        char buf[256];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        Append(buf, static_cast<size_t>(r.ptr - buf));
    }
};

// Keeps the printer's depth and enclosing count balanced on every way out, errors included.
struct DepthScope {
    DepthScope()
    {
        // A top-level call starts with an empty visited list.
        if (g_stringCountStackPointer == 0) g_stringVisitedCurrent = 0;
        ++g_stringCountStackPointer;
    }
    ~DepthScope() { --g_stringCountStackPointer; }
};

struct EnclosingScope {
    EnclosingScope() { ++g_incQuotesSTRING_RValue; }
    ~EnclosingScope() { --g_incQuotesSTRING_RValue; }
};

struct VisitScope {
    void* container;
    int index;
    // The insertion index is kept so that STRING_RemoveVisited can check that the entry still sits
    // there.
    explicit VisitScope(void* c) : container(c), index(STRING_AddVisited(c)) {}
    ~VisitScope() { STRING_RemoveVisited(index, container); }
};

// An element read out of an array, released however printing it ends.

void AppendReal(TextBlock& out, double d)
{
    // NaN is checked first because it compares false against every bound.
    if (std::isnan(d)) {
        out.Append("NaN");
        return;
    }
    if (std::isinf(d)) {
        out.Append(d < 0 ? "-inf" : "inf");
        return;
    }
    // Whole values within the long long range print as integers: 3.0 prints "3", while 2.5 prints
    // "2.50".
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        const long long whole = static_cast<long long>(d);
        if (static_cast<double>(whole) == d) {
            out.AppendInteger(whole);
            return;
        }
    }
    // Two decimals, rounded exactly as the C library's "%.2f" does, but never with the
    // process locale's decimal point.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 2);
    out.Append(buf, static_cast<size_t>(r.ptr - buf));
}

void AppendPointer(TextBlock& out, const void* p)
{
    if (p == nullptr) {
        out.Append("null");
        return;
    }
    char buf[256] = "0x";
    // Hex digits follow "0x" in lowercase, for example "0x1f40".
    const auto r = std::to_chars(buf + 2, buf + sizeof buf, reinterpret_cast<uintptr_t>(p), 16);
    out.Append(buf, static_cast<size_t>(r.ptr - buf));
}

void AppendArray(TextBlock& out, const RValue* value)
{
    EnclosingScope enclosing;
    RefDynamicArrayOfRValue* array = value->pArray;
    // A null array prints as empty brackets.
    if (array == nullptr) {
        out.Append("[  ]");
        return;
    }
    // An array already on the visited list is inside itself, so a quoted warning replaces its
    // contents.
    if (STRING_HasBeenVisited(array)) {
        out.Append("\"Warning: recursive array found\"");
        return;
    }
    VisitScope visit(array);
    out.Append("[ ");
    RValue* holder = const_cast<RValue*>(value);
    for (int i = 0; i < array->length; ++i) {
        if (i > 0) out.Append(",");
        HeldRValue element;
        // An element that cannot be read prints nothing but keeps its comma. The nested call
        // appends, because it writes its NUL at the cursor and not at the block start.
        if (GET_RValue(&element.value, holder, nullptr, i))
            STRING_RValue(out.cursor, out.block, out.capacity, &element.value);
    }
    out.Append(" ]");
}

void AppendStruct(TextBlock& out, VXObjectBase* obj)
{
    EnclosingScope enclosing;
    if (STRING_HasBeenVisited(obj)) {
        out.Append("\"Warning: recursive struct found\"");
        return;
    }
    VisitScope visit(obj);
    // The text is what a callable "toString" returns, unquoted; anything else prints nothing.
    const int id = Code_Variable_Find_Slot_From_Local_Name("toString");
    if (id < 0) return;
    HeldRValue method;
    if (!Object_GetVariable(obj, id, ARRAY_INDEX_NO_INDEX, &method.value, false, false)) return;
    if (!JS_IsCallable(method.value)) return;
    HeldRValue result;
    SetUnset(&result.value);
    // The method is called with obj as self and no arguments.
    Call_RValue(obj, &result.value, &method.value, 0, nullptr);
    if (KIND_RValue(&result.value) == VALUE_STRING && StringText(&result.value) != nullptr)
        out.Append(StringText(&result.value));
}

} // namespace

int STRING_AddVisited(void* container)
{
    if (g_stringVisitedCurrent >= g_stringVisitedSize) {
        // Capacity starts at 10, then grows by half: 10, 15, 22.
        const int size = g_stringVisitedSize < 10 ? 10 : g_stringVisitedSize + g_stringVisitedSize / 2;
        g_stringVisitedList = static_cast<void**>(
            MemoryManager::ReAlloc(g_stringVisitedList, sizeof(void*) * static_cast<size_t>(size), __FILE__, __LINE__, false));
        g_stringVisitedSize = size;
    }
    const int index = LowerBound(container);
    // Later entries shift up one place so the list stays sorted.
    std::memmove(&g_stringVisitedList[index + 1], &g_stringVisitedList[index],
                 sizeof(void*) * static_cast<size_t>(g_stringVisitedCurrent - index));
    g_stringVisitedList[index] = container;
    ++g_stringVisitedCurrent;
    return index;
}

void STRING_RemoveVisited(int index, void* container)
{
    // When the index and address no longer match, a console note is written and nothing is
    // removed.
    if (index < 0 || index >= g_stringVisitedCurrent || g_stringVisitedList[index] != container) {
        if (dbg_csol) dbg_csol->Write("This should not happen\n");
        return;
    }
    std::memmove(&g_stringVisitedList[index], &g_stringVisitedList[index + 1],
                 sizeof(void*) * static_cast<size_t>(g_stringVisitedCurrent - index - 1));
    --g_stringVisitedCurrent;
}

bool STRING_HasBeenVisited(void* container)
{
    const int index = LowerBound(container);
    return index < g_stringVisitedCurrent && g_stringVisitedList[index] == container;
}

void STRING_RValue(char** cursor, char** block, int* capacity, const RValue* value)
{
    DepthScope depth;
    TextBlock out{cursor, block, capacity};
    // Reserve(0) makes sure a block exists before the terminator is written at the cursor.
    out.Reserve(0);
    **cursor = '\0';

    // KIND_MASK strips the flag bits so that only the kind selects a case.
    const uint32_t kind = value->kind & KIND_MASK;
    switch (kind) {
    case VALUE_REAL:
        AppendReal(out, value->val);
        break;
    case VALUE_STRING: {
        const char* text = StringText(value);
        if (text == nullptr) break;
        // Strings are quoted only inside an array or struct, so a top-level string prints bare.
        if (g_incQuotesSTRING_RValue > 0) out.Append("\"");
        out.Append(text);
        if (g_incQuotesSTRING_RValue > 0) out.Append("\"");
        break;
    }
    case VALUE_ARRAY:
        AppendArray(out, value);
        break;
    case VALUE_PTR:
        AppendPointer(out, value->ptr);
        break;
    case VALUE_UNDEFINED:
        out.Append("undefined");
        break;
    case VALUE_OBJECT:
        if (value->pObj == nullptr) out.Append("null");
        else AppendStruct(out, value->pObj);
        break;
    case VALUE_INT32:
        out.AppendInteger(value->v32);
        break;
    case VALUE_INT64:
        out.AppendInteger(value->v64);
        break;
    case VALUE_BOOL:
        // A boolean prints 1 or 0 from its real payload.
        out.Append(value->val != 0.0 ? "1" : "0");  // NaN counts as set
        break;
    case VALUE_REF:
        out.Append("ref ");
        // A reference prints as "ref " followed by its 32-bit payload, for example "ref 5".
        out.AppendInteger(value->v32);
        break;
    case VALUE_UNSET:
        VXError("STRING argument is unset");
        break;
    // Any other kind appends nothing and leaves the text as it was.
    default:
        break;
    }
}
