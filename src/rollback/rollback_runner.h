// The runner's side of rollback play: the record of the game in progress, the step function that
// replaces the frame while a session exists, the session's listener with its event handling, and
// the player instances.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include "platform/random_generator.h"
#include "rollback/session.h"
#include "value/rvalue.h"

class CInstance;
class CLayer;
class DefaultSteps;
class VXObjectBase;

namespace Rollback {

struct PlayerInfo {
    std::string name;
    std::string avatar_url;
    int32_t avatar_sprite = -1;
    std::string status;
    bool is_guest = false;
    std::string user_id;
};

// A player's preference: one script value in the save-state value encoding, copied by value.
struct PlayerPref {
    uint32_t size = 0;
    bool is_set = false;
    unsigned char data[MAX_PLAYER_PREFS] = {};

    PlayerPref() = default;
    // Encodes the value; an encoding over 800 bytes raises a script error and leaves it unset.
    explicit PlayerPref(const RValue* value);
    // The decoded value (undefined when unset or unreadable), owned by the caller.
    RValue ToRValue() const;
};

struct MultiplayerVars {
    bool players_pending = true;
    bool start_event_sent = false;
    bool game_created = false;
    bool leave_requested = false;
    bool assigned = false;
    bool game_running = false;
    bool late_join = false;
    int32_t num_players = 0;
    std::map<int32_t, int32_t> player_instances;
    std::map<int32_t, PlayerInfo> player_infos;
    int32_t player_id = -1;
    int32_t frame_delay = -1;
    int32_t extra_network_latency = 0;
    uint32_t random_seed = 0;
    int32_t player_object = -1;
    std::string player_layer;
    int32_t session_type = 3;  // 0 single player, 1 sync test, 2 online, 3 none
    bool display_events = true;
    bool use_random_input = true;
    bool use_manual_start = false;
    bool use_late_join = false;
    bool use_player_prefs = false;
    PlayerPref local_prefs;
    std::map<int32_t, PlayerPref> prefs_by_player;
    int64_t current_frame = 0;
    uint64_t event_id = 0;
    VXObjectBase* event_param = nullptr;  // rooted for the collector while held
    RndState game_rnd_state = {};
    bool sync_requested = false;
};

enum SessionType : int32_t { SESSION_SINGLE = 0, SESSION_SYNCTEST = 1, SESSION_ONLINE = 2, SESSION_NONE = 3 };

extern Session* multiplayer;
extern int64_t timesync_sleep_until;
extern MultiplayerVars multiplayerVars;
extern const char* const status_interrupted;
extern const char* const status_resumed;
extern const char* const status_disconnected;

class QSSessionListener : public SessionListener {
public:
    void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) override;
    void compress_game_state(unsigned char* in, unsigned int size, unsigned char*& out, unsigned int& out_size) override;
    void load_game_state(unsigned char* state, int size, unsigned char* extra, int extra_size) override;
    void decompress_game_state(unsigned char* in, unsigned int size, unsigned char*& out, unsigned int& out_size) override;
    void log_game_state(const char* filename, unsigned char* state, int size) override;
    void log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size) override;
    unsigned char* allocate_buffer(unsigned int size) override;
    void free_buffer(unsigned char* buffer) override;
    void advance_frame() override;
    void on_event(const Event& event) override;
    bool is_ready_to_start() override;
};
SessionListener* multiplayerGetSessionListener();

// ---- The step ----
// Replaces the frame while a session exists (installed with SetStepFunction).
void Multiplayer_Step(DefaultSteps& steps);
// Input step, start event, player creation, local input, then one advance.
void Multiplayer_Step_Update();
// One synchronised frame; false when the frame did not advance (it runs again).
bool Multiplayer_Step_Advance();

// ---- Game lifecycle ----
// Deletes the session and restores the start values of what a new game sets again.
void reset_game_state();
void should_leave_game();
// Creates the session for the mode and the players; raises the create errors.
void CreateGame(int num_players, int session_type);

// ---- Players ----
void Create_Player(CLayer* layer, int player);
void Create_Player(int player);
void Create_Players();
// The layer named player_layer (or "Instances") of the running room; null raises the layer error.
CLayer* GetPlayerLayer();
bool Is_Player_Config_Valid();
void Set_Player_Status(int player, const char* status);
// Local play's record of a player: "player N", status "JOINED", a placeholder avatar.
void set_player_info(int player, bool is_guest);
// The player's name as scripts see it: its record's, "local player N" in local play, else an error.
std::string PlayerName(int player);

// ---- Random state and events ----
void OverrideRndState(RndState& keep, RndState& game);
void RestoreRndState(RndState& keep, RndState& game);
// Image index 0 for every live managed instance.
void StartManagedInstances();
bool IsLiveManaged(const CInstance* instance);
void Multiplayer_Call_Event(uint64_t id, VXObjectBase* param);
void Multiplayer_Call_Started(VXObjectBase* param);
// Sets event_param, keeping it reachable for the collector.
void SetEventParam(VXObjectBase* param);
// A new empty plain struct.
VXObjectBase* AllocateGenericObject();

void Multiplayer_UpdateStats();
void show_message_in_runner(const char* text, ...);
void report_status(const char* text);

}  // namespace Rollback

// Binds the natives of the 20 rollback built-ins; before the registration.
void Rollback_BindBuiltins();
// The runner's start-up: the natives, and the 6 variables' rows after the runner's own rows.
void Rollback_InstallHooks();
