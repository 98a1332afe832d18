/*
 * Gives the compiled code's variable records their runtime ids. BindGlobals takes the counts,
 * reinitialises the tables and numbers the global records in list order. BindCompiled, run later,
 * resets the instance name table and binds every record in the null-terminated list.
 */
#include "script/variable_binding.h"

#include "script/compiled.h"
#include "value/global_scope.h"
#include "value/variable_names.h"

void Code_Variable_BindGlobals(SLLVMVars* vars)
{
    if (vars == nullptr) return;
    // The global count is taken only while no global object exists; once it exists, the earlier
    // count stays.
    if (vars->nGlobalVariables > 0 && g_pGlobal == nullptr) g_nGlobalVariables = vars->nGlobalVariables;
    if (vars->nInstanceVariables > 0) g_nInstanceVariables = vars->nInstanceVariables;
    // Init runs even when the hand-over carries no list, using the counts as they now stand.
    Code_Variable_Init(g_nGlobalVariables, g_nInstanceVariables, 0);
    if (vars->ppVars == nullptr) return;
    // The list may be shorter than the count it came with: binding stops at its end.
    SCompiledSymbol** p = vars->ppVars;
    for (int i = 0; i < g_nGlobalVariables && *p != nullptr; ++i, ++p) {
        SCompiledSymbol* symbol = *p;
        if (symbol->pName == nullptr) continue;
        // Ids come from Code_Variable_Find_Set in list order, and each name is also appended to
        // the global name table.
        symbol->id = Code_Variable_Find_Set(symbol->pName, 0, 0);
        Code_Variable_Add_Global_Name(symbol->pName);
    }
}

void Code_Variable_BindCompiled(SLLVMVars* vars)
{
    if (vars == nullptr) return;
    Code_Variable_Reset_VarNames(g_nInstanceVariables);
    if (vars->ppVars == nullptr) return;
    for (SCompiledSymbol** p = vars->ppVars; *p != nullptr; ++p) {
        SCompiledSymbol* symbol = *p;
        if (symbol->pName == nullptr) continue;
        // Ids below the user range are replaced by a name lookup; user ids keep their value and
        // only register their name.
        if (symbol->id < VARIABLE_ID_FIRST_USER) {
            symbol->id = Code_Variable_Find(symbol->pName);
            continue;
        }
        Code_Variable_Bind_User_Name(symbol->pName, symbol->id);
    }
}
