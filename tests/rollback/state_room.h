// A room of rollback-managed and plain instances for the save-state and diff tests: object 0 is
// managed, object 1 is not; two players' input of the default definition; one built-in to make
// methods of.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/objt_image.h"
#include "instance/rollback_frames.h"
#include "rollback/input_definition.h"
#include "rollback/save_state.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "script/function_table.h"
#include "support/room_teardown.h"
#include "support/script_error.h"
#include "value/gc_thread.h"
#include "value/struct_builtins.h"

namespace statetest {

struct State {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> ids;
};

// A reference value to the instance of that id.
inline RValue Ref(int id)
{
    RValue v;
    v.v64 = int64_t((uint64_t(0x7FF80000u) << 32) | uint32_t(id));
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
}

inline void F_StateTestFunction(RValue& result, CInstance*, CInstance*, int, RValue*) { SetUndefined(&result); }

class StateRoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        Object_Init();
        vxdf::ObjectRecord managed = insttest::Obj("oManaged");
        managed.managed = true;
        const insttest::ObjtImage image({managed, insttest::Obj("oPlain")});
        ASSERT_TRUE(Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()));
        Run_Room = &m_room;
        New_Room = -1;
        if (the_numb == 0) {
            Function_Add("state_test_function", F_StateTestFunction, 0, false);
            m_ownsFunctions = true;
        }
        Rollback::ClearInputDefinition();
        Rollback::MakeDefaultInputDefinition();
        Rollback::InitInputBuffers(2);
        Rollback::GetInputState().Clear();
        SetCurrentRollbackFrame(0);
    }

    void TearDown() override
    {
        testsupport::EndTestRoom(m_room);
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
        Rollback::ClearInputDefinition();
        Rollback::ResetInputBuffers();
        SetInRollbackMultiplayer(false);
        SetCurrentRollbackFrame(0);
        if (m_ownsFunctions) FINALIZE_Code_Function();
        // No game holds the prototypes that loaded structs and methods took: they go with the
        // rest, unread (no dispose calls), and the next test makes its own.
        g_pQSLPrototype = nullptr;
        g_pVXQSLMethodPrototype = nullptr;
        g_VXJSStandardBuiltInObjectPrototype = nullptr;
        const bool dispose = g_ShouldDispose;
        g_ShouldDispose = false;
        DoFullGC();
        g_ShouldDispose = dispose;
    }

    CInstance* Managed(float x = 0, float y = 0) { return m_room.AddInstance(x, y, 0); }
    CInstance* Plain(float x = 0, float y = 0) { return m_room.AddInstance(x, y, 1); }

    static State Save()
    {
        unsigned char* state = nullptr;
        unsigned char* ids = nullptr;
        int size = 0, idsSize = 0;
        Rollback::SaveGameState(state, size, ids, idsSize);
        State s{std::vector<uint8_t>(state, state + size), std::vector<uint8_t>(ids, ids + idsSize)};
        delete[] state;
        delete[] ids;
        return s;
    }

    static bool Load(State s)
    {
        return Rollback::LoadGameState(s.bytes.data(), int(s.bytes.size()), s.ids.empty() ? nullptr : s.ids.data(),
                                       int(s.ids.size()));
    }

    static RValue* Var(VXObjectBase* o, const char* name) { return o->FindValue(name); }

    CRoom m_room;
    bool m_ownsFunctions = false;
};

}  // namespace statetest
