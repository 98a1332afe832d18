// The layer built-ins: the conventions they share (counts, the room acted on, layers by name or
// id, elements by id and kind) and each family's edge cases.
#include "room/room_fixture.h"  // first: the call helpers below expect gtest
#include <memory>
#include "builtin/builtin_call.h"
#include "draw/draw_color.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "room/layer_builtins.h"
#include "room/layer_draw.h"
#include "room/legacy_backgrounds.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"

using namespace roomtest;
using namespace builtintest::names;
using dstest::Native;

namespace {

// The reals of an array result, which is freed (no collector runs here).
std::vector<double> Numbers(Val&& v)
{
    std::vector<double> out;
    // A result that is not an array, such as a plain real, yields an empty vector and is left
    // unfreed.
    if (v.Kind() != VALUE_ARRAY) return out;
    // Entries are read through their real field without checking their kind, so callers pass only
    // arrays of reals.
    for (int i = 0; i < v.v.pArray->length; ++i) out.push_back(Array_GetEntry(v.v.pArray, i)->val);
    // v is moved in, so the caller's temporary array is released here and must not be read after
    // the call.
    dstest::FreeArrays({&v});
    return out;
}

// Runs f with stdout captured and returns what it printed, so a test can check the console line a
// built-in writes when it fails softly; an empty string means it printed nothing.
std::string Console(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Sprites 0 and 1 in a table of their own while the object lives.
struct TwoSprites {
    // The table that was global before is kept in saved and put back by the destructor, so each
    // test sees only these two sprites.
    TwoSprites()
    {
        saved = g_SpriteTable;
        // The new table points into this object's own arrays, so the object must outlive every use
        // of the table and must not be copied or moved.
        g_SpriteTable = SSpriteTable{2, slots, names, 2};
    }
    ~TwoSprites()
    {
        // Clears any sequence pointer a test stored in these sprites, such as the fixture address
        // the sequence-index test sets, before the earlier table returns.
        sprites[0].m_sequence = sprites[1].m_sequence = nullptr;
        g_SpriteTable = saved;
    }
    CSprite sprites[2];
    // Slot i points at sprites[i], so Sprite_Data(0) and Sprite_Data(1) reach these two objects.
    CSprite* slots[2] = {&sprites[0], &sprites[1]};
    char* names[2] = {};
    SSpriteTable saved;
};

// Each test gets a fresh room that is both an indexed definition and the running room, and
// layer-manager globals are reset afterwards; instances made here live in m_instances and are
// registered by id so the built-ins can find them.
class LayerBuiltins : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        // Script errors are made to throw, so ErrorOf can return their text.
        testsupport::ScriptErrorsThrow();
        CLayerManager::Init();
        m_index = Room_Add();
        m_room = Room_Data(m_index);
        // The same room is the definition at m_index and Run_Room, so built-ins acting on the
        // current room and those given this room as target see the same layers, unless a test
        // points Run_Room elsewhere.
        Run_Room = m_room;
    }
    void TearDown() override
    {
        // Every global a test may change is reset here: the running room, the target room, the
        // forced draw depth, and the queued depth and activation changes.
        Run_Room = nullptr;
        CLayerManager::m_nTargetRoom = -1;
        CLayerManager::m_ForceDepth = false;
        CLayerManager::m_ForcedDepth = 0.0f;
        g_InstanceChangeDepth.Clear();
        g_InstanceActivateDeactive.Clear();
        RoomFixture::TearDown();
        g_ID2Instance.Clear();
        // Frees the shared script instance that setting a layer script may create.
        FreeLayerScriptInstance();
    }

    CInstance* Make(int id, int object = 0)
    {
        // The instance starts at (0, 0) and is owned by the fixture until it is destroyed or the
        // vector is cleared.
        m_instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, id, object, false));
        // Registered under its id, which is how built-ins given an instance id find it.
        g_ID2Instance.Insert(id, m_instances.back().get());
        return m_instances.back().get();
    }

    CInstance* OnLayer(CLayer* layer, int id, int object = 0)
    {
        CInstance* inst = Make(id, object);
        CLayerManager::AddInstanceToLayer(m_room, layer, inst);
        return inst;
    }

    // Truncates the real a built-in returns, as element and layer ids are whole numbers.
    int Id(const Val& v) { return static_cast<int>(Num(v)); }

    int m_index = -1;
    CRoom* m_room = nullptr;
    std::vector<std::unique_ptr<CInstance>> m_instances;
};

TEST(LayerShared, DepthClampAndScriptValueCheck)
{
    testsupport::ScriptErrorsThrow();
    // Depths are clamped to plus or minus 16000: 20000 falls to 16000, -16000 stays, and -20000
    // rises to -16000.
    EXPECT_EQ(ClampDepth(20000.0f), 16000.0f);
    EXPECT_EQ(ClampDepth(-16000.0f), -16000.0f);
    EXPECT_EQ(ClampDepth(-20000.0f), -16000.0f);
    EXPECT_EQ(ErrorOf([] {
                  // A real, here -1, passes the script check: it returns true and raises nothing.
                  const RValue v = Val(-1).v;
                  EXPECT_TRUE(ValidateValidScriptValue(&v, "f"));
              }),
              "<no error>");
    Val text("s");
    // A string fails, and the error names the caller given as the second argument.
    EXPECT_EQ(ErrorOf([&] { ValidateValidScriptValue(&text.v, "layer_script_end"); }),
              "layer_script_end :: invalid script reference");
    GR_Depth = 7.0f;
    // With no instance the depth is GR_Depth; with one it is that instance's i_depth.
    EXPECT_EQ(GetInstanceDepth(nullptr), 7.0f);
    CInstance inst(0, 0, 1, 0, false);
    inst.i_depth = -3.0f;
    EXPECT_EQ(GetInstanceDepth(&inst), -3.0f);
}

TEST_F(LayerBuiltins, LayersAreFoundByNameWithoutCaseOrById)
{
    CLayer* background = CLayerManager::AddLayer(m_room, 10, "background");
    CLayer* five = CLayerManager::AddLayer(m_room, 0, "5");
    five->m_visible = false;
    // The lookup ignores case, so 'Background' finds 'background'; an unknown name gives -1.
    EXPECT_EQ(Num(Call(F_LayerGetId, {"Background"})), background->m_id);
    EXPECT_EQ(Num(Call(F_LayerGetId, {"nothing"})), -1);
    // A string is taken as a name even when it reads as a number, so '5' finds the hidden layer
    // named 5 and yields 0.
    EXPECT_EQ(Num(Call(F_LayerGetVisible, {"5"})), 0);  // by name
    // By id 5: no such layer, so the default and a console line.
    EXPECT_EQ(Console([] { EXPECT_EQ(Num(Call(F_LayerGetVisible, {5})), 0); }),
              "layer_get_visible() - could not find specified layer in current room\n");
    const Val name = Call(F_LayerGetName, {"BACKGROUND"});
    // The name comes back as stored, not in the case it was asked for.
    EXPECT_EQ(Text(name), "background");
    // A missing name prints a line and returns -1.
    EXPECT_EQ(Console([] { EXPECT_EQ(Num(Call(F_LayerGetName, {"missing"})), -1); }),
              "layer_get_name() - layer not found in current room\n");
    // Unlike the visibility and name getters, the x getter returns 0 for a missing layer and
    // prints nothing.
    EXPECT_EQ(Console([] { EXPECT_EQ(Num(Call(F_LayerGetX, {"missing"})), 0); }), "");
}

TEST_F(LayerBuiltins, WrongCountsRaiseTheOwnTexts)
{
    // One built-in, arguments of a count it refuses, and the exact text it must raise.
    struct Case {
        Native f;
        std::vector<Val> args;
        const char* text;
    };
    const std::vector<Case> cases = {
        {F_LayerX, {1}, "layer_x() - wrong number of arguments"},
        {F_LayerGetIdAtDepth, {}, "layer_get_id_at_depth() - takes a single argument"},
        {F_LayerCreate, {}, "layer_create() - must have at least 1 argument"},
        {F_LayerDestroyInstances, {}, "layer_destroy_instances() - takes one argument"},
        {F_LayerGetAll, {1}, "layer_get_all() - doesn't take any arguments"},
        {F_LayerGetAllElements, {}, "layer_get_all_elements() - takes one argument"},
        {F_LayerGetName, {}, "layer_get_name() - takes a layer name or ID"},
        {F_LayerDepth, {1}, "layer_depth() - wrong number of parameters"},
        {F_LayerGetElementLayer, {}, "layer_get_element_layer() - takes a single parameter"},
        {F_LayerGetElementType, {}, "layer_get_element_type() - takes a single parameter"},
        {F_LayerElementMove, {1}, "layer_element_move() - takes two parameters"},
        {F_LayerForceDrawDepth, {1}, "layer_force_draw_depth() - takes two parameters"},
        {F_LayerTileExists, {}, "layer_tile_exists() - takes one or two parameters"},
        {F_LayerTileCreate, {1}, "layer_tile_create() - wrong number of arguments"},
        {F_LayerTileRegion, {1}, "layer_tile_region() - wrong number of arguments"},
        {F_LayerTileGetRegion, {}, "layer_tile_get_region() - wrong number of arguments"},
        {F_LayerTileX, {1}, "\"layer_tile_x\"() - wrong number of arguments"},
        {F_LayerTileGetVisible, {}, "\"layer_tile_get_visible\"() - wrong number of arguments"},
        {F_LayerBackgroundSprite, {1}, "layer_background_sprite() - wrong number of arguments"},
        {F_LayerSpriteGetAlpha, {}, "layer_sprite_get_alpha() - wrong number of arguments"},
        {F_LayerHasInstance, {1}, "layer_has_instance() - wrong number of arguments"},
    };
    // Each built-in has its own wording; the tile x and visibility ones put their names in quotes.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { builtintest::CallArgs(c.f, c.args); }), c.text);
    // The second default once the count passed.
    EXPECT_EQ(Num(Call(F_LayerBackgroundGetVisible, {12345})), 1);
}

TEST_F(LayerBuiltins, CreatingListingAndDepths)
{
    // New layer ids follow m_CurrentLayerID: 25 gives 26, and an unnamed layer is called '_layer_'
    // plus that id in hex, 26 being 0x1a.
    CLayerManager::m_CurrentLayerID = 25;
    const int made = Id(Call(F_LayerCreate, {100}));
    EXPECT_EQ(made, 26);
    EXPECT_EQ(Text(Call(F_LayerGetName, {made})), "_layer_1a");
    const int hud = Id(Call(F_LayerCreate, {100, "HUD"}));
    EXPECT_EQ(Text(Call(F_LayerGetName, {"hud"})), "HUD");
    // A dynamic layer at depth 100 is left out of both listings below, which hold only the two
    // layers made by layer_create.
    CLayer* dyn = CLayerManager::AddDynamicLayer(m_room, 100);
    EXPECT_EQ(Numbers(Call(F_LayerGetAll, {})), (std::vector<double>{double(made), double(hud)}));
    EXPECT_EQ(Numbers(Call(F_LayerGetIdAtDepth, {100})), (std::vector<double>{double(made), double(hud)}));
    // No layer at depth 7 gives an array holding -1, not an empty array.
    EXPECT_EQ(Numbers(Call(F_LayerGetIdAtDepth, {7})), std::vector<double>{-1});
    (void)dyn;

    // The same depth queues nothing; another moves every live instance once.
    CLayer* layer = CLayerManager::GetLayerFromID(m_room, made);
    CInstance* a = OnLayer(layer, 100001);
    CInstance* b = OnLayer(layer, 100002);
    // Depth 100 is the layer's depth already, so no instance is queued.
    Call(F_LayerDepth, {made, 100});
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 0);
    Call(F_LayerDepth, {made, 40});
    // Two changes still leave two queued entries for two instances, so an instance already queued
    // is not queued again, and each ends at the last depth given.
    Call(F_LayerDepth, {made, 50});
    EXPECT_EQ(a->i_depth, 50.0f);
    EXPECT_EQ(b->i_depth, 50.0f);
    EXPECT_EQ(g_InstanceChangeDepth.m_Count, 2);
    EXPECT_EQ(Num(Call(F_LayerGetDepth, {made})), 50);

    // The forced depth 20000.7 is clamped to 16000 like any other depth.
    Call(F_LayerForceDrawDepth, {true, 20000.7});
    EXPECT_EQ(Num(Call(F_LayerGetForcedDepth, {})), 16000);
    EXPECT_EQ(Num(Call(F_LayerIsDrawDepthForced, {})), 1);

    EXPECT_EQ(Console([&] { Call(F_LayerDestroy, {made}); }), "");
    EXPECT_EQ(Num(Call(F_LayerExists, {made})), 0);
    // Destroying an existing layer prints nothing; destroying it again prints that it is missing.
    EXPECT_EQ(Console([&] { Call(F_LayerDestroy, {made}); }), "layer_destroy() - layer not found in current room\n");
}

TEST_F(LayerBuiltins, PropertiesAndScripts)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "l");
    struct Case {
        Native set, get;
        double value;
    };
    const Case cases[] = {{F_LayerX, F_LayerGetX, 3.5}, {F_LayerY, F_LayerGetY, -2},
                          {F_LayerHSpeed, F_LayerGetHSpeed, 1.25}, {F_LayerVSpeed, F_LayerGetVSpeed, 4},
                          {F_LayerShader, F_LayerGetShader, 3}};
    for (const Case& c : cases) {
        // Setters get the name in another case, 'L', and getters the id, so both lookups must
        // reach the same layer; fractions come back unchanged.
        Call(c.set, {"L", c.value});
        EXPECT_EQ(Num(Call(c.get, {layer->m_id})), c.value);
    }
    Call(F_LayerSetVisible, {"l", false});
    EXPECT_FALSE(layer->m_visible);

    // A begin script of -1 is stored as -1 and creates no script instance.
    Call(F_LayerScriptBegin, {"l", -1});
    EXPECT_EQ(CLayerManager::m_pScriptInstance, nullptr);
    EXPECT_EQ(Num(Call(F_LayerGetScriptBegin, {"l"})), -1);
    Call(F_LayerScriptEnd, {"l", 0});
    // Script 0 creates the shared script instance.
    CInstance* made = CLayerManager::m_pScriptInstance;
    EXPECT_NE(made, nullptr);
    Call(F_LayerScriptBegin, {"l", 3});
    // A further script reuses that instance rather than making another.
    EXPECT_EQ(CLayerManager::m_pScriptInstance, made);
    EXPECT_EQ(ErrorOf([] { Call(F_LayerScriptBegin, {"l", Val(testsupport::MakeRaw(VALUE_UNDEFINED))}); }),
              "layer_script_begin :: invalid script reference");
    // The failed call leaves the begin script at 3.
    EXPECT_EQ(Num(Call(F_LayerGetScriptBegin, {"l"})), 3);
}

TEST_F(LayerBuiltins, TheTargetRoomIsADefinitionApartFromTheRunningRoom)
{
    // The running room is a copy of its definition.
    CRoom running;
    // The running room is a separate room with no layers, so any layer found in m_room came from
    // the target room.
    Run_Room = &running;
    // With the target set to the fixture's room index, layer_create adds to that definition only.
    Call(F_LayerSetTargetRoom, {m_index});
    EXPECT_EQ(Num(Call(F_LayerGetTargetRoom, {})), m_index);
    const int id = Id(Call(F_LayerCreate, {5, "def"}));
    EXPECT_NE(CLayerManager::GetLayerFromID(m_room, id), nullptr);
    EXPECT_EQ(CLayerManager::GetLayerFromID(&running, id), nullptr);

    // Instances by id only, one element per id.
    const int other = Id(Call(F_LayerCreate, {6, "other"}));
    Call(F_LayerAddInstance, {id, 123456});
    // No instance with id 123456 exists, yet the first call adds an element for it; the second
    // call moves that one element to the other layer, leaving the first layer with none.
    Call(F_LayerAddInstance, {other, 123456});
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, id)->m_elements.m_Count, 0);
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, other)->m_elements.m_Count, 1);

    // A target naming no room: the running room.
    Call(F_LayerSetTargetRoom, {999});
    // The target is reported as set even though no room has index 999.
    EXPECT_EQ(Num(Call(F_LayerGetTargetRoom, {})), 999);
    // Lookups then use the running room, which has no 'def', so -1.
    EXPECT_EQ(Num(Call(F_LayerGetId, {"def"})), -1);
    Call(F_LayerResetTargetRoom, {});
    EXPECT_EQ(CLayerManager::m_nTargetRoom, -1);
    // The local room's layers are cleaned before that room goes out of scope.
    CLayerManager::CleanRoomLayers(&running);
    Run_Room = m_room;
}

TEST_F(LayerBuiltins, BackgroundElements)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "back");
    TwoSprites table;
    const int sprite = 0;
    // Sprite 0 gets four frames, the count the index rows wrap by.
    Sprite_Data(sprite)->m_numb = 4;
    const int e = Id(Call(F_LayerBackgroundCreate, {"back", sprite}));
    ASSERT_GE(e, 0);
    EXPECT_EQ(Num(Call(F_LayerBackgroundGetId, {"back"})), -1);  // created ones have no name
    EXPECT_EQ(Num(Call(F_LayerBackgroundExists, {"back", e})), 1);
    struct Case {
        const char* what;
        Native set, get;
        Val value;
        double read;
    };
    // Each row gives the value set and the value read back: a blend of -1 reads as 4294967295 with
    // all 32 bits set, and index 5.5 wraps to 1.5 and -1 to 3 over four frames.
    const std::vector<Case> cases = {
        {"blend -1", F_LayerBackgroundBlend, F_LayerBackgroundGetBlend, -1, 4294967295.0},
        {"index 5.5 on 4 frames", F_LayerBackgroundIndex, F_LayerBackgroundGetIndex, 5.5, 1.5},
        {"index -1 on 4 frames", F_LayerBackgroundIndex, F_LayerBackgroundGetIndex, -1, 3},
        {"xscale", F_LayerBackgroundXScale, F_LayerBackgroundGetXScale, 2, 2},
        {"alpha", F_LayerBackgroundAlpha, F_LayerBackgroundGetAlpha, 0.5, 0.5},
        {"htiled", F_LayerBackgroundHTiled, F_LayerBackgroundGetHTiled, true, 1},
        {"speed", F_LayerBackgroundSpeed, F_LayerBackgroundGetSpeed, 3, 3},
        {"visible", F_LayerBackgroundVisible, F_LayerBackgroundGetVisible, false, 0},
        {"sprite", F_LayerBackgroundSprite, F_LayerBackgroundGetSprite, 77, 77},
    };
    for (const Case& c : cases) {
        Call(c.set, {e, c.value});
        EXPECT_EQ(Num(Call(c.get, {e})), c.read) << c.what;
    }
    // No sprite 77: any index is kept; not a number is kept too, with frames or without.
    Call(F_LayerBackgroundIndex, {e, 9.25});
    // Sprite 77 does not exist, so no frame count applies and 9.25 is kept as given.
    EXPECT_EQ(Num(Call(F_LayerBackgroundGetIndex, {e})), 9.25);
    Call(F_LayerBackgroundSprite, {e, sprite});
    Call(F_LayerBackgroundIndex, {e, std::nan("")});
    // With the four-frame sprite back, not a number is still stored unchanged.
    EXPECT_TRUE(std::isnan(Num(Call(F_LayerBackgroundGetIndex, {e}))));

    // Missing elements: the getters' defaults, silently.
    EXPECT_EQ(Num(Call(F_LayerBackgroundGetVisible, {9999})), 1);
    EXPECT_EQ(Num(Call(F_LayerBackgroundGetXScale, {9999})), 1);
    // A missing element reads as visible, at scale 1 and with alpha 0, and nothing is raised.
    EXPECT_EQ(Num(Call(F_LayerBackgroundGetAlpha, {9999})), 0);

    // A sprite element is no background, but the destroy built-in removes any kind.
    const int s = Id(Call(F_LayerSpriteCreate, {"back", 1, 2, sprite}));
    Call(F_LayerBackgroundAlpha, {s, 0.1});
    // The background setter skips a sprite element, whose alpha stays at its default of 1.
    EXPECT_EQ(Num(Call(F_LayerSpriteGetAlpha, {s})), 1);
    Call(F_LayerBackgroundDestroy, {s});
    EXPECT_EQ(Num(Call(F_LayerTileExists, {s})), 0);
    // Only the background element is left on the layer.
    EXPECT_EQ(layer->m_elements.m_Count, 1);
    // A missing layer here raises an error with no trailing newline, while layer_tile_create
    // prints a line and returns -1.
    EXPECT_EQ(ErrorOf([] { Call(F_LayerBackgroundCreate, {"none", 0}); }),
              "layer_background_create() - could not find specified layer in current room");
}

TEST_F(LayerBuiltins, SpriteElements)
{
    CLayerManager::AddLayer(m_room, 0, "sprites");
    TwoSprites table;
    const int plain = 0;
    Sprite_Data(plain)->m_numb = 4;
    const int e = Id(Call(F_LayerSpriteCreate, {"sprites", 10, 20, plain}));
    // A new sprite element's blend has all 32 bits set.
    EXPECT_EQ(Num(Call(F_LayerSpriteGetBlend, {e})), 4294967295.0);
    EXPECT_EQ(Num(Call(F_LayerSpriteIndex, {e, 7})), 0);
    // Unlike a background, a sprite element without a sequence keeps index 7 on four frames
    // unwrapped.
    EXPECT_EQ(Num(Call(F_LayerSpriteGetIndex, {e})), 7);
    struct Case {
        Native set, get;
        double value;
    };
    const Case cases[] = {{F_LayerSpriteX, F_LayerSpriteGetX, 5},          {F_LayerSpriteY, F_LayerSpriteGetY, 6},
                          {F_LayerSpriteAngle, F_LayerSpriteGetAngle, 90}, {F_LayerSpriteSpeed, F_LayerSpriteGetSpeed, 2},
                          {F_LayerSpriteXScale, F_LayerSpriteGetXScale, 3}, {F_LayerSpriteYScale, F_LayerSpriteGetYScale, 4},
                          {F_LayerSpriteChange, F_LayerSpriteGetSprite, 12}};
    for (const Case& c : cases) {
        Call(c.set, {e, c.value});
        EXPECT_EQ(Num(Call(c.get, {e})), c.value);
    }
    // This create raises its error with a trailing newline, unlike the background create.
    EXPECT_EQ(ErrorOf([] { Call(F_LayerSpriteCreate, {"none", 0, 0, 0}); }),
              "layer_sprite_create() - could not find specified layer in current room\n");
}

TEST_F(LayerBuiltins, ASequenceSpriteIndexSetsThePositionInItsFramesTrack)
{
    // Keys 0, 2, 4, 6 of length 2: index 5.5 is keyframe 1 at half its length.
    g_pfnSequenceSpriteIndex = [](const CSprite*, float* index, float* position) {
        // Four keyframes, each two units long.
        const float n = 4.0f;
        float v = *index;
        // An index outside [0, 4) wraps into it: 5.5 gives fmod 1.5, plus 4 is 5.5, fmod again
        // 1.5; the position is then 2 times 1 plus 0.5 times 2, which is 3. Not a number fails
        // both tests and stays not a number.
        if (!(v >= 0.0f && v < n)) v = std::fmod(std::fmod(v, n) + n, n);
        *position = 2.0f * std::trunc(v) + (v - std::trunc(v)) * 2.0f;
        *index = v;
        return true;
    };
    CLayerManager::AddLayer(m_room, 0, "sprites");
    TwoSprites table;
    const int seq = 1;
    Sprite_Data(seq)->m_sequence = reinterpret_cast<CSequence*>(this);  // only tested for null here
    const int e = Id(Call(F_LayerSpriteCreate, {"sprites", 0, 0, seq}));
    Call(F_LayerSpriteIndex, {e, 5.5});
    // The element itself is read, as the stored image index and sequence position are checked
    // directly.
    auto* element = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromID(m_room, e, nullptr));
    EXPECT_EQ(element->m_imageIndex, 1.5f);
    EXPECT_EQ(element->m_sequencePos, 3.0f);
    // Not a number cannot be wrapped: stored as it is, the position kept.
    Call(F_LayerSpriteIndex, {e, std::nan("")});
    EXPECT_TRUE(std::isnan(element->m_imageIndex));
    EXPECT_EQ(element->m_sequencePos, 3.0f);
    // The callback is global, so it is cleared before other tests run.
    g_pfnSequenceSpriteIndex = nullptr;
}

TEST_F(LayerBuiltins, TileElements)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "tiles");
    const int sprite = Id(Call(F_LayerSpriteCreate, {"tiles", 0, 0, 1}));
    // Given only an id, any element kind counts as existing; given a layer as well, only a tile on
    // that layer does.
    EXPECT_EQ(Num(Call(F_LayerTileExists, {sprite})), 1);
    EXPECT_EQ(Num(Call(F_LayerTileExists, {"tiles", sprite})), 0);
    const int t = Id(Call(F_LayerTileCreate, {"tiles", 1, 2, 3, 0, 0, 4, 4}));
    EXPECT_EQ(Num(Call(F_LayerTileExists, {layer->m_id, t})), 1);
    Call(F_LayerTileVisible, {t, false});
    EXPECT_EQ(Num(Call(F_LayerTileGetVisible, {t})), 0);
    Call(F_LayerTileVisible, {t, 0.25});
    // A fraction as small as 0.25 reads back as visible.
    EXPECT_EQ(Num(Call(F_LayerTileGetVisible, {t})), 1);
    Call(F_LayerTileRegion, {t, 16, 32, 8, 8});
    EXPECT_EQ(Numbers(Call(F_LayerTileGetRegion, {t})), (std::vector<double>{16, 32, 8, 8}));
    Call(F_LayerTileBlend, {t, -1});
    EXPECT_EQ(Num(Call(F_LayerTileGetBlend, {t})), 4294967295.0);
    Call(F_LayerTileX, {t, 9});
    EXPECT_EQ(Num(Call(F_LayerTileGetX, {t})), 9);

    CLayerManager::AddLayer(m_room, 0, "backs");
    const int back = Id(Call(F_LayerBackgroundCreate, {"backs", 0}));
    const Val region = Call(F_LayerTileGetRegion, {back});
    EXPECT_EQ(region.Kind(), VALUE_REAL);
    // The region of an element that is not a tile is the real -1, not an array.
    EXPECT_EQ(Num(region), -1);
    // A missing layer here prints a line and returns -1 instead of raising.
    EXPECT_EQ(Console([] { EXPECT_EQ(Num(Call(F_LayerTileCreate, {"none", 0, 0, 0, 0, 0, 1, 1})), -1); }),
              "layer_tile_create() - could not find specified layer in current room\n");
    Call(F_LayerTileDestroy, {t});
    EXPECT_EQ(Num(Call(F_LayerTileExists, {t})), 0);
}

TEST_F(LayerBuiltins, InstancesOnLayers)
{
    Object_Init();
    const int parent = Object_Add();
    const int child = Object_Add();
    // The child object's parent is the other object, so instances of the child also match the
    // parent's index.
    Object_Data(child)->m_ParentIndex = parent;
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "inst");
    CInstance* a = OnLayer(layer, 100000, child);
    CInstance* b = OnLayer(layer, 100001, child);
    EXPECT_TRUE(Truth(Call(F_LayerHasInstance, {"inst", 100000})));
    // 99999 is no instance and names no object, so the answer is false and nothing is printed.
    EXPECT_FALSE(Truth(Call(F_LayerHasInstance, {"inst", 99999})));  // an object index
    // Both instances are of the child, so the parent's index matches through inheritance.
    EXPECT_TRUE(Truth(Call(F_LayerHasInstance, {"inst", parent})));
    // 100005 is read as an instance id; none exists, so a line is printed and the answer is false.
    EXPECT_EQ(Console([] { EXPECT_FALSE(Truth(Call(F_LayerHasInstance, {"inst", 100005}))); }),
              "layer_has_instance() - could not find specified instance\n");

    Call(F_LayerDeactivate, {"inst"});
    // One change is queued for each of the two instances.
    EXPECT_EQ(g_InstanceActivateDeactive.m_Count, 2);
    EXPECT_NE(a->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);
    // The first instance met is deactivated already: nothing changes.
    g_InstanceActivateDeactive.Clear();
    Call(F_LayerDeactivate, {"inst"});
    EXPECT_EQ(g_InstanceActivateDeactive.m_Count, 0);
    Call(F_LayerActivate, {"inst"});
    // Activation clears the flag that deactivation set.
    EXPECT_EQ(b->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u);

    // An instance destroyed this step is left out of the element list.
    b->m_Instflags |= INSTANCE_FLAG_MARKED;
    // b is marked destroyed, so only a's element is listed.
    const std::vector<double> ids = Numbers(Call(F_LayerGetAllElements, {"inst"}));
    EXPECT_EQ(ids.size(), 1u);
    b->m_Instflags &= ~INSTANCE_FLAG_MARKED;

    const int element = Id(Call(F_LayerBackgroundCreate, {"inst", 0}));
    // The instance getter on an element that holds no instance gives -4.
    EXPECT_EQ(Num(Call(F_LayerInstanceGetInstance, {element})), -4);
    // A background element is of type 1.
    EXPECT_EQ(Num(Call(F_LayerGetElementType, {element})), 1);
    EXPECT_EQ(Num(Call(F_LayerGetElementLayer, {element})), layer->m_id);
    const Val ref = Call(F_LayerInstanceGetInstance, {static_cast<int>(ids[0])});
    EXPECT_EQ(ref.Kind(), VALUE_REF);
    // The result is a reference whose low 32 bits hold the instance id.
    EXPECT_EQ(static_cast<int32_t>(ref.v.v64 & 0xFFFFFFFF), 100000);
    // A layer name is refused here: the target of a move must be an id.
    EXPECT_NE(ErrorOf([&] { Call(F_LayerElementMove, {element, "HUD"}); }).find("argument 2 incorrect type (string) expecting a Number"), std::string::npos);
    EXPECT_EQ(Console([&] { Call(F_LayerElementMove, {element, 424242}); }),
              "layer_element_move() - can't find target layer\n");
    CLayer* other = CLayerManager::AddLayer(m_room, 5, "other");
    Call(F_LayerElementMove, {element, other->m_id});
    EXPECT_EQ(Num(Call(F_LayerGetElementLayer, {element})), other->m_id);

    // Adding an instance already on the layer takes it off and puts it back.
    Call(F_LayerAddInstance, {"other", 100000});
    // The add moves a from its layer to 'other', as its layer id shows.
    EXPECT_EQ(a->m_nLayerID, other->m_id);
    // Id 5 is no registered instance, so this is raised as an error rather than printed.
    EXPECT_EQ(ErrorOf([] { Call(F_LayerAddInstance, {"other", 5}); }),
              "layer_add_instance() - could not find specified instance");
    EXPECT_EQ(ErrorOf([] { Call(F_LayerAddInstance, {"none", 5}); }),
              "layer_add_instance() - could not find specified layer in current room");
    for (CLayer* l : {layer, other})
        while (CLayerElementBase* e = l->m_elements.m_pFirst) CLayerManager::RemoveElement(m_room, l, e, false);
    g_ID2Instance.Clear();
    m_instances.clear();
    // Objects are reset so later tests do not see the two made here.
    Object_Init();
}

}  // namespace
