/*
 * Builds a two-instance test game whose step code reads the keyboard, the mouse and the random
 * generator, and hashes its state. MakeDataFile writes a data file that names the four compiled
 * units. It binds oPlayer's step, end step and other-75 events and r0's creation code to those
 * units' indices in g_functions, and HandOver gives the functions to the runner. The units call
 * back through g_hooks. StateHash reads the running room's active instances so that a recording
 * and its replay can be compared frame by frame.
 */
#include "runner/input_game.h"

#include <cstring>
#include "datafile_writer.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "input/io_main.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "net/async_request.h"
#include "objt_writer.h"
#include "platform/random_generator.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "value/ref_string.h"
#include "room_writer.h"
#include "support/compiled_units.h"

namespace inputgame {

// Every hook starts null and each unit checks its hook before calling it, so a run with no hooks
// set plays the game without callbacks.
Hooks g_hooks;

namespace {

// Ids run upward from kFirstId, one per instance (100001 and 100002), matching the ids and the max
// id that MakeDataFile writes.
constexpr int kFirstId = 100001;
constexpr int kInstances = 2;

// Keys move, the mouse pulls, button 1 counts clicks in the image angle, button 2 grows the x
// scale, the wheel turns and the blend colour keeps the last key; every move
// draws from the random generator, so a replay must restore its state too.
void qsl_Object_oPlayer_Step_0(CInstance* self, CInstance*)
{
    // The first instance follows the mouse more strongly than the second, so the two drift apart.
    // With pull 0.05 and the mouse 100 to the right, x moves 5 this step.
    const float pull = self->i_id == kFirstId ? 0.05f : 0.02f;
    if (IO_Key_Down('A')) self->i_x -= 1.0f + static_cast<float>(fVXRandom(1.0));
    if (IO_Key_Down('D')) self->i_x += 1.0f + static_cast<float>(fVXRandom(1.0));
    if (IO_Key_Pressed('W')) self->i_y -= 3.0f;
    if (IO_Key_Released('S')) self->i_y += 2.0f + static_cast<float>(VXRandom(5));
    self->i_x += (static_cast<float>(g_MousePosX[0]) - self->i_x) * pull;
    self->i_y += (static_cast<float>(g_MousePosY[0]) - self->i_y) * pull;
    if (IO_Button_Pressed(1, 0)) self->i_imageangle += 1.0f;
    if (IO_Button_Down(2, 0)) self->i_imagescalex += static_cast<float>(fVXRandom(2.0));
    if (IO_Wheel_Up(0)) self->i_direction += 15.0f;
    if (IO_Wheel_Down(0)) self->i_direction -= 15.0f;
    self->i_imageblend = static_cast<uint32_t>(IO_LastKey);
}

void qsl_Object_oPlayer_Step_2(CInstance* self, CInstance*)
{
    // Only the instance with the highest id (100002) calls the hook, so it fires once a frame
    // rather than once per instance.
    if (self->i_id == kFirstId + kInstances - 1 && g_hooks.endStep) g_hooks.endStep();
}

// The system event carries other news too (the audio status at start-up): only the replay's end
// stops the game.
bool IsPlaybackStopped()
{
    // With no map for g_HTTP_AsyncLoad there is no event data to read, so playback counts as still
    // running.
    CDS_Map* map = GetDsMap(g_HTTP_AsyncLoad);
    if (map == nullptr) return false;
    HeldRValue key;
    VXCreateString(&key.value, "type");
    const MapStore* entry = map->Find(&key.value);
    // A missing "type" entry leaves type null, which counts as not stopped.
    const char* type = entry != nullptr ? StringText(&entry->m_value) : nullptr;
    return type != nullptr && std::strcmp(type, "ReplayPlaybackStopped") == 0;
}

void qsl_Object_oPlayer_Other_75(CInstance* self, CInstance*)
{
    // Both instances receive the event, but only the first reports it, so the hook fires once per
    // event.
    if (self->i_id == kFirstId && g_hooks.playbackStopped && IsPlaybackStopped()) g_hooks.playbackStopped();
}

void qsl_Room_r0_Create(CInstance*, CInstance*)
{
    if (g_hooks.roomCreation) g_hooks.roomCreation();
}

// The enumerators are indices into g_functions and the code indices used by the data file's events
// and room creation code. Their order must match both the table and the WriteCode list.
enum Unit { kStep, kEndStep, kOther75, kRoomCreation, kUnitCount };

SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_oPlayer_Step_0", {.event = qsl_Object_oPlayer_Step_0}, nullptr},
    {"qsl_Object_oPlayer_Step_2", {.event = qsl_Object_oPlayer_Step_2}, nullptr},
    {"qsl_Object_oPlayer_Other_75", {.event = qsl_Object_oPlayer_Other_75}, nullptr},
    {"qsl_Room_r0_Create", {.event = qsl_Room_r0_Create}, nullptr},
};

// One FNV-1a round per byte: xor the byte in, then multiply by the 64-bit FNV prime. The result
// therefore depends on byte order and on the order of calls in StateHash.
void Mix(uint64_t& h, const void* data, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<const uint8_t*>(data)[i];
        h *= 1099511628211ull;
    }
}

}  // namespace

uint64_t StateHash()
{
    // Starts from the 64-bit FNV offset basis. With no room running, the basis itself is returned.
    uint64_t h = 14695981039346656037ull;
    if (Run_Room == nullptr) return h;
    // Walks the active list in its own order, so two runs hash equal only if their instances also
    // come in the same order.
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        Mix(h, &i->i_id, sizeof i->i_id);
        Mix(h, &i->i_x, sizeof i->i_x);
        Mix(h, &i->i_y, sizeof i->i_y);
        Mix(h, &i->i_direction, sizeof i->i_direction);
        Mix(h, &i->i_imageangle, sizeof i->i_imageangle);
        Mix(h, &i->i_imagescalex, sizeof i->i_imagescalex);
        Mix(h, &i->i_imageblend, sizeof i->i_imageblend);
    }
    return h;
}

void HandOver(SLLVMVars* vars)
{
    testsupport::HandOverUnits(vars, g_functions, kUnitCount);
}

std::vector<uint8_t> MakeDataFile()
{
    vxdf::Writer w;
    vxdf::Header header;
    header.roomOrder = {0};
    // Must cover the highest instance id written below, 100002.
    header.maxInstanceId = kFirstId + kInstances - 1;
    header.gameSpeed = 2000.0f;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    vxdf::WriteCode(w, {{"qsl_Object_oPlayer_Step_0"}, {"qsl_Object_oPlayer_Step_2"}, {"qsl_Object_oPlayer_Other_75"},
                        {"qsl_Room_r0_Create"}});
    vxdf::ObjectRecord player;
    player.name = "oPlayer";
    // Step sub-event 0 runs the step and sub-event 2 the end step. Other event 75 is the one whose
    // data IsPlaybackStopped inspects.
    player.events = {{EVENT_STEP, {{0, kStep}, {2, kEndStep}}}, {EVENT_OTHER, {{75, kOther75}}}};
    vxdf::WriteObjects(w, {player});

    vxdf::Room room;
    room.name = "r0";
    room.speed = 2000;
    room.creationCode = kRoomCreation;
    vxdf::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.kind = 2;
    for (int k = 0; k < kInstances; ++k) {
        vxdf::RoomInstance i;
        i.objectIndex = 0;
        i.id = kFirstId + k;
        // The two instances start at x 100 and x 300, both at y 240.
        i.x = 100 + 200 * k;
        i.y = 240;
        room.instances.push_back(i);
        // The room keeps each whole instance record, while the layer lists instances by id only.
        layer.instances.push_back(i.id);
    }
    room.layers.push_back(layer);
    vxdf::WriteRooms(w, {room});
    return w.Finish();
}

}  // namespace inputgame
