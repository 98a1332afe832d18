// The life game loaded and started in-process the way start-up does it, run frame by frame, and
// taken down the way shut-down does it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "buffer/buffer_manager.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "platform/memory_manager.h"
#include "room/room.h"
#include "runner/data_load.h"
#include "platform/frame.h"
#include "runner/life_game.h"
#include "datafile/load_error.h"
#include "runner/main_loop.h"
#include "room/room_lifecycle.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "runner/step.h"
#include "script/code.h"
#include "support/game_teardown.h"
#include "script/globals.h"
#include "value/gc_collect.h"
#include "value/gc_thread.h"
#include "value/object_base.h"

namespace lifetest {

class LifeGame : public ::testing::Test {
public:
    void SetUp() override
    {
        lifegame::g_trace.clear();
        lifegame::g_hook = nullptr;
        g_GlobalGameFrame = 0;
        lifegame::HandOver(&m_vars);
        g_pLLVMVars = &m_vars;
        g_nVXCode = m_vars.nCodeEntries;
        g_ppVXStackTrace = m_vars.ppStackTraceTop;
        Buffer_CreateMutexes();
        // Frames run unpaced: these tests are about what a frame does, not when.
        g_bRoomSpeedSync = false;
        m_image = lifegame::MakeDataFile(lifegame::WindowShape(), m_unnamedGlobals);
        const auto length = static_cast<uint32_t>(m_image.size());
        ASSERT_TRUE(GetResolution(m_image.data(), length) && LoadGameData(m_image.data(), length)) << LoadError_Text();
        Variable_Global_Init();
        ASSERT_TRUE(PrepareGame());
    }

    void TearDown() override
    {
        lifegame::g_hook = nullptr;
        testsupport::EndPlayedGame();
    }

    // Starts the game (its first room), as the end of start-up does.
    void Start() { Run_Start(); }

    // One frame, marked in the trace; false once the runner stopped.
    bool Frame()
    {
        lifegame::g_trace.push_back("-- frame " + std::to_string(g_GlobalGameFrame));
        MainLoop_Process();
        return Run_Running;
    }

    // Acts once, when event happens to instance id (any instance for -1) in room (any for -1).
    void When(const std::string& event, int id, int room, std::function<void(CInstance*)> act)
    {
        auto fired = std::make_shared<bool>(false);
        lifegame::g_hook = [=](const std::string& e, CInstance* self) {
            if (*fired || e != event || (id >= 0 && (self == nullptr || self->i_id != id))) return;
            if (room >= 0 && Current_Room != room) return;
            *fired = true;
            act(self);
        };
    }

    static CInstance* Find(int id)
    {
        for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
            if (i->i_id == id) return i;
        return nullptr;
    }

    static int CountInRoom(int id)
    {
        int n = 0;
        for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
            n += i->i_id == id ? 1 : 0;
        return n;
    }

    // Trace lines from the first one starting with `from` on.
    static std::vector<std::string> TraceFrom(const std::string& from)
    {
        const auto& t = lifegame::g_trace;
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].rfind(from, 0) == 0) return {t.begin() + static_cast<long>(i), t.end()};
        return {};
    }

    SLLVMVars m_vars{};
    std::vector<uint8_t> m_image;
    // Globals the data file counts without naming them (see lifegame::MakeDataFile).
    int32_t m_unnamedGlobals = 0;
};

}  // namespace lifetest
