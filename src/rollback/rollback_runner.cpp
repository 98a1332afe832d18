/*
 * Runs the game's frame while a rollback session exists. Multiplayer_Step wraps the default steps
 * and swaps in the game's random state. It hands over to Multiplayer_Step_Update, which sends the
 * start event, creates the player instances, gives local input to the session and advances one
 * frame through Multiplayer_Step_Advance. The session calls back through QSSessionListener to
 * save, load, log and advance state, and those calls go to the save-state functions. All of this
 * shares multiplayerVars and the multiplayer pointer, which reset_game_state returns to their
 * start values.
 */
#include "rollback/rollback_runner.h"

#include "builtin/random.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/managed_guard.h"
#include "instance/object.h"
#include "instance/rollback_frames.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/timing.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "rollback/input_definition.h"
#include "rollback/save_state.h"
#include "rollback/state_diff.h"
#include "runner/game_lifecycle.h"
#include "runner/step.h"
#include "script/variable_access.h"
#include "script/builtin_variables.h"
#include "sprite/sprite.h"
#include "sprite/sprite_runtime.h"
#include "sprite/sprite_table.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc_collect.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"

#include <cstdarg>

namespace Rollback {

// The running session, or null when there is none. Multiplayer_Step and Multiplayer_Step_Advance
// do nothing while it is null, and reset_game_state deletes it.
Session* multiplayer = nullptr;
// A Timing_Time deadline. While the clock is below it, Multiplayer_Step runs only Begin and End;
// once it is reached it goes back to 0, which means no wait.
int64_t timesync_sleep_until = 0;
MultiplayerVars multiplayerVars;
const char* const status_interrupted = "INTERRUPTED";
const char* const status_resumed = "RESUMED";
const char* const status_disconnected = "DISCONNECTED";

namespace {

constexpr int kRollbackStartEvent = 77;
constexpr int kRollbackEvent = 78;
// With this mask, live managed means MANAGED is set while MARKED and DESTROY_DEFERRED are both
// clear. A managed instance with a deferred destroy masks to more than MANAGED and fails the test.
constexpr uint32_t kLiveManagedMask = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED | INSTANCE_FLAG_MANAGED;

QSSessionListener qsSessionListener;
// The outside-root marker that SetEventParam displaced. MarkEventParam calls it first, so the
// roots it marks are still marked.
GCOutsideRootMarker g_previousMarker = nullptr;

// event_param lives outside the heap: the collector hears of it from here.
void MarkEventParam(uint32_t* bitmap, int bitCount)
{
    if (g_previousMarker != nullptr) g_previousMarker(bitmap, bitCount);
    if (multiplayerVars.event_param != nullptr) multiplayerVars.event_param->Mark4GC(bitmap, bitCount);
}

// The managed-object guard around one stage, with the reason its refusals give.
template <typename F>
void Guarded(const char* reason, F&& stage)
{
    // Calls nest: the counter rises once per stage, and the destructor of Down lowers it on every
    // exit from this function, unwinding out of the stage included.
    ++g_nManagedObjectGuard;
    g_managedObjectGuardError = reason;
    struct Down {
        ~Down() { --g_nManagedObjectGuard; }
    } down;
    stage();
}

VXObjectBase* StartStruct(bool first_start, bool late_join)
{
    // Parameter of the start event: the player count and this peer's id from multiplayerVars, plus
    // the two flags passed in.
    VXObjectBase* s = AllocateGenericObject();
    s->Add("num_players", double(multiplayerVars.num_players));
    s->Add("player_id", double(multiplayerVars.player_id));
    s->Add("first_start", first_start);
    s->Add("late_join", late_join);
    return s;
}

void SetInstanceVariable(CInstance* instance, const char* name, RValue value)
{
    // A built-in variable's id wins; any other name gets a slot found or allocated by name. The
    // value is freed after the set, so callers hand over a temporary.
    const int builtin = Variable_BuiltIn_Find(name);
    const int id = builtin >= 0 ? builtin : Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
    Variable_SetValue_Direct(instance, id, ARRAY_INDEX_NO_INDEX, &value);
    FREE_RValue(&value);
}

RValue Text(const std::string& text)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text.c_str());
    return v;
}

void Leave()
{
    // Only flags are set here. The next Multiplayer_Step sees leave_requested, then resets the
    // game state and clears the input buffers.
    multiplayerVars.leave_requested = true;
    multiplayerVars.game_running = false;
}

}  // namespace

// ---- Values and events ----

VXObjectBase* AllocateGenericObject()
{
    VXObjectBase* obj = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue self = ObjectRValue(obj);
    JS_GenericObjectConstructor(self, nullptr, nullptr, 0, nullptr);
    return obj;
}

void SetEventParam(VXObjectBase* param)
{
    // The marker is put in while g_previousMarker is null, and the marker it displaces is stored
    // for MarkEventParam to chain to.
    if (g_previousMarker == nullptr) g_previousMarker = GC_SetOutsideRootMarker(&MarkEventParam);
    multiplayerVars.event_param = param;
}

void Multiplayer_Call_Event(uint64_t id, VXObjectBase* param)
{
    // event_id and event_param are set before the dispatch, so every handler of the event reads
    // them.
    multiplayerVars.event_id = id;
    SetEventParam(param);
    Perform_Event_All(EVENT_OTHER, kRollbackEvent);
}

void Multiplayer_Call_Started(VXObjectBase* param)
{
    multiplayerVars.event_id = 0;
    SetEventParam(param);
    Perform_Event_All(EVENT_OTHER, kRollbackStartEvent);
}

bool IsLiveManaged(const CInstance* instance)
{
    return (instance->m_Instflags & kLiveManagedMask) == INSTANCE_FLAG_MANAGED;
}

void StartManagedInstances()
{
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (IsLiveManaged(i)) i->SetImageIndex(0.0f);
}

void OverrideRndState(RndState& keep, RndState& game)
{
    // Saves the runner's own random state into keep and makes the game's state current.
    // RestoreRndState writes the advanced game state back into game, so the next frame continues
    // the game's sequence.
    GetRndState(keep);
    SetRndState(game);
    g_randomSeedGuard = true;
}

void RestoreRndState(RndState& keep, RndState& game)
{
    g_randomSeedGuard = false;
    GetRndState(game);
    SetRndState(keep);
}

void Multiplayer_UpdateStats() {}
void show_message_in_runner(const char*, ...) {}
void report_status(const char*) {}

// ---- Players ----

void set_player_info(int player, bool is_guest)
{
    PlayerInfo& info = multiplayerVars.player_infos[player];
    info.name = "player " + std::to_string(player);
    info.avatar_url.clear();
    info.status = "JOINED";
    info.is_guest = is_guest;
    info.user_id.clear();
    info.avatar_sprite = Sprite_AddEmpty();
    Sprite_CreatePlaceholder(info.avatar_sprite);
}

std::string PlayerName(int player)
{
    const auto it = multiplayerVars.player_infos.find(player);
    if (it != multiplayerVars.player_infos.end()) return it->second.name;
    // Without a record, a name is made only for a single player or a sync-test session. Otherwise
    // a script error is raised and the name is empty.
    if (multiplayerVars.num_players == 1 || multiplayerVars.session_type == SESSION_SYNCTEST)
        return "local player " + std::to_string(player);
    VXError("Failed to get user info for player_id %d.", player);
    return {};
}

void Set_Player_Status(int player, const char* status)
{
    const auto it = multiplayerVars.player_infos.find(player);
    if (it != multiplayerVars.player_infos.end()) it->second.status = status;
}

bool Is_Player_Config_Valid()
{
    if (multiplayerVars.player_object == -1) {
        rel_csol->Output("No player object defined.\n");
        return false;
    }
    if (!Object_Exists(multiplayerVars.player_object)) {
        rel_csol->Output("Player object %d does not exist.\n", multiplayerVars.player_object);
        return false;
    }
    return true;
}

CLayer* GetPlayerLayer()
{
    const std::string& name = multiplayerVars.player_layer;
    // An empty player_layer picks the layer named Instances. With no running room the layer is
    // null and the error is raised.
    CLayer* layer = Run_Room != nullptr ? CLayerManager::GetLayerFromName(Run_Room, name.empty() ? "Instances" : name.c_str()) : nullptr;
    if (layer == nullptr)
        VXErrorC("Could not get the layer to create players. You should pass layer name to the rollback_define_player "
                 "function or create Instances layer.");
    return layer;
}

void Create_Player(CLayer* layer, int player)
{
    rel_csol->Output("Creating player object for player %d.\n", player);
    const int object = multiplayerVars.player_object;
    // -1 means no player object was defined, so nothing is created here.
    if (object == -1) {
        rel_csol->Output("If player objects are created manually, make sure they are managed or multiplayer may not work "
                         "correctly.\n");
        return;
    }
    if (!Object_Exists(object)) {
        rel_csol->Output("Could not find the provided player object: %d.\n", object);
        return;
    }
    CInstance* instance = Run_Room != nullptr ? Run_Room->AddInstance(0.0f, 0.0f, layer, object) : nullptr;
    if (instance == nullptr) return;
    if ((instance->m_Instflags & INSTANCE_FLAG_MANAGED) == 0)
        VXErrorC("Player objects must be managed when running multiplayer games.");
    multiplayerVars.player_instances[player] = instance->i_id;

    const auto found = multiplayerVars.player_infos.find(player);
    // A copy of the player's record, or a default one (empty texts, avatar -1, not a guest) when
    // the player has none.
    const PlayerInfo info = found != multiplayerVars.player_infos.end() ? found->second : PlayerInfo{};
    SetInstanceVariable(instance, "player_name", Text(PlayerName(player)));
    SetInstanceVariable(instance, "player_id", RealRValue(double(player)));
    // True only on the peer whose player_id matches. load_game_state sets it again after a load
    // because saved records leave it out.
    SetInstanceVariable(instance, "player_local", BoolRValue(player == multiplayerVars.player_id));
    SetInstanceVariable(instance, "player_avatar_url", Text(info.avatar_url));
    SetInstanceVariable(instance, "player_avatar_sprite", RealRValue(double(info.avatar_sprite)));
    SetInstanceVariable(instance, "player_type", Text(info.is_guest ? "Guest" : "User"));
    SetInstanceVariable(instance, "player_user_id", Text(info.user_id));
    const auto pref = multiplayerVars.prefs_by_player.find(player);
    RValue prefs;
    SetUndefined(&prefs);
    if (pref != multiplayerVars.prefs_by_player.end()) prefs = pref->second.ToRValue();
    SetInstanceVariable(instance, "player_prefs", prefs);

    // The player variables are set before the pre-create and create events so their code can read
    // them. CREATED is set only after both events have run.
    Perform_Event(instance, instance, EVENT_PRE_CREATE, 0);
    Perform_Event(instance, instance, EVENT_CREATE, 0);
    instance->m_Instflags |= INSTANCE_FLAG_CREATED;
}

void Create_Player(int player)
{
    if (CLayer* layer = GetPlayerLayer()) Create_Player(layer, player);
}

void Create_Players()
{
    rel_csol->Output("Creating %d player objects in room.\n", int(multiplayerVars.player_instances.size()));
    CLayer* layer = GetPlayerLayer();
    if (layer == nullptr) return;
    // Creation may add entries (a create event starting play); walk the keys as they were.
    std::vector<int32_t> players;
    for (const auto& entry : multiplayerVars.player_instances) players.push_back(entry.first);
    for (int32_t player : players) Create_Player(layer, player);
}

// ---- Lifecycle ----

void should_leave_game()
{
    Leave();
}

void reset_game_state()
{
    rel_csol->Output("Resetting the game state\n");
    if (multiplayer != nullptr) multiplayer->set_backend(nullptr);
    delete multiplayer;
    multiplayer = nullptr;
    MultiplayerVars& v = multiplayerVars;
    v.players_pending = true;
    v.num_players = 0;
    v.start_event_sent = v.game_created = v.leave_requested = v.assigned = v.game_running = v.late_join = false;
    v.player_instances.clear();
    v.player_infos.clear();
    v.prefs_by_player.clear();
    v.player_id = -1;
    v.random_seed = 0;
    v.session_type = SESSION_NONE;
    v.use_player_prefs = false;
    v.local_prefs = PlayerPref();
    v.current_frame = 0;
    v.event_id = 0;
    v.event_param = nullptr;
    // Clears the installed step function, so the frame no longer runs through Multiplayer_Step.
    SetStepFunction(nullptr);
    SetInRollbackMultiplayer(false);
    SetSaveStateHooks(SaveStateHooks());
}

// ---- The step ----

void Multiplayer_Step(DefaultSteps& steps)
{
    MultiplayerVars& v = multiplayerVars;
    // A leave is handled first, before the session is used. The game state and input buffers are
    // reset and nothing else runs this frame.
    if (v.leave_requested) {
        reset_game_state();
        ResetInputBuffers();
        return;
    }
    if (multiplayer == nullptr) return;
    RndState keep;
    // Begin, update and end run with the game's random state. Draw runs with the runner's own, so
    // random calls made while drawing never advance the game's stored sequence.
    OverrideRndState(keep, v.game_rnd_state);
    steps.Begin();
    multiplayer->idle();
    bool waiting = false;
    if (timesync_sleep_until > 0) {
        if (Timing_Time() < timesync_sleep_until)
            waiting = true;
        else
            timesync_sleep_until = 0;
    }
    if (!waiting) {
        Multiplayer_Step_Update();
        RestoreRndState(keep, v.game_rnd_state);
        Guarded("Managed object can't be changed during the draw event", [&] { steps.Draw(); });
        OverrideRndState(keep, v.game_rnd_state);
    }
    steps.End();
    RestoreRndState(keep, v.game_rnd_state);
}

void Multiplayer_Step_Update()
{
    MultiplayerVars& v = multiplayerVars;
    DefaultSteps& steps = *GetDefaultSteps();
    steps.HandleIO();
    // Before the game runs, the default update still runs, but managed objects can't be changed.
    if (!v.game_running) {
        Guarded("Managed object can't be changed before the game has started", [&] { steps.Update(); });
        return;
    }
    if (!v.start_event_sent) {
        // Sent once per game. If the start event asks for a room change, the step ends here with
        // players_pending still set.
        v.start_event_sent = true;
        Multiplayer_Call_Started(StartStruct(true, v.late_join));
        if (New_Room != -1) return;
    }
    if (v.players_pending) {
        // Check_Dead_Refs runs before the players are made; a late joiner gets no players here.
        v.players_pending = false;
        Check_Dead_Refs();
        if (!v.late_join) Create_Players();
    }
    if (v.player_id != -1 && multiplayer != nullptr) {
        InputBuffer* input = PollInput();
        // When the session refuses the local input, the frame does not advance this step.
        if (multiplayer->add_local_input(v.player_id, input->GetBuffer(), input->GetSize()) != OK) return;
    }
    Multiplayer_Step_Advance();
}

bool Multiplayer_Step_Advance()
{
    MultiplayerVars& v = multiplayerVars;
    if (multiplayer == nullptr) return false;
    InputBuffer& combined = GetInputBuffer();
    int disconnect_flags = 0;
    // The session fills the combined buffer with every player's input for the frame. On failure
    // the update does not run this step.
    if (multiplayer->synchronize_input(combined.GetBuffer(), combined.GetSize(), disconnect_flags) != OK) return false;
    CommitInputBuffer();
    GetDefaultSteps()->Update();
    if (v.leave_requested) return false;
    // A sync asked for by scripts drops any pending room change and returns false, so the frame
    // runs again.
    if (v.sync_requested) {
        rel_csol->Output("sync_on_frame called from user, so rerun frame: %d.\n", int(v.current_frame));
        v.sync_requested = false;
        New_Room = -1;
        return false;
    }
    if (New_Room != -1) {
        // A room change goes ahead only after the session syncs on this frame. Otherwise the
        // change is dropped and the frame runs again.
        if (multiplayer->sync_on_frame(true) != OK) {
            rel_csol->Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                             long(v.current_frame), int(New_Room));
            New_Room = -1;
            return false;
        }
        rel_csol->Output("Success sync_on_frame: %ld, change room to %d.\n", long(v.current_frame), int(New_Room));
    }
    // The counter moves only after the update has passed every check. For example, a completed
    // frame 41 becomes 42, and the confirmed frame is read from the session.
    v.current_frame += 1;
    SetCurrentRollbackFrame(v.current_frame);
    SetConfirmedRollbackFrame(multiplayer->get_last_confirmed_frame());
    if (New_Room != -1) {
        // After the room switch, the players are made again in the new room and the start event
        // runs with first_start false.
        if (DoAStep_CheckRoomChange()) return false;
        Check_Dead_Refs();
        Create_Players();
        Multiplayer_Call_Started(StartStruct(false, false));
    }
    // A room's events may have left the game.
    if (multiplayer == nullptr) return false;
    multiplayer->advance_frame();
    return true;
}

// ---- The listener ----

SessionListener* multiplayerGetSessionListener()
{
    return &qsSessionListener;
}

void QSSessionListener::save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size)
{
    SaveGameState(state, size, extra, extra_size);
}

void QSSessionListener::load_game_state(unsigned char* state, int size, unsigned char* extra, int extra_size)
{
    if (!LoadGameState(state, size, extra, extra_size) || Run_Room == nullptr) return;
    // States leave out whether a player is this peer's; the loaded players get this peer's view.
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        // Only instances of the player object that hold a player_id variable get player_local set
        // again.
        const RValue* player = i->i_objectindex == multiplayerVars.player_object ? i->FindValue("player_id") : nullptr;
        if (player != nullptr)
            SetInstanceVariable(i, "player_local", BoolRValue(INT32_RValue(player) == multiplayerVars.player_id));
    }
}

void QSSessionListener::log_game_state(const char* filename, unsigned char* state, int size)
{
    LogGameState(filename, state, size);
}

void QSSessionListener::log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size)
{
    LogGameStateDiff(a, a_size, b, b_size);
}

unsigned char* QSSessionListener::allocate_buffer(unsigned int size)
{
    // Buffers given to the session come from new[], so free_buffer must release them with
    // delete[].
    return new unsigned char[size];
}

void QSSessionListener::free_buffer(unsigned char* buffer)
{
    delete[] buffer;
}

void QSSessionListener::advance_frame()
{
    Multiplayer_Step_Advance();
}

bool QSSessionListener::is_ready_to_start()
{
    const MultiplayerVars& v = multiplayerVars;
    // Ready at once when the game already runs or has no players. Otherwise each player needs a
    // record whose avatar sprite exists and is larger than 1 by 1 pixels.
    if (v.game_running || v.player_instances.empty()) return true;
    if (v.player_infos.empty()) return false;
    for (const auto& entry : v.player_instances) {
        const auto info = v.player_infos.find(entry.first);
        if (info == v.player_infos.end()) return false;
        CSprite* sprite = Sprite_Exists(info->second.avatar_sprite) ? Sprite_Data(info->second.avatar_sprite) : nullptr;
        if (sprite == nullptr || (sprite->m_width == 1 && sprite->m_height == 1)) return false;
    }
    return true;
}

}  // namespace Rollback
