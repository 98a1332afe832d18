/*
 * Loads the data file's extension chunk into g_ExtensionPackages as a tree of packages, files and
 * functions, plus options. ExtnReader checks every offset against the whole file. Lookups by name
 * or id walk the packages in order. Option values are decoded from base64 into a string, real or
 * bool by kind. Extension_Initialize and Extension_Finalize run each file's function through a
 * script or the DLL call list, and the F_ builtins wrap the lookups with argument checks.
 */
#include "runner/extension/extension_package.h"

#include <cstdlib>
#include <cstring>

#include "buffer/base64.h"
#include "datafile/load_error.h"
#include "datafile/wad_span.h"
#include "instance/instance.h"
#include "platform/error_raise.h"
#include "platform/extension.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "script/script.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"

std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;
int Extension_Main_number = 0;

// The default folder is "temp" plus 0 to 998; Package overwrites it when it reads the folder text.
CExtensionPackage::CExtensionPackage() : m_folder("temp" + std::to_string(std::rand() % 999)) {}

namespace {

// A negative count empties the list. New slots get default-built objects, and shrinking destroys
// the objects past the new end.
template <typename T> void Resize(std::vector<std::unique_ptr<T>>& items, int count)
{
    const size_t n = count < 0 ? 0 : static_cast<size_t>(count);
    const size_t old = items.size();
    items.resize(n);
    for (size_t i = old; i < n; ++i) items[i] = std::make_unique<T>();
}

// Reads of the chunk's records, each checked against the data file.
class ExtnReader {
public:
    // Offsets in the records count from the start of the data file, not from the chunk.
    ExtnReader(const uint8_t* base, size_t length) : m_wad{const_cast<uint8_t*>(base), length} {}

    // bytes is the record's minimum size. The returned reader reaches to the end of the file, so
    // later reads past that minimum are still bounded.
    bool Record(uint32_t offset, uint64_t bytes, const char* what, WadReader* out)
    {
        if (m_wad.At(offset, bytes) == nullptr) {
            LoadError("EXTN: the %s at offset %u lies outside the data file", what, offset);
            return false;
        }
        *out = WadReader(m_wad.base + offset, m_wad.length - offset);
        return true;
    }
    // Offset 0 means an empty string rather than an error.
    bool Text(WadReader& r, std::string* out, const char* what)
    {
        uint32_t offset = 0;
        if (!r.U32(offset)) return Fail(what);
        if (offset == 0) {
            out->clear();
            return true;
        }
        const char* text = m_wad.Text(offset);
        if (text == nullptr) {
            LoadError("EXTN: the %s text at offset %u lies outside the data file", what, offset);
            return false;
        }
        *out = text;
        return true;
    }
    // A count followed by that many u32 offsets, all inside the record's reach.
    bool Offsets(WadReader& r, std::vector<uint32_t>* out, const char* what)
    {
        uint32_t count = 0;
        if (!r.U32(count)) return Fail(what);
        // The product is taken in 64 bits, so a count like 0x40000000 cannot wrap to 0 and pass
        // the check. Once the check passes, the reads that follow cannot run short.
        if (static_cast<uint64_t>(count) * 4 > r.Remaining()) {
            LoadError("EXTN: the %s count %u runs past the data file", what, count);
            return false;
        }
        out->resize(count);
        for (uint32_t& o : *out) r.U32(o);
        return true;
    }
    static bool Fail(const char* what)
    {
        LoadError("EXTN: the %s is truncated", what);
        return false;
    }

    bool Function(uint32_t offset, CExtensionFunction* f)
    {
        WadReader r(nullptr, 0);
        int32_t argc = 0;
        // 24 bytes cover six u32 fields: name, id, kind, return type, external name and argument
        // count. So the unchecked reads before argc always succeed.
        if (!Record(offset, 24, "function record", &r) || !Text(r, &f->m_name, "function name")) return false;
        r.S32(f->m_id);
        r.S32(f->m_kind);
        r.S32(f->m_returnType);
        if (!Text(r, &f->m_externalName, "external name") || !r.S32(argc)) return Fail("function record");
        // Argument counts range from 0 to 16, and each type read is checked separately.
        if (argc < 0 || argc > 16) {
            LoadError("EXTN: function %s has %d arguments; at most 16 are allowed", f->m_name.c_str(), argc);
            return false;
        }
        f->m_argCount = argc;
        for (int i = 0; i < argc; ++i) {
            int32_t type = 2;
            if (!r.S32(type)) return Fail("argument types");
            f->SetArgType(i, type);
        }
        return true;
    }
    bool File(uint32_t offset, CExtensionFile* file)
    {
        WadReader r(nullptr, 0);
        int32_t count = 0;
        // 20 bytes cover three text offsets, the kind and the function count.
        if (!Record(offset, 20, "file record", &r) || !Text(r, &file->m_fileName, "file name") ||
            !Text(r, &file->m_finalFunction, "finalisation function") ||
            !Text(r, &file->m_initFunction, "initialisation function"))
            return false;
        r.S32(file->m_kind);
        r.S32(count);
        if (count < 0 || static_cast<uint64_t>(count) * 4 > r.Remaining()) {
            LoadError("EXTN: file %s has a function count %d that runs past the data file", file->m_fileName.c_str(), count);
            return false;
        }
        // All offsets are read first, then each function record is parsed through its own reader.
        // The first failing function stops the whole load.
        std::vector<uint32_t> offsets(static_cast<size_t>(count));
        for (uint32_t& o : offsets) r.U32(o);
        for (uint32_t o : offsets) {
            auto f = std::make_unique<CExtensionFunction>();
            if (!Function(o, f.get())) return false;
            file->m_functions.push_back(std::move(f));
        }
        return true;
    }
    bool Option(uint32_t offset, CExtensionOption* option)
    {
        WadReader r(nullptr, 0);
        // 12 bytes cover the name, value and kind.
        if (!Record(offset, 12, "option record", &r) || !Text(r, &option->m_name, "option name") ||
            !Text(r, &option->m_value, "option value"))
            return false;
        r.S32(option->m_kind);
        return true;
    }
    bool Package(uint32_t offset, CExtensionPackage* p)
    {
        WadReader r(nullptr, 0);
        uint32_t files = 0;
        uint32_t options = 0;
        // 24 bytes cover four text offsets and the file and option list offsets.
        if (!Record(offset, 24, "package record", &r) || !Text(r, &p->m_folder, "folder") ||
            !Text(r, &p->m_name, "package name") || !Text(r, &p->m_version, "version") ||
            !Text(r, &p->m_className, "class name"))
            return false;
        r.U32(files);
        r.U32(options);
        std::vector<uint32_t> list;
        // A zero list offset means the package has none of them, and zero entries inside a list
        // are skipped. The record reader and list are reused because every field has been read by
        // then.
        if (files != 0) {
            if (!Record(files, 4, "file list", &r) || !Offsets(r, &list, "file list")) return false;
            for (uint32_t o : list) {
                if (o == 0) continue;
                auto file = std::make_unique<CExtensionFile>();
                if (!File(o, file.get())) return false;
                p->m_includes.push_back(std::move(file));
            }
        }
        if (options != 0) {
            if (!Record(options, 4, "option list", &r) || !Offsets(r, &list, "option list")) return false;
            for (uint32_t o : list) {
                if (o == 0) continue;
                auto option = std::make_unique<CExtensionOption>();
                if (!Option(o, option.get())) return false;
                p->m_options.push_back(std::move(option));
            }
        }
        return true;
    }

private:
    WadSpan m_wad;
};

// Returns null for any index out of range, including -1 from a failed name lookup and -2 from
// PackageArg.
CExtensionPackage* Package(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= g_ExtensionPackages.size()) return nullptr;
    return g_ExtensionPackages[static_cast<size_t>(index)].get();
}

const CExtensionOption* FindOption(const CExtensionPackage* p, const char* name)
{
    if (p == nullptr || name == nullptr) return nullptr;
    for (const auto& o : p->m_options)
        if (o->m_name == name) return o.get();
    return nullptr;
}

// Order is package, file, function, skipping empty package slots. The walk stops as soon as visit
// returns true.
template <typename Visit> void ForEachFunction(Visit&& visit)
{
    for (const auto& p : g_ExtensionPackages) {
        if (!p) continue;
        for (const auto& file : p->m_includes)
            for (const auto& f : file->m_functions)
                if (visit(f.get())) return;
    }
}

void NewStruct(RValue* out)
{
    SetUndefined(out);
    JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    out->pObj->m_class = "___struct___";
}

void NewArrayOfStrings(RValue* out, const std::vector<const char*>& texts)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    Array_SetOwner(array);
    // Whatever out held is freed before it is replaced by the new array.
    FREE_RValue(out);
    out->pArray = array;
    out->flags = 0;
    out->kind = VALUE_ARRAY;
    Array_SetLength(array, static_cast<int>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) VXCreateString(Array_GetEntry(array, static_cast<int>(i)), texts[i]);
}

// Runs one file's initialisation or finalisation function; false after raising its error.
bool RunFileFunction(CExtensionPackage* p, const std::string& name, const char* missing)
{
    CInstance* scratch = CInstance::Alloc(0.0f, 0.0f, 0, -1, false);
    RValue result;
    SetUndefined(&result);
    const int script = Script_Find(("qsl_Script_" + name).c_str());
    if (script >= 0) {
        const bool ran = Script_Perform(script, scratch, scratch, 0, &result, nullptr);
        FREE_RValue(&result);
        if (!ran) {
            VXError("Extension function %s could not be run", name.c_str());
            return false;
        }
        return true;
    }
    const CExtensionFunction* found = nullptr;
    for (const auto& file : p->m_includes)
        for (const auto& f : file->m_functions)
            if (found == nullptr && f->m_name == name) found = f.get();
    if (found == nullptr) {
        VXError(missing, name.c_str());
        return false;
    }
    const int id = found->m_id;
    // Only an id inside the call list whose callkind is 0 is called; any other kind counts as
    // success without a call.
    if (id >= 0 && id < g_nExtensionCalls && callkind != nullptr && callkind[id] == 0) {
        DLL_Call(scratch, scratch, calllist[id], 0, nullptr, &result);
        FREE_RValue(&result);
    }
    return true;
}

// Files with an empty function name are skipped, and the first failure stops the rest.
bool RunFileFunctions(bool initialise)
{
    for (const auto& p : g_ExtensionPackages) {
        if (!p) continue;
        for (const auto& file : p->m_includes) {
            const std::string& name = initialise ? file->m_initFunction : file->m_finalFunction;
            if (name.empty()) continue;
            if (!RunFileFunction(p.get(), name,
                                 initialise ? "Could not locate initialization function %s"
                                            : "Could not locate finalization function %s"))
                return false;
        }
    }
    return true;
}

// Returns -2 after raising the error for a wrong argument count; otherwise the package index, or
// -1 when no name matches.
int PackageArg(int argc, RValue* args, const char* error)
{
    if (argc != 1) {
        VXErrorC(error);
        return -2;
    }
    return Extension_FindName(VXGetString(args, 0));
}

}  // namespace

void CExtensionPackage::SetIncludesCount(int count) { Resize(m_includes, count); }
void CExtensionPackage::SetOptionsCount(int count) { Resize(m_options, count); }

// The chunk holds a count and then that many file offsets. The list is cleared first and replaced
// only on success, so a failed load leaves no packages.
bool Extension_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t fileSize)
{
    Extension_Clear();
    WadReader r(chunk, size);
    uint32_t count = 0;
    if (!r.U32(count)) return ExtnReader::Fail("chunk");
    if (static_cast<uint64_t>(count) * 4 > r.Remaining()) {
        LoadError("EXTN: the package count %u runs past the chunk", count);
        return false;
    }
    ExtnReader reader(base, fileSize);
    std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        r.U32(offset);
        // A zero offset leaves an empty slot, which still counts toward Extension_Main_number.
        if (offset == 0) continue;
        packages[i] = std::make_unique<CExtensionPackage>();
        if (!reader.Package(offset, packages[i].get())) return false;
    }
    g_ExtensionPackages = std::move(packages);
    Extension_Main_number = static_cast<int>(count);
    return true;
}

void Extension_Clear()
{
    g_ExtensionPackages.clear();
    Extension_Main_number = 0;
}

// First package whose name matches; empty slots are skipped.
int Extension_FindName(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_ExtensionPackages.size(); ++i)
        if (g_ExtensionPackages[i] && g_ExtensionPackages[i]->m_name == name) return static_cast<int>(i);
    return -1;
}

int Extension_Function_GetId_Packages(const char* name)
{
    int id = -1;
    if (name == nullptr) return id;
    ForEachFunction([&](CExtensionFunction* f) {
        if (f->m_name != name) return false;
        id = f->m_id;
        return true;
    });
    return id;
}

// Returns -100 when no function has the id. A match with a negative count is kept, but the search
// goes on for one with a count of zero or more.
int Extension_Function_GetArguments_Packages(int id)
{
    int found = -100;
    ForEachFunction([&](CExtensionFunction* f) {
        if (f->m_id != id) return false;
        found = f->m_argCount;
        return f->m_argCount >= 0;
    });
    return found;
}

CExtensionFunction* Extension_Function_Find(int id)
{
    CExtensionFunction* found = nullptr;
    ForEachFunction([&](CExtensionFunction* f) {
        if (f->m_id != id) return false;
        found = f;
        return true;
    });
    return found;
}

const char* Extension_Function_GetName(int id)
{
    const char* name = nullptr;
    ForEachFunction([&](CExtensionFunction* f) {
        // A match with an empty name is passed over, so the result can come from a later function
        // with the same id.
        if (f->m_id != id || f->m_name.empty()) return false;
        name = f->m_name.c_str();
        return true;
    });
    return name;
}

// The result stays undefined when there is no such package; the option getters below behave the
// same way.
void Extension_GetVersion(int index, RValue* result)
{
    SetUndefined(result);
    if (const CExtensionPackage* p = Package(index)) VXCreateString(result, p->m_version.c_str());
}

void Extension_Option_GetCount(int index, RValue* result)
{
    SetUndefined(result);
    if (const CExtensionPackage* p = Package(index)) *result = RealRValue(static_cast<double>(p->m_options.size()));
}

void Extension_Option_GetNames(int index, RValue* result)
{
    SetUndefined(result);
    const CExtensionPackage* p = Package(index);
    if (p == nullptr) return;
    std::vector<const char*> names;
    for (const auto& o : p->m_options) names.push_back(o->m_name.c_str());
    NewArrayOfStrings(result, names);
}

void Extension_Option_GetOptions(int index, RValue* result)
{
    SetUndefined(result);
    const CExtensionPackage* p = Package(index);
    if (p == nullptr) return;
    NewStruct(result);
    for (const auto& o : p->m_options) {
        HeldRValue value;
        // Each option is decoded by Extension_Option_GetValue, so its struct field has the same
        // type that call would return.
        Extension_Option_GetValue(index, o->m_name.c_str(), &value.value);
        result->pObj->Add(o->m_name.c_str(), value.value, 7);
    }
}

void Extension_Option_GetValue(int index, const char* option, RValue* result)
{
    SetUndefined(result);
    const CExtensionOption* o = FindOption(Package(index), option);
    if (o == nullptr) return;
    // The buffer is zero-filled, with room for three bytes per four characters plus slack. For
    // example, 8 characters give 6 + 4 = 10 bytes.
    const size_t room = o->m_value.size() * 3 / 4 + 4;
    std::vector<unsigned char> text(room, 0);
    base64_decode(o->m_value.c_str(), static_cast<int>(room - 1), text.data(), true);
    const char* decoded = reinterpret_cast<const char*>(text.data());
    switch (o->m_kind) {
    case 2:
        VXCreateString(result, decoded);
        break;
    case 1:
        *result = RealRValue(static_cast<double>(static_cast<float>(vx_strtod(decoded, nullptr))));
        break;
    case 0:
        *result = BoolRValue(std::strcmp(decoded, "True") == 0);
        break;
    default:
        break;
    }
}

// An unknown extension gives index -1, so the result is undefined.
void extOptGetRValue(RValue* result, const char* extension, const char* option)
{
    Extension_Option_GetValue(Extension_FindName(extension), option, result);
}

const char* extOptGetString(const char* extension, const char* option)
{
    // The text lives until the next call, as a library copies what it keeps.
    static thread_local std::string text;
    HeldRValue value;
    extOptGetRValue(&value.value, extension, option);
    text = KIND_RValue(&value.value) == VALUE_STRING && StringText(&value.value) ? StringText(&value.value) : "";
    return text.c_str();
}

double extOptGetReal(const char* extension, const char* option)
{
    HeldRValue value;
    extOptGetRValue(&value.value, extension, option);
    const uint32_t kind = KIND_RValue(&value.value);
    // Reals and bools give their stored number; every other kind gives 0.0.
    return kind == VALUE_REAL || kind == VALUE_BOOL ? value.value.val : 0.0;
}

bool Extension_Initialize() { return RunFileFunctions(true); }
bool Extension_Finalize() { return RunFileFunctions(false); }

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = PackageArg(argc, args, "extension_exists() - requires one argument to be passed in");
    // Gives 1 for a known extension and 0 for an unknown one; with a wrong argument count the
    // result is left unchanged.
    if (index != -2) SetResultReal(result, index >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = PackageArg(argc, args, "extension_get_version() - requires one argument to be passed in");
    if (index != -2) Extension_GetVersion(index, &result);
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = PackageArg(argc, args, "extension_get_options() - requires one argument to be passed in");
    if (index != -2) Extension_Option_GetOptions(index, &result);
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = PackageArg(argc, args, "extension_get_option_count() - requires one argument to be passed in");
    if (index != -2) Extension_Option_GetCount(index, &result);
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int index = PackageArg(argc, args, "extension_get_option_names() - requires one argument to be passed in");
    if (index != -2) Extension_Option_GetNames(index, &result);
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Takes the extension name and the option name, in that order.
    if (argc != 2) {
        VXErrorC("extension_get_option_value() - requires two arguments to be passed in");
        return;
    }
    Extension_Option_GetValue(Extension_FindName(VXGetString(args, 0)), VXGetString(args, 1), &result);
}
