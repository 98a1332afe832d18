// Extension packages: native library files (and script files) whose functions scripts call like
// built-ins, and named option values, read from the data file's "EXTN" chunk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RValue;
class CInstance;
class CExtensionPackage;

class CExtensionFunction {
public:
    std::string m_name;          // the name scripts use
    std::string m_externalName;  // the symbol in the library
    int32_t m_kind = 0;          // 12: the plain calling convention
    int32_t m_id = 0;
    int32_t m_argCount = -1;
    int32_t m_argTypes[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};  // 1 string, 2 real
    int32_t m_returnType = 2;
    std::string m_scriptName;
    CExtensionPackage* m_package = nullptr;

    int GetArgType(int i) const { return i >= 0 && i < 16 ? m_argTypes[i] : 2; }
    void SetArgType(int i, int type) { if (i >= 0 && i < 16) m_argTypes[i] = type; }
    void Assign(const CExtensionFunction& other) { *this = other; }
};

class CExtensionFile {
public:
    std::string m_fileName;
    int32_t m_kind = 0;
    std::string m_initFunction;
    std::string m_finalFunction;
    std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
};

class CExtensionOption {
public:
    std::string m_name;
    std::string m_value;  // base64 of the value's text
    int32_t m_kind = 0;   // 0 boolean, 1 number, 2 string
};

class CExtensionPackage {
public:
    CExtensionPackage();
    std::string m_name;
    std::string m_version;
    std::string m_folder;
    std::string m_className;
    std::vector<std::unique_ptr<CExtensionFile>> m_includes;
    std::vector<std::unique_ptr<CExtensionOption>> m_options;

    // Deletes the elements beyond count and makes empty ones for new positions (negative: 0).
    void SetIncludesCount(int count);
    void SetOptionsCount(int count);
};

// The packages by index; an index whose record offset was 0 holds null.
extern std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;
extern int Extension_Main_number;

// Reads the "EXTN" chunk (offsets from base, the data file of length fileSize). A damaged chunk
// is a load error (LoadError) and leaves no packages; returns whether it was read.
bool Extension_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t fileSize);
// Forgets every package.
void Extension_Clear();

int Extension_FindName(const char* name);
int Extension_Function_GetId_Packages(const char* name);
int Extension_Function_GetArguments_Packages(int id);
const char* Extension_Function_GetName(int id);
CExtensionFunction* Extension_Function_Find(int id);

// Option queries by package index; each leaves result undefined when the index or option is unknown.
void Extension_GetVersion(int index, RValue* result);
void Extension_Option_GetCount(int index, RValue* result);
void Extension_Option_GetNames(int index, RValue* result);
void Extension_Option_GetOptions(int index, RValue* result);
void Extension_Option_GetValue(int index, const char* option, RValue* result);
// Options by package name, for native libraries.
void extOptGetRValue(RValue* result, const char* extension, const char* option);
const char* extOptGetString(const char* extension, const char* option);
double extOptGetReal(const char* extension, const char* option);

// Runs every file's initialisation (finalisation) function at game start (end): a script
// "qsl_Script_<name>" or a bound package function. False, after a script error, at the first
// failure.
bool Extension_Initialize();
bool Extension_Finalize();

void F_ExtensionExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetVersion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptions(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ExtensionGetOptionValue(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
