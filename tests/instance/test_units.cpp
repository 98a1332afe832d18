/*
 * Implements the units and fixture declared in the header. Each unit appends a Visit holding the
 * current object, event type and number, the self and other ids, the event depth and a text copy
 * of the async_load map, then performs its one action. SetUp installs the units by name before
 * Object_Init and points Run_Room at the fixture's room. TearDown ends that room before finalizing
 * the object lists and removing the units. g_visits is cleared on both load and unload, so each
 * test starts with none.
 */
#include "instance/test_units.h"

#include <initializer_list>

#include "instance/event_context.h"
#include "instance/event_dispatch.h"
#include "instance/instance_entry.h"
#include "instance/instance_map.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "room/room_lifecycle.h"
#include "script/code.h"
#include "platform/error_raise.h"
#include "support/compiled_units.h"
#include "support/room_teardown.h"
#include "support/script_error.h"

namespace insttest {

std::vector<Visit> g_visits;

namespace {

// Returns an empty map when g_HTTP_AsyncLoad is negative or names no map. Non-string values become
// std::to_string of their number, and a string with no text becomes "".
std::map<std::string, std::string> AsyncMapEntries()
{
    std::map<std::string, std::string> entries;
    CDS_Map* map = g_HTTP_AsyncLoad >= 0 ? GetDsMap(g_HTTP_AsyncLoad) : nullptr;
    if (map == nullptr) return entries;
    map->ForEach([&](MapStore* e) {
        auto text = [](const RValue* v) -> std::string {
            if ((v->kind & KIND_MASK) != VALUE_STRING) return std::to_string(v->val);
            const char* t = StringText(v);
            return t != nullptr ? t : "";
        };
        entries[text(&e->m_key)] = text(&e->m_value);
    });
    return entries;
}

// A missing self or other is recorded as id -1.
void Note(Unit unit, CInstance* self, CInstance* other)
{
    g_visits.push_back(Visit{unit, Current_Object, Current_Event_Type, Current_Event_Number,
                             self != nullptr ? self->i_id : -1, other != nullptr ? other->i_id : -1, Event_Depth(),
                             g_HTTP_AsyncLoad, AsyncMapEntries()});
}

void qsl_Object_record(CInstance* self, CInstance* other)
{
    Note(kRecord, self, other);
}

void qsl_Object_inherited(CInstance* self, CInstance* other)
{
    Note(kRecordInherited, self, other);
    VXQSL_event_inherited(self, other);
}

void qsl_Object_recurse(CInstance* self, CInstance* other)
{
    Note(kRecurse, self, other);
    VXQSL_event_object(self, other, self->i_objectindex, Current_Event_Type, Current_Event_Number);
}

void qsl_Object_throw(CInstance* self, CInstance* other)
{
    Note(kThrow, self, other);
    VXError("boom");
}

void qsl_Object_create(CInstance* self, CInstance* other)
{
    Note(kCreate, self, other);
    VXQSL_instance_create(1, 2, self->i_objectindex);
}

void qsl_Object_destroy(CInstance* self, CInstance* other)
{
    Note(kDestroySelf, self, other);
    VXQSL_instance_destroy(self, other, 0, nullptr);
}

void qsl_Object_queue_async(CInstance* self, CInstance* other)
{
    Note(kQueueAsync, self, other);
    VXQSL_event_perform_async(self, other, 72, CreateDsMap(0));
}

// The entries are listed in Unit order, so, for example, entry 0 is the recording unit that
// kRecord names.
SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_oTest_record", {.event = qsl_Object_record}, nullptr},
    {"qsl_Object_oTest_inherited", {.event = qsl_Object_inherited}, nullptr},
    {"qsl_Object_oTest_recurse", {.event = qsl_Object_recurse}, nullptr},
    {"qsl_Object_oTest_throw", {.event = qsl_Object_throw}, nullptr},
    {"qsl_Object_oTest_create", {.event = qsl_Object_create}, nullptr},
    {"qsl_Object_oTest_destroy", {.event = qsl_Object_destroy}, nullptr},
    {"qsl_Object_oTest_queue_async", {.event = qsl_Object_queue_async}, nullptr},
};
SLLVMVars g_vars;

}  // namespace

void LoadUnits()
{
    g_visits.clear();
    testsupport::InstallCompiledUnits(g_vars, g_functions, kUnitCount);
}

void UnloadUnits()
{
    testsupport::RemoveCompiledUnits();
    g_visits.clear();
}

// The units are installed before Object_Init, and the error flags are reset so no earlier test's
// error state carries over.
void InstanceGame::SetUp()
{
    LoadUnits();
    Object_Init();
    Run_Room = &m_room;
    New_Room = -1;
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    Current_Object = -1;
}

// The room is ended first, while the object lists it refers to still exist, then the objects and
// events are freed and the units removed.
void InstanceGame::TearDown()
{
    testsupport::EndTestRoom(m_room);
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    Event_FreeAll();
    UnloadUnits();
}

bool InstanceGame::Load(const ObjtImage& image)
{
    return Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version());
}

// AddInstance takes the position before the object index, the reverse of this helper's order.
CInstance* InstanceGame::Add(int object, float x, float y)
{
    return m_room.AddInstance(x, y, object);
}

}  // namespace insttest
