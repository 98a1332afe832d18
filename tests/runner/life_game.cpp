/*
 * Builds the life game used by the runner tests: compiled units that write one trace line per
 * event run and then call g_hook, plus a data file whose objects and rooms point at those units by
 * index. HandOver gives the runner the g_functions table, and MakeDataFile writes the header,
 * options, code names, objects, rooms and an optional variable chunk. The code names passed to
 * WriteCode, the entries of g_functions and the Unit values must stay in the same order, because
 * each event or creation code in the file names its unit only by that index.
 */
#include "runner/life_game.h"

#include <map>
#include <utility>
#include "datafile_writer.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "objt_writer.h"
#include "room/room_table.h"
#include "room_writer.h"
#include "room/room_lifecycle.h"
#include "support/compiled_units.h"

namespace lifegame {

// Grows with every traced event until a test clears it.
std::vector<std::string> g_trace;
Hook g_hook;

namespace {

// Looks the (type, number) pair up in the table; an unlisted pair such as type 7, number 9 gives
// "event 7,9".
std::string EventName(int type, int number)
{
    static const std::map<std::pair<int, int>, const char*> names = {
        {{EVENT_PRE_CREATE, 0}, "pre-create"}, {{EVENT_CREATE, 0}, "create"},
        {{EVENT_STEP, 1}, "begin step"},        {{EVENT_STEP, 0}, "step"},
        {{EVENT_STEP, 2}, "end step"},          {{EVENT_ALARM, 0}, "alarm 0"},
        {{EVENT_KEYBOARD, 0}, "no key"},        {{EVENT_OTHER, 0}, "outside room"},
        {{EVENT_OTHER, 2}, "game start"},       {{EVENT_OTHER, 3}, "game end"},
        {{EVENT_OTHER, 4}, "room start"},       {{EVENT_OTHER, 5}, "room end"},
        {{EVENT_CLEAN_UP, 0}, "clean up"},
    };
    const auto it = names.find({type, number});
    return it != names.end() ? it->second : "event " + std::to_string(type) + "," + std::to_string(number);
}

// The line is pushed before the hook runs, so a hook already sees its own line in g_trace, and
// whatever the hook does (a room change, a throw) happens inside the running event.
void Trace(const std::string& event, CInstance* self)
{
    std::string line = std::string(Room_Name(Current_Room)) + ": " + event;
    if (self != nullptr) line += " " + std::to_string(self->i_id);
    g_trace.push_back(line);
    if (g_hook) g_hook(event, self);
}

// One unit serves every listed event of oA; the name comes from the current event globals at the
// moment of the call.
void qsl_Object_event(CInstance* self, CInstance*)
{
    Trace(EventName(Current_Event_Type, Current_Event_Number), self);
}

// Traces before setting timer 0 to 2, so a hook acting on "create" runs before the timer is set.
void qsl_Object_create(CInstance* self, CInstance*)
{
    Trace("create", self);
    self->SetTimer(0, 2);
}

void qsl_Room_r0_Create(CInstance*, CInstance*)
{
    Trace("room creation code", nullptr);
}

void qsl_RoomCC_creation(CInstance* self, CInstance*)
{
    Trace("creation code", self);
}

void qsl_RoomCC_precreation(CInstance* self, CInstance*)
{
    Trace("pre-create code", self);
}

// Each value is an index into g_functions and into the code chunk; kUnitCount sizes the table.
enum Unit {
    kEvent = 0,
    kCreate = 1,
    kRoomCreation = 2,
    kCreationCode = 3,
    kPreCreateCode = 4,
    kUnitCount = 5,
};

SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_oA_event", {.event = qsl_Object_event}, nullptr},
    {"qsl_Object_oA_Create_0", {.event = qsl_Object_create}, nullptr},
    {"qsl_Room_r0_Create", {.event = qsl_Room_r0_Create}, nullptr},
    {"qsl_RoomCC_r0_creation", {.event = qsl_RoomCC_creation}, nullptr},
    {"qsl_RoomCC_r0_precreation", {.event = qsl_RoomCC_precreation}, nullptr},
};

// Puts all of a room's instances on one layer with the given id and name.
vxdf::Room MakeRoom(const char* name, std::vector<vxdf::RoomInstance> instances, int layerId,
                   const char* layerName = "Instances")
{
    return vxdf::OneLayerRoom(name, 30, std::move(instances), layerId, layerName);
}

}  // namespace

void HandOver(SLLVMVars* vars)
{
    testsupport::HandOverUnits(vars, g_functions, kUnitCount);
}

std::vector<uint8_t> MakeDataFile(const WindowShape& shape, int32_t unnamedGlobals)
{
    vxdf::Writer w;
    vxdf::Header header;
    // r0 is listed first, so it is the room the game starts in.
    header.roomOrder = {0, 1, 2};
    header.maxInstanceId = 100005;
    header.width = shape.width;
    header.height = shape.height;
    header.displayName = shape.displayName;
    header.flags = shape.flags;
    vxdf::WriteHeader(w, header);
    vxdf::Options options;
    options.windowColour = shape.windowColour;
    vxdf::WriteOptions(w, options);
    vxdf::WriteCode(w, {{"qsl_Object_oA_event"}, {"qsl_Object_oA_Create_0"}, {"qsl_Room_r0_Create"},
                        {"qsl_RoomCC_r0_creation"}, {"qsl_RoomCC_r0_precreation"}});
    vxdf::ObjectRecord a;
    a.name = "oA";
    a.events = {
        {EVENT_CREATE, {{0, kCreate}}},
        {EVENT_ALARM, {{0, kEvent}}},
        {EVENT_STEP, {{0, kEvent}, {1, kEvent}, {2, kEvent}}},
        {EVENT_KEYBOARD, {{0, kEvent}}},
        {EVENT_OTHER, {{0, kEvent}, {2, kEvent}, {3, kEvent}, {4, kEvent}, {5, kEvent}}},
        {EVENT_CLEAN_UP, {{0, kEvent}}},
        {EVENT_PRE_CREATE, {{0, kEvent}}},
    };
    // oP writes no events of its own; the trace lines for 100002 come through its parent, oA.
    vxdf::ObjectRecord p;
    p.name = "oP";
    p.parent = kObjectA;
    p.persistent = true;
    vxdf::WriteObjects(w, {a, p});

    // Only this instance carries creation and pre-create code.
    vxdf::RoomInstance first = vxdf::Placed(kObjectA, 100001, 10, 10);
    first.creationCode = kCreationCode;
    first.preCreateCode = kPreCreateCode;
    vxdf::Room r0 =
        MakeRoom("r0", {first, vxdf::Placed(kObjectP, 100002, 20, 20), vxdf::Placed(kObjectA, 100003, -10, 10)}, 1);
    r0.creationCode = kRoomCreation;
    // r1 places id 100002 again, the same id as r0's persistent oP, so arriving from r0 meets an
    // existing record of that instance.
    vxdf::Room r1 = MakeRoom("r1", {vxdf::Placed(kObjectA, 100004, 30, 30), vxdf::Placed(kObjectP, 100002, 40, 40)}, 2);
    vxdf::Room r2 = MakeRoom("r2", {vxdf::Placed(kObjectA, 100005, 50, 50)}, 3, "Things");
    r2.persistent = 1;
    vxdf::WriteRooms(w, {r0, r1, r2});
    // One empty record: a variable chunk is at least 32 bytes long.
    if (unnamedGlobals > 0) vxdf::WriteVariables(w, unnamedGlobals, 0, 0, {}).Zeros(20);
    return w.Finish();
}

}  // namespace lifegame
