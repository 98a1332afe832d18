#include "rollback/rollback_game.h"

#include <map>
#include <utility>
#include "buffer/buffer_manager.h"
#include "builtin/random.h"
#include "datafile/load_error.h"
#include "datafile_writer.h"
#include "input/io_main.h"
#include "instance/collision_tree.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "instance/managed_guard.h"
#include "instance/rollback_frames.h"
#include "objt_writer.h"
#include "platform/console.h"
#include "platform/frame.h"
#include "platform/random_generator.h"
#include "rollback/input_definition.h"
#include "rollback/rollback_builtins.h"
#include "rollback/rollback_runner.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "room_writer.h"
#include "runner/data_load.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "runner/variable_rows.h"
#include "runner/startup.h"
#include "script/builtin_variables.h"
#include "script/globals.h"
#include "support/compiled_units.h"
#include "support/game_teardown.h"
#include "value/conversions.h"

namespace rbgame {

std::vector<std::string> g_trace;
Hook g_hook;

namespace {

std::string EventName(int type, int number)
{
    static const std::map<std::pair<int, int>, const char*> names = {
        {{EVENT_PRE_CREATE, 0}, "pre-create"}, {{EVENT_CREATE, 0}, "create"},  {{EVENT_STEP, 0}, "step"},
        {{EVENT_DRAW, 0}, "draw"},             {{EVENT_OTHER, 77}, "rollback start"},
        {{EVENT_OTHER, 78}, "rollback event"},
    };
    const auto it = names.find({type, number});
    return it != names.end() ? it->second : "event " + std::to_string(type) + "," + std::to_string(number);
}

void Trace(const std::string& event, CInstance* self)
{
    std::string line = std::string(Room_Name(Current_Room)) + ": " + event;
    if (self != nullptr) line += " " + std::to_string(self->i_id);
    if (event == "rollback start" && Rollback::multiplayerVars.event_param != nullptr) {
        const RValue* first = Rollback::multiplayerVars.event_param->FindValue("first_start");
        line += std::string(" first_start=") + (first != nullptr && BOOL_RValue(first) ? "1" : "0");
    }
    g_trace.push_back(line);
    if (g_hook) g_hook(event, self);
}

void qsl_event(CInstance* self, CInstance*)
{
    Trace(EventName(Current_Event_Type, Current_Event_Number), self);
}

double Member(VXObjectBase* s, const char* name)
{
    const RValue* v = s != nullptr ? s->FindValue(name) : nullptr;
    return v != nullptr ? REAL_RValue(v) : 0.0;
}

// The player moves by its input and by the game's random numbers.
void qsl_player_step(CInstance* self, CInstance*)
{
    RValue input = RollbackGame::Call(F_RollbackGetInput, {}, self);
    const double dx = Member(input.pObj, "right") - Member(input.pObj, "left") + Member(input.pObj, "z");
    const double dy = Member(input.pObj, "down") - Member(input.pObj, "up");
    FREE_RValue(&input);
    self->SetPosition(self->i_x + float(dx) + float(VXRandom(3) - 1), self->i_y + float(dy) + float(VXRandom(3) - 1));
    Trace("step", self);
}

enum Unit { kEvent = 0, kPlayerStep = 1, kUnitCount = 2 };

SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_event", {.event = qsl_event}, nullptr},
    {"qsl_Object_oPlayer_Step_0", {.event = qsl_player_step}, nullptr},
};

vxdf::Room MakeRoom(const char* name, std::vector<vxdf::RoomInstance> instances, int layerId)
{
    vxdf::Room room;
    room.name = name;
    room.speed = 60;
    room.instances = std::move(instances);
    vxdf::RoomLayer layer;
    layer.name = "Instances";
    layer.id = layerId;
    layer.kind = 2;
    for (const vxdf::RoomInstance& i : room.instances) layer.instances.push_back(i.id);
    room.layers.push_back(layer);
    return room;
}

void CollectConsole(const char* text)
{
    RollbackGame::Console() += text;
}

}  // namespace

void HandOver(SLLVMVars* vars)
{
    testsupport::HandOverUnits(vars, g_functions, kUnitCount);
}

std::vector<uint8_t> MakeDataFile()
{
    vxdf::Writer w;
    vxdf::Header header;
    header.roomOrder = {0, 1};
    header.maxInstanceId = 100002;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    vxdf::WriteCode(w, {{"qsl_Object_event"}, {"qsl_Object_oPlayer_Step_0"}});
    const std::map<int, std::vector<vxdf::ObjectEvent>> traced = {
        {EVENT_CREATE, {{0, kEvent}}},
        {EVENT_DRAW, {{0, kEvent}}},
        {EVENT_OTHER, {{77, kEvent}, {78, kEvent}}},
    };
    vxdf::ObjectRecord player;
    player.name = "oPlayer";
    player.managed = true;
    player.events = traced;
    player.events[EVENT_STEP] = {{0, kPlayerStep}};
    vxdf::ObjectRecord controller;
    controller.name = "oController";
    controller.persistent = true;
    controller.events = traced;
    controller.events[EVENT_STEP] = {{0, kEvent}};
    vxdf::ObjectRecord thing;
    thing.name = "oThing";
    thing.managed = true;
    vxdf::WriteObjects(w, {player, controller, thing});
    vxdf::WriteRooms(w, {MakeRoom("r0", {vxdf::Placed(kController, 100001, 0, 0)}, 1), MakeRoom("r1", {}, 2)});
    return w.Finish();
}

void RollbackGame::SetUp()
{
    g_trace.clear();
    g_hook = nullptr;
    Console().clear();
    g_pConsoleOutputHook = &CollectConsole;
    g_GlobalGameFrame = 0;
    HandOver(&m_vars);
    g_pLLVMVars = &m_vars;
    g_nVXCode = m_vars.nCodeEntries;
    g_ppVXStackTrace = m_vars.ppStackTraceTop;
    Buffer_CreateMutexes();
    // The built-in variables with the rollback rows, as the runner's start-up registers them.
    Variable_BuiltIn_SetRowsHook(&Rollback::AddVariableRows);
    INITIALIZE_Variable_BuiltIn();
    g_bRoomSpeedSync = false;
    m_image = MakeDataFile();
    const auto length = static_cast<uint32_t>(m_image.size());
    ASSERT_TRUE(GetResolution(m_image.data(), length) && LoadGameData(m_image.data(), length)) << LoadError_Text();
    Variable_Global_Init();
    ASSERT_TRUE(PrepareGame());
}

void RollbackGame::TearDown()
{
    g_hook = nullptr;
    Rollback::reset_game_state();
    Rollback::ResetInputBuffers();
    Rollback::ClearInputDefinition();
    Rollback::multiplayerVars = Rollback::MultiplayerVars();
    Rollback::timesync_sleep_until = 0;
    g_enableManagedObjects = false;
    Runner_EndRollbackMultiplayerGame();
    g_randomSeedGuard = false;
    g_nManagedObjectGuard = 0;
    SetCurrentRollbackFrame(-1);
    SetConfirmedRollbackFrame(-1);
    testsupport::EndPlayedGame();
    Variable_BuiltIn_SetRowsHook(&Runner_AddVariableRows);
    g_pConsoleOutputHook = nullptr;
}

void RollbackGame::Start()
{
    Run_Start();
}

bool RollbackGame::Frame()
{
    MainLoop_Process();
    return Run_Running;
}

RValue RollbackGame::Call(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args,
                          CInstance* self)
{
    // The arguments are the caller's to free, a thrown script error included.
    struct Held {
        std::vector<RValue>& values;
        ~Held()
        {
            for (RValue& a : values) FREE_RValue(&a);
        }
    } held{args};
    RValue result;
    SetUndefined(&result);
    f(result, self, self, static_cast<int>(args.size()), args.data());
    return result;
}

CInstance* RollbackGame::Controller()
{
    for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
        if (i->i_objectindex == kController) return i;
    return nullptr;
}

int RollbackGame::Count(int object)
{
    int n = 0;
    for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
        n += i->i_objectindex == object && Rollback::IsLiveManaged(i) ? 1 : 0;
    return n;
}

std::string& RollbackGame::Console()
{
    static std::string text;
    return text;
}

}  // namespace rbgame

// The runner's hand-over of the compiled game: this test program's game is the rollback game.
void InitLLVM(SLLVMVars* vars)
{
    rbgame::HandOver(vars);
}
