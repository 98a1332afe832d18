/*
 * Implements the StageGame fixture: six compiled object events each append a Hit (event type,
 * event number, instance id, async-load flag) to g_trace, and most then act: creating an instance,
 * raising an error, changing the last active instance's object, setting hspeed, or requesting room
 * 0. SetUp installs these units, points Run_Room at the fixture's room sized to the client area,
 * and resets room-change, error and input state. TearDown ends the room and frees objects, events,
 * sprites and units. Load builds the object lists from a chunk, and Take drains the trace between
 * steps.
 */
#include "runner/stage_fixture.h"

#include <ostream>

#include "input/io_main.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/event_dispatch.h"
#include "instance/instance_entry.h"
#include "instance/instance_lists.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "datafile/header.h"
#include "platform/display.h"
#include "room/room_lifecycle.h"
#include "room/window_views.h"
#include "net/async_request.h"
#include "script/code.h"
#include "script/compiled.h"
#include "platform/error_raise.h"
#include "sprite/sprite_table.h"
#include "support/compiled_units.h"
#include "support/room_teardown.h"
#include "support/script_error.h"

namespace stagetest {

// Hits in the order the events ran; emptied by SetUp, TearDown and Take.
std::vector<Hit> g_trace;
// Optional hook called with each hit right after it is stored, so a test can act from inside an
// event.
std::function<void(const Hit&)> g_onHit;

std::ostream& operator<<(std::ostream& os, const Hit& h)
{
    return os << "(" << h.type << "," << h.number << " @" << h.self << ")";
}

namespace {

void Note(CInstance* self)
{
    // A null self is recorded as id -1.
    g_trace.push_back(
        Hit{Current_Event_Type, Current_Event_Number, self != nullptr ? self->i_id : -1, g_HTTP_AsyncLoad});
    if (g_onHit) g_onHit(g_trace.back());
}

void qsl_Object_record(CInstance* self, CInstance*)
{
    Note(self);
}

void qsl_Object_create(CInstance* self, CInstance*)
{
    Note(self);
    // Creates another instance of self's own object at (1, 2), so that instance's events run from
    // within this one.
    VXQSL_instance_create(1, 2, self->i_objectindex);
}

void qsl_Object_throw(CInstance* self, CInstance*)
{
    Note(self);
    VXError("boom");
}

void qsl_Object_changeLast(CInstance* self, CInstance*)
{
    Note(self);
    // Acts on the last instance in the active list, which need not be self.
    Run_Room->m_Active.m_pLast->ChangeObjectIndex(1);
}

void qsl_Object_push(CInstance* self, CInstance*)
{
    Note(self);
    self->SetHspeed(2);
}

void qsl_Object_goto(CInstance* self, CInstance*)
{
    Note(self);
    // Requests room 0; SetUp puts New_Room back to -1 so no request carries over between tests.
    New_Room = 0;
}

SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_oStage_record", {.event = qsl_Object_record}, nullptr},
    {"qsl_Object_oStage_create", {.event = qsl_Object_create}, nullptr},
    {"qsl_Object_oStage_throw", {.event = qsl_Object_throw}, nullptr},
    {"qsl_Object_oStage_changeLast", {.event = qsl_Object_changeLast}, nullptr},
    {"qsl_Object_oStage_push", {.event = qsl_Object_push}, nullptr},
    {"qsl_Object_oStage_goto", {.event = qsl_Object_goto}, nullptr},
};
SLLVMVars g_vars;

void ClearInput()
{
    // Clears every key, mouse button, wheel and mouse position so input left by one test cannot
    // reach the next.
    for (int k = 0; k < IO_KEY_COUNT; ++k) IO_KeyDown[k] = IO_KeyPressed[k] = IO_KeyReleased[k] = false;
    for (int b = 0; b < IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS; ++b)
        IO_ButtonDown[b] = IO_ButtonPressed[b] = IO_ButtonReleased[b] = false;
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        IO_WheelUp[d] = IO_WheelDown[d] = false;
        g_MousePosX[d] = g_MousePosY[d] = 0;
    }
    IO_AnySpecialKeysDown = IO_AnySpecialKeysPressed = IO_AnySpecialKeysReleased = false;
}

}  // namespace

void StageGame::SetUp()
{
    g_trace.clear();
    testsupport::InstallCompiledUnits(g_vars, g_functions, kUnitCount);
    Object_Init();
    Run_Room = &m_room;
    // Without views the window spans the room: one window pixel is one room pixel.
    m_room.m_width = g_ClientWidth;
    m_room.m_height = g_ClientHeight;
    New_Room = -1;
    g_isOstrel = false;
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
    ClearInput();
    // A one-frame sprite whose index SetBox gives to instances.
    m_shapeSprite = AddSprite(1);
    // The box alone is the shape: a precise sprite would test its one pixel.
    m_sprites.back()->m_colcheck = SPRITE_COLLISION_BOX;
}

void StageGame::TearDown()
{
    testsupport::EndTestRoom(m_room);
    GR_View_Undefine_All();
    g_isOstrel = false;
    ClearInput();
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    Event_FreeAll();
    // The global table points into this fixture's vectors, so it is reset before they are
    // destroyed.
    g_SpriteTable = SSpriteTable{};
    testsupport::RemoveCompiledUnits();
    g_trace.clear();
}

void StageGame::Load(const std::vector<std::optional<vxdf::ObjectRecord>>& objects)
{
    const ObjtImage image(objects);
    ASSERT_TRUE(
        Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()));
    Create_Object_Lists();
}

CInstance* StageGame::Add(int object, float x, float y)
{
    return m_room.AddInstance(x, y, object);
}

int StageGame::AddSprite(int frames, float playbackSpeed, int speedType)
{
    auto sprite = std::make_unique<CSprite>();
    sprite->m_numb = frames;
    sprite->m_playbackspeed = playbackSpeed;
    sprite->m_playbackspeedtype = speedType;
    sprite->m_index = static_cast<int>(m_slots.size());
    m_slots.push_back(sprite.get());
    m_names.push_back(nullptr);
    m_sprites.push_back(std::move(sprite));
    // The table is re-pointed after every push because push_back can reallocate m_slots and
    // m_names.
    g_SpriteTable.m_Count = static_cast<int32_t>(m_slots.size());
    g_SpriteTable.m_pSlots = m_slots.data();
    g_SpriteTable.m_pNames = m_names.data();
    return static_cast<int>(m_slots.size()) - 1;
}

void StageGame::SetBox(CInstance* inst, float left, float top, float right, float bottom)
{
    inst->i_spriteindex = m_shapeSprite;
    inst->i_bbox[0] = left;
    inst->i_bbox[1] = top;
    inst->i_bbox[2] = right;
    inst->i_bbox[3] = bottom;
    inst->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
}

std::vector<Hit> StageGame::Take()
{
    std::vector<Hit> taken;
    // Swapping hands over the trace and leaves g_trace empty in one step.
    taken.swap(g_trace);
    return taken;
}

}  // namespace stagetest
