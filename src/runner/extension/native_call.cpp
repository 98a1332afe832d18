/*
 * Binds functions from native libraries into one table of DLL_RFunction entries and calls them
 * with script values. TryLoadModule resolves a library name to a path and opens it, reusing an
 * open handle already recorded for that path. DLL_Define looks up a symbol, or reuses the entry
 * for the same path and name, and records its signature. DLL_Call_Native turns script values into
 * doubles and texts and dispatches through a typed call built from templates. Extension_PrePrepare
 * must run after the packages are loaded: it sizes the extension call tables by function id and
 * binds every native package file. Freeing closes libraries but keeps their entries, so indices
 * stay valid until DLL_Clear.
 */
#include "runner/extension/native_call.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ds/ds_services.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/extension.h"
#include "platform/game_folder.h"
#include "runner/command_line.h"
#include "runner/extension/extension_package.h"
#include "runner/extension/runner_interface.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

// Entry count; DLL_Define returns function_number++ as it appends, so it always equals the size of
// function_loaded and every index below it is valid.
int function_number = 0;

namespace {

// Owned entries, indexed by position; only DLL_Clear removes them, so a freed library keeps its
// slots and a later define of the same path and name reuses them.
std::vector<std::unique_ptr<DLL_RFunction>> function_loaded;
// Package function by its id; slots without a bound native function stay null.
std::vector<CExtensionFunction*> callextfuncs;
// Backing storage for callkind and calllist, sized by Extension_PrePrepare; -1 marks an id with
// nothing bound.
std::vector<int> g_callkind;
std::vector<int> g_calllist;

using Text = const char*;

// ---- The typed calls: one native signature per mix of argument kinds ----

void StoreResult(double d, RValue* result) { *result = RealRValue(d); }
// A null text result becomes an empty string.
void StoreResult(Text t, RValue* result) { VXCreateString(result, t != nullptr ? t : ""); }

// Up to four arguments, each a double or a text: the argument kinds already chosen are A, the
// next is chosen from types until N are; 31 argument lists for each result kind.
template <typename R, int N, typename... A> struct NormalCall {
    // Each level appends one argument chosen by types[i]. For example, N 2 with types {1, 0} picks
    // Text for argument 0 and double for argument 1, then calls R(*)(Text, double) with texts[0]
    // and reals[1].
    static void Call(void* fn, const int* types, const double* reals, const Text* texts, RValue* result, A... a)
    {
        // The number of argument kinds chosen so far, which is also the index of the next
        // argument.
        constexpr int i = static_cast<int>(sizeof...(A));
        if constexpr (i == N) {
            StoreResult(reinterpret_cast<R (*)(A...)>(fn)(a...), result);
        } else if (types[i] == 1) {
            NormalCall<R, N, A..., Text>::Call(fn, types, reals, texts, result, a..., texts[i]);
        } else {
            NormalCall<R, N, A..., double>::Call(fn, types, reals, texts, result, a..., reals[i]);
        }
    }
};

// Only 0 to 4 arguments are handled here; any other count leaves the result untouched.
template <typename R>
void Call_NormalOf(void* fn, int argc, const int* types, const double* reals, const Text* texts, RValue* result)
{
    switch (argc) {
    case 0: NormalCall<R, 0>::Call(fn, types, reals, texts, result); break;
    case 1: NormalCall<R, 1>::Call(fn, types, reals, texts, result); break;
    case 2: NormalCall<R, 2>::Call(fn, types, reals, texts, result); break;
    case 3: NormalCall<R, 3>::Call(fn, types, reals, texts, result); break;
    case 4: NormalCall<R, 4>::Call(fn, types, reals, texts, result); break;
    default: break;
    }
}

template <typename Index> struct RealCall;
// Expands the index pack into that many double parameters; the Double alias ignores its index so
// that I... yields one double per position.
template <size_t... I> struct RealCall<std::index_sequence<I...>> {
    template <size_t> using Double = double;
    template <typename R> static void Call(void* fn, const double* reals, RValue* result)
    {
        StoreResult(reinterpret_cast<R (*)(Double<I>...)>(fn)(reals[I]...), result);
    }
};

// The fold tests argc against N + 5 for N 0 to 11, and at most one test matches. For argc 7, N is
// 2 and the call takes seven doubles; a count outside 5 to 16 calls nothing.
template <typename R, size_t... N> void Call_RealOf(void* fn, int argc, const double* reals, RValue* result,
                                                    std::index_sequence<N...>)
{
    // 5 to 16 doubles: 12 signatures for each result kind.
    ((argc == static_cast<int>(N) + 5 ? RealCall<std::make_index_sequence<N + 5>>::template Call<R>(fn, reals, result)
                                      : void()),
     ...);
}

// Used for fewer than 5 arguments, where any argument may be a text.
void Call_Normal(const DLL_RFunction& f, const double* reals, const Text* texts, RValue* result)
{
    if (f.m_resultType == 1) Call_NormalOf<Text>(f.m_address, f.m_argCount, f.m_argTypes, reals, texts, result);
    else Call_NormalOf<double>(f.m_address, f.m_argCount, f.m_argTypes, reals, texts, result);
}

// Used for 5 or more arguments; DLL_Define refuses text arguments there, so only the reals are
// passed.
void Call_Real(const DLL_RFunction& f, const double* reals, RValue* result)
{
    if (f.m_resultType == 1) Call_RealOf<Text>(f.m_address, f.m_argCount, reals, result, std::make_index_sequence<12>());
    else Call_RealOf<double>(f.m_address, f.m_argCount, reals, result, std::make_index_sequence<12>());
}

// ---- Finding and opening libraries ----

bool SafeName(const std::string& name)
{
    // Refuses empty names, either slash and any "..", so the name cannot leave the folder it is
    // joined to.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool IsFile(const std::string& path)
{
    // Only a regular file counts; a directory of that name is treated as absent.
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutableFolder()
{
    // readlink does not add a terminator, so the text is built from the n bytes it reports. On
    // failure the current folder is used.
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string text(path, static_cast<size_t>(n));
    const size_t slash = text.rfind('/');
    // The part before the last slash, e.g. "/opt/game/runner" gives "/opt/game".
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// Native code is taken from the data file's folder, else the runner's own; never the save area.
std::string ResolveLibrary(const std::string& name)
{
    std::string folder;
    // The data file's folder is used only if the file exists there. Otherwise the executable's
    // folder is used even when the file is missing, and dlopen then reports the error.
    if (GameFolderOf(g_pGameName, &folder) && IsFile(folder + "/" + name)) return folder + "/" + name;
    return ExecutableFolder() + "/" + name;
}

// The names a library is tried under: as given, then for a name with an extension its stem with
// ".so" and "lib" + stem + ".so".
std::vector<std::string> LibraryNames(const std::string& name)
{
    // For example, "foo.dll" is tried as "foo.dll", "foo.so" and "libfoo.so". A name without a dot
    // is tried only as given.
    std::vector<std::string> names = {name};
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string stem = name.substr(0, dot);
        names.push_back(stem + ".so");
        names.push_back("lib" + stem + ".so");
    }
    return names;
}

// The first name that opens wins, and *path then holds that name's resolved path.
void* OpenWithFallbacks(const std::string& name, std::string* path)
{
    for (const std::string& n : LibraryNames(name))
        if (void* h = TryLoadModule(n.c_str(), path)) return h;
    return nullptr;
}

using BuiltinShaped = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
using RegisterCallbacksFunc = void (*)(void*, void*, void*, void*);

// One function per value kind, so that each has its own address to hand to a library.
bool DsMapAddReal(int map, const char* key, double value) { return F_DsMapAdd_Internal(map, key, value); }
bool DsMapAddText(int map, const char* key, const char* value) { return F_DsMapAdd_Internal(map, key, value); }

// Only for functions whose name contains "RegisterCallbacks". The four runner functions are passed
// in a fixed order: the async-event creator, the map creator, add-real and add-text. This runs on
// every define and rebind.
void CallRegisterCallbacks(const DLL_RFunction& f)
{
    if (f.m_name.find("RegisterCallbacks") == std::string::npos || f.m_address == nullptr) return;
    reinterpret_cast<RegisterCallbacksFunc>(f.m_address)(
        reinterpret_cast<void*>(&CreateAsynEventWithDSMap), reinterpret_cast<void*>(&CreateDsMap),
        reinterpret_cast<void*>(&DsMapAddReal), reinterpret_cast<void*>(&DsMapAddText));
}

// Any type other than 1 becomes 0 (real). Positions past argc are cleared, and a null argTypes
// makes every argument real.
void SetSignature(DLL_RFunction* f, int argc, const int* argTypes, bool resultIsText)
{
    f->m_argCount = argc;
    for (int i = 0; i < 16; ++i) f->m_argTypes[i] = i < argc && argTypes != nullptr && argTypes[i] == 1 ? 1 : 0;
    f->m_resultType = resultIsText ? 1 : 0;
}

// ---- Packages ----

int LookupId(const char* name) { return Extension_Function_GetId_Packages(name); }
// Adapters installed as the script layer's package lookups.
int LookupArguments(int id) { return Extension_Function_GetArguments_Packages(id); }

// Binds the library's initialisation symbol with no arguments. If the library lacks it, DLL_Define
// returns -1 and nothing runs.
void InitialiseLibrary(const std::string& file)
{
    const int index = DLL_Define(file.c_str(), "_Z21VXExtensionInitialisePK17VXRunnerInterfacem", 0, 0, nullptr, false);
    if (index < 0) return;
    // The table lives on the stack, so it is valid only for the duration of this call; its size is
    // passed alongside it.
    VXRunnerInterface table;
    RunnerInterface_Fill(&table);
    using Init = void (*)(const VXRunnerInterface*, size_t);
    reinterpret_cast<Init>(function_loaded[static_cast<size_t>(index)]->m_address)(&table, sizeof table);
}

bool IsScriptFile(const std::string& name)
{
    // Only the three characters after the last dot are compared, so "a.qsl" and "a.qslx" both
    // count as script files.
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot + 1, 3, "qsl") == 0;
}

}  // namespace

void* TryLoadModule(const char* name, std::string* path)
{
    // A null name becomes empty and is then refused by the check below.
    const std::string text = name != nullptr ? name : "";
    if (!SafeName(text)) {
        rel_csol->Output("error trying to load %s - a library name may not hold a path\n", text.c_str());
        return nullptr;
    }
    const std::string resolved = ResolveLibrary(text);
    *path = resolved;
    // Searches newest first, and only the newest entry with this path decides. An open handle is
    // returned; a freed one falls through to open the library again.
    for (auto it = function_loaded.rbegin(); it != function_loaded.rend(); ++it) {
        if ((*it)->m_path != resolved) continue;
        if ((*it)->m_handle != nullptr) return (*it)->m_handle;
        break;
    }
    // RTLD_LAZY defers resolving the library's own symbols until they are first used.
    void* handle = dlopen(resolved.c_str(), RTLD_LAZY);
    if (handle == nullptr) {
        const char* why = dlerror();
        rel_csol->Output("error trying to load %s - %s\n", resolved.c_str(), why != nullptr ? why : "");
    }
    return handle;
}

int DLL_Define(const char* library, const char* function, int kind, int argc, const int* argTypes, bool resultIsText)
{
    if (library == nullptr || function == nullptr || argc < 0 || argc > 16) return -1;
    // With more than 4 arguments any text argument is refused, because only the all-real calls
    // exist for those counts.
    for (int i = 0; argc > 4 && i < argc; ++i)
        if (argTypes != nullptr && argTypes[i] == 1) return -1;
    std::string path;
    void* handle = OpenWithFallbacks(library, &path);
    if (handle == nullptr) return -1;
    // Rebinding the same path and name updates the entry in place. It takes the new handle and
    // signature but keeps its kind and address, and returns the old index.
    for (int i = function_number - 1; i >= 0; --i) {
        DLL_RFunction* f = function_loaded[static_cast<size_t>(i)].get();
        if (f->m_path != path || f->m_name != function) continue;
        f->m_handle = handle;
        SetSignature(f, argc, argTypes, resultIsText);
        CallRegisterCallbacks(*f);
        return i;
    }
    auto f = std::make_unique<DLL_RFunction>();
    f->m_path = path;
    f->m_handle = handle;
    f->m_name = function;
    f->m_kind = kind;
    f->m_address = dlsym(handle, function);
    if (f->m_address == nullptr) {
        // If the plain symbol is missing, a second name is built from the function name's length,
        // its text and a fixed suffix. A function found that way is stored as kind 2 and later
        // called in the built-in form.
        const std::string shaped = "_Z" + std::to_string(std::strlen(function)) + function + "R6RValueP9CInstanceS2_iPS_";
        f->m_address = dlsym(handle, shaped.c_str());
        if (f->m_address == nullptr) return -1;
        f->m_kind = 2;
    }
    SetSignature(f.get(), argc, argTypes, resultIsText);
    CallRegisterCallbacks(*f);
    function_loaded.push_back(std::move(f));
    // The new index equals the position just appended.
    return function_number++;
}

void DLL_Call_Native(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result)
{
    // Every early return leaves this real 0 as the result.
    SetResultReal(*result, 0.0);
    const DLL_RFunction* f = DLL_GetFunc(index);
    // A freed or unbound entry returns real 0.
    if (f == nullptr || f->m_handle == nullptr || f->m_address == nullptr) return;
    if (f->m_kind == 2) {
        // Kind 2 receives the script values unchanged; neither the argument count nor ExtDisabled
        // is checked on this path.
        reinterpret_cast<BuiltinShaped>(f->m_address)(*result, self, other, argc, args);
        return;
    }
    // If the count differs from the bound signature, the result stays 0.
    if (ExtDisabled || argc != f->m_argCount) return;
    double reals[16] = {};
    Text texts[16] = {};
    // Numeric, bool and ref values go into reals, and strings go into texts as the string's text.
    // Pointer values are passed as texts. Any other kind leaves that position as 0 or null.
    for (int i = 0; i < argc; ++i) {
        switch (KIND_RValue(&args[i])) {
        case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
            reals[i] = VXGetReal(args, i);
            break;
        case VALUE_STRING:
            texts[i] = StringText(&args[i]);
            break;
        case VALUE_PTR:
            texts[i] = static_cast<Text>(args[i].ptr);
            break;
        default:
            break;
        }
    }
    // The split at 5 arguments matches the rule DLL_Define enforces for text arguments.
    if (argc < 5) Call_Normal(*f, reals, texts, result);
    else Call_Real(*f, reals, result);
}

const DLL_RFunction* DLL_GetFunc(int index)
{
    if (index < 0 || index >= function_number) return nullptr;
    return function_loaded[static_cast<size_t>(index)].get();
}

int DLL_Free(const char* path)
{
    // A null path frees nothing and only returns the entry count.
    if (path == nullptr) return function_number;
    void* closed = nullptr;
    // Every entry for the path shares one handle. It is closed once, and every matching entry's
    // handle is cleared, so their calls return 0 until they are rebound.
    for (auto& f : function_loaded) {
        if (f->m_path != path || f->m_handle == nullptr) continue;
        if (closed == nullptr) {
            closed = f->m_handle;
            dlclose(closed);
        }
        f->m_handle = nullptr;
    }
    return function_number;
}

void DLL_Free_All()
{
    // The first open entry for a path frees all entries of that path, so later entries for it are
    // already cleared and skipped.
    for (auto& f : function_loaded)
        if (f->m_handle != nullptr) DLL_Free(f->m_path.c_str());
}

void DLL_Clear()
{
    // Libraries are closed before the entries are dropped, because the handles are reached through
    // the entries. The exported call-table pointers are then nulled and the count zeroed, matching
    // the cleared vectors.
    DLL_Free_All();
    function_loaded.clear();
    function_number = 0;
    g_callkind.clear();
    g_calllist.clear();
    callextfuncs.clear();
    callkind = nullptr;
    calllist = nullptr;
    g_nExtensionCalls = 0;
}

void Extension_PrePrepare()
{
    // The highest function id across packages; negative ids never raise it, so with no functions
    // there is a single slot.
    int maxfunction = 0;
    for (const auto& p : g_ExtensionPackages) {
        // Packages with this one folder name are left out of both passes.
        if (!p || p->m_folder == "VexloGames") continue;
        for (const auto& file : p->m_includes)
            for (const auto& f : file->m_functions) maxfunction = std::max(maxfunction, f->m_id);
    }
    // One slot per id up to the maximum. For example, ids 3 and 7 give 8 slots, and the unused
    // slots keep -1 or null.
    const size_t slots = static_cast<size_t>(maxfunction) + 1;
    g_callkind.assign(slots, -1);
    g_calllist.assign(slots, -1);
    callextfuncs.assign(slots, nullptr);
    // These pointers point into the vectors and stay valid until the next assign or DLL_Clear.
    callkind = g_callkind.data();
    calllist = g_calllist.data();
    g_nExtensionCalls = static_cast<int>(slots);
    for (const auto& p : g_ExtensionPackages) {
        if (!p || p->m_folder == "VexloGames") continue;
        for (const auto& file : p->m_includes) {
            if (IsScriptFile(file->m_fileName)) continue;
            for (const auto& f : file->m_functions) {
                // The package back-pointer is set even for functions with a negative id, which are
                // then skipped.
                f->m_package = p.get();
                if (f->m_id < 0) continue;
                int types[16];
                for (int i = 0; i < 16; ++i) types[i] = f->GetArgType(i) == 1 ? 1 : 0;
                const size_t id = static_cast<size_t>(f->m_id);
                callextfuncs[id] = f.get();
                // Package kind 12 maps to DLL kind 0 and every other kind to 1. An argument count
                // of -1 binds as 0 arguments, and return type 1 means a text result. A failed
                // define stores -1.
                g_calllist[id] = DLL_Define(file->m_fileName.c_str(), f->m_externalName.c_str(), f->m_kind == 12 ? 0 : 1,
                                            f->m_argCount < 0 ? 0 : f->m_argCount, types, f->m_returnType == 1);
                g_callkind[id] = 0;
            }
            // Each native file is initialised once, after its functions are bound, even if it
            // declares none.
            InitialiseLibrary(file->m_fileName);
        }
    }
}

void Extension_InstallLookups()
{
    ExtensionHooks hooks;
    hooks.functionGetId = LookupId;
    hooks.functionGetArguments = LookupArguments;
    hooks.dllCall = DLL_Call_Native;
    Extension_InstallHooks(hooks);
}

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    // The arguments are library, function, kind, result type, count, then count type codes. The
    // total must be count + 5, so 2 arguments need 7 values.
    if (argc < 5 || argc != VXGetInt32(args, 4) + 5) {
        VXErrorC("Wrong number of arguments to external_define()");
        return;
    }
    const int count = VXGetInt32(args, 4);
    if (count > 16) {
        VXErrorC("DLL functions can have at most 16 arguments");
        return;
    }
    int types[16] = {};
    // Type code 1 means text and any other value means real.
    for (int i = 0; i < count; ++i) types[i] = VXGetInt32(args, 5 + i) == 1 ? 1 : 0;
    for (int i = 0; count > 4 && i < count; ++i) {
        if (types[i] != 0) {
            VXErrorC("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
    }
    const std::string library = VXGetString(args, 0);
    const std::string function = VXGetString(args, 1);
    const int index = DLL_Define(library.c_str(), function.c_str(), VXGetInt32(args, 2), count, types,
                                 VXGetInt32(args, 3) == 1);
    if (index < 0) {
        VXErrorC("Error defining an external function.");
        return;
    }
    SetResultReal(result, index);
}

void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The first value is the index and the rest are the call's arguments. With no values at all
    // the result is -1.
    const int index = argc > 0 ? VXGetInt32(args, 0) : -1;
    if (index < 0) {
        SetResultReal(result, -1.0);
        return;
    }
    DLL_Call_Native(self, other, index, argc - 1, args + 1, &result);
}

void F_ExternalFree(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is always 0, whether or not anything was freed.
    SetResultReal(result, 0.0);
    if (argc <= 0) return;
    // A script names the library as it bound it; the entries hold the path it resolved to.
    const std::string name = VXGetString(args, 0);
    // First frees the name taken as a path. Then it frees each fallback name under its resolved
    // path, since that is what TryLoadModule recorded. Names refused by SafeName get only the
    // first attempt.
    DLL_Free(name.c_str());
    if (!SafeName(name)) return;
    for (const std::string& n : LibraryNames(name)) DLL_Free(ResolveLibrary(n).c_str());
}
