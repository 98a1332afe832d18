// The table of runner services handed to a native extension library's initialisation entry point
// "VXExtensionInitialise(const VXRunnerInterface*, size_t)": 99 pointer-sized entries in a fixed
// order that libraries rely on. Entry 31 is always null; entries 54 and 55 are data addresses.
// The table is valid only during the call; a library copies the entries it keeps.
#pragma once

#include <cstddef>
#include <cstdint>

// Every runner type appears here only through pointers, so a library can include this header
// without the runner's definitions of these types.
struct RValue;
class CInstance;
class Mutex;
class IBuffer;
struct HTTP_REQ_CONTEXT;

using VXHttpProcess = int (*)(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);
using VXHttpCleanup = void (*)(HTTP_REQ_CONTEXT* request);

// A library reaches each service by its position, so inserting, removing or reordering members
// moves every later entry. Changing a member's signature keeps the size the same, so the
// static_assert below cannot catch it.
struct VXRunnerInterface {
    // Entries 0, 1, 3 and 47 are variadic, so the arguments after the fixed ones are not
    // type-checked at the call.
    void (*DebugConsoleOutput)(const char* format, ...);                                    // 0
    void (*ReleaseConsoleOutput)(const char* format, ...);                                  // 1
    void (*ShowMessage)(const char* text);                                                  // 2
    void (*VXError)(const char* format, ...);                                               // 3
    // The size is an int, so one request can be at most INT_MAX bytes; entry 65, in contrast,
    // measures lengths in size_t.
    void* (*VXAlloc)(int size);                                                             // 4
    void* (*VXRealloc)(void* p, int size);                                                  // 5
    // The parameter is const, so a library can pass memory it holds only through const pointers.
    void (*VXFree)(const void* p);                                                          // 6
    char* (*VXStrDup)(const char* text);                                                    // 7
    // Entries 8 to 16 take the whole argument array and an index i, while entries 17 to 22 take a
    // single value.
    bool (*VXGetBool)(const RValue* args, int i);                                           // 8
    float (*VXGetFloat)(const RValue* args, int i);                                         // 9
    double (*VXGetReal)(const RValue* args, int i);                                         // 10
    int32_t (*VXGetInt32)(const RValue* args, int i);                                       // 11
    uint32_t (*VXGetUint32)(const RValue* args, int i);                                     // 12
    int64_t (*VXGetInt64)(const RValue* args, int i);                                       // 13
    void* (*VXGetPtr)(const RValue* args, int i);                                           // 14
    intptr_t (*VXGetPtrOrInt)(const RValue* args, int i);                                   // 15
    const char* (*VXGetString)(const RValue* args, int i);                                  // 16
    bool (*BOOL_RValue)(const RValue* v);                                                   // 17
    double (*REAL_RValue)(const RValue* v);                                                 // 18
    intptr_t (*PTR_RValue)(const RValue* v);                                                // 19
    int64_t (*INT64_RValue)(const RValue* v);                                               // 20
    int32_t (*INT32_RValue)(const RValue* v);                                               // 21
    uint32_t (*HASH_RValue)(const RValue* v);                                               // 22
    // The self and index parameters let the write target an element of a value rather than the
    // value itself.
    void (*SET_RValue)(RValue* dst, RValue* src, void* self, int index);                    // 23
    bool (*GET_RValue)(RValue* dst, RValue* src, void* self, int index, bool prepare, bool grow);  // 24
    void (*COPY_RValue)(RValue* dst, const RValue* src);                                    // 25
    int (*KIND_RValue)(const RValue* v);                                                    // 26
    void (*FREE_RValue)(RValue* v);                                                         // 27
    void (*VXCreateString)(RValue* v, const char* text);                                    // 28
    void (*CreateArrayOfReals)(RValue* result, int count, const double* values);            // 29
    int (*Script_Find_Id)(const char* name);                                                // 30
    // This slot stays in the struct so entry 32 and every later entry keep their positions;
    // removing it would move each of them down by one.
    void* unused31;                                                                         // 31
    bool (*Code_Function_Find)(const char* name, int* id);                                  // 32
    // The process and cleanup parameters have the VXHttpProcess and VXHttpCleanup types, so
    // entries 36 and 37 fit them as they are.
    void (*HTTP_Get)(const char* url, int type, VXHttpProcess process, VXHttpCleanup cleanup, void* userData);  // 33
    void (*HTTP_Post)(const char* url, const char* body, VXHttpProcess process, VXHttpCleanup cleanup, void* userData);  // 34
    // The body is an untyped pointer rather than a string, so its byte count comes separately in
    // the last parameter, after userData.
    void (*HTTP_Request)(const char* url, const char* method, const char* headers, const void* body,
                         VXHttpProcess process, VXHttpCleanup cleanup, void* userData, int length);  // 35
    // This entry has exactly the VXHttpProcess signature, and entry 37 the VXHttpCleanup one.
    int (*ASYNCFunc_SpriteAdd)(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut);     // 36
    void (*ASYNCFunc_SpriteCleanup)(HTTP_REQ_CONTEXT* request);                             // 37
    void* (*CreateSpriteAsync)(int* index, int xorig, int yorig, int frames, int options);  // 38
    int64_t (*Timing_Time)();                                                               // 39
    // The duration is named in microseconds and is a signed 64-bit value, like the result of entry
    // 39.
    void (*Timing_Sleep)(int64_t microseconds, bool precise);                               // 40
    // A Mutex is opaque here, so a library keeps the pointer from entry 41, passes it to entries
    // 43 and 44, and hands it to entry 42 when finished.
    Mutex* (*MutexCreate)(const char* name);                                                // 41
    void (*MutexDestroy)(Mutex* mutex);                                                     // 42
    void (*MutexLock)(Mutex* mutex);                                                        // 43
    void (*MutexUnlock)(Mutex* mutex);                                                      // 44
    // Maps, lists and buffers are named by int handles throughout the table, never by pointers. An
    // event here names its map by that int.
    void (*CreateAsynEventWithDSMap)(int map, int eventKind);                               // 45
    void (*CreateAsynEventWithDSMapAndBuffer)(int map, int buffer, int eventKind);          // 46
    int (*CreateDsMap)(int count, ...);                                                     // 47
    bool (*DsMapAddDouble)(int map, const char* key, double value);                         // 48
    bool (*DsMapAddString)(int map, const char* key, const char* value);                    // 49
    void (*DsMapAddInt64)(int map, const char* key, int64_t value);                         // 50
    // Both results come back through out-parameters, while the bool return carries success.
    bool (*BufferGetContent)(int buffer, void** data, int* length);                         // 51
    int (*BufferSetContent)(int buffer, int offset, const void* data, int length, bool grow, bool wrap);  // 52
    int (*CreateBuffer)(int size, int format, int alignment);                               // 53
    // The table holds the address of g_LiveConnection, not its value. A library that copies this
    // pointer keeps seeing later changes, and the volatile qualifier makes each read load the
    // current value.
    volatile bool* pLiveConnection;                                                         // 54
    // Like entry 54 this is an address, so a kept copy reads the runner's current int32_t rather
    // than the value at initialisation.
    int32_t* pHTTP_ID;                                                                      // 55
    int (*dsListCreate)();                                                                  // 56
    void (*dsMapAddList)(int map, const char* key, int list);                               // 57
    void (*dsListAddMap)(int list, int map);                                                // 58
    void (*dsMapClear)(int map);                                                            // 59
    void (*dsListClear)(int list);                                                          // 60
    bool (*BundleFileExists)(const char* name);                                             // 61
    // The caller supplies the output buffer and its capacity in chars, and entry 64 follows the
    // same pattern.
    bool (*BundleFileName)(char* out, int capacity, const char* name);                      // 62
    bool (*SaveFileExists)(const char* name);                                               // 63
    bool (*SaveFileName)(char* out, int capacity, const char* name);                        // 64
    bool (*Base64Encode)(const void* data, size_t length, char* out, size_t capacity);      // 65
    // This entry has the same signature as the plain dsListAddInt64 declared at the end of this
    // header.
    void (*dsListAddInt64)(int list, int64_t value);                                        // 66
    void (*AddLoadDirectory)(const char* path);                                             // 67
    void (*AddLoadFile)(const char* path);                                                  // 68
    void (*AddSaveDirectory)(const char* path);                                             // 69
    void (*AddSaveFile)(const char* path);                                                  // 70
    const char* (*KindName)(const RValue* v);                                               // 71
    void (*DsMapAddBool)(int map, const char* key, bool value);                             // 72
    void (*DsMapAddValue)(int map, const char* key, RValue* value);                         // 73
    void (*DsMapDestroy)(int map);                                                          // 74
    // Entries 75 to 80 and 89 to 90 fill a caller-supplied RValue in place, so the caller owns the
    // storage. Each Add entry names the member by a C string.
    void (*StructCreate)(RValue* value);                                                    // 75
    void (*StructAddBool)(RValue* value, const char* name, bool b);                         // 76
    void (*StructAddDouble)(RValue* value, const char* name, double d);                     // 77
    void (*StructAddInt32)(RValue* value, const char* name, int32_t i);                     // 78
    void (*StructAddValue)(RValue* value, const char* name, RValue* member);                // 79
    void (*StructAddString)(RValue* value, const char* name, const char* text);             // 80
    bool (*IsDirectoryInLoadWhitelist)(const char* path);                                   // 81
    bool (*IsFilenameInSaveWhitelist)(const char* path);                                    // 82
    void (*AddToLoadWhitelist)(const char* path, bool isDirectory);                         // 83
    bool (*DirectoryExists)(const char* path);                                              // 84
    // The index is turned into an IBuffer pointer here, and entries 86 and 87 work on that pointer
    // rather than on the int handle.
    IBuffer* (*GetIBuffer)(int index);                                                      // 85
    int (*BufferTell)(IBuffer* buffer);                                                     // 86
    void* (*BufferGetAddress)(IBuffer* buffer);                                             // 87
    const char* (*GetSavePrePend)();                                                        // 88
    void (*StructAddInt)(RValue* value, const char* name, int32_t i);                       // 89
    void (*StructAddInt64)(RValue* value, const char* name, int64_t i);                     // 90
    RValue* (*StructGetMember)(RValue* value, const char* name);                            // 91
    int (*StructGetKeys)(RValue* value, const char** names, int* count);                    // 92
    RValue* (*GetStructArgument)(RValue* args, int i);                                      // 93
    // An option is looked up by the extension's name and the option's name. Entries 94, 95 and 96
    // give it as an RValue, a string or a double.
    void (*extOptGetRValue)(RValue* result, const char* extension, const char* option);     // 94
    const char* (*extOptGetString)(const char* extension, const char* option);              // 95
    double (*extOptGetReal)(const char* extension, const char* option);                     // 96
    bool (*IsRunningFromIDE)();                                                             // 97
    int (*ArrayGetLength)(RValue* value);                                                   // 98
};
// The check covers only the total size and assumes a function pointer is as wide as void*. A swap
// of two entries with the same width still passes.
static_assert(sizeof(VXRunnerInterface) == 99 * sizeof(void*), "the runner interface holds 99 entries");

// The runner's data behind entry 54.
extern volatile bool g_LiveConnection;

// Fills every entry.
void RunnerInterface_Fill(VXRunnerInterface* table);

// Plain entry points that statically linked native code resolves by name in the runner.

void dsListAddInt(int list, int value);
// This plain function shares its signature with entry 66, just as dsListAddMap below does with
// entry 58. The remaining functions in this group have no entry in the table.
void dsListAddInt64(int list, int64_t value);
void dsListAddDouble(int list, double value);
void dsListAddString(int list, const char* text);
void dsListAddMap(int list, int map);
// The result is an int, like the list handle passed in.
int dsListGetSize(int list);

