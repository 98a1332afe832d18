// Rollback save states: the byte layout, object identity across instances and cycles, the load's
// matching of the room's managed instances, and the refusal of damaged states with the room kept.
#include <algorithm>
#include <cstring>
#include <functional>

#include "instance/instance_entry.h"
#include "instance/instance_map.h"
#include "platform/random_generator.h"
#include "rollback/state_room.h"
#include "room/room_table.h"
#include "script/method_object.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/script_ref.h"

using namespace statetest;
using Rollback::GetInputState;

namespace {

// Size of the random generator's state at the end of a save; the layout test compares those bytes
// with RndState directly.
constexpr size_t kRandomBytes = 72;

// The tests use the room m_room, Managed instances, which get records in a save, and Plain ones,
// which do not.
class RollbackSaveState : public StateRoom {};

// Allocates an empty struct object to store in instance variables.
VXObjectBase* NewStruct() { return VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false); }

TEST_F(RollbackSaveState, AStateWithoutManagedInstancesHoldsFrameRoomCountInputAndRandomState)
{
    // Only a plain instance, so the state holds no records.
    Plain(3, 4);
    SetCurrentRollbackFrame(7);
    Current_Room = 2;
    // Marks one input byte so its place in the state can be found.
    GetInputState().GetBuffer()[1] = 0xA5;
    InitRandom(1234);
    RndState rnd;
    GetRndState(rnd);
    const State s = Save();
    const size_t input = size_t(GetInputState().GetSize());
    ASSERT_EQ(input, 4u);  // two players of the default twelve keys
    // Layout: 8-byte frame, 4-byte room, 4-byte count, the input buffer, then the random state;
    // with 4 input bytes that is 8 + 4 + 4 + 4 + 72 = 92 bytes.
    ASSERT_EQ(s.bytes.size(), 8 + 4 + 4 + input + kRandomBytes);
    // Without managed instances the id table is only its leading count of 0, four bytes.
    EXPECT_EQ(s.ids, std::vector<uint8_t>(4, 0));
    uint64_t frame;
    int32_t room, count;
    std::memcpy(&frame, s.bytes.data(), 8);
    std::memcpy(&room, s.bytes.data() + 8, 4);
    std::memcpy(&count, s.bytes.data() + 12, 4);
    EXPECT_EQ(frame, 7u);
    EXPECT_EQ(room, 2);
    EXPECT_EQ(count, 0);
    // Input byte 1 lands at offset 16 + 1 = 17.
    EXPECT_EQ(s.bytes[16 + 1], 0xA5);
    EXPECT_EQ(std::memcmp(s.bytes.data() + 16 + input, &rnd, kRandomBytes), 0);
    // Puts back the room index this test changed.
    Current_Room = -1;
}

TEST_F(RollbackSaveState, RecordsFollowTheActiveListAndTheIdTableNamesThem)
{
    CInstance* a = Managed(1, 2);
    Plain();
    // The plain instance between the two managed ones gets no record and no id.
    CInstance* b = Managed(5, 6);
    a->Add("hp", 3.0);
    const State s = Save();
    // A 4-byte count, then one id per record in active-list order: 4 + 2 * 4 = 12 bytes.
    ASSERT_EQ(s.ids.size(), 12u);
    int32_t table[3];
    std::memcpy(table, s.ids.data(), 12);
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(table[1], a->i_id);
    EXPECT_EQ(table[2], b->i_id);
    int32_t count;
    std::memcpy(&count, s.bytes.data() + 12, 4);
    EXPECT_EQ(count, 2);

    // Changes after the save, one random draw among them, all of which the load must undo.
    a->i_x = 100;
    b->i_y = 200;
    Var(a, "hp")->val = 9;
    RndState before;
    GetRndState(before);
    VXRandom();
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(a->i_x, 1.0f);
    EXPECT_EQ(b->i_y, 6.0f);
    EXPECT_EQ(Var(a, "hp")->val, 3.0);
    RndState after;
    GetRndState(after);
    // The load puts the random state back as it was at the save, before the extra draw.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Saving right after the load gives the same bytes.
    EXPECT_EQ(Save().bytes, s.bytes);
}

TEST_F(RollbackSaveState, SharedAndSelfReferringStructsKeepTheirShapeAfterALoad)
{
    CInstance* a = Managed();
    CInstance* b = Managed();
    VXObjectBase* shared = NewStruct();
    shared->Add("n", 1.0);
    // One struct shared by two instances must come back as a single struct held by both.
    a->Add("s", shared);
    b->Add("s", shared);
    VXObjectBase* loop = NewStruct();
    // A struct holding itself, and an array holding it too: two cycles back to the same struct.
    loop->Add("me", loop);
    RValue list;
    CreateArray(&list, 1, 0.0);
    loop->Add("list", list);
    Array_GetEntry(list.pArray, 0)->kind = VALUE_OBJECT;
    Array_GetEntry(list.pArray, 0)->pObj = loop;
    FREE_RValue(&list);
    a->Add("loop", loop);
    // A null array and an array of length 0 both read back as new empty arrays.
    RValue none;
    none.pArray = nullptr;
    none.flags = 0;
    none.kind = VALUE_ARRAY;
    *a->FindOrAllocValue("none") = none;

    const State s = Save();
    ASSERT_TRUE(Load(s));
    VXObjectBase* sa = Var(a, "s")->pObj;
    EXPECT_NE(sa, shared);  // a new struct
    EXPECT_EQ(sa, Var(b, "s")->pObj);
    EXPECT_EQ(Var(sa, "n")->val, 1.0);
    VXObjectBase* la = Var(a, "loop")->pObj;
    EXPECT_NE(la, loop);
    // The self reference points at the new struct, not at the old one.
    EXPECT_EQ(Var(la, "me")->pObj, la);
    RValue* inner = Var(la, "list");
    ASSERT_EQ(KIND_RValue(inner), VALUE_ARRAY);
    EXPECT_EQ(Array_GetEntry(inner->pArray, 0)->pObj, la);
    RValue* empty = Var(a, "none");
    ASSERT_EQ(KIND_RValue(empty), VALUE_ARRAY);
    ASSERT_NE(empty->pArray, nullptr);
    EXPECT_EQ(empty->pArray->length, 0);
}

TEST_F(RollbackSaveState, ReferencesOutsideTheManagedInstancesSaveAsUndefinedOrAsTheirId)
{
    CInstance* a = Managed();
    CInstance* b = Managed();
    CInstance* plain = Plain();
    // A ref to a managed instance comes back as that instance's id; a ref to a plain one comes
    // back undefined.
    a->Add("friend", Ref(b->i_id));
    a->Add("stranger", Ref(plain->i_id));
    // Instances stored as objects keep pointing at the same instance, plain or managed.
    a->Add("plainObject", static_cast<VXObjectBase*>(plain));
    a->Add("selfObject", static_cast<VXObjectBase*>(a));
    const State s = Save();
    // Clears the saved ref so that only the load can make it right again.
    Var(a, "friend")->v64 = 0;
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(KIND_RValue(Var(a, "friend")), VALUE_REF);
    EXPECT_EQ(int32_t(Var(a, "friend")->v64), b->i_id);
    EXPECT_EQ(KIND_RValue(Var(a, "stranger")), VALUE_UNDEFINED);
    EXPECT_EQ(Var(a, "plainObject")->pObj, plain);
    EXPECT_EQ(Var(a, "selfObject")->pObj, a);
}

TEST_F(RollbackSaveState, LoadBringsBackDeferredDestroysAndRemovesInstancesMadeLater)
{
    // In rollback multiplayer the destroy below is only deferred, as the flag check after it
    // shows.
    SetInRollbackMultiplayer(true);
    SetCurrentRollbackFrame(10);
    CInstance* a = Managed(1, 1);
    const int id = a->i_id;
    const State s = Save();

    SetCurrentRollbackFrame(11);
    DoDestroy(a, true, false);
    ASSERT_NE(a->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED, 0u);
    CInstance* later = Managed(2, 2);
    // Loading the frame-10 state undoes the deferred destroy and marks the instance made at frame
    // 11 for removal.
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(GetCurrentRollbackFrame(), 10);
    EXPECT_EQ(g_ID2Instance.Find(id), a);
    EXPECT_EQ(a->m_Instflags & INSTANCE_FLAG_DESTROY_DEFERRED, 0u);
    EXPECT_EQ(CInstance::ms_provisionallyDeadCount, 0);
    EXPECT_NE(later->m_Instflags & INSTANCE_FLAG_MARKED, 0u);

    // An instance the room lost altogether comes back as a new instance of its object.
    m_room.RemoveMarked(true);
    // Marking a by hand and raising the marked count lets RemoveMarked take it out of the room and
    // the id map.
    a->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
    m_room.RemoveMarked(true);
    ASSERT_EQ(g_ID2Instance.Find(id), nullptr);
    // The room no longer holds a, so the test frees it itself.
    delete a;
    ASSERT_TRUE(Load(s));
    ASSERT_EQ(m_room.m_Active.m_Count, 1);
    CInstance* back = m_room.m_Active.m_pFirst;
    EXPECT_EQ(back->i_objectindex, 0);
    EXPECT_EQ(back->i_x, 1.0f);
    EXPECT_NE(back->m_Instflags & INSTANCE_FLAG_MANAGED, 0u);
}

TEST_F(RollbackSaveState, WithoutAnIdTableTheRoomsManagedInstancesAreMadeAgain)
{
    // Registers a room and makes it current for this test; both are undone at the end.
    const int room = Room_Add();
    Current_Room = room;
    CInstance* a = Managed(8, 9);
    a->Add("hp", 4.0);
    Plain();
    State s = Save();
    // With no id table the load has no instances to match, so it makes the managed ones anew.
    s.ids.clear();
    ASSERT_TRUE(Load(s));
    ASSERT_EQ(m_room.m_Active.m_Count, 2);
    // The remade instance is appended after the plain one, at the end of the active list.
    CInstance* made = m_room.m_Active.m_pLast;
    EXPECT_NE(made, a);
    EXPECT_EQ(made->i_objectindex, 0);
    EXPECT_EQ(made->i_x, 8.0f);
    EXPECT_EQ(Var(made, "hp")->val, 4.0);
    delete a;
    Current_Room = -1;
    Room_Free();
}

TEST_F(RollbackSaveState, PathPositionsAboveOneLoadAsOne)
{
    CInstance* a = Managed();
    // PathState() is called before m_pPath is used, making the path data the next line writes.
    a->PathState()->i_pathposition = 1.5f;
    a->m_pPath->i_pathpositionprevious = 2.0f;
    const State s = Save();
    ASSERT_TRUE(Load(s));
    // Both the current and the previous position are clamped to 1 on load.
    EXPECT_EQ(a->m_pPath->i_pathposition, 1.0f);
    EXPECT_EQ(a->m_pPath->i_pathpositionprevious, 1.0f);
}

TEST_F(RollbackSaveState, SaveLoadAndSaveAgainIsByteIdentical)
{
    CInstance* a = Managed(4, 5);
    CInstance* b = Managed(6, 7);
    a->PathState()->i_pathindex = 3;
    a->m_pPath->i_pathposition = 0.25f;
    a->SetTimer(2, 30);
    VXObjectBase* s = NewStruct();
    s->Add("text", "hello");
    s->Add("flag", true);
    // 1 << 40 needs more than 32 bits, so the struct holds both a large and a small integer.
    s->Add("big", (long long)1 << 40);
    s->Add("small", 7);
    s->AddNull("nothing");
    a->Add("data", s);
    b->Add("data", s);
    RValue arr;
    CreateArray(&arr, 3, 1.0, 2.0, 3.0);
    a->Add("arr", arr);
    b->Add("arr", arr);
    FREE_RValue(&arr);
    RValue method;
    SetUndefined(&method);
    // A method bound to a, whose binding must point at a again after the load.
    Method_FromIndex(method, 0, a);
    a->Add("method", method);
    RValue loose;
    SetUndefined(&loose);
    // A method with no bound self.
    Method_FromIndex(loose, 0, nullptr);
    b->Add("loose", loose);
    // An animation curve with one Bezier channel of two points, stored as an object value.
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    curve->SetName("curve");
    auto* channel = new CAnimCurveChannel();
    channel->SetName("x");
    channel->m_curveType = eAnimCurveBezier;
    for (int i = 0; i < 2; ++i) {
        auto* p = new CCurvePoint();
        p->m_x = float(i);
        p->m_value = 0.5f * float(i);
        p->m_outX = 0.1f;
        channel->m_points.push_back(p);
    }
    curve->m_channels.push_back(channel);
    a->Add("curve", static_cast<VXObjectBase*>(curve));

    const State first = Save();
    // A change between the save and the load that the load must undo, or the second save would
    // differ.
    a->i_x = 50;
    ASSERT_TRUE(Load(first));
    const State second = Save();
    EXPECT_EQ(second.bytes, first.bytes);
    EXPECT_EQ(second.ids, first.ids);
    RValue* m = Var(a, "method");
    ASSERT_EQ(KIND_RValue(m), VALUE_OBJECT);
    EXPECT_EQ(static_cast<CScriptRef*>(m->pObj)->m_boundThis.pObj, a);
    auto* c = static_cast<CAnimCurve*>(Var(a, "curve")->pObj);
    ASSERT_EQ(c->m_channels.size(), 1u);
    EXPECT_EQ(c->m_channels[0]->m_points[1]->m_value, 0.5f);
}

TEST_F(RollbackSaveState, DamagedStatesAreRefusedWholeAndTheRoomStaysAsItWas)
{
    CInstance* a = Managed(1, 2);
    CInstance* b = Managed(3, 4);
    VXObjectBase* s = NewStruct();
    a->Add("s", s);
    b->Add("s", s);
    a->Add("friend", Ref(b->i_id));
    const State good = Save();
    a->i_x = 11;  // the room now differs from the state
    // The room as it stands before any damaged load; every refused load must leave it exactly like
    // this.
    const State before = Save();

    // Offsets into the first record (after frame, room and count).
    const size_t record = 16;
    // A record starts with 4 bytes of instance flags, then the object index.
    const size_t objectIndex = record + 4;
    // Finds a variable name with its terminating zero in the saved bytes and returns the offset
    // just past it, where that variable's value begins.
    auto find = [&](const char* name) {
        const auto it = std::search(good.bytes.begin(), good.bytes.end(), name, name + std::strlen(name) + 1);
        return size_t(it - good.bytes.begin()) + std::strlen(name) + 1;
    };
    const size_t sValue = find("s");           // kind word, null flag, object kind, ref kind, index
    const size_t friendValue = find("friend");  // kind word, instance index
    struct Case {
        const char* name;
        std::function<void(State&)> damage;
        std::string error;
    };
    // Overwrites 4 bytes at offset at with v.
    auto put = [](State& st, size_t at, int32_t v) { std::memcpy(st.bytes.data() + at, &v, 4); };
    const Case cases[] = {
        {"truncated", [](State& st) { st.bytes.resize(st.bytes.size() - 1); },
         "The state's input and random sections do not fit it."},
        {"cut in a record", [&](State& st) { st.bytes.resize(record + 40); }, "The instance count 2 does not fit the state."},
        {"count beyond the data", [&](State& st) { put(st, 12, 1 << 30); }, "The instance count 1073741824 does not fit the state."},
        {"negative count", [&](State& st) { put(st, 12, -1); }, "The instance count -1 does not fit the state."},
        {"flags of no live managed instance", [&](State& st) { put(st, record, 0x200001); },
         "Instance flags 0x200001 of a rollback record are not those of a live managed instance."},
        {"object missing", [&](State& st) { put(st, objectIndex, 99); }, "Object 99 of a rollback record does not exist."},
        {"unknown ref kind", [&](State& st) { st.bytes[sValue + 12] = 9; }, "Invalid ReferenceKind 9 (malformed input?)."},
        {"negative new index", [&](State& st) { put(st, sValue + 13, -4); }, "RefID -4 has no object (malformed input?)."},
        {"unknown object kind", [&](State& st) { put(st, sValue + 8, 77); }, "No idea how to create OBJECT_KIND=77."},
        {"unknown value kind", [&](State& st) { put(st, sValue, 4); }, "Invalid RValue in deserialisation."},
        {"instance index out of range", [&](State& st) { put(st, friendValue + 4, 2); },
         "Instance mapping is enabled but we tried to deserialise an out of range index. 2 is not in [0, 2]."},
        {"negative instance index", [&](State& st) { put(st, friendValue + 4, -1); },
         "Instance mapping is enabled but we tried to deserialise an out of range index. -1 is not in [0, 2]."},
        {"id table too short", [](State& st) { st.ids.resize(8); }, "The instance-id table of the state is damaged."},
        {"id table twice", [&](State& st) { std::memcpy(st.ids.data() + 8, st.ids.data() + 4, 4); },
         "The instance-id table of the state names an instance twice."},
    };
    // Each case damages a fresh copy of the good state; the error text must match, and a later
    // save must still give the before bytes, so a refused load changes nothing.
    for (const Case& c : cases) {
        State damaged = good;
        c.damage(damaged);
        const std::string error = testsupport::ErrorOf([&] { Load(damaged); });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(Save().bytes, before.bytes) << c.name;
    }
    // A seen-before reference to an index never made.
    State damaged = good;
    // The next "s" after the first one's value is b's variable, written as a reference to the
    // struct already seen.
    const size_t second = std::search(good.bytes.begin() + sValue, good.bytes.end(), "s", "s" + 2) - good.bytes.begin() + 2;
    // Points that reference at index 5, which no object in the state has.
    put(damaged, second + 13, 5);
    EXPECT_EQ(testsupport::ErrorOf([&] { Load(damaged); }), "RefID 5 has no object (malformed input?).");
    EXPECT_EQ(Save().bytes, before.bytes);
}

TEST_F(RollbackSaveState, UnsavableValuesAndLostInstancesRaiseTheirErrors)
{
    CInstance* a = Managed();
    CInstance* plain = Plain();
    RValue vec;
    vec.v64 = 0;
    vec.flags = 0;
    // A vec3 value, which the save cannot encode.
    vec.kind = VALUE_VEC3;
    *a->FindOrAllocValue("vec") = vec;
    EXPECT_EQ(testsupport::ErrorOf([] { Save(); }), "Can't serialize RValue with kind=4 (vec3).");
    // Makes the variable undefined so the following saves succeed.
    a->FindValue("vec")->kind = VALUE_UNDEFINED;

    // An instance value whose instance is gone when the load ends stays null.
    const int plainId = plain->i_id;
    a->Add("plain", static_cast<VXObjectBase*>(plain));
    const State s = Save();
    // Takes plain out of the room and frees it, so the saved reference has nothing to find.
    m_room.DeleteInstance(plain, true);
    m_room.m_Active.Remove(plain);
    delete plain;
    // The load reports the missing instance by id and by its object's index and name.
    EXPECT_EQ(testsupport::ErrorOf([&] { Load(s); }),
              "Couldn't find instance " + std::to_string(plainId) + " of object 1 (oPlain) referenced in rollback data.");
    EXPECT_EQ(KIND_RValue(Var(a, "plain")), VALUE_OBJECT);
    EXPECT_EQ(Var(a, "plain")->pObj, nullptr);
}

TEST_F(RollbackSaveState, APreferenceValueRoundTripsAndDamageIsRefused)
{
    VXObjectBase* s = NewStruct();
    s->Add("colour", "red");
    s->Add("size", 3.0);
    // Encodes one value on its own, not a whole state.
    const std::vector<uint8_t> bytes = Rollback::EncodeValue(ObjectRValue(s));
    RValue out;
    ASSERT_TRUE(Rollback::DecodeValue(bytes.data(), int(bytes.size()), out));
    ASSERT_EQ(KIND_RValue(&out), VALUE_OBJECT);
    EXPECT_STREQ(StringText(Var(out.pObj, "colour")), "red");
    // Encoding the decoded struct again gives the same bytes.
    EXPECT_EQ(Rollback::EncodeValue(out), bytes);
    FREE_RValue(&out);
    // Every prefix shorter than the full encoding, from empty up to one byte short, must fail to
    // decode.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(Rollback::DecodeValue(bytes.data(), int(n), out)) << n;
}

}  // namespace
