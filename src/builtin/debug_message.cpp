/*
 * Prints script debug messages to the release console: either a single value's text, or a format
 * whose numbered placeholders are filled from further arguments or from an array. Both paths end
 * in PrintText, which splits long texts into pieces. Placeholder expansion first copies each
 * argument's text, then hands pointers to StringExpandPlaceholders and frees the expanded text
 * through OwnedText.
 */
#include "builtin/debug_message.h"

#include <cstring>
#include <string>
#include <vector>
#include "builtin/string_format.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

namespace {

// A text up to this length prints in one call with its newline. Example: a 2500-byte text prints
// as 1023, then 1023, then 454 bytes followed by the newline.
constexpr size_t kWhole = 1024;
constexpr size_t kPiece = 1023;

void PrintText(const char* text)
{
    size_t left = std::strlen(text);
    if (left <= kWhole) {
        rel_csol->Output("%s\n", text);
        return;
    }
    char piece[kPiece + 1];
    for (; left > kPiece; left -= kPiece, text += kPiece) {
        std::memcpy(piece, text, kPiece);
        piece[kPiece] = '\0';
        rel_csol->Output("%s", piece);
    }
    rel_csol->Output("%s\n", text);
}

// A text the memory manager gave, freed with the holder.
struct OwnedText {
    char* text;
    ~OwnedText() { VXFree(text); }
};

// Prints format with "{0}", "{1}", ... replaced by the texts of count values from values.
void PrintExpanded(const char* format, const RValue* values, int count)
{
    // The getter's text lives in a scratch area that the next read may reuse: each is copied.
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count));
    // All texts are copied before any pointer is collected. Vector growth can move a std::string
    // and change its c_str, so pointers are taken only once texts is complete.
    for (int i = 0; i < count; ++i) texts.emplace_back(VXGetString(values, i));
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    OwnedText expanded{StringExpandPlaceholders(format, pointers.data(), count)};
    PrintText(expanded.text != nullptr ? expanded.text : "");
}

}  // namespace

void VXQSL_show_debug_message(const VXRValue& value)
{
    if (KIND_RValue(&value) == VALUE_STRING) {
        const char* text = StringText(&value);
        PrintText(text != nullptr ? text : "");
        return;
    }
    OwnedText printed{VXQSL_string(value)};
    PrintText(printed.text != nullptr ? printed.text : "");
}

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || args == nullptr) return;
    // With one argument, or a first argument that is not a string, only the first argument is
    // printed and the rest are ignored.
    if (argc == 1 || KIND_RValue(&args[0]) != VALUE_STRING) {
        VXQSL_show_debug_message(*static_cast<VXRValue*>(&args[0]));
        return;
    }
    const char* format = StringText(&args[0]);
    PrintExpanded(format != nullptr ? format : "", args + 1, argc - 1);
}

void F_ShowDebugMessageExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || args == nullptr || KIND_RValue(&args[0]) != VALUE_STRING) {
        VXError("string_build_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || KIND_RValue(&args[1]) != VALUE_ARRAY) {
        VXError("string_build_ext :: argument 1 is not an array");
        return;
    }
    const RefDynamicArrayOfRValue* array = args[1].pArray;
    const char* format = StringText(&args[0]);
    // A null array expands with no values.
    PrintExpanded(format != nullptr ? format : "", array != nullptr ? array->m_Array : nullptr,
                  array != nullptr ? array->length : 0);
}
