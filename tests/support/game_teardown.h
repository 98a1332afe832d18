// Ends a game that was loaded and played in-process the way start-up does it: the game and its
// rooms, the object and event tables, the data file, the code table and every script object,
// so the next game starts from nothing.
#pragma once

#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "room/room_table.h"
#include "runner/code_binding.h"
#include "runner/data_load.h"
#include "datafile/load_error.h"
#include "runner/main_loop.h"
#include "room/room_lifecycle.h"
#include "runner/run_state.h"
#include "runner/step.h"
#include "sprite/sprite_table.h"
#include "script/compiled.h"
#include "script/exception.h"
#include "support/code_entries.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "value/object_base.h"
#include "value/variable_names.h"

namespace testsupport {

// The variable counts a load took from its data file. The runner loads one game per process; a
// later game of the same test process whose file has no variable chunk would take them over, and
// a stale global count puts the global container's variable among the globals.
inline void ForgetVariableCounts()
{
    g_nGlobalVariables = 0;
    g_nInstanceVariables = 0;
    g_nLocalVariables = 0;
}

// Forgets the data file and every script object a load made.
inline void UnloadGame()
{
    DataFile_Free();
    FreeAllObjects();
    DoFullGC();
    EndGCThread();
    ResetGC();
    VXObjectBase::FreeAll();
}

inline void EndPlayedGame()
{
    Run_Running = false;
    SetStepFunction(nullptr);
    try {
        Run_EndGame();
    } catch (const VXQSLException&) {
        // A game-end event's script error ends nothing more than the game does.
    }
    FINALIZE_Run_Main();
    New_Room = -1;
    Current_Room = 0;
    g_GameStarted = false;
    FINALIZE_Room_Main();
    FINALIZE_Instance_Class();
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    Event_FreeAll();
    FINALIZE_Sprite_Main();
    DataFile_Free();
    FreeCodeEntries();
    FreeAllObjects();
    DoFullGC();
    EndGCThread();
    ResetGC();
    VXObjectBase::FreeAll();
    ForgetVariableCounts();
    g_bRoomSpeedSync = true;
    g_pLLVMVars = nullptr;
    g_nVXCode = 0;
    g_ppVXStackTrace = nullptr;
    LoadError_Clear();
}

}  // namespace testsupport
