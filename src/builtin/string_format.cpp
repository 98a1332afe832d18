/*
 * Implements string built-ins that build text from values, placeholders, fixed-point numbers,
 * trims, splits, joins and a per-character callback. Placeholder expansion replaces each "{i}"
 * whose index is in range with the i-th supplied text and copies everything else unchanged. The
 * split forms cut with one shared routine that is run twice, once to count pieces and once to
 * store them. The join, concat and foreach forms share one element-range rule, where a negative
 * offset counts from the end and a negative length walks backward. Results are built in a string
 * builder and handed to the result value without a second copy.
 */
#include "builtin/string_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>
#include "builtin/string_builtins.h"
#include "value/utf8.h"
#include "instance/instance.h"
#include "script/arg_getters.h"
#include "platform/error_raise.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/method_call.h"
#include "value/ref_string.h"
#include "value/str_builder.h"
#include "value/vx_rvalue.h"

namespace {

void AppendText(VXStrBuilder& out, const char* text)
{
    AppendBytes(out, text, std::strlen(text));
}

// Offsets, lengths and counts given as reals: truncated toward zero, clamped to 32 bits, NaN 0.
int32_t IntOfReal(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    // A value inside the 32-bit range is truncated toward zero, so -2.7 gives -2 and 2.7 gives 2.
    return static_cast<int32_t>(d);
}

int32_t OptionalInt(const RValue* args, int argc, int i, int32_t fallback)
{
    // Argument i is read as a real and truncated when the call supplied it; otherwise fallback is
    // returned unchanged.
    return i < argc ? IntOfReal(VXGetReal(args, i)) : fallback;
}

// The digits of a placeholder at p ("{" then i then "}"): i when it is below count, else -1. A
// number with a leading zero is no placeholder.
int PlaceholderAt(const char* p, int count)
{
    const char* q = p + 1;
    if (*q < '0' || *q > '9') return -1;
    // "{0}" is accepted, but "{01}" and "{00}" are not.
    if (*q == '0' && q[1] != '}') return -1;
    int64_t index = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        index = index * 10 + (*q - '0');
        // Stopping as soon as the index reaches count keeps a long digit run from overflowing.
        // With count 3, "{12}" reads 1 and then 12, and fails at 12.
        if (index >= count) return -1;
    }
    return *q == '}' ? static_cast<int>(index) : -1;
}

// Texts of a run of value cells, read as the argument getter reads them.
std::vector<const char*> TextsOf(const RValue* cells, int count)
{
    std::vector<const char*> texts;
    // A negative count yields an empty list.
    texts.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) texts.push_back(VXGetString(cells, i));
    return texts;
}

void SetExpanded(RValue& result, const char* format, const std::vector<const char*>& texts)
{
    char* text = StringExpandPlaceholders(format, texts.data(), static_cast<int>(texts.size()));
    // The expanded text is allocated for the caller, so the result adopts it instead of copying
    // it.
    AdoptStringResult(result, text, static_cast<int32_t>(std::strlen(text)));
}

// result becomes a new empty array of the current owner.
RefDynamicArrayOfRValue* NewArrayResult(RValue& result)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();  // born holding the result's reference
    Array_SetOwner(array);
    // Whatever the result held before is released, because it is overwritten next.
    FREE_RValue(&result);
    result.pArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    return array;
}

// Cuts [s, end) into pieces at the delimiter matches that find(from, length) reports (the match
// and its length, or null), at most max times; the rest is the last piece. add(text, length) gets
// each piece.
template <typename Find, typename Add>
void CutAt(const char* s, const char* end, int32_t max, const Find& find, const Add& add)
{
    const char* piece = s;
    for (int32_t splits = 0; splits < max; ++splits) {
        size_t length = 0;
        const char* at = find(piece, length);
        if (at == nullptr) break;
        add(piece, static_cast<size_t>(at - piece));
        // The next search starts after the whole match, so matches never overlap. For "a,b,c" with
        // max 1, the pieces are "a" and "b,c".
        piece = at + length;
    }
    add(piece, static_cast<size_t>(end - piece));
}

// Fills the result array of a split: a first cut counts the pieces, so that the array is sized
// once, a second stores them.
template <typename Find>
void StorePieces(RefDynamicArrayOfRValue* array, const char* s, const char* end, int32_t max, bool removeEmpty,
                 const Find& find)
{
    int64_t count = 0;
    // The bool adds 1 for each piece that will be kept, and 0 for an empty piece when empty pieces
    // are removed.
    CutAt(s, end, max, find, [&](const char*, size_t length) { count += length > 0 || !removeEmpty; });
    if (count > ARRAY_MAX_LENGTH) {
        VXError("array size too large");
        return;
    }
    Array_SetLength(array, static_cast<int>(count));
    // When the array did not take the requested length, nothing is stored.
    if (array->length != count) return;
    int i = 0;
    CutAt(s, end, max, find, [&](const char* text, size_t length) {
        // Both passes use the same find, so they see the same pieces and i never passes count.
        if (length > 0 || !removeEmpty) SetStringResult(array->m_Array[i++], text, length);
    });
}

struct SplitOptions {
    bool removeEmpty = false;
    int32_t max = INT32_MAX;
};

SplitOptions ReadSplitOptions(const RValue* args, int argc)
{
    SplitOptions options;
    // Argument 2 turns on removal of empty pieces, and argument 3 caps the number of cuts. No cap
    // means up to INT32_MAX cuts.
    if (argc > 2) options.removeEmpty = VXGetBool(args, 2);
    options.max = OptionalInt(args, argc, 3, INT32_MAX);
    return options;
}

// The elements of a trim list, each of which must be a string; false after raising the error.
bool TrimList(const RValue* args, const char* name, std::vector<std::string_view>& list)
{
    RefDynamicArrayOfRValue* array = VXGetArray(args, 1, false);
    // When no array is returned, an array-kind argument counts as an empty list and any other kind
    // fails.
    if (array == nullptr) return (args[1].kind & KIND_MASK) == VALUE_ARRAY;
    for (int i = 0; i < array->length; ++i) {
        const RValue& element = array->m_Array[i];
        if (KIND_RValue(&element) != VALUE_STRING) {
            VXError("%s :: argument1 should be an array of strings", name);
            return false;
        }
        const char* text = StringText(&element);
        // An empty entry would match forever without removing anything.
        if (text != nullptr && *text != '\0') list.emplace_back(text);
    }
    return true;
}

const char* TrimStart(const char* p, const char* end, const std::vector<std::string_view>* list)
{
    // With no list, whole UTF-8 whitespace characters are skipped.
    if (list == nullptr) {
        while (p < end && utf8_is_space(p)) p += utf8_char_size(p);
        return p;
    }
    // Each pass removes the first list entry, in list order, that matches at p, then starts over.
    // For the list {"ab","a"}, "aab x" becomes "ab x" and then " x". Every entry is non-empty, so
    // each pass either shortens the text or ends the loop.
    for (bool removed = true; removed;) {
        removed = false;
        for (std::string_view piece : *list) {
            if (piece.size() <= static_cast<size_t>(end - p) && std::memcmp(p, piece.data(), piece.size()) == 0) {
                p += piece.size();
                removed = true;
                break;
            }
        }
    }
    return p;
}

const char* TrimEnd(const char* begin, const char* end, const std::vector<std::string_view>* list)
{
    if (list == nullptr) {
        // Walking forward and keeping the end of the last non-space character avoids stepping
        // backward through multi-byte characters.
        const char* kept = begin;
        for (const char* p = begin; p < end;) {
            const bool space = utf8_is_space(p);
            p += utf8_char_size(p);
            if (!space) kept = p;
        }
        return kept;
    }
    for (bool removed = true; removed;) {
        removed = false;
        for (std::string_view piece : *list) {
            // The bound is end - begin, so trimming the end never crosses the start that was
            // already trimmed.
            if (piece.size() <= static_cast<size_t>(end - begin) &&
                std::memcmp(end - piece.size(), piece.data(), piece.size()) == 0) {
                end -= piece.size();
                removed = true;
                break;
            }
        }
    }
    return end;
}

enum class TrimSide { Start, End, Both };

void Trim(RValue& result, int argc, RValue* args, TrimSide side, const char* name, const char* countError)
{
    if (argc != 1 && argc != 2) {
        VXError("%s", countError);
        return;
    }
    const char* s = VXGetString(args, 0);
    std::vector<std::string_view> list;
    // A bad list raises its error and leaves the result untouched.
    if (argc == 2 && !TrimList(args, name, list)) return;
    const std::vector<std::string_view>* pieces = argc == 2 ? &list : nullptr;
    const char* begin = s;
    const char* end = s + std::strlen(s);
    if (side != TrimSide::End) begin = TrimStart(begin, end, pieces);
    // The start is trimmed first, and the end is trimmed from that new start. For both sides, an
    // all-space text therefore ends with begin equal to end and gives an empty string.
    if (side != TrimSide::Start) end = TrimEnd(begin, end, pieces);
    SetStringResult(result, begin, static_cast<size_t>(end - begin));
}

// Element range of the array forms: count elements from start, stepping by step.
struct ElementRange {
    int64_t start = 0;
    int64_t count = 0;
    int step = 1;
};

ElementRange RangeOf(int64_t n, int64_t offset, int64_t length)
{
    ElementRange r;
    // A negative offset counts from the end and is clamped at 0, and a large offset is clamped to
    // n. For n 5 and offset -2, start is 3.
    r.start = offset >= 0 ? std::min(offset, n) : std::max(offset + n, int64_t{0});
    // A backward range can reach down to element 0, so it holds at most start + 1 elements. For n
    // 5, start 3 and length -2, count is 2 and the elements are 3 and 2. A forward range from n
    // has count 0.
    r.count = length >= 0 ? std::min(length, n - r.start) : std::min(-length, r.start + 1);
    r.step = length >= 0 ? 1 : -1;
    return r;
}

// The texts of the selected elements, each followed by the delimiter (when there is one) but the
// last. A backward range that starts at the length names no element there; it is left out.
void JoinElements(RValue& result, const char* delimiter, const RValue* args, int argc, int arrayArg,
                  const char* notArrayError)
{
    if (arrayArg >= argc || KIND_RValue(&args[arrayArg]) != VALUE_ARRAY) {
        VXError("%s", notArrayError);
        return;
    }
    RefDynamicArrayOfRValue* array = args[arrayArg].pArray;
    // A null array pointer is treated as an empty array.
    const int64_t n = array != nullptr ? array->length : 0;
    const ElementRange range = RangeOf(n, OptionalInt(args, argc, arrayArg + 1, 0),
                                       OptionalInt(args, argc, arrayArg + 2, static_cast<int32_t>(n)));
    VXStrBuilder out;
    bool first = true;
    for (int64_t k = 0; k < range.count; ++k) {
        const int64_t i = range.start + k * range.step;
        // A toString method may have shortened the array meanwhile.
        if (array == nullptr || i < 0 || i >= array->length) continue;
        const char* text = VXGetString(array->m_Array + i, 0);
        // first tracks whether any text has been written, so skipped elements never leave a
        // doubled delimiter.
        if (!first && delimiter != nullptr) AppendText(out, delimiter);
        AppendText(out, text);
        first = false;
    }
    SetStringResult(result, out);
}

}  // namespace

char* StringExpandPlaceholders(const char* format, const char* const* texts, int count)
{
    VXStrBuilder out;
    // copied marks the start of the format text that has not been written yet.
    const char* copied = format;
    // With no texts, nothing is a placeholder and the format is copied unchanged.
    if (count > 0) {
        for (const char* p = format; (p = std::strchr(p, '{')) != nullptr;) {
            const int i = PlaceholderAt(p, count);
            // A brace that does not open a valid placeholder stays in the output as plain text.
            // With two texts, "{2}" is kept as written.
            if (i < 0) {
                ++p;
                continue;
            }
            AppendBytes(out, copied, static_cast<size_t>(p - copied));
            AppendText(out, texts[i]);
            // PlaceholderAt has already seen the closing brace, so strchr finds it. With texts "a"
            // and "b", "{0}-{1}" becomes "a-b".
            p = std::strchr(p, '}') + 1;
            copied = p;
        }
    }
    AppendText(out, copied);
    int32_t length = 0;
    // The caller owns the returned text.
    return TakeText(out, &length);
}

char* VXQSL_string(const VXRValue& value)
{
    // Block frees the buffer if the function leaves before handing the buffer on.
    struct Block {
        int capacity = 256;
        char* text = static_cast<char*>(VXAlloc(256));
        ~Block()
        {
            if (text != nullptr) VXFree(text);
        }
    } block;
    block.text[0] = '\0';
    char* cursor = block.text;
    // The buffer and its capacity are passed by address, so the printer can replace them as the
    // text grows. The cursor ends just past the last printed byte.
    STRING_RValue(&cursor, &block.text, &block.capacity, &value);
    const int length = static_cast<int>(cursor - block.text);
    // The buffer is shrunk to the printed length plus the terminator.
    char* text = static_cast<char*>(VXRealloc(block.text, length + 1));
    // Realloc now owns or has freed the old block, so the destructor must not free it again.
    block.text = nullptr;
    return text;
}

void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // With no arguments, the result is the empty string.
    if (argc <= 0) {
        SetStringResult(result, "", 0);
        return;
    }
    // A single argument, or a first argument that is not a string, gives that value's printed
    // form. Only a string with further arguments is treated as a format.
    if (KIND_RValue(&args[0]) != VALUE_STRING || argc == 1) {
        if (KIND_RValue(&args[0]) == VALUE_STRING && args[0].pRefString != nullptr) {
            // A string is its own printed form.
            VXCreateString(&result, args[0].pRefString);
            return;
        }
        char* text = VXQSL_string(*static_cast<const VXRValue*>(&args[0]));
        AdoptStringResult(result, text, static_cast<int32_t>(std::strlen(text)));
        return;
    }
    const char* format = StringText(&args[0]);
    // The remaining arguments are read as texts for "{0}", "{1}" and so on, so string("{0}+{1}",
    // "x", "y") gives "x+y".
    SetExpanded(result, format != nullptr ? format : "", TextsOf(args + 1, argc - 1));
}

void F_StringExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Argument 0 is the format and argument 1 is an array whose elements supply the placeholder
    // texts.
    if (argc < 1 || KIND_RValue(&args[0]) != VALUE_STRING) {
        VXError("string_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || KIND_RValue(&args[1]) != VALUE_ARRAY) {
        VXError("string_ext :: argument 1 is not an array");
        return;
    }
    const char* format = StringText(&args[0]);
    RefDynamicArrayOfRValue* array = args[1].pArray;
    const std::vector<const char*> texts =
        array != nullptr ? TextsOf(array->m_Array, array->length) : std::vector<const char*>();
    SetExpanded(result, format != nullptr ? format : "", texts);
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A string argument is returned unchanged, and no formatting is done.
    if (argc >= 1 && KIND_RValue(&args[0]) == VALUE_STRING) {
        const char* text = StringText(&args[0]);
        SetStringResult(result, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
        return;
    }
    const double x = VXGetReal(args, 0);
    const int32_t total = VXGetInt32(args, 1);
    const int32_t decimals = VXGetInt32(args, 2);
    const int64_t precision = decimals > 0 ? decimals : 0;
    // The width is the integer width plus the decimals plus one for the point when there are
    // decimals. For total 4 and decimals 2, the width is 7.
    const int64_t width = (total > 0 ? total : 0) + precision + (decimals > 0 ? 1 : 0);
    // The fixed-point digits take at most a sign, 309 integer digits, the point and the decimals;
    // the text grows to fit instead of being cut.
    const int64_t room = std::max(width, precision + 320);
    VXStrBuilder out;
    char* text = out.ensureSpace(room >= INT32_MAX ? INT32_MAX : static_cast<int>(room));
    const std::to_chars_result printed =
        std::to_chars(text, text + room, x, std::chars_format::fixed, static_cast<int>(precision));
    int64_t length = printed.ptr - text;
    // A shorter text is right-aligned with leading spaces. "3.14" in a width of 7 becomes "
    // 3.14", and a longer text keeps all its digits.
    if (length < width) {
        const int64_t pad = width - length;
        std::memmove(text + pad, text, static_cast<size_t>(length));
        std::memset(text, ' ', static_cast<size_t>(pad));
        length = width;
    }
    text[length] = '\0';
    out.m_len = static_cast<int32_t>(length);
    SetStringResult(result, out);
}

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The three trim forms differ only in which side is trimmed and in their error texts.
    Trim(result, argc, args, TrimSide::Start, "string_trim_start",
         "string_trim_start:: function expects either 1 or 2 arguments");
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, TrimSide::End, "string_trim_end",
         "string_trim_end :: function expects either 1 or 2 arguments");
}

void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, TrimSide::Both, "string_trim", "string_trim :: function expects either 1 or 2 arguments");
}

void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The array result is set up before any reading, so every return leaves an array in the
    // result.
    RefDynamicArrayOfRValue* array = NewArrayResult(result);
    const char* s = VXGetString(args, 0);
    const char* delimiter = VXGetString(args, 1);
    const SplitOptions options = ReadSplitOptions(args, argc);
    const size_t n = std::strlen(delimiter);
    // An empty delimiter or a cap of 0 or less gives a one-element array holding argument 0 as it
    // was passed.
    if (options.max <= 0 || n == 0) {
        AddRValueToArray(array, &args[0]);
        return;
    }
    const size_t m = std::strlen(s);
    // last is the final position where the whole delimiter still fits. It is null when the
    // delimiter is longer than the text, and then the text stays one piece.
    const char* last = n <= m ? s + (m - n) : nullptr;
    StorePieces(array, s, s + m, options.max, options.removeEmpty, [&](const char* p, size_t& length) -> const char* {
        if (last == nullptr) return nullptr;
        // Only character starts whose first byte matches are tried, so a match never begins inside
        // a multi-byte character. "a,,b" split on "," gives "a", "" and "b", or "a" and "b" when
        // empty pieces are removed.
        for (; (p = NextCharStartingWith(p, last, delimiter[0])) != nullptr; p += utf8_char_size(p)) {
            if (std::memcmp(p, delimiter, n) == 0) {
                length = n;
                return p;
            }
        }
        return nullptr;
    });
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* array = NewArrayResult(result);
    const char* s = VXGetString(args, 0);
    if (argc < 2 || KIND_RValue(&args[1]) != VALUE_ARRAY) {
        VXError("string_split_ext :: argument 1 is not an array");
        return;
    }
    const SplitOptions options = ReadSplitOptions(args, argc);
    // A cap of 0 or less returns argument 0 as the only element.
    if (options.max <= 0) {
        AddRValueToArray(array, &args[0]);
        return;
    }
    std::vector<std::string_view> delimiters;
    bool firstBytes[256] = {};
    size_t shortest = SIZE_MAX;
    if (RefDynamicArrayOfRValue* list = args[1].pArray) {
        for (int i = 0; i < list->length; ++i) {
            const char* d = VXGetString(list->m_Array + i, 0);
            // Empty delimiters are skipped. With no delimiters left, shortest stays SIZE_MAX and
            // the text is one piece.
            if (*d == '\0') continue;
            delimiters.emplace_back(d);
            firstBytes[static_cast<unsigned char>(d[0])] = true;
            shortest = std::min(shortest, delimiters.back().size());
        }
    }
    const char* end = s + std::strlen(s);
    StorePieces(array, s, end, options.max, options.removeEmpty, [&](const char* p, size_t& length) -> const char* {
        // The search stops once fewer bytes remain than the shortest delimiter needs. The
        // first-byte table rejects most positions without comparing any text.
        for (; p < end && static_cast<size_t>(end - p) >= shortest; p += utf8_char_size(p)) {
            if (!firstBytes[static_cast<unsigned char>(*p)]) continue;
            // The earliest position wins, and at one position list order decides. With {",",
            // ",,"}, the text ",," matches "," first.
            for (std::string_view d : delimiters) {
                if (d.size() <= static_cast<size_t>(end - p) && std::memcmp(p, d.data(), d.size()) == 0) {
                    length = d.size();
                    return p;
                }
            }
        }
        return nullptr;
    });
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    VXStrBuilder out;
    // Argument 0 is the delimiter and arguments 1 onward are joined. With fewer than two
    // arguments, the result is empty.
    if (argc >= 2) {
        const char* delimiter = VXGetString(args, 0);
        for (int i = 1; i < argc; ++i) {
            if (i > 1) AppendText(out, delimiter);
            AppendText(out, VXGetString(args, i));
        }
    }
    SetStringResult(result, out);
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        SetStringResult(result, "", 0);
        return;
    }
    const char* delimiter = VXGetString(args, 0);
    // Argument 1 is the array, and arguments 2 and 3 are the offset and length used by RangeOf.
    JoinElements(result, delimiter, args, argc, 1, "string_build_ext :: argument 1 is not an array");
}

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        VXError("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    VXStrBuilder out;
    for (int i = 0; i < argc; ++i) AppendText(out, VXGetString(args, i));
    SetStringResult(result, out);
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The array is argument 0, with offset and length in arguments 1 and 2, and no delimiter is
    // written between elements.
    JoinElements(result, nullptr, args, argc, 0, "string_build_ext :: argument 0 is not an array");
}

void F_StringForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const char* s = VXGetString(args, 0);
    RValue* method = VXGetMethod(args, 1, self, other);
    // Without a callable method, nothing is called and the result is not set.
    if (method == nullptr) return;
    const char* p = s;
    const int64_t count = [&] {
        const char* q = s;
        int64_t n = 0;
        for (; *q != '\0'; q += utf8_char_size(q)) ++n;
        return n;
    }();
    const int64_t position = OptionalInt(args, argc, 2, 1);
    const ElementRange range =
        RangeOf(count, position > 0 ? position - 1 : position, OptionalInt(args, argc, 3, static_cast<int32_t>(count)));
    if (range.count <= 0) return;

    // Character starts of the visited run in text order; the first is at the lower end.
    const int64_t lowest = range.step > 0 ? range.start : range.start - range.count + 1;
    for (int64_t k = 0; k < lowest; ++k) p += utf8_char_size(p);
    // The visited starts are collected in one forward walk, so a backward run does not walk the
    // text again for each character.
    std::vector<const char*> starts;
    starts.reserve(static_cast<size_t>(range.count));
    for (int64_t k = 0; k < range.count; ++k) {
        starts.push_back(p);
        // The run may end on the terminator (a backward run from the end), which stays put.
        if (*p != '\0') p += utf8_char_size(p);
    }
    for (int64_t k = 0; k < range.count; ++k) {
        const int64_t index = range.start + k * range.step;
        // index - lowest gives the place of this character within starts.
        const char* at = starts[static_cast<size_t>(index - lowest)];
        struct CallArgs {
            RValue values[2];
            CallArgs()
            {
                SetUndefined(&values[0]);
                SetUndefined(&values[1]);
            }
            // Only the string argument needs releasing, because the second value is a real.
            ~CallArgs() { FREE_RValue(&values[0]); }
        } call;
        // A start at the terminator is passed as an empty string. For "abc" at position 4 with
        // length -1, the method gets "" and index 4.
        SetStringResult(call.values[0], at, *at == '\0' ? 0 : static_cast<size_t>(utf8_char_size(at)));
        SetRealResult(call.values[1], static_cast<double>(index + 1));
        HeldRValue returned;
        // The method is called with the character and its 1-based index, and the value it returns
        // is not used.
        CALL_RValue(self, other, &returned.value, method, 2, call.values);
    }
}
