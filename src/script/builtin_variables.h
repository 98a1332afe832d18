// The built-in variable table: engine variables (x, room, argument0, ...) that no object stores,
// addressed by their position in the table. The table fixes each name's id and read-only mark;
// the folder whose state a variable reads binds its getter and optional setter (its row) at
// start-up. The instance variables come first, the global ones from g_nStartGlobalVariables on.
#pragma once

#include <cstdint>
#include "platform/hash_map.h"
#include "value/rvalue.h"

class CInstance;
class VXObjectBase;

// The array index is the one the script wrote after the name, or ARRAY_INDEX_NO_INDEX.
using PFUNC_BuiltinGet = bool (*)(CInstance* self, int index, RValue* out);
using PFUNC_BuiltinSet = bool (*)(CInstance* self, int index, RValue* value);

struct BuiltinVariableEntry {
    char* f_name;  // private copy of the registered name
    PFUNC_BuiltinGet f_getroutine;
    PFUNC_BuiltinSet f_setroutine;  // null for a read-only variable
    bool f_canset;                  // the table's mark; for an appended entry, whether it has a setter
};

constexpr int BUILTIN_VARIABLES_MAX = 500;

extern BuiltinVariableEntry builtin_variables[BUILTIN_VARIABLES_MAX];
extern int builtin_numb;
// Id of the first global built-in variable.
extern int g_nStartGlobalVariables;
// Registered names to ids; the keys are the registrars' constant texts.
extern CHashMap<const char*, int, 7>* g_builtinVarLookup;

// The running code's arguments, which the argument variables read and write; the code-execution
// paths set both for each call and restore them afterwards.
extern RValue* Argument;
extern int g_ArgumentCount;

// Creates the lookup, empties the table, lays out the instance names, then the global ones, and
// binds the rows: the script floor's own, then those the rows hook adds.
void INITIALIZE_Variable_BuiltIn();
// Lay out the names of the instance variables, and of the global ones, with their marks.
void InitLocalVariables();
void InitGlobalVariables();
// The script floor's rows: arguments, constants, game folders, the clock and date, the last error.
void InitScriptVariables();
// The device variables.
void InitVexloBuiltInVariables();
// The rows of the variables whose subsystem is not built yet (sequences' event data, the
// application surface, audio, rollback multiplayer, the wallpaper): each raises the not-available
// error.
void InitPendingVariables();
// Frees every name copy and empties the table.
void FINALIZE_Variable_Main();

// The rows of every folder above the script floor (instances, rooms, input, the game globals,
// ...), each binding its rows with Variable_BuiltIn_Add. Installed at start-up; without it those
// names read and write as not available.
using PFUNC_BuiltinRows = void (*)();
void Variable_BuiltIn_SetRowsHook(PFUNC_BuiltinRows rows);

// Binds a row to a name of the table: the getter, and the setter where the name can be set. Any
// other name is appended as a new entry; name must then live for the whole run, and the entry can
// be set exactly when it has a setter. flag is not kept. A full table shows an internal error and
// registers nothing.
void Variable_BuiltIn_Add(const char* name, PFUNC_BuiltinGet getter, PFUNC_BuiltinSet setter, bool flag);
// The id registered for the name, or -1.
int Variable_BuiltIn_Find(const char* name);
// The name of an id, or "<unknown built-in variable>".
const char* Variable_BuiltIn_Find_Name(int id);

// Compiled code's reads and writes of a built-in variable (object: normally the running self).
// The read leaves the result unset and answers false for an id that is no built-in variable; the
// write answers false for such an id and refuses, with the read-only error, a variable that
// cannot be set. A name without its row raises the not-available error.
bool Variable_GetBuiltIn_Direct(VXObjectBase* object, int id, int index, RValue* out);
bool Variable_SetBuiltIn_Direct(VXObjectBase* object, int id, int index, RValue* value);

// A built-in variable whose subsystem is not built yet: raises the script error naming it.
bool Variable_BuiltIn_NotAvailable(const char* name);

// Writes "vnames.txt" in the current directory: one registered name per line in id order, with
// an asterisk after a read-only one.
void CreateNameFile();

// Makes the result a string of text with a trailing "/" unless it ends in "/" or "\".
void CreateDirectoryWithTrailingSlash(RValue* result, const char* text);
