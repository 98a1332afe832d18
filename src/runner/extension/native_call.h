// Calls into native dynamic libraries: libraries opened with the dynamic loader, functions bound
// with a declared signature into one table, and calls that turn script values into plain native
// arguments (doubles and texts) and the native result back into a value.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class CInstance;

struct DLL_RFunction {
    std::string m_path;         // the resolved path the library was opened with
    void* m_handle = nullptr;   // null once the library was freed
    std::string m_name;
    void* m_address = nullptr;
    int32_t m_kind = 0;         // 0 plain, 1 alternative convention, 2 built-in-shaped
    int32_t m_argCount = 0;
    int32_t m_argTypes[16] = {};  // 0 real, 1 text
    int32_t m_resultType = 0;     // 0 real, 1 text
};

// Every bound function, by the index DLL_Call and external_call take.
extern int function_number;

// Opens a library found by name (no path separators, no "..") in the data file's folder, else in
// the runner executable's folder; the loader's handle or null, with its path in *path.
void* TryLoadModule(const char* name, std::string* path);
// Binds a function (0 to 16 arguments, texts only with up to 4); its index, or -1.
int DLL_Define(const char* library, const char* function, int kind, int argc, const int* argTypes, bool resultIsText);
// Calls bound function index with script values; result is real 0 unless the call makes it more.
void DLL_Call_Native(CInstance* self, CInstance* other, int index, int argc, RValue* args, RValue* result);
const DLL_RFunction* DLL_GetFunc(int index);
// Closes the library opened under that resolved path and clears its entries' handles; the entry count.
int DLL_Free(const char* path);
void DLL_Free_All();
// Forgets every binding (the libraries are closed first).
void DLL_Clear();

// Binds every native file's functions of the loaded packages into the extension call tables and
// initialises each library through its "VXExtensionInitialise" entry point.
void Extension_PrePrepare();
// The package lookups and the native call, installed into the script layer.
void Extension_InstallLookups();

void F_ExternalDefine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExternalFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
