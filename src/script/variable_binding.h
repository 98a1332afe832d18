// Load-time binding of the compiled code's variable list to variable ids (called by the loader in
// its main pass).
#pragma once

struct SLLVMVars;

// Sets the counts from the hand-over, resets the name tables and gives each of the first
// nGlobalVariables records its id in list order, appending its name to the global name table
// (before the global object is made).
void Code_Variable_BindGlobals(SLLVMVars* vars);
// After all chunks are read: rebuilds VarNames and binds every record: built-in names get their
// built-in ids, user ids enter the name tables and the lookup.
void Code_Variable_BindCompiled(SLLVMVars* vars);
