// The rollback state reader on any bytes: a state is either refused, with the room's managed
// instances left as they were, or read whole, in which case what it restored saves to bytes that
// load and save again to the same bytes. Nothing crashes, leaks or reads out of bounds. The room
// holds two managed instances with structs, arrays, references and a path; each input is loaded
// with the room's instance-id table. No collection runs (no game roots this room's instances): what
// the refused states made stays in the collector's table until the process ends and collects it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "instance/instance.h"
#include "instance/object_lists.h"
#include "instance/object.h"
#include "instance/objt_image.h"
#include "instance/rollback_frames.h"
#include "platform/error_raise.h"
#include "rollback/input_definition.h"
#include "rollback/save_state.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "value/array.h"
#include "value/gc_thread.h"
#include "value/object_base.h"
#include "value/struct_builtins.h"
#include "support/room_teardown.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant failed: %s\n", what);
    std::abort();
}

#define CHECK(cond) ((cond) ? (void)0 : Fail(#cond))

struct Saved {
    std::vector<uint8_t> state, ids;
};

Saved Save()
{
    unsigned char *state = nullptr, *ids = nullptr;
    int size = 0, idsSize = 0;
    Rollback::SaveGameState(state, size, ids, idsSize);
    Saved s{std::vector<uint8_t>(state, state + size), std::vector<uint8_t>(ids, ids + idsSize)};
    delete[] state;
    delete[] ids;
    return s;
}

bool Load(const std::vector<uint8_t>& state, std::vector<uint8_t> ids)
{
    // Exactly the input's bytes, so that a read past them is caught.
    std::vector<uint8_t> bytes(state);
    return Rollback::LoadGameState(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()), ids.data(),
                                   int(ids.size()));
}

void TakeDown();

struct Room {
    CRoom room;
    Saved good;

    Room()
    {
        g_fSuppressErrors = true;
        g_ShouldDispose = false;
        Object_Init();
        vxdf::ObjectRecord managed = insttest::Obj("oManaged");
        managed.managed = true;
        static const insttest::ObjtImage image({managed, insttest::Obj("oPlain")});
        if (!Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()))
            Fail("the objects load");
        Run_Room = &room;
        New_Room = -1;
        Rollback::MakeDefaultInputDefinition();
        Rollback::InitInputBuffers(2);
        CInstance* a = room.AddInstance(1, 2, 0);
        CInstance* b = room.AddInstance(3, 4, 0);
        CInstance* plain = room.AddInstance(5, 6, 1);
        VXObjectBase* s = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        s->Add("me", s);
        s->Add("text", "seed");
        s->Add("other", static_cast<VXObjectBase*>(b));
        a->Add("s", s);
        b->Add("s", s);
        RValue list;
        CreateArray(&list, 3, 1.0, 2.0, 3.0);
        a->Add("list", list);
        FREE_RValue(&list);
        RValue ref;
        ref.v64 = int64_t((uint64_t(0x7FF80000u) << 32) | uint32_t(b->i_id));
        ref.flags = 0;
        ref.kind = VALUE_REF;
        a->Add("friend", ref);
        a->Add("plain", static_cast<VXObjectBase*>(plain));
        b->PathState()->i_pathposition = 0.5f;
        good = Save();
        if (const char* out = std::getenv("VX_ROLLBACK_STATE_SEED_OUT")) {
            if (FILE* f = std::fopen(out, "wb")) {
                std::fwrite(good.state.data(), 1, good.state.size(), f);
                std::fclose(f);
            }
        }
    }
};

Room* g_room = nullptr;

// The room's instances, the objects and then everything the states made go before the leak check.
void TakeDown()
{
    testsupport::EndTestRoom(g_room->room);
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    // The prototypes that loaded structs and methods took belong to no game: they go with the rest.
    g_pQSLPrototype = nullptr;
    g_pVXQSLMethodPrototype = nullptr;
    g_VXJSStandardBuiltInObjectPrototype = nullptr;
    DoFullGC();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Room room;
    // Registered after the room is made, so it runs before the room's destructor.
    static const bool takenDown = [] {
        g_room = &room;
        return std::atexit(TakeDown) == 0;
    }();
    (void)takenDown;
    if (size > (1u << 16)) return 0;
    const std::vector<uint8_t> input(data, data + size);
    const Saved before = Save();
    if (Load(input, room.good.ids)) {
        const Saved once = Save();
        CHECK(Load(once.state, once.ids));
        CHECK(Save().state == once.state);
        CHECK(Load(room.good.state, room.good.ids));
    } else {
        const Saved after = Save();
        CHECK(after.state == before.state);
        CHECK(after.ids == before.ids);
    }
    return 0;
}
