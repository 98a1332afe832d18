/*
 * Registers the rollback built-in group with the shared built-in table.
 */
#include "rollback/rollback_functions.h"

#include "builtin/builtin_table.h"

void Rollback::InitMultiplayerFunctions()
{
    Builtin_Register(BuiltinGroup::InitMultiplayerFunctions);
}
