/*
 * Fills the VXRunnerInterface table that native extension libraries receive at initialisation. The
 * table carries runner functions for console and error output, value access and conversion,
 * structs, ds lists and maps, buffers, file paths and whitelists, base64, mutexes and HTTP. Most
 * entries are small adapters that convert between void* or plain types and runner types, check
 * pointers for null, or take the data-structure or buffer mutex around the call.
 * RunnerInterface_Fill zeroes the whole table first, so any slot it does not assign stays null.
 * The dsList functions at the end are exported as well and share the list lookup used by the
 * table's adapters.
 */
#include "runner/extension/runner_interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "buffer/load_save.h"
#include "buffer/whitelist.h"
#include "datafile/header.h"
#include "ds/ds_builtins.h"
#include "ds/ds_list.h"
#include "ds/ds_pools.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "net/http_builtins.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "platform/save_paths.h"
#include "platform/timing.h"
#include "runner/extension/extension_package.h"
#include "runner/extension/struct_members.h"
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "script/script.h"
#include "sprite/sprite_runtime.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/value_hash.h"
#include "value/variable_names.h"

// Its address goes into the table, so a library reads the value current at the time of reading,
// not a copy.
volatile bool g_LiveConnection = false;

namespace {

// ---- Console and errors ----

std::string Format(const char* format, va_list args)
{
    // The first vsnprintf consumes a va_list, so a copy is used to measure and the original to
    // format.
    va_list copy;
    va_copy(copy, args);
    // The measuring call returns the length without the terminator; a negative result, meaning a
    // format error, gives empty text.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // One extra byte holds the terminator, which the resize then drops. For example, "id 7"
    // measures 4 and is formatted into 5 bytes.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

void DebugConsoleOutput(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    // Printed through "%s", so percent signs in the formatted text are not interpreted a second
    // time.
    dbg_csol->Output("%s", text.c_str());
}

void ReleaseConsoleOutput(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    rel_csol->Output("%s", text.c_str());
}

void ExtensionError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    // A library's formatted error is raised as a runner error.
    VXErrorC(text.c_str());
}

// ---- Values ----

void SetValue(RValue* dst, RValue* src, void* self, int index) { SET_RValue(dst, src, static_cast<VXObjectBase*>(self), index); }
bool GetValue(RValue* dst, RValue* src, void* self, int index, bool prepare, bool grow)
{
    return GET_RValue(dst, src, static_cast<VXObjectBase*>(self), index, prepare, grow);
}
void CopyValue(RValue* dst, const RValue* src) { COPY_RValue(dst, src); }
int KindOf(const RValue* v) { return static_cast<int>(KIND_RValue(v)); }
void FreeValue(RValue* v) { FREE_RValue_Extension(v); }
void CreateStringValue(RValue* v, const char* text) { VXCreateString(v, text); }
bool BoolOf(const RValue* v) { return BOOL_RValue(v); }
double RealOf(const RValue* v) { return REAL_RValue(v); }
const char* KindNameOf(const RValue* v) { return KindName(v); }
int ArrayLength(RValue* v) { return ArrayGetLength(v); }

// Frees the result's old contents before it becomes an array. A negative count gives an empty
// array, and null values fill the array with zeros.
void CreateArrayOfReals(RValue* result, int count, const double* values)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    Array_SetOwner(array);
    FREE_RValue(result);
    result->pArray = array;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    Array_SetLength(array, count < 0 ? 0 : count);
    for (int i = 0; i < count; ++i) *Array_GetEntry(array, i) = RealRValue(values != nullptr ? values[i] : 0.0);
}

// ---- Structs ----

void StructCreate(RValue* value)
{
    // The value is freed and set to undefined before the constructor writes into it; afterwards
    // its class name is set.
    FREE_RValue(value);
    SetUndefined(value);
    JS_StandardBuiltInObjectConstructor(*value, nullptr, nullptr, 0, nullptr);
    value->pObj->m_class = "___struct___";
}

VXObjectBase* StructOf(RValue* value)
{
    // Null or non-struct values give null, so every StructAdd adapter does nothing on them.
    return value != nullptr && KIND_RValue(value) == VALUE_OBJECT ? value->pObj : nullptr;
}

void StructAdd(RValue* value, const char* name, const RValue& member)
{
    if (VXObjectBase* obj = StructOf(value); obj != nullptr && name != nullptr) obj->Add(name, member, 7);
}

void StructAddBool(RValue* v, const char* name, bool b) { StructAdd(v, name, BoolRValue(b)); }
void StructAddDouble(RValue* v, const char* name, double d) { StructAdd(v, name, RealRValue(d)); }
void StructAddInt32(RValue* v, const char* name, int32_t i)
{
    // v64 is cleared first so the bytes of the union beyond v32 are zero.
    RValue n;
    n.v64 = 0;
    n.v32 = i;
    n.flags = 0;
    n.kind = VALUE_INT32;
    StructAdd(v, name, n);
}
void StructAddInt64(RValue* v, const char* name, int64_t i) { StructAdd(v, name, Int64RValue(i)); }
void StructAddValue(RValue* v, const char* name, RValue* member)
{
    if (member != nullptr) StructAdd(v, name, *member);
}
void StructAddString(RValue* v, const char* name, const char* text)
{
    HeldRValue s;
    // Null text is stored as an empty string.
    VXCreateString(&s.value, text != nullptr ? text : "");
    StructAdd(v, name, s.value);
}

RValue* StructGetMember(RValue* value, const char* name)
{
    VXObjectBase* obj = StructOf(value);
    RValue* member = obj != nullptr && name != nullptr ? obj->FindValue(name) : nullptr;
    // A member that exists but is unset counts as absent.
    return member != nullptr && KIND_RValue(member) != VALUE_UNSET ? member : nullptr;
}

int StructGetKeys(RValue* value, const char** names, int* count)
{
    VXObjectBase* obj = StructOf(value);
    // *count is the capacity on entry and the number of names stored on return. The return value
    // is the total member count: with room for 2 names and 5 members, 2 names are stored, *count
    // becomes 2 and 5 is returned. Null names only counts.
    const int wanted = count != nullptr ? *count : 0;
    int stored = 0;
    int total = 0;
    ForEachOwnMember(obj, [&](int id, RValue*) {
        ++total;
        // Names come from the variable-name table by member id.
        if (stored < wanted && names != nullptr) names[stored++] = Code_Variable_Find_Name(0, id);
    });
    if (count != nullptr) *count = stored;
    return total;
}

RValue* GetStructArgument(RValue* args, int i)
{
    if (KIND_RValue(&args[i]) == VALUE_OBJECT) return &args[i];
    // The error names the current function and the argument's 1-based position; the caller gets
    // null.
    VXError("%s argument %d incorrect type (%s) expecting a struct (object)",
            g_pFunction != nullptr && g_pFunction->name != nullptr ? g_pFunction->name : "<unknown>", i + 1,
            KindName(&args[i]));
    return nullptr;
}

// ---- Data structures ----

CDS_List* ListAt(int list)
{
    // The index must be in range and hold a live list; otherwise an error is raised and null
    // returned.
    if (list < 0 || list >= listnumb || thelists.m_pEntries == nullptr || thelists.m_pEntries[list] == nullptr) {
        VXError("Data structure with index does not exist.");
        return nullptr;
    }
    return thelists.m_pEntries[list];
}

void ListAdd(int list, const RValue& value)
{
    // The lock covers both the lookup and the add.
    DS_AutoMutex lock;
    if (CDS_List* l = ListAt(list)) l->Add(&value);
}

int MapAddDouble(int map, const char* key, double value) { return F_DsMapAdd_Internal(map, key, value); }
int MapAddString(int map, const char* key, const char* value) { return F_DsMapAdd_Internal(map, key, value); }
// Nonzero results from the map add become true.
bool MapAddDoubleB(int map, const char* key, double value) { return MapAddDouble(map, key, value) != 0; }
bool MapAddStringB(int map, const char* key, const char* value) { return MapAddString(map, key, value) != 0; }

void DsMapAddBool(int map, const char* key, bool value)
{
    // A null key or an unknown map is ignored without an error; the map check runs under the lock.
    if (key == nullptr) return;
    DS_AutoMutex lock;
    if (GetDsMap(map) == nullptr) return;
    RValue v = BoolRValue(value);
    F_DsMapAdd_Internal(map, key, &v);
}

void DsMapAddValue(int map, const char* key, RValue* value)
{
    if (key == nullptr || value == nullptr) return;
    DS_AutoMutex lock;
    if (GetDsMap(map) == nullptr) return;
    F_DsMapAdd_Internal(map, key, value);
}

void DsMapDestroy(int map)
{
    DS_AutoMutex lock;
    DestroyDsMap(map);
}

// ---- Buffers ----

bool BufferGetContent(int index, void** data, int* length)
{
    // Under the buffer lock, copies the used bytes into a fresh block from MemoryManager::Alloc
    // that the buffer does not keep. An empty buffer gives null and 0 but still returns true. An
    // unknown index returns false and leaves the outputs untouched.
    Buffer_AutoMutex lock;
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) return false;
    const int used = buffer->m_UsedSize;
    void* block = nullptr;
    if (used > 0) {
        block = MemoryManager::Alloc(static_cast<size_t>(used), __FILE__, __LINE__, false);
        std::memcpy(block, buffer->m_Data, static_cast<size_t>(used));
    }
    if (data != nullptr) *data = block;
    if (length != nullptr) *length = block != nullptr ? used : 0;
    return true;
}

int BufferSetContent(int index, int offset, const void* data, int length, bool grow, bool wrap)
{
    Buffer_AutoMutex lock;
    IBuffer* buffer = GetIBuffer(index);
    if (buffer == nullptr) return -1;
    // Copies length bytes from the start of data to the buffer's offset, with grow and wrap
    // forwarded; an unknown buffer gives -1.
    return IBuffer::CopyMemoryToBuffer(buffer, static_cast<const unsigned char*>(data), length, 0, length, offset, grow,
                                       wrap, false);
}

int NewBuffer(int size, int format, int alignment) { return CreateBuffer(size, static_cast<eBuffer_Format>(format), alignment); }
IBuffer* BufferAt(int index) { return GetIBuffer(index); }
// The read/write position, or 0 for a null buffer.
int BufferTell(IBuffer* buffer) { return buffer != nullptr ? buffer->m_BufferIndex : 0; }
void* BufferGetAddress(IBuffer* buffer) { return buffer != nullptr ? buffer->m_Data : nullptr; }

// ---- Files ----

bool BundleFileName(char* out, int capacity, const char* name)
{
    // The path is built in a local buffer and copied cut to capacity. True is returned only when
    // the whole path fit; a longer path leaves capacity - 1 characters in out and returns false.
    char path[LoadSave::kPathSize];
    if (out == nullptr || capacity <= 0 || LoadSave::_GetBundleFileName(path, sizeof path, name) != 0 || path[0] == 0)
        return false;
    std::snprintf(out, static_cast<size_t>(capacity), "%s", path);
    return std::strlen(path) < static_cast<size_t>(capacity);
}

bool SaveFileName(char* out, int capacity, const char* name)
{
    char path[LoadSave::kPathSize];
    if (out == nullptr || capacity <= 0 || LoadSave::_GetSaveFileName(path, sizeof path, name) != 0 || path[0] == 0)
        return false;
    std::snprintf(out, static_cast<size_t>(capacity), "%s", path);
    return std::strlen(path) < static_cast<size_t>(capacity);
}

bool DirectoryExists(const char* path)
{
    struct stat info{};
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void AddLoadDirectory(const char* path)
{
    // Added only when not already listed, so repeated calls add nothing more; true marks a
    // directory entry, false a file.
    if (path != nullptr && !IsDirectoryInWhitelist(g_pLoadWhitelist, path)) AddToWhiteList(&g_pLoadWhitelist, path, true);
}
void AddLoadFile(const char* path)
{
    if (path != nullptr && !IsFilenameInWhiteList(g_pLoadWhitelist, path)) AddToWhiteList(&g_pLoadWhitelist, path, false);
}
void AddSaveDirectory(const char* path)
{
    if (path != nullptr && !IsDirectoryInWhitelist(g_pSaveWhitelist, path)) AddToWhiteList(&g_pSaveWhitelist, path, true);
}
void AddSaveFile(const char* path)
{
    if (path != nullptr && !IsFilenameInWhiteList(g_pSaveWhitelist, path)) AddToWhiteList(&g_pSaveWhitelist, path, false);
}
bool IsDirectoryInLoadWhitelist(const char* path) { return path != nullptr && IsDirectoryInWhitelist(g_pLoadWhitelist, path); }
bool IsFilenameInSaveWhitelist(const char* path) { return path != nullptr && IsFilenameInWhiteList(g_pSaveWhitelist, path); }
void AddToLoadWhitelist(const char* path, bool isDirectory)
{
    // Unlike the Add adapters above, this one adds without checking for an existing entry.
    if (path != nullptr) AddToWhiteList(&g_pLoadWhitelist, path, isDirectory);
}

// ---- The rest ----

bool Base64Encode(const void* data, size_t length, char* out, size_t capacity)
{
    // Every 3 input bytes become 4 characters. The check needs at least 4 × (groups + 1) bytes of
    // capacity: 5 bytes make 2 groups, 8 characters and a terminator, and need a capacity of 12.
    // The test against 4 comes first so the unsigned subtraction cannot wrap.
    const size_t groups = (length + 2) / 3;
    if (capacity < 4 || capacity / 4 - 1 < groups || out == nullptr) return false;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const unsigned char*>(data);
    char* o = out;
    // Up to 3 bytes are packed into 24 bits and read out as four 6-bit indices. Missing bytes
    // count as zero and output '=', so a final single byte yields two characters and "==".
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t n = (uint32_t(in[i]) << 16) | (i + 1 < length ? uint32_t(in[i + 1]) << 8 : 0) |
                           (i + 2 < length ? uint32_t(in[i + 2]) : 0);
        *o++ = kAlphabet[(n >> 18) & 63];
        *o++ = kAlphabet[(n >> 12) & 63];
        *o++ = i + 1 < length ? kAlphabet[(n >> 6) & 63] : '=';
        *o++ = i + 2 < length ? kAlphabet[n & 63] : '=';
    }
    *o = 0;
    return true;
}

// The handle is a Mutex made with new; it must come back through MutexDestroy, and lock and unlock
// expect a live handle.
Mutex* MutexCreate(const char* name) { return new Mutex(name); }
void MutexDestroy(Mutex* mutex) { delete mutex; }
void MutexLock(Mutex* mutex) { mutex->Lock(); }
void MutexUnlock(Mutex* mutex) { mutex->Unlock(); }

void HttpRequest(const char* url, const char* method, const char* headers, const void* body, VXHttpProcess process,
                 VXHttpCleanup cleanup, void* userData, int length)
{
    // The final argument is always false for library requests.
    LoadSave::HTTP_Request(url, method, headers, body, process, cleanup, userData, length, false);
}

bool RunningFromIDE() { return g_IsRunningFromIDE; }

}  // namespace

void RunnerInterface_Fill(VXRunnerInterface* t)
{
    // Zeroing first leaves every slot not assigned below null.
    std::memset(t, 0, sizeof *t);
    t->DebugConsoleOutput = DebugConsoleOutput;
    t->ReleaseConsoleOutput = ReleaseConsoleOutput;
    t->ShowMessage = ShowMessage;
    t->VXError = ExtensionError;
    t->VXAlloc = VXAlloc;
    t->VXRealloc = VXRealloc;
    t->VXFree = VXFree;
    t->VXStrDup = VXStrDup;
    t->VXGetBool = VXGetBool;
    t->VXGetFloat = VXGetFloat;
    t->VXGetReal = VXGetReal;
    t->VXGetInt32 = VXGetInt32;
    t->VXGetUint32 = VXGetUint32;
    t->VXGetInt64 = VXGetInt64;
    t->VXGetPtr = VXGetPtr;
    t->VXGetPtrOrInt = VXGetPtrOrInt;
    t->VXGetString = VXGetString;
    t->BOOL_RValue = BoolOf;
    t->REAL_RValue = RealOf;
    t->PTR_RValue = PTR_RValue;
    t->INT64_RValue = INT64_RValue;
    t->INT32_RValue = INT32_RValue;
    t->HASH_RValue = HASH_RValue;
    t->SET_RValue = SetValue;
    t->GET_RValue = GetValue;
    t->COPY_RValue = CopyValue;
    t->KIND_RValue = KindOf;
    t->FREE_RValue = FreeValue;
    t->VXCreateString = CreateStringValue;
    t->CreateArrayOfReals = CreateArrayOfReals;
    t->Script_Find_Id = Script_Find_Id;
    // This slot is left null.
    t->unused31 = nullptr;
    t->Code_Function_Find = Code_Function_Find;
    t->HTTP_Get = LoadSave::HTTP_Get;
    t->HTTP_Post = LoadSave::HTTP_Post;
    t->HTTP_Request = HttpRequest;
    t->ASYNCFunc_SpriteAdd = ASYNCFunc_SpriteAdd;
    t->ASYNCFunc_SpriteCleanup = ASYNCFunc_SpriteCleanup;
    t->CreateSpriteAsync = CreateSpriteAsync;
    t->Timing_Time = Timing_Time;
    t->Timing_Sleep = Timing_Sleep;
    t->MutexCreate = MutexCreate;
    t->MutexDestroy = MutexDestroy;
    t->MutexLock = MutexLock;
    t->MutexUnlock = MutexUnlock;
    t->CreateAsynEventWithDSMap = CreateAsynEventWithDSMap;
    t->CreateAsynEventWithDSMapAndBuffer = CreateAsynEventWithDSMapAndBuffer;
    t->CreateDsMap = CreateDsMap;
    t->DsMapAddDouble = MapAddDoubleB;
    t->DsMapAddString = MapAddStringB;
    t->DsMapAddInt64 = dsMapAddInt64;
    t->BufferGetContent = BufferGetContent;
    t->BufferSetContent = BufferSetContent;
    t->CreateBuffer = NewBuffer;
    t->pLiveConnection = &g_LiveConnection;
    t->pHTTP_ID = &g_HTTP_ID;
    t->dsListCreate = dsListCreate;
    t->dsMapAddList = dsMapAddList;
    t->dsListAddMap = dsListAddMap;
    t->dsMapClear = dsMapClear;
    t->dsListClear = dsListClear;
    t->BundleFileExists = LoadSave::BundleFileExists;
    t->BundleFileName = BundleFileName;
    t->SaveFileExists = LoadSave::SaveFileExists;
    t->SaveFileName = SaveFileName;
    t->Base64Encode = Base64Encode;
    t->dsListAddInt64 = dsListAddInt64;
    t->AddLoadDirectory = AddLoadDirectory;
    t->AddLoadFile = AddLoadFile;
    t->AddSaveDirectory = AddSaveDirectory;
    t->AddSaveFile = AddSaveFile;
    t->KindName = KindNameOf;
    t->DsMapAddBool = DsMapAddBool;
    t->DsMapAddValue = DsMapAddValue;
    t->DsMapDestroy = DsMapDestroy;
    t->StructCreate = StructCreate;
    t->StructAddBool = StructAddBool;
    t->StructAddDouble = StructAddDouble;
    t->StructAddInt32 = StructAddInt32;
    t->StructAddValue = StructAddValue;
    t->StructAddString = StructAddString;
    t->IsDirectoryInLoadWhitelist = IsDirectoryInLoadWhitelist;
    t->IsFilenameInSaveWhitelist = IsFilenameInSaveWhitelist;
    t->AddToLoadWhitelist = AddToLoadWhitelist;
    t->DirectoryExists = DirectoryExists;
    t->GetIBuffer = BufferAt;
    t->BufferTell = BufferTell;
    t->BufferGetAddress = BufferGetAddress;
    t->GetSavePrePend = sysGetSavePrePend;
    // StructAddInt and StructAddInt32 are the same function.
    t->StructAddInt = StructAddInt32;
    t->StructAddInt64 = StructAddInt64;
    t->StructGetMember = StructGetMember;
    t->StructGetKeys = StructGetKeys;
    t->GetStructArgument = GetStructArgument;
    t->extOptGetRValue = extOptGetRValue;
    t->extOptGetString = extOptGetString;
    t->extOptGetReal = extOptGetReal;
    t->IsRunningFromIDE = RunningFromIDE;
    t->ArrayGetLength = ArrayLength;
}

// The int is stored as a real value.
void dsListAddInt(int list, int value) { ListAdd(list, RealRValue(value)); }
void dsListAddInt64(int list, int64_t value) { ListAdd(list, Int64RValue(value)); }
void dsListAddDouble(int list, double value) { ListAdd(list, RealRValue(value)); }

void dsListAddString(int list, const char* text)
{
    HeldRValue s;
    // Null text is added as an empty string.
    VXCreateString(&s.value, text != nullptr ? text : "");
    ListAdd(list, s.value);
}

void dsListAddMap(int list, int map)
{
    // The lock spans the add and the flagging. The map index is added as a real, and the newly
    // added last cell then gets DS_FLAG_NESTED_MAP in its kind bits.
    DS_AutoMutex lock;
    CDS_List* l = ListAt(list);
    if (l == nullptr) return;
    const RValue value = RealRValue(map);
    l->Add(&value);
    if (RValue* cell = l->GetValue(l->Size() - 1)) cell->kind |= DS_FLAG_NESTED_MAP;
}

int dsListGetSize(int list)
{
    DS_AutoMutex lock;
    // An unknown list raises the lookup error and reports size 0.
    CDS_List* l = ListAt(list);
    return l != nullptr ? l->Size() : 0;
}
