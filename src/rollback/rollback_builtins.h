// The 20 rollback_* built-ins and the 6 read-only rollback_* variables, the player information
// struct and the command-line parameters the module reads.
#pragma once

#include <string>
#include "value/rvalue.h"

class CInstance;
class VXObjectBase;

namespace Rollback {

// The online service's host; a non-empty "api_env" parameter replaces it when a game is created.
extern std::string api_env;

// The text after the first "=" of the first program argument that begins with key and holds "=";
// empty when there is none.
std::string GetParameterByKey(const char* key);
// A player's name, avatar, type and user id; an out-of-range player raises an error (empty struct).
VXObjectBase* CreateInfoStruct(int player);

// Binds the natives to the 20 names before registration / the getters to the 6 registered variables.
void BindMultiplayerFunctions();
void InitMultiplayerVariables();
// The runner's variable rows, then the rollback ones.
void AddVariableRows();

}  // namespace Rollback

#define VX_ROLLBACK_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_ROLLBACK_BUILTIN(F_RollbackUseManualStart);
VX_ROLLBACK_BUILTIN(F_RollbackUseLateJoin);
VX_ROLLBACK_BUILTIN(F_RollbackChat);
VX_ROLLBACK_BUILTIN(F_RollbackUsePlayerPrefs);
VX_ROLLBACK_BUILTIN(F_RollbackSetPlayerPrefs);
VX_ROLLBACK_BUILTIN(F_RollbackGetPlayerPrefs);
VX_ROLLBACK_BUILTIN(F_RollbackDefinePlayer);
VX_ROLLBACK_BUILTIN(F_RollbackDefineInput);
VX_ROLLBACK_BUILTIN(F_RollbackDefineMockInput);
VX_ROLLBACK_BUILTIN(F_RollbackDefineInputFrameDelay);
VX_ROLLBACK_BUILTIN(F_RollbackDefineExtraNetworkLatency);
VX_ROLLBACK_BUILTIN(F_RollbackCreateGame);
VX_ROLLBACK_BUILTIN(F_RollbackJoinGame);
VX_ROLLBACK_BUILTIN(F_RollbackStartGame);
VX_ROLLBACK_BUILTIN(F_RollbackLeaveGame);
VX_ROLLBACK_BUILTIN(F_RollbackGetInput);
VX_ROLLBACK_BUILTIN(F_RollbackGetInfo);
VX_ROLLBACK_BUILTIN(F_RollbackUseRandomInput);
VX_ROLLBACK_BUILTIN(F_RollbackDisplayEvents);
VX_ROLLBACK_BUILTIN(F_RollbackSyncOnFrame);
#undef VX_ROLLBACK_BUILTIN
