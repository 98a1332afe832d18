/*
 * Implements the script-facing rollback_* built-in functions and read-only rollback_* variables on
 * top of the global session object `multiplayer` and the shared MultiplayerVars state. Set-up
 * built-ins record options in that state and are refused once a game exists. rollback_create_game
 * checks the player count, marks the game created and starts a single-player or sync-test session,
 * which reads the recorded options (manual start, player prefs, random input). Player preferences
 * are encoded into a bounded buffer and are either sent to the live session or kept locally until
 * the session can take them. Installation binds the native table and hooks AddVariableRows so the
 * rollback variables follow the runner's own rows.
 */
#include "rollback/rollback_builtins.h"

#include "builtin/random.h"
#include "builtin/registration.h"
#include "instance/collision_tree.h"
#include "instance/instance.h"
#include "instance/managed_guard.h"
#include "instance/rollback_frames.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "rollback/input_definition.h"
#include "rollback/rollback_runner.h"
#include "rollback/save_state.h"
#include "runner/command_line.h"
#include "runner/step.h"
#include "runner/variable_rows.h"
#include "script/arg_getters.h"
#include "script/builtin_variable_rows.h"
#include "script/function_table.h"
#include "script/result.h"
#include "script/variable_access.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/variable_names.h"

#include <cstring>

namespace Rollback {

// The production host of the online service that rollback play reports to scripts.
std::string api_env = "api.nimbrel.invalid";

namespace {

// Every built-in here reads and writes its options through this one shared multiplayerVars object.
MultiplayerVars& V()
{
    return multiplayerVars;
}

// The set-up built-ins refuse once a game was created.
bool RefusedAfterCreation(const char* name)
{
    // Returns false until StartManagedGame sets game_created; after that it raises an error naming
    // the caller and returns true, so the caller skips its change.
    if (!V().game_created) return false;
    VXError("%s must be called before rollback_create_game and rollback_join_game.", name);
    return true;
}

// Shared by create and join: both switch managed objects on and set game_created, so every set-up
// built-in refuses from here on.
void StartManagedGame()
{
    g_enableManagedObjects = true;
    Runner_StartRollbackMultiplayerGame();
    V().game_created = true;
    g_randomSeedGuard = true;
}

// Sends the stored local preference buffer to the session, for a given player index when
// per_player is set or without one otherwise; any result other than OK raises the error and
// returns false.
bool SetPrefs(int player, bool per_player)
{
    PlayerPref& p = V().local_prefs;
    // size is the encoded length recorded by the PlayerPref constructor, not the capacity of data.
    const int r = per_player ? multiplayer->set_player_prefs(reinterpret_cast<char*>(p.data), p.size, unsigned(player))
                             : multiplayer->set_player_prefs(reinterpret_cast<char*>(p.data), p.size);
    if (r == OK) return true;
    VXErrorC("rollback_create_game failed to set the default player preferences.");
    return false;
}

// A second rollback_create_game replaces the session instead of losing the first.
void NewSession()
{
    // Deleting a null pointer does nothing, so the first call needs no check.
    delete multiplayer;
    multiplayer = new Session();
}

void StartSinglePlayer()
{
    MultiplayerVars& v = V();
    rel_csol->Output("Starting in single player mode.\n");
    if (v.display_events) show_message_in_runner("Starting in single player mode.");
    NewSession();
    // The session receives the options recorded by the set-up built-ins, which is why those must
    // run before rollback_create_game.
    multiplayer->start_singleplayer(multiplayerGetSessionListener(), v.use_manual_start, v.use_player_prefs);
    SetStepFunction(&Multiplayer_Step);
    v.player_id = 0;
    // The second argument is false here and, in the sync-test loop, true for exactly the players
    // added as REMOTE.
    set_player_info(0, false);
    Player player;
    player.type = Player::LOCAL;
    player.player_num = 1;
    int handle = 0;
    multiplayer->add_player(player, handle);
    // Preferences are forwarded only when the script supplied them; a failure is reported but the
    // single-player game still runs.
    if (v.local_prefs.is_set) SetPrefs(0, false);
}

void StartSyncTest(int num_players)
{
    MultiplayerVars& v = V();
    rel_csol->Output("Starting in local synctest mode, all events will fire twice.\n");
    if (v.display_events) show_message_in_runner("Starting in local synctest mode, all events will fire twice.");
    NewSession();
    // The input size is read after CreateGame has made the default input definition.
    multiplayer->start_synctest(multiplayerGetSessionListener(), "quillstone", num_players, GetInputSize(),
                                v.use_manual_start, v.use_player_prefs);
    // Applied after start so the option recorded by rollback_use_random_input reaches the new
    // session.
    multiplayer->use_random_input(v.use_random_input);
    SetStepFunction(&Multiplayer_Step);
    SetInRollbackMultiplayer(true);
    v.player_id = 0;
    // For 3 players this adds player_num 1 as LOCAL and 2 and 3 as REMOTE, with player_id staying
    // 0.
    for (int i = 0; i < num_players; ++i) {
        set_player_info(i, i != 0);
        Player player;
        player.type = i == 0 ? Player::LOCAL : Player::REMOTE;
        player.player_num = i + 1;
        int handle = 0;
        multiplayer->add_player(player, handle);
        // A failed preference call returns at once, so the players after it are not added.
        if (v.local_prefs.is_set && !SetPrefs(i, true)) return;
    }
}

// The player a per-player read names: the argument, else the calling instance's player_id (0 after
// the error when it has none).
int PlayerOf(CInstance* self, int argc, RValue* args, const char* function)
{
    // An explicit argument always wins; otherwise the caller's own player_id variable is looked up
    // by name.
    if (argc >= 1) return VXGetInt32(args, 0);
    int player = 0;
    RValue value;
    SetUndefined(&value);
    const int id = Code_Variable_Find_Slot_From_Name(nullptr, "player_id");
    // The read counts only with a non-null instance, a known slot, a successful read and a value
    // that is neither unset nor undefined.
    const bool found = self != nullptr && id >= 0 &&
                       Variable_GetValue_Direct(self, id, ARRAY_INDEX_NO_INDEX, &value, false, false) &&
                       KIND_RValue(&value) != VALUE_UNSET && KIND_RValue(&value) != VALUE_UNDEFINED;
    if (found) player = BuiltinRow::Truncated(REAL_RValue(&value));
    // Freed on every path, since the read may have left a counted value in it.
    FREE_RValue(&value);
    // After the error the function still returns 0, so callers go on with player 0.
    if (!found) VXError("Could not find player_id on this instance, you need to pass it in to %s().", function);
    return player;
}

void SetStructResult(RValue& result, VXObjectBase* obj)
{
    // The old result is freed first so any reference it held is released before being overwritten.
    FREE_RValue(&result);
    result = ObjectRValue(obj);
}

// ---- Variables ----

bool GV_CurrentFrame(CInstance*, int, RValue* out)
{
    // This is the frame that the save-state hooks set in CreateGame keep in step with loaded
    // states.
    BuiltinRow::SetKind(out, VALUE_INT64, V().current_frame);
    return true;
}

bool GV_ConfirmedFrame(CInstance*, int, RValue* out)
{
    // Reports -1 while no session exists.
    BuiltinRow::SetKind(out, VALUE_INT64, multiplayer != nullptr ? multiplayer->get_last_confirmed_frame() : -1);
    return true;
}

bool GV_EventId(CInstance*, int, RValue* out)
{
    BuiltinRow::SetKind(out, VALUE_INT64, int64_t(V().event_id));
    return true;
}

bool GV_EventParam(CInstance*, int, RValue* out)
{
    FREE_RValue(out);
    if (V().event_param != nullptr) {
        *out = ObjectRValue(V().event_param);
    } else {
        // Builds a null value by hand, with a zeroed payload and flags.
        out->v64 = 0;
        out->flags = 0;
        out->kind = VALUE_NULL;
    }
    return true;
}

bool GV_GameRunning(CInstance*, int, RValue* out)
{
    FREE_RValue(out);
    *out = BoolRValue(V().game_running);
    return true;
}

bool GV_ApiServer(CInstance*, int, RValue* out)
{
    const std::string parameter = GetParameterByKey("api_env");
    FREE_RValue(out);
    VXCreateString(out, ("https://" + (parameter.empty() ? api_env : parameter)).c_str());
    return true;
}

}  // namespace

// ---- Player preferences ----

PlayerPref::PlayerPref(const RValue* value)
{
    const std::vector<uint8_t> bytes = EncodeValue(*value);
    // An oversized value raises the error and returns before is_set becomes true, leaving nothing
    // copied.
    if (bytes.size() > sizeof data) {
        VXError("Player preferences take %d bytes when encoded, more than the %d that can be sent.", int(bytes.size()),
                int(sizeof data));
        return;
    }
    is_set = true;
    size = uint32_t(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
}

RValue PlayerPref::ToRValue() const
{
    RValue value;
    SetUndefined(&value);
    // An unset preference, or one that fails to decode, comes back as undefined.
    if (is_set && !DecodeValue(data, int(size), value)) {
        FREE_RValue(&value);
        SetUndefined(&value);
    }
    return value;
}

// ---- Module operations ----

std::string GetParameterByKey(const char* key)
{
    const size_t n = std::strlen(key);
    // Starts at 1 to skip the program name; an argument that matches the key but holds no "=" is
    // skipped and the search goes on, e.g. "api_env=dev" gives "dev".
    for (int i = 1; i < g_nArgC; ++i) {
        const char* arg = g_pArgV[i];
        if (arg == nullptr || std::strncmp(arg, key, n) != 0) continue;
        if (const char* eq = std::strchr(arg, '=')) return std::string(eq + 1);
    }
    return {};
}

VXObjectBase* CreateInfoStruct(int player)
{
    // Allocated before the range check so that even the error path returns a struct.
    VXObjectBase* obj = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // Valid players run from 0 to num_players - 1; with 2 players only 0 and 1 pass.
    if (player < 0 || player >= V().num_players) {
        VXError("Info player_id %d is out of range.", player);
        return obj;
    }
    const auto it = V().player_infos.find(player);
    // A player with no stored entry gets a default PlayerInfo, while the name still comes from
    // PlayerName.
    const PlayerInfo info = it != V().player_infos.end() ? it->second : PlayerInfo{};
    obj->Add("player_name", PlayerName(player).c_str());
    obj->Add("player_avatar_url", info.avatar_url.c_str());
    obj->Add("player_avatar_sprite", double(info.avatar_sprite));
    obj->Add("player_type", info.is_guest ? "Guest" : "User");
    obj->Add("player_user_id", info.user_id.c_str());
    return obj;
}

void CreateGame(int num_players, int session_type)
{
    // The states the session saves and loads carry this game's frame.
    SaveStateHooks hooks;
    hooks.getFrame = [] { return multiplayerVars.current_frame; };
    hooks.setFrame = [](int64_t frame) { multiplayerVars.current_frame = frame; };
    SetSaveStateHooks(hooks);
    // Run before the session starts, since the sync-test start reads GetInputSize.
    MakeDefaultInputDefinition();
    V().num_players = num_players;
    V().session_type = session_type;
    switch (session_type) {
    case SESSION_SINGLE:
        StartSinglePlayer();
        break;
    case SESSION_SYNCTEST:
        StartSyncTest(num_players);
        break;
    case SESSION_ONLINE:
        // Online sessions start nothing here; only the error is raised.
        VXErrorC("Multiplayer rollback is only supported in the nimbrel target.");
        break;
    default:
        VXErrorC("Failed to create a game (unknown session type).");
        break;
    }
}

// A table, not calls, so that binding names the natives without running them.
const struct {
    const char* name;
    BuiltinFunction function;
} kNatives[] = {
    {"rollback_use_manual_start", F_RollbackUseManualStart},
    {"rollback_use_late_join", F_RollbackUseLateJoin},
    {"rollback_chat", F_RollbackChat},
    {"rollback_use_player_prefs", F_RollbackUsePlayerPrefs},
    {"rollback_set_player_prefs", F_RollbackSetPlayerPrefs},
    {"rollback_get_player_prefs", F_RollbackGetPlayerPrefs},
    {"rollback_define_player", F_RollbackDefinePlayer},
    {"rollback_define_input", F_RollbackDefineInput},
    {"rollback_define_mock_input", F_RollbackDefineMockInput},
    {"rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay},
    {"rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency},
    {"rollback_create_game", F_RollbackCreateGame},
    {"rollback_join_game", F_RollbackJoinGame},
    {"rollback_start_game", F_RollbackStartGame},
    {"rollback_leave_game", F_RollbackLeaveGame},
    {"rollback_get_input", F_RollbackGetInput},
    {"rollback_get_info", F_RollbackGetInfo},
    {"rollback_use_random_input", F_RollbackUseRandomInput},
    {"rollback_display_events", F_RollbackDisplayEvents},
    {"rollback_sync_on_frame", F_RollbackSyncOnFrame},
};

void BindMultiplayerFunctions()
{
    // Binds every table entry in order under its script name.
    for (const auto& n : kNatives) Builtin_BindNative(n.name, n.function);
}

void AddVariableRows()
{
    Runner_AddVariableRows();
    InitMultiplayerVariables();
}

void InitMultiplayerVariables()
{
    // Each variable has a getter and a null setter.
    Variable_BuiltIn_Add("rollback_current_frame", GV_CurrentFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GV_ConfirmedFrame, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_id", GV_EventId, nullptr, false);
    Variable_BuiltIn_Add("rollback_event_param", GV_EventParam, nullptr, false);
    Variable_BuiltIn_Add("rollback_game_running", GV_GameRunning, nullptr, false);
    Variable_BuiltIn_Add("rollback_api_server", GV_ApiServer, nullptr, false);
}

}  // namespace Rollback

using namespace Rollback;

// ---- Set-up ----

void F_RollbackUseManualStart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Nothing in this document clears this flag again.
    if (!RefusedAfterCreation("rollback_use_manual_start")) V().use_manual_start = true;
}

void F_RollbackUseLateJoin(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!RefusedAfterCreation("rollback_use_late_join")) V().use_late_join = true;
}

void F_RollbackUsePlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RefusedAfterCreation("rollback_use_player_prefs")) return;
    V().use_player_prefs = true;
    // Without an argument nothing is stored; an oversized value yields an unset PlayerPref that
    // replaces any earlier local preferences.
    if (argc >= 1) V().local_prefs = PlayerPref(&args[0]);
}

void F_RollbackDefinePlayer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int object = VXGetInt32(args, 0);
    // After creation only a call naming the already-defined object passes, and it may still change
    // the layer.
    if (V().game_created && object != V().player_object) {
        VXErrorC("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    // The layer changes only when the second argument is a string; otherwise the earlier layer is
    // kept.
    if (argc >= 2 && KIND_RValue(&args[1]) == VALUE_STRING) V().player_layer = VXGetString(args, 1);
    V().player_object = object;
}

void F_RollbackDefineInput(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (RefusedAfterCreation("rollback_define_input")) return;
    // A non-object or null argument is ignored without an error.
    if (KIND_RValue(&args[0]) == VALUE_OBJECT && args[0].pObj != nullptr) SetInputDefinition(args[0].pObj);
}

void F_RollbackDefineMockInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RefusedAfterCreation("rollback_define_mock_input")) return;
    // The first argument is the player index, truncated from a real; without a struct second
    // argument nothing happens.
    if (argc >= 2 && KIND_RValue(&args[1]) == VALUE_OBJECT && args[1].pObj != nullptr)
        SetMockInputDefinition(BuiltinRow::Truncated(REAL_RValue(&args[0])), args[1].pObj);
}

void F_RollbackDefineInputFrameDelay(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Not refused after creation: the value is kept for a later session and pushed to a live one
    // at once; the next two built-ins work the same way.
    V().frame_delay = VXGetInt32(args, 0);
    if (multiplayer != nullptr) multiplayer->set_frame_delay(V().frame_delay);
}

void F_RollbackDefineExtraNetworkLatency(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    V().extra_network_latency = VXGetInt32(args, 0);
    if (multiplayer != nullptr) multiplayer->set_extra_network_latency(V().extra_network_latency);
}

void F_RollbackUseRandomInput(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    V().use_random_input = VXGetBool(args, 0);
    if (multiplayer != nullptr) multiplayer->use_random_input(V().use_random_input);
}

void F_RollbackDisplayEvents(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Called with no argument, it switches event display on.
    V().display_events = argc >= 1 ? VXGetBool(args, 0) : true;
}

// ---- Games ----

void F_RollbackCreateGame(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    StartManagedGame();
    // Only a warning; creation continues from an unmanaged instance.
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE && (self->m_Instflags & INSTANCE_FLAG_MANAGED) == 0)
        rel_csol->Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    // A non-empty command-line host replaces api_env for the rest of the run.
    if (const std::string host = GetParameterByKey("api_env"); !host.empty()) api_env = host;
    const int num_players = VXGetInt32(args, 0);
    // Accepts 1 to 4 players; 0 or 5 raises the error and creates no session.
    if (num_players < 1 || num_players > 4) {
        VXError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", num_players);
        return;
    }
    int session_type = SESSION_SYNCTEST;
    // With one argument the session is a sync test; a true second argument also gives a sync test;
    // false gives single-player for 1 player and online for 2 to 4.
    if (argc >= 2) session_type = VXGetBool(args, 1) ? SESSION_SYNCTEST : num_players == 1 ? SESSION_SINGLE : SESSION_ONLINE;
    if (argc >= 3) (void)VXGetString(args, 2);
    CreateGame(num_players, session_type);
}

void F_RollbackJoinGame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Joining always reports false; it only sets up the managed game state and prints the warning.
    SetResultBool(result, false);
    StartManagedGame();
    rel_csol->Output("Warning: You can only join multiplayer games in the nimbrel target.\n");
}

void F_RollbackStartGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Does nothing without a session or once the game runs, so repeated calls after the start have
    // no effect.
    if (multiplayer != nullptr && !V().game_running) multiplayer->start_game();
}

void F_RollbackLeaveGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_enableManagedObjects = false;
    Runner_EndRollbackMultiplayerGame();
    should_leave_game();
}

void F_RollbackSyncOnFrame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (multiplayer == nullptr) {
        SetResultBool(result, false);
        return;
    }
    // sync_requested is cleared whatever the call returns; the script sees true only for OK.
    const int r = multiplayer->sync_on_frame(false);
    V().sync_requested = false;
    SetResultBool(result, r == OK);
}

void F_RollbackChat(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Only online sessions need the assignment; single-player and sync-test chat is not checked.
    if (V().session_type == SESSION_ONLINE && !V().assigned) {
        VXErrorC("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                 "rollback_game_info event.");
        return;
    }
    const char* text = VXGetString(args, 0);
    const int receiver = argc >= 2 ? VXGetInt32(args, 1) : -1;
    // With no session or no text nothing is sent and no error is raised.
    if (multiplayer != nullptr && text != nullptr) multiplayer->send_chat_message(text, receiver);
}

// ---- Preferences ----

void F_RollbackSetPlayerPrefs(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    MultiplayerVars& v = V();
    // Checked in order: preferences must be enabled, then the game must not be running yet.
    if (!v.use_player_prefs) {
        VXErrorC("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
        return;
    }
    if (v.game_running) {
        VXErrorC("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    const PlayerPref pref(&args[0]);
    // An oversized value has already raised its error in the constructor.
    if (!pref.is_set) return;
    // Sent straight to a live session unless it is online and still unassigned; otherwise kept in
    // local_prefs for SetPrefs at creation.
    if (multiplayer != nullptr && (v.session_type != SESSION_ONLINE || v.assigned)) {
        // A copy is taken because data is cast to a non-const char pointer and pref is const.
        PlayerPref copy = pref;
        if (multiplayer->set_player_prefs(reinterpret_cast<char*>(copy.data), copy.size) != OK)
            VXErrorC("rollback_set_player_prefs failed to set the preferences.");
        return;
    }
    v.local_prefs = pref;
}

void F_RollbackGetPlayerPrefs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MultiplayerVars& v = V();
    if (!v.use_player_prefs) {
        VXErrorC("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
        return;
    }
    // Defaults to the local player_id when no player is given.
    const int player = argc >= 1 ? VXGetInt32(args, 0) : v.player_id;
    // Before an online assignment the local player's own preferences come from the local copy.
    if (v.session_type == SESSION_ONLINE && !v.assigned && player == v.player_id && v.local_prefs.is_set) {
        FREE_RValue(&result);
        result = v.local_prefs.ToRValue();
        return;
    }
    const auto it = v.prefs_by_player.find(player);
    // With no entry, or an unset one, result is left as the caller passed it.
    if (it == v.prefs_by_player.end() || !it->second.is_set) return;
    FREE_RValue(&result);
    result = it->second.ToRValue();
}

// ---- Per-player reads ----

namespace {

// A struct of one player, made once the game runs; null before, with the error naming what is read.
template <typename Make>
void PlayerStruct(RValue& result, CInstance* self, int argc, RValue* args, const char* what, const char* function,
                  Make make)
{
    // Set to null first so the error path also leaves a defined result.
    FREE_RValue(&result);
    result = ObjectRValue(nullptr);
    if (!V().game_running) {
        VXError("Do not read player %s before the game has started. Call to %s().", what, function);
        return;
    }
    // PlayerOf may raise its own error and fall back to player 0, so a struct is still built.
    SetStructResult(result, make(PlayerOf(self, argc, args, function)));
}

}  // namespace

void F_RollbackGetInput(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PlayerStruct(result, self, argc, args, "input", "rollback_get_input",
                 [](int player) { return CreateInputStruct(player, V().session_type == SESSION_SYNCTEST); });
}

void F_RollbackGetInfo(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    PlayerStruct(result, self, argc, args, "info", "rollback_get_info", CreateInfoStruct);
}

// ---- Installation ----

void Rollback_BindBuiltins()
{
    BindMultiplayerFunctions();
}

void Rollback_InstallHooks()
{
    BindMultiplayerFunctions();
    // Besides binding, the hook makes AddVariableRows run when the built-in variable rows are
    // built.
    Variable_BuiltIn_SetRowsHook(&Rollback::AddVariableRows);
}
