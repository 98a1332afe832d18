// The compiled code of the games the play and room targets run: an event that asks for the next
// room every few calls, so rooms end and start again on damaged data too, and units that do
// nothing, bound by the names of the games' code chunks.
#pragma once

#include "room/room_commands.h"
#include "script/compiled.h"

class CInstance;

namespace roomunits {

// Code entries, in order.
constexpr int kEvent = 0;
constexpr int kCreate = 1;
constexpr int kRoomCreation = 2;
constexpr int kCreationCode = 3;
constexpr int kPreCreateCode = 4;
inline const char* const kNames[] = {"qsl_Object_oA_event", "qsl_Object_oA_Create_0", "qsl_Room_r0_Create",
                                     "qsl_RoomCC_r0_creation", "qsl_RoomCC_r0_precreation"};

// The event asks for the next room at every `g_every`th call of the game.
inline int g_calls = 0;
inline int g_every = 7;

inline void Event(CInstance*, CInstance*)
{
    if (++g_calls % g_every == 0) Command_NextRoom();
}

inline void Nothing(CInstance*, CInstance*)
{
}

inline SCompiledFunction g_functions[] = {
    {kNames[kEvent], {.event = Event}, nullptr},
    {kNames[kCreate], {.event = Nothing}, nullptr},
    {kNames[kRoomCreation], {.event = Nothing}, nullptr},
    {kNames[kCreationCode], {.event = Nothing}, nullptr},
    {kNames[kPreCreateCode], {.event = Nothing}, nullptr},
};

// What the program's InitLLVM hands over.
inline void Fill(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCodeEntries = static_cast<int>(sizeof g_functions / sizeof g_functions[0]);
    vars->pFunctions = g_functions;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}

}  // namespace roomunits
