/*
 * Keeps one current IniFile in a file-local pointer and serves it to scripts through the F_
 * built-ins and to compiled code through the VXQSL_ entries. Opening by name or from text first
 * closes any current ini, which writes it to its file when it is dirty and named. Closing returns
 * the ini's text. Reads, writes and deletes fetch the ini through ForReading, ForWriting or
 * ForChanging; with nothing open these raise an error through VXError and then give null, and each
 * built-in then does nothing more.
 */
#include "buffer/ini_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer/ini_file.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace {

// Owned here: created only by OpenNamed or OpenFromString and deleted only by CloseCurrent.
IniFile* g_pCurrentIni = nullptr;

// Writes the current ini when it changed and lets it go; its text.
std::string CloseCurrent()
{
    // With nothing open the text is empty, so F_IniClose then returns an empty string.
    if (g_pCurrentIni == nullptr) return {};
    // The text is taken before the delete; WriteIniFile writes the file only when the ini is dirty
    // and has a name.
    std::string text = g_pCurrentIni->WriteIniFile();
    delete g_pCurrentIni;
    g_pCurrentIni = nullptr;
    return text;
}

void OpenNamed(const char* name)
{
    // A null or empty name keeps the current ini open and unchanged.
    if (name == nullptr || name[0] == '\0') return;
    // Closing first writes back any pending changes of the previous ini.
    CloseCurrent();
    // The constructor reads the file at once; a file that cannot be read gives an ini with no
    // sections.
    g_pCurrentIni = new IniFile(name, false);
}

void OpenFromString(const char* text)
{
    CloseCurrent();
    // An unnamed ini is never written to a file, so its changes come back only as the text
    // returned on closing.
    g_pCurrentIni = new IniFile();
    g_pCurrentIni->SetText(text != nullptr ? text : "");
}

IniFile* ForReading()
{
    if (g_pCurrentIni == nullptr) VXError("Trying to read from undefined INI file");
    return g_pCurrentIni;
}

IniFile* ForWriting()
{
    if (g_pCurrentIni == nullptr) VXError("Trying to write to undefined INI file");
    return g_pCurrentIni;
}

IniFile* ForChanging()
{
    if (g_pCurrentIni == nullptr) VXError("Trying to change undefined INI file");
    return g_pCurrentIni;
}

std::string RealText(double value)
{
    char text[512];
    // %f gives six decimals, e.g. 2.5 is stored as "2.500000".
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

void SetText(RValue& result, const char* text)
{
    // The result is reset to undefined before the string is built in it.
    SetResult(result, VALUE_UNDEFINED, 0);
    VXCreateString(&result, text);
}

}  // namespace

IniFile* Ini_Current()
{
    return g_pCurrentIni;
}

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    OpenFromString(VXGetString(args, 0));
}

void F_IniOpen(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    OpenNamed(VXGetString(args, 0));
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The temporary string lives until the end of this statement, so its c_str stays valid while
    // VXCreateString copies it.
    SetText(result, CloseCurrent().c_str());
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = ForReading();
    if (ini == nullptr) return;
    const IniFile::Key* key = ini->GetKey(VXGetString(args, 0), VXGetString(args, 1));
    // With the key missing, the third argument is the default and is returned as given.
    SetText(result, key != nullptr ? key->m_value.c_str() : VXGetString(args, 2));
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IniFile* ini = ForReading();
    if (ini == nullptr) return;
    const IniFile::Key* key = ini->GetKey(VXGetString(args, 0), VXGetString(args, 1));
    // atof reads text that is not a number as 0, e.g. a stored "abc" gives 0, not the default.
    SetResultReal(result, key != nullptr ? std::atof(key->m_value.c_str()) : VXGetReal(args, 2));
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = ForWriting()) ini->SetKey(VXGetString(args, 0), VXGetString(args, 1), VXGetString(args, 2));
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = ForWriting())
        ini->SetKey(VXGetString(args, 0), VXGetString(args, 1), RealText(VXGetReal(args, 2)).c_str());
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = ForReading()) SetResultBool(result, ini->GetKey(VXGetString(args, 0), VXGetString(args, 1)) != nullptr);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = ForReading()) SetResultBool(result, ini->GetSection(VXGetString(args, 0)) != nullptr);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = ForChanging()) ini->DeleteKey(VXGetString(args, 0), VXGetString(args, 1));
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (IniFile* ini = ForChanging()) ini->DeleteSection(VXGetString(args, 0));
}

void VXQSL_ini_open(const char* name)
{
    OpenNamed(name);
}

void VXQSL_ini_open_from_string(const char* text)
{
    OpenFromString(text);
}

char* VXQSL_ini_close()
{
    // Null rather than an empty block tells the caller that nothing was open.
    if (g_pCurrentIni == nullptr) return nullptr;
    const std::string text = CloseCurrent();
    // size + 1 keeps the terminator in the copy; the caller frees this block through the memory
    // manager.
    char* copy = static_cast<char*>(VX_MM_ALLOC(text.size() + 1, false));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

double VXQSL_ini_read_real(const char* section, const char* key, double def)
{
    IniFile* ini = ForReading();
    // With no ini open, the default comes back after the error is raised.
    if (ini == nullptr) return def;
    const IniFile::Key* k = ini->GetKey(section, key);
    return k != nullptr ? std::atof(k->m_value.c_str()) : def;
}

void VXQSL_ini_write_real(const char* section, const char* key, double value)
{
    if (IniFile* ini = ForWriting()) ini->SetKey(section, key, RealText(value).c_str());
}
