// Layer effects without drawing: the types and instances the manager makes for layers, the step
// and its enabled flags, the temporary-surface pool, the parameters, the fx built-ins and what the
// collector does with effects.
#include <cstring>
#include <functional>
#include <string>
#include "builtin/builtin_call.h"
#include "datafile/header.h"
#include "draw/surface.h"
#include "gfx/shader_resource.h"
#include "room/effect_shaders.h"
#include "room/effects.h"
#include "room/fx_builtins.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "platform/memory_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "value/ref_string.h"
#include "support/gl_context.h"
#include "value/gc_heap.h"
#include "value/method_call.h"

using namespace gctest;
using namespace builtintest::names;

namespace {

// The effect methods below bump these counters; SetUp resets all three.
int g_steps = 0, g_cleanups = 0, g_roomStarts = 0;

void CountStep(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_steps; }
void CountCleanup(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_cleanups; }
void CountRoomStart(RValue&, CInstance*, CInstance*, int, RValue*) { ++g_roomStarts; }

// Stands in for the game's constructor scripts: only "_effect_wave" exists.
VXObjectBase* WaveConstructor(const char* script, CInstance*)
{
    // Any other script name yields no object, so the types built on it fail.
    if (std::strcmp(script, "_effect_wave") != 0) return nullptr;
    VXObjectBase* wave = NewStructObj();
    // The manager finds the step, cleanup and room_start members by name, as the counting tests
    // show.
    wave->Add("step", ObjectValue(NewMethod(&CountStep)));
    wave->Add("cleanup", ObjectValue(NewMethod(&CountCleanup)));
    wave->Add("room_start", ObjectValue(NewMethod(&CountRoomStart)));
    return wave;
}

// Passed to ObjectBase_SetGameRunning in the collector test; it reports true on every call.
bool Running() { return true; }

// A number result of any number kind.
double Number(const Val& v) { return REAL_RValue(&v.v); }

class Effects : public Heap {
protected:
    void SetUp() override
    {
        Heap::SetUp();
        VX_REQUIRE_GL();
        g_isOstrel = true;
        g_steps = g_cleanups = g_roomStarts = 0;
        // Calls given a null room act on this room, as the tests that pass nullptr show.
        Run_Room = &m_room;
        g_EffectsManager.m_construct = &WaveConstructor;
        // The blur shader sits at table index 0, which the first test relies on; it has no
        // registered description.
        ASSERT_TRUE(effecttest::MakeShaders({{"_filter_blur_shader", effecttest::kPass}, {"_filter_invert_shader", effecttest::kInvert}}));
        // Only the invert type has described parameters: tint, steps and pattern.
        EffectInfo_Add("_filter_invert", effecttest::kInvertInfo);
    }
    void TearDown() override
    {
        g_EffectsManager.Clean();
        g_EffectsManager.m_construct = nullptr;
        CLayerManager::m_nTargetRoom = -1;
        Run_Room = nullptr;
        CLayerManager::CleanRoomLayers(&m_room);
        Room_Free();
        // Effects run their disposal as they are freed, which wants the game's objects still in
        // place: they go before the heap is taken down.
        DoFullGC();
        Shader_FreeTable();
        EffectInfo_Clear();
        Heap::TearDown();
        // The prototype lived on the heap that has just gone, so the next test makes a new one.
        g_pFilterHostPrototype = nullptr;
    }
    // A new effect as a script value, as fx_create answers it.
    Val Fx(const char* name) { return Call(F_FXCreate, {name}); }
    // Null when the value holds no effect.
    static EffectInstance* Of(const Val& v) { return EffectsManager::EffectOf(&v.v); }

    CRoom m_room;
};

// "filter_blur" becomes type "_filter_blur" with shader "_filter_blur_shader", and "effect_wave"
// becomes script "_effect_wave".
TEST_F(Effects, LayerNamesMakeUpFilterAndEffectTypes)
{
    CLayer* blur = CLayerManager::AddLayer(&m_room, 10, "filter_blur");
    CLayer* wave = CLayerManager::AddLayer(&m_room, 20, "effect_wave");
    CLayer* missing = CLayerManager::AddLayer(&m_room, 30, "filter_missing");
    CLayer* plain = CLayerManager::AddLayer(&m_room, 40, "plain");
    g_EffectsManager.SetupRoomEffects(nullptr);

    EffectInstance* b = EffectsManager::EffectOf(&blur->m_effect);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_pInfo->name, "_filter_blur");
    EXPECT_EQ(b->m_pInfo->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(b->m_pInfo->shaderOrScript, "_filter_blur_shader");
    ASSERT_EQ(b->m_pInner->m_kind, OBJECT_KIND_FILTER_HOST);
    EXPECT_EQ(static_cast<FilterHost*>(b->m_pInner)->m_pShader, g_ShaderArray[0]);
    EXPECT_STREQ(b->m_pInner->m_class, "FilterHost");
    EXPECT_STREQ(b->m_pInner->m_prototype->m_class, "FilterHostPrototype");

    EffectInstance* w = EffectsManager::EffectOf(&wave->m_effect);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_pInfo->name, "_effect_wave");
    EXPECT_EQ(w->m_pInfo->kind, EFFECT_KIND_EFFECT);
    // Script effects get a disposal member and a single-layer flag that starts at int 0.
    EXPECT_NE(ObjectMember(w->m_pInner, "@@Dispose@@"), nullptr);
    const RValue* single = ObjectMember(w->m_pInner, "qsAffectsSingleLayerOnly");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(KIND_RValue(single), VALUE_INT32);
    EXPECT_EQ(single->v32, 0);

    // No shader of the expected name, or no effect name: no effect.
    EXPECT_EQ(KIND_RValue(&missing->m_effect), VALUE_UNDEFINED);
    EXPECT_EQ(KIND_RValue(&plain->m_effect), VALUE_UNDEFINED);
    // Only layers that got an effect are listed, in the order they were added.
    ASSERT_EQ(m_room.m_EffectLayerIDs.m_Count, 2);
    EXPECT_EQ(m_room.m_EffectLayerIDs.m_pData[0], blur->m_id);
    EXPECT_EQ(m_room.m_EffectLayerIDs.m_pData[1], wave->m_id);

    // A second set-up leaves the effects the layers have.
    g_EffectsManager.SetupRoomEffects(&m_room);
    // The same instance, not a replacement.
    EXPECT_EQ(EffectsManager::EffectOf(&blur->m_effect), b);
    EXPECT_EQ(m_room.m_EffectLayerIDs.m_Count, 2);

    g_EffectsManager.ExecuteEffectEventsForRoom("room_start", nullptr, false);
    // Only the wave's struct counts room_start; the filter host has no such member.
    EXPECT_EQ(g_roomStarts, 1);
    g_EffectsManager.CleanRoomEffects(nullptr);
    EXPECT_EQ(KIND_RValue(&wave->m_effect), VALUE_UNDEFINED);
    // Cleaning leaves the layer undefined and empties the room's list.
    EXPECT_EQ(m_room.m_EffectLayerIDs.m_Count, 0);
}

// The room data's effect record of a layer: its type, parameters and single-layer flag.
CLayerEffectInfo* Record(const char* type, bool single, const char* param, std::initializer_list<float> values)
{
    // Builds the record a layer carries from room data: one float parameter holding as many
    // elements as values are given.
    auto* info = new CLayerEffectInfo();
    info->m_pName = VXStrDup(type);
    info->m_bSingleLayerOnly = single;
    info->m_numParams = 1;
    info->m_pParams = static_cast<LayerEffectParam*>(MemoryManager::Alloc(sizeof(LayerEffectParam), __FILE__, __LINE__, true));
    LayerEffectParam& p = info->m_pParams[0];
    p.m_pName = VXStrDup(param);
    p.m_type = FAE_PARAM_FLOAT;
    p.m_elements = static_cast<int32_t>(values.size());
    p.m_pValues = MemoryManager::Alloc(sizeof(float) * values.size(), __FILE__, __LINE__, true);
    std::copy(values.begin(), values.end(), static_cast<float*>(p.m_pValues));
    return info;
}

TEST_F(Effects, GameStartGivesTheRoomsTheirEffectsAndGameEndTakesThemAway)
{
    CRoom* room = Room_Data(Room_Add());
    CLayer* recorded = CLayerManager::AddLayer(room, 10, "Recorded");
    // The record's type applies, even though the layer name names no effect.
    recorded->m_pInitialEffectInfo = Record("_filter_invert", true, "tint", {0.1f, 0.2f, 0.3f, 0.4f});
    CLayer* named = CLayerManager::AddLayer(room, 20, "filter_blur");
    CLayer* failing = CLayerManager::AddLayer(room, 30, "Failing");
    // An unknown recorded type leaves the layer without an effect.
    failing->m_pInitialEffectInfo = Record("no_such_type", false, "tint", {1});

    // Init sets up the effects of every room in the room table, not just the running room.
    g_EffectsManager.Init();
    ASSERT_TRUE(g_EffectsManager.m_initialised);
    ASSERT_NE(g_EffectsManager.m_pScriptInstance, nullptr);
    EffectInstance* r = EffectsManager::EffectOf(&recorded->m_effect);
    ASSERT_NE(r, nullptr);
    const RValue* tint = r->GetVar("tint");
    ASSERT_NE(tint, nullptr);
    ASSERT_EQ(KIND_RValue(tint), VALUE_ARRAY);
    // The recorded values fill the tint array: index 3 holds 0.4.
    EXPECT_FLOAT_EQ(static_cast<float>(REAL_RValue(Array_GetEntry(tint->pArray, 3))), 0.4f);
    EXPECT_EQ(r->GetVar("qsAffectsSingleLayerOnly")->v32, 1);
    // The record's values replace the type's defaults; the others keep theirs.
    EXPECT_EQ(REAL_RValue(r->GetVar("steps")), 3.0);
    EXPECT_TRUE(EffectsManager::IsRValueAnEffect(&named->m_effect));
    EXPECT_EQ(KIND_RValue(&failing->m_effect), VALUE_UNDEFINED);
    // The failing layer is not listed.
    EXPECT_EQ(room->m_EffectLayerIDs.m_Count, 2);

    // A running copy shares the effects and lists their layers.
    CRoom copy;
    // The copy points at the same effect object.
    copy.Assign(room, false, true);
    EXPECT_EQ(EffectsManager::EffectOf(&CLayerManager::GetLayerFromID(&copy, recorded->m_id)->m_effect), r);
    EXPECT_EQ(copy.m_EffectLayerIDs.m_Count, 2);
    // The copy's layers are cleaned before it goes out of scope.
    CLayerManager::CleanRoomLayers(&copy);

    g_EffectsManager.Clean();
    EXPECT_FALSE(g_EffectsManager.m_initialised);
    EXPECT_EQ(g_EffectsManager.m_pScriptInstance, nullptr);
    EXPECT_EQ(KIND_RValue(&recorded->m_effect), VALUE_UNDEFINED);
    // Clean empties the room's list as well as the layers.
    EXPECT_EQ(room->m_EffectLayerIDs.m_Count, 0);
    // The next game start sets them up again.
    g_EffectsManager.Init();
    EXPECT_TRUE(EffectsManager::IsRValueAnEffect(&named->m_effect));
}

TEST_F(Effects, EffectIdsCountUpAndWrapToZero)
{
    // The id is incremented before it is handed out: 41 gives 42.
    g_CurrEffectID = 41;
    EXPECT_EQ(Of(Fx("_effect_wave"))->m_id, 42);
    g_CurrEffectID = 2147483646;
    // After 2147483647 (the int32 maximum), the next id is 0.
    EXPECT_EQ(GetNextEffectID(), 2147483647);
    EXPECT_EQ(GetNextEffectID(), 0);
    EXPECT_EQ(GetNextEffectID(), 1);
}

TEST_F(Effects, DisablingTakesEffectAtTheNextStepAndASharedEffectStepsOnce)
{
    CLayer* a = CLayerManager::AddLayer(&m_room, 10, "a");
    CLayer* b = CLayerManager::AddLayer(&m_room, 20, "b");
    Val fx = Fx("_effect_wave");
    Call(F_LayerSetFX, {"a", fx});
    // One instance on two layers.
    Call(F_LayerSetFX, {"b", fx});
    g_EffectsManager.StepEffectsForRoom(nullptr);
    EXPECT_EQ(g_steps, 1);  // two layers, one instance

    Call(F_LayerEnableFX, {"a", 0.0});
    Call(F_LayerEnableFX, {"b", 0.0});
    // The query already reports the new setting.
    EXPECT_EQ(Number(Call(F_LayerFXIsEnabled, {"a"})), 0.0);
    // Still drawn until the manager's next step.
    EXPECT_TRUE(a->m_effectEnabled);
    g_EffectsManager.StepEffectsForRoom(nullptr);
    EXPECT_FALSE(a->m_effectEnabled);
    // With both layers disabled, the step calls nothing.
    EXPECT_EQ(g_steps, 1);

    Call(F_LayerEnableFX, {"b", 1.0});
    b->m_visible = false;
    g_EffectsManager.StepEffectsForRoom(nullptr);
    // b is enabled again but hidden, so it is still not stepped.
    EXPECT_EQ(g_steps, 1);  // hidden layers are not stepped
    b->m_visible = true;
    g_EffectsManager.StepEffectsForRoom(nullptr);
    EXPECT_EQ(g_steps, 2);
}

TEST_F(Effects, TemporarySurfacesAreReusedAndFreedWhenUnused)
{
    EffectsManager& m = g_EffectsManager;
    const int64_t created = m.m_surfacesCreated;
    // The first surface is still in use, so the same size makes a second one.
    const int first = m.AcquireTempSurface(32, 16);
    const int second = m.AcquireTempSurface(32, 16);
    EXPECT_NE(first, second);
    m.ReleaseTempSurface(first);
    // The release only becomes available for reuse after a step.
    m.StepEffectsForRoom(nullptr);
    // Released last frame: the same size takes it again.
    EXPECT_EQ(m.AcquireTempSurface(32, 16), first);
    // A different size never takes the released 32 × 16 surface.
    EXPECT_NE(m.AcquireTempSurface(16, 16), first);
    // Three surfaces have been created: the two 32 × 16 and the 16 × 16.
    EXPECT_EQ(m.m_surfacesCreated - created, 3);

    // Once warm, a frame that borrows and gives back creates nothing.
    for (int frame = 0; frame < 5; ++frame) {
        m.ReleaseTempSurface(first);
        m.StepEffectsForRoom(nullptr);
        EXPECT_EQ(m.AcquireTempSurface(32, 16), first);
    }
    EXPECT_EQ(m.m_surfacesCreated - created, 3);

    // Not taken again in the two frames after its release: freed at the next step.
    m.ReleaseTempSurface(second);
    // After two steps the surface still exists; the third step frees it.
    m.StepEffectsForRoom(nullptr);
    m.StepEffectsForRoom(nullptr);
    EXPECT_TRUE(GR_Surface_Exists(second));
    m.StepEffectsForRoom(nullptr);
    EXPECT_FALSE(GR_Surface_Exists(second));
    // What remains is `first` and the 16 × 16 surface.
    EXPECT_EQ(m.m_tempSurfaces.size(), 2u);
    // A second release of a surface not in use changes nothing.
    m.ReleaseTempSurface(first);
    m.ReleaseTempSurface(first);
    EXPECT_EQ(m.m_tempSurfaces.size(), 2u);
}

TEST_F(Effects, ParameterDefaultsFillTheInnerObject)
{
    // Four elements but only three defaults given.
    EffectInfo_Add("_effect_params", R"({"name":"_effect_params","type":"effect","parameters":[
        {"name":"colour","type":"float","elements":4,"defaults":[1,2,3]},
        {"name":"count","type":"int","elements":1,"default":7},
        {"name":"on","type":"bool","elements":1,"default":true},
        {"name":"image","type":"sampler","elements":1,"default":"no_such_sprite"}]})");
    // An empty struct for any name, so every member comes from the defaults.
    g_EffectsManager.m_construct = [](const char*, CInstance*) { return NewStructObj(); };
    Val fx = Fx("_effect_params");
    EffectInstance* e = Of(fx);
    ASSERT_NE(e, nullptr);
    const RValue* colour = e->GetVar("colour");
    ASSERT_NE(colour, nullptr);
    ASSERT_EQ(KIND_RValue(colour), VALUE_ARRAY);
    ASSERT_EQ(colour->pArray->length, 4);
    const double expected[4] = {1, 2, 3, 0};
    // The missing fourth default reads as 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(REAL_RValue(Array_GetEntry(colour->pArray, i)), expected[i]) << i;
    struct Scalar {
        const char* name;
        uint32_t kind;
        double value;
    };
    // A bool default is stored as int 1, and a sampler whose sprite does not exist as int -1.
    for (const Scalar& s : {Scalar{"count", VALUE_INT32, 7}, Scalar{"on", VALUE_INT32, 1}, Scalar{"image", VALUE_INT32, -1}}) {
        const RValue* v = e->GetVar(s.name);
        ASSERT_NE(v, nullptr) << s.name;
        EXPECT_EQ(KIND_RValue(v), s.kind) << s.name;
        EXPECT_EQ(REAL_RValue(v), s.value) << s.name;
    }
}

TEST_F(Effects, ParametersThroughTheBuiltIns)
{
    Val fx = Fx("_filter_invert");
    ASSERT_NE(Of(fx), nullptr);
    EXPECT_EQ(Text(Call(F_FXGetName, {fx})), "_filter_invert");

    Val names = Call(F_FXGetParameterNames, {fx});
    ASSERT_EQ(names.Kind(), VALUE_ARRAY);
    // Parameters come back in declaration order, so pattern is at index 2.
    ASSERT_EQ(names.v.pArray->length, 3);
    EXPECT_STREQ(StringText(Array_GetEntry(names.v.pArray, 2)), "pattern");

    // Four values make a new array; one array is stored itself.
    Call(F_FXSetParameter, {fx, "tint", 1, 2, 3, 4});
    Val tint = Call(F_FXGetParameter, {fx, "tint"});
    ASSERT_EQ(tint.Kind(), VALUE_ARRAY);
    ASSERT_EQ(tint.v.pArray->length, 4);
    EXPECT_EQ(REAL_RValue(Array_GetEntry(tint.v.pArray, 3)), 4.0);
    RefDynamicArrayOfRValue* own = NewArrayObj();
    SetElement(own, 0, Real(9));
    Val ownValue(ArrayValue(own));
    Array_IncRef(own);
    Call(F_FXSetParameter, {fx, "tint", ownValue});
    // An array passed alone is stored as that very array object.
    EXPECT_EQ(Call(F_FXGetParameter, {fx, "tint"}).v.pArray, own);
    // A name that is no parameter writes nothing.
    Call(F_FXSetParameter, {fx, "nothing", 5});
    EXPECT_EQ(Of(fx)->GetVar("nothing"), nullptr);
    // Reading an unknown name yields -1.
    EXPECT_EQ(Number(Call(F_FXGetParameter, {fx, "nothing"})), -1.0);

    // The parameter struct is a copy until it is written back; its other members are ignored.
    Val params = Call(F_FXGetParameters, {fx});
    ASSERT_EQ(params.Kind(), VALUE_OBJECT);
    EXPECT_STREQ(params.v.pObj->m_class, "EffectParameterObject");
    EXPECT_STREQ(params.v.pObj->m_prototype->m_class, "[[EffectParameterObject]]");
    params.v.pObj->Add("steps", 11);
    params.v.pObj->Add("other", 12);
    // Changes to the struct do not reach the effect before the write-back.
    EXPECT_EQ(Number(Call(F_FXGetParameter, {fx, "steps"})), 3.0);
    Call(F_FXSetParameters, {fx, params});
    EXPECT_EQ(Number(Call(F_FXGetParameter, {fx, "steps"})), 11.0);
    // The write-back copies declared parameters only.
    EXPECT_EQ(Of(fx)->GetVar("other"), nullptr);

    EXPECT_EQ(Number(Call(F_FXGetSingleLayer, {fx})), 0.0);
    Call(F_FXSetSingleLayer, {fx, 1.0});
    EXPECT_EQ(Number(Call(F_FXGetSingleLayer, {fx})), 1.0);
    // The flag set from a real is stored as an int32.
    EXPECT_EQ(Of(fx)->GetVar("qsAffectsSingleLayerOnly")->kind & KIND_MASK, VALUE_INT32);
}

TEST_F(Effects, BuiltInEdgeCases)
{
    CLayer* layer = CLayerManager::AddLayer(&m_room, 10, "plain");
    struct Case {
        const char* what;
        std::function<Val()> call;
        double result;
    };
    const Case cases[] = {
        {"missing layer is enabled", [] { return Call(F_LayerFXIsEnabled, {"nowhere"}); }, 1.0},
        {"no effect on the layer", [] { return Call(F_LayerGetFX, {"plain"}); }, -1.0},
        {"unknown type without shader", [] { return Call(F_FXCreate, {"unknown"}); }, -1.0},
        {"clear on a missing layer", [] { return Call(F_LayerClearFX, {"nowhere"}); }, -1.0},
        {"enable on a missing layer", [] { return Call(F_LayerEnableFX, {"nowhere", 1.0}); }, -1.0},
    };
    // Missing layers and effects give -1, except the enabled query, which reports 1.
    for (const Case& c : cases) EXPECT_EQ(Number(c.call()), c.result) << c.what;

    struct Error {
        std::function<void()> call;
        const char* text;
    };
    const Error errors[] = {
        {[] { Call(F_LayerSetFX, {"nowhere", 5}); }, "layer_set_fx() - second parameter should be an FX object"},
        {[] { Call(F_FXGetName, {5}); }, "fx_get_name() - parameter should be an FX object"},
        {[] { Call(F_FXSetParameter, {5, "a", 1}); }, "fx_set_parameter() - first parameter should be an FX object"},
        {[] { Call(F_FXSetParameter, {5, "a"}); }, "fx_set_parameter() - wrong number of arguments"},
        {[] { Call(F_FXCreate, {}); }, "fx_create() - wrong number of arguments"},
        {[] { Call(F_LayerFXIsEnabled, {}); }, "layer_fx_is_enabled() - wrong number of arguments"},
        {[] { Call(F_LayerClearFX, {}); }, "layer_clear_fx() - wrong number of arguments"},
        {[this] { Call(F_FXSetParameters, {Fx("_filter_invert"), 5}); },
         "fx_set_parameters() - second parameter should be a parameter struct"},
    };
    // Each call must raise exactly this error text.
    for (const Error& e : errors) EXPECT_EQ(ErrorOf(e.call), e.text);

    // Set, read back and clear.
    Val fx = Fx("_filter_invert");
    // The layer is found by id here and by name below.
    Call(F_LayerSetFX, {layer->m_id, fx});
    // Name lookup ignores case.
    EXPECT_EQ(Call(F_LayerGetFX, {"PLAIN"}).v.pObj, fx.v.pObj);
    EXPECT_EQ(m_room.m_EffectLayerIDs.m_Count, 1);
    Call(F_LayerClearFX, {"plain"});
    EXPECT_EQ(KIND_RValue(&layer->m_effect), VALUE_UNDEFINED);
    // Clearing also removes the layer from the room's effect list.
    EXPECT_EQ(m_room.m_EffectLayerIDs.m_Count, 0);
}

TEST_F(Effects, ALayerKeepsItsEffectThroughCollectionsAndCleanupRunsBeforeFree)
{
    // The collector is told the game is running; the previous hook is restored at the end.
    const auto previous = ObjectBase_SetGameRunning(&Running);
    CLayerManager::AddLayer(&m_room, 10, "held");
    VXObjectBase *held = nullptr, *inner = nullptr;
    {
        Val fx = Fx("_filter_invert");
        held = fx.v.pObj;
        inner = Of(fx)->m_pInner;
        // When the scope ends, the layer's reference is the only one left.
        Call(F_LayerSetFX, {"held", fx});
    }
    VXObjectBase* loose = nullptr;
    {
        Val fx = Fx("_effect_wave");
        // Nothing holds the wave once this scope ends.
        loose = Of(fx)->m_pInner;
    }
    // Three full collections.
    for (int i = 0; i < 3; ++i) DoFullGC();
    EXPECT_TRUE(Alive(held));
    EXPECT_TRUE(Alive(inner));
    EXPECT_FALSE(Alive(loose));
    // The loose wave's cleanup ran once before it was freed; the held effect was not freed.
    EXPECT_EQ(g_cleanups, 1);
    ObjectBase_SetGameRunning(previous);
}

}  // namespace
