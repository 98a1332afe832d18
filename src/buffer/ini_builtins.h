// The ini built-ins: one current ini file for the script, and its entries for compiled code.
#pragma once

class CInstance;
class IniFile;
struct RValue;

#define INI_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
INI_BUILTIN(F_IniOpenFromString);
INI_BUILTIN(F_IniOpen);
INI_BUILTIN(F_IniClose);
INI_BUILTIN(F_IniReadString);
INI_BUILTIN(F_IniReadReal);
INI_BUILTIN(F_IniWriteString);
INI_BUILTIN(F_IniWriteReal);
INI_BUILTIN(F_IniKeyExists);
INI_BUILTIN(F_IniSectionExists);
INI_BUILTIN(F_IniKeyDelete);
INI_BUILTIN(F_IniSectionDelete);
#undef INI_BUILTIN

// The ini the built-ins work on, or null.
IniFile* Ini_Current();

void VXQSL_ini_open(const char* name);
void VXQSL_ini_open_from_string(const char* text);
// The current ini's text as a memory-manager block for the caller to free (written to its file
// first when changed), or null when none is open; the ini is closed.
char* VXQSL_ini_close();
double VXQSL_ini_read_real(const char* section, const char* key, double def);
void VXQSL_ini_write_real(const char* section, const char* key, double value);
