/*
 * Builds the rollback test game: its two compiled units, its data file and a helper that calls
 * built-ins the way scripts do. Every traced event runs qsl_event. It formats "<room>: <event>
 * <id>", appends the line to g_trace and then calls g_hook. The player's step instead reads its
 * input through the rollback built-in, moves and traces "step". MakeDataFile names the code units
 * in Unit order, so object events can refer to them by index. HandOver passes g_functions to the
 * runner.
 */
#include "rollback/rollback_game.h"

#include <map>
#include <utility>
#include "datafile_writer.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "objt_writer.h"
#include "platform/random_generator.h"
#include "rollback/rollback_builtins.h"
#include "rollback/rollback_runner.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "room_writer.h"
#include "support/compiled_units.h"
#include "value/conversions.h"

namespace rbgame {

std::vector<std::string> g_trace;
Hook g_hook;

namespace {

std::string EventName(int type, int number)
{
    // Keyed by (event type, number). Any pair not listed falls back to "event T,N", for example
    // EVENT_OTHER 79 becomes "event <EVENT_OTHER>,79".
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
    // Only the rollback start event shows first_start. A missing member or a false value prints 0.
    if (event == "rollback start" && Rollback::multiplayerVars.event_param != nullptr) {
        const RValue* first = Rollback::multiplayerVars.event_param->FindValue("first_start");
        line += std::string(" first_start=") + (first != nullptr && BOOL_RValue(first) ? "1" : "0");
    }
    g_trace.push_back(line);
    // The hook runs after the line is pushed, so a hook that reads g_trace already sees its own
    // event.
    if (g_hook) g_hook(event, self);
}

void qsl_event(CInstance* self, CInstance*)
{
    Trace(EventName(Current_Event_Type, Current_Event_Number), self);
}

double Member(VXObjectBase* s, const char* name)
{
    const RValue* v = s != nullptr ? s->FindValue(name) : nullptr;
    // Returns 0.0 when the struct or the member is missing, so an absent input key counts as no
    // movement.
    return v != nullptr ? REAL_RValue(v) : 0.0;
}

// The player moves by its input and by the game's random numbers.
void qsl_player_step(CInstance* self, CInstance*)
{
    RValue input = CallBuiltin(F_RollbackGetInput, {}, self);
    // For example right=1, left=0 and z=1 give dx=2; up and down feed dy the same way.
    const double dx = Member(input.pObj, "right") - Member(input.pObj, "left") + Member(input.pObj, "z");
    const double dy = Member(input.pObj, "down") - Member(input.pObj, "up");
    FREE_RValue(&input);
    // The VXRandom term makes the new position depend on the random generator's state as well as
    // on the input.
    self->SetPosition(self->i_x + float(dx) + float(VXRandom(3) - 1), self->i_y + float(dy) + float(VXRandom(3) - 1));
    Trace("step", self);
}

// These values index g_functions and are the code indices used in the object events, so their
// order must match both g_functions and the names written by WriteCode.
enum Unit { kEvent = 0, kPlayerStep = 1, kUnitCount = 2 };

SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_event", {.event = qsl_event}, nullptr},
    {"qsl_Object_oPlayer_Step_0", {.event = qsl_player_step}, nullptr},
};

vxdf::Room MakeRoom(const char* name, std::vector<vxdf::RoomInstance> instances, int layerId)
{
    // Only the name, the instances and the layer id vary: r0 uses layer 1 and r1 uses layer 2.
    return vxdf::OneLayerRoom(name, 60, std::move(instances), layerId);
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
    // Room 0 (r0) is listed first, so it is the room Start enters.
    header.roomOrder = {0, 1};
    header.maxInstanceId = 100002;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    vxdf::WriteCode(w, {{"qsl_Object_event"}, {"qsl_Object_oPlayer_Step_0"}});
    // Shared by the player and the controller. Each copy then gets its own step entry, and oThing
    // is given no events at all, so it never writes a trace line.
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
    // The controller is placed in r0 with id 100001, the id the listener tests expect in "r0:
    // rollback event 100001".
    vxdf::WriteRooms(w, {MakeRoom("r0", {vxdf::Placed(kController, 100001, 0, 0)}, 1), MakeRoom("r1", {}, 2)});
    return w.Finish();
}

RValue CallBuiltin(Native f, std::vector<RValue> args, CInstance* self)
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
    // Starts undefined, so a native that sets nothing returns undefined.
    SetUndefined(&result);
    // self is passed as both self and other.
    f(result, self, self, static_cast<int>(args.size()), args.data());
    return result;
}

}  // namespace rbgame

