// The demo game's hand-over to the runner: its variables, functions and compiled units, generated
// from game/game.tables.
#include "game_units.h"

void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nGlobalVariables = kGameOwnVariables;
    vars->nInstanceVariables = kGameOwnVariables;
    vars->nCodeEntries = kGameCodeEntries;
    vars->ppVars = g_Vars;
    vars->ppFuncs = g_Funcs;
    vars->pFunctions = g_QSLFuncs;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}
