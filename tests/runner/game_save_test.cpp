// The game-state save and load on the life game: what a load restores, that a save read back
// writes the same bytes, and that damaged saves are refused with the game left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "builtin/builtin_call.h"
#include "builtin/collision_builtins.h"
#include "builtin/dialog_builtins.h"
#include "camera/camera_manager.h"
#include "instance/collision_tree.h"
#include "instance/instance_commands.h"
#include "instance/instance_map.h"
#include "platform/atomic_write.h"
#include "datafile/header.h"
#include "runner/game_globals.h"
#include "runner/game_lifecycle.h"
#include "runner/game_save.h"
#include "runner/life_fixture.h"
#include "room/layer_manager.h"
#include "room/layer_proxy.h"
#include "room/room_commands.h"
#include "room/room_table.h"
#include "support/fake_programs.h"
#include "support/file_size_limit.h"
#include "support/temp_dirs.h"
#include "value/object_base.h"
#include "value/conversions.h"
#include "value/slot_table.h"
#include "value/variable_names.h"

namespace lifetest {
namespace {

// The bytes a writer writes into a new buffer.
template <typename F> std::string BytesOf(F&& write)
{
    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    write(&buffer);
    return std::string(reinterpret_cast<char*>(buffer.m_Data), static_cast<size_t>(buffer.m_BufferIndex));
}

std::string Saved() { return BytesOf(GameState_Serialise); }

// Queues bytes as a load and applies it, as the next step does.
bool Load(const std::string& bytes)
{
    const int index = CreateBuffer(static_cast<int>(bytes.size()), eBuffer_Format_Grow, 1);
    GetIBuffer(index)->Write(bytes.data(), 1, bytes.size());
    EXPECT_TRUE(Command_LoadGame(index));
    const bool ok = Check_LoadGameState();
    FreeIBuffer(index);
    return ok;
}

int32_t S32At(const std::string& bytes, size_t at)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

constexpr int kVar = VARIABLE_ID_FIRST_USER + 7;

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using GameSave = LifeGame;

// What a script asks of instances: instance_exists of every id of the running room and
// instance_number of every object.
std::vector<std::string> AskedOfInstances()
{
    auto ask = [](void (*native)(RValue&, CInstance*, CInstance*, int, RValue*), int arg) {
        RValue result = RealRValue(-1);
        RValue argument = RealRValue(arg);
        native(result, nullptr, nullptr, 1, &argument);
        return REAL_RValue(&result);
    };
    std::vector<std::string> asked;
    for (LinkedList<CInstance>* list : {&Run_Room->m_Active, &Run_Room->m_Deactive})
        for (CInstance* i = list->m_pFirst; i != nullptr; i = i->m_pNext)
            asked.push_back("instance_exists(" + std::to_string(i->i_id) + ") " +
                            std::to_string(ask(F_InstanceExists, i->i_id)));
    for (int object = 0; object < g_ObjectNumber; ++object)
        asked.push_back("instance_number(" + std::to_string(object) + ") " +
                        std::to_string(ask(F_InstanceNumber, object)));
    return asked;
}

// The instances the collision tree holds.
std::vector<CInstance*> TreeLeaves()
{
    std::vector<CInstance*> leaves;
    if (g_tree == nullptr) return leaves;
    int count = 0;
    const CCollisionTree::Rect everywhere{{-1e30f, -1e30f}, {1e30f, 1e30f}};
    g_tree->Search(g_tree->Root(), everywhere, count, [](CInstance* i, void* found) {
        static_cast<std::vector<CInstance*>*>(found)->push_back(i);
        return true;
    }, &leaves);
    std::sort(leaves.begin(), leaves.end());
    return leaves;
}

// Everything of the running game that a refused load leaves as it was: its saved form (run state,
// globals, cameras, rooms with their layers and instances, virtual keys), the live rooms and
// instances behind it, the live cameras slot by slot and the active one, the id map, the id
// counters, the collision tree and the objects' collision marks, what scripts ask of instances,
// and the objects the collector holds: what a refused load built is freed at once, not left to it.
struct GameState {
    std::string saved;
    CRoom* running = nullptr;
    std::vector<CRoom*> rooms;
    std::vector<std::pair<int, CInstance*>> ids;
    std::vector<std::string> asked;
    // Instance, tile, layer and element ids; every object in the tree; objects the collector holds.
    std::vector<int> counters;
    std::vector<uint32_t> objectFlags;
    std::vector<CInstance*> tree;
    std::vector<CCamera*> cameras;  // the camera table slot by slot, then the active camera
};

GameState StateOfTheGame()
{
    GameState state{Saved(), Run_Room, Run_Room_List, {}, AskedOfInstances(),
                    {room_maxid, Room_Get_maxtileid(), CLayerManager::m_CurrentLayerID, CLayerManager::m_CurrentElementID,
                     g_fast_collision_add_all_objects ? 1 : 0, g_slotObjects.m_used},
                    {}, TreeLeaves()};
    g_ID2Instance.ForEach([&state](int id, CInstance* i) { state.ids.emplace_back(id, i); });
    std::sort(state.ids.begin(), state.ids.end());
    for (int object = 0; object < g_ObjectNumber; ++object) state.objectFlags.push_back(Object_Data(object)->m_Flags);
    for (int slot = 0; slot < g_CM.GetCapacity(); ++slot) state.cameras.push_back(g_CM.GetCamera(slot));
    state.cameras.push_back(g_CM.GetActiveCamera());
    return state;
}

void ExpectSameGame(const GameState& before, const GameState& after)
{
    EXPECT_TRUE(after.saved == before.saved) << "the saved form changed";
    EXPECT_EQ(after.running, before.running);
    EXPECT_EQ(after.rooms, before.rooms);
    EXPECT_EQ(after.ids, before.ids);
    EXPECT_EQ(after.asked, before.asked);
    EXPECT_EQ(after.counters, before.counters);
    EXPECT_EQ(after.objectFlags, before.objectFlags);
    EXPECT_EQ(after.tree, before.tree);
    EXPECT_EQ(after.cameras, before.cameras);
}

TEST_F(GameSave, ALoadRestoresInstancesRoomsAndGlobalsAndSavesTheSameBytesAgain)
{
    Start();
    When("step", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    ASSERT_TRUE(Frame());
    When("step", 100005, 2, [](CInstance*) { Command_GotoRoom(0); });
    ASSERT_TRUE(Frame());
    ASSERT_EQ(Current_Room, 0);
    ASSERT_NE(Run_Room_List[2], nullptr);  // the persistent room kept from its visit

    CInstance* a = Find(100001);
    ASSERT_NE(a, nullptr);
    a->SetPosition(321.5f, a->i_y);  // as the x setter does: the box follows
    *ObjectVarCell(a, kVar) = RealRValue(7.25);
    Score = 1234;
    const int instances = Run_Room->m_Active.m_Count;
    const std::string first = Saved();
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(S32At(first, 0), 852);

    // Change the game after the save.
    a->SetPosition(0.0f, a->i_y);
    *ObjectVarCell(a, kVar) = RealRValue(-1);
    Score = 0;
    CInstance* extra = Run_Room->AddInstance(5.0f, 5.0f, lifegame::kObjectA);
    ASSERT_NE(extra, nullptr);
    const int extraId = extra->i_id;
    Command_GotoRoom(1);

    ASSERT_TRUE(Load(first)) << Get_LoadGameError();
    EXPECT_EQ(Get_SaveGameVersion(), 852);
    EXPECT_EQ(New_Room, -1);
    EXPECT_EQ(Current_Room, 0);
    EXPECT_EQ(Score, 1234);
    a = Find(100001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->i_x, 321.5f);
    EXPECT_EQ(ObjectVarReadCell(a, kVar)->val, 7.25);
    EXPECT_EQ(Find(extraId), nullptr);
    EXPECT_EQ(g_ID2Instance.Find(extraId), nullptr);
    EXPECT_EQ(g_ID2Instance.Find(100001), a);
    EXPECT_EQ(Run_Room->m_Active.m_Count, instances);
    ASSERT_NE(Run_Room_List[2], nullptr);
    EXPECT_EQ(Run_Room_List[1], nullptr);
    EXPECT_EQ(Saved(), first);

    // The game runs on from the loaded state, with no create events for what was restored.
    lifegame::g_trace.clear();
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(Has(lifegame::g_trace, "r0: create 100001"));
    EXPECT_TRUE(Has(lifegame::g_trace, "r0: step 100001"));
}

TEST_F(GameSave, InstanceRoomAndLayerRecordsKeepWhatTheyCarry)
{
    Start();
    ASSERT_TRUE(Frame());
    CInstance* a = Find(100001);
    ASSERT_NE(a, nullptr);
    a->PathState()->i_pathindex = 3;
    a->PathState()->i_pathposition = 0.25f;
    a->SetTimer(2, 9);
    a->i_x = 50.0f;
    a->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;  // the saved box is recomputed
    CInstance* sleeper = Find(100003);
    ASSERT_NE(sleeper, nullptr);
    sleeper->Deactivate();
    UpdateActiveLists();
    ASSERT_EQ(sleeper->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST, static_cast<uint32_t>(INSTANCE_FLAG_IN_DEACTIVE_LIST));

    Run_Room->m_pViews[0]->xview = 10.7f;
    RTile tile{1, 2, -1, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1, true};
    const int firstTile = Run_Room->m_pTiles != nullptr ? Run_Room->m_numTiles : 0;
    Run_Room->AddTile(&tile);
    Run_Room->AddTile(&tile);
    const int tileIds[2] = {Run_Room->m_pTiles[firstTile].id, Run_Room->m_pTiles[firstTile + 1].id};
    const int maxTile = Room_Get_maxtileid();

    CLayer* extra = CLayerManager::AddLayer(Run_Room, 500, "Extra");
    const RValue three = RealRValue(3);
    Layer_StoreValue(extra, &extra->m_beginScript, &three);
    auto* map = CLayerManager::GetNewTilemapElement();
    map->Resize(2, 1);
    map->m_pTiles[1] = 77;
    map->m_tiledataMask = 0x1234;
    CLayerManager::AddNewElement(Run_Room, extra, map, false);
    auto* background = CLayerManager::GetNewBackgroundElement();
    background->m_pBackground = static_cast<CBackQS2*>(VX_MM_ALLOC(sizeof(CBackQS2), true));
    background->m_pBackground->alpha = 0.5f;
    CLayerManager::AddNewElement(Run_Room, extra, background, false);  // head to tail: background, tilemap
    auto* sprite = CLayerManager::GetNewSpriteElement();
    sprite->m_imageIndex = 5.0f;
    sprite->m_x = 12.0f;
    CLayerManager::AddNewElement(Run_Room, extra, sprite, false);

    const std::string saved = Saved();
    ASSERT_TRUE(Load(saved)) << Get_LoadGameError();

    a = Find(100001);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->m_pPath, nullptr);
    EXPECT_EQ(a->m_pPath->i_pathindex, 3);
    EXPECT_EQ(a->m_pPath->i_pathposition, 0.25f);
    EXPECT_EQ(a->GetTimer(2), 9);
    EXPECT_EQ(a->i_bbox[0], 50.0f);
    EXPECT_EQ(Find(100003), nullptr);
    ASSERT_NE(Run_Room->m_Deactive.m_pFirst, nullptr);
    EXPECT_EQ(Run_Room->m_Deactive.m_pFirst->i_id, 100003);
    EXPECT_NE(Run_Room->m_Deactive.m_pFirst->m_Instflags & INSTANCE_FLAG_IN_DEACTIVE_LIST, 0u);

    EXPECT_EQ(Run_Room->m_pViews[0]->xview, 10.0f);
    EXPECT_EQ(Run_Room->m_pTiles[firstTile].id, tileIds[0]);
    EXPECT_EQ(Run_Room->m_pTiles[firstTile + 1].id, tileIds[1]);
    EXPECT_EQ(Room_Get_maxtileid(), maxTile);

    extra = CLayerManager::GetLayerFromName(Run_Room, "Extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(INT32_RValue(&extra->m_beginScript), 3);
    EXPECT_EQ(INT32_RValue(&extra->m_endScript), -1);
    std::vector<int> kinds;
    for (CLayerElementBase* e = extra->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) kinds.push_back(e->m_type);
    // Restored kind by kind, each in front of the last: sprites, tilemaps, backgrounds.
    EXPECT_EQ(kinds, (std::vector<int>{eLayerElementType_Sprite, eLayerElementType_Tilemap, eLayerElementType_Background}));
    const auto* restoredSprite = static_cast<CLayerSpriteElement*>(extra->m_elements.m_pFirst);
    EXPECT_EQ(restoredSprite->m_imageIndex, 0.0f);
    EXPECT_EQ(restoredSprite->m_x, 12.0f);
    const auto* restoredMap = static_cast<CLayerTilemapElement*>(restoredSprite->m_pNext);
    EXPECT_EQ(restoredMap->m_tiledataMask, 0x1234u);
    ASSERT_EQ(restoredMap->m_mapWidth, 2);
    EXPECT_EQ(restoredMap->m_pTiles[1], 77u);
    EXPECT_EQ(static_cast<CLayerBackgroundElement*>(restoredMap->m_pNext)->m_pBackground->alpha, 0.5f);
    EXPECT_EQ(Saved(), saved);
}

// Every instance's own record, in list order: what a load must give back field for field.
std::vector<std::string> InstanceRecords(LinkedList<CInstance>& list)
{
    std::vector<std::string> records;
    for (CInstance* i = list.m_pFirst; i != nullptr; i = i->m_pNext)
        records.push_back(BytesOf([i](IBuffer* b) { i->Serialise(b); }));
    return records;
}

// A room of n instances, all plain (the smallest record the writer writes, so the count check
// meets nothing but them) or taking in turn each kind of record: plain, with a sprite, with a
// path, with alarms set, with variables and on a timeline.
TEST_F(GameSave, RoomsOfAnyNumberOfInstancesOfEveryKindLoadBackEqual)
{
    Start();
    ASSERT_TRUE(Frame());
    for (const bool mixed : {false, true})
    for (const int n : {0, 1, 8, 1000, 10000}) {
        SCOPED_TRACE(std::to_string(n) + (mixed ? " instances of every kind" : " plain instances"));
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) Command_Destroy(i);
        ASSERT_TRUE(Frame());
        ASSERT_EQ(Run_Room->m_Active.m_Count, 0);
        for (int k = 0; k < n; ++k) {
            CInstance* i = Run_Room->AddInstance(float(k % 640), float(k / 640), lifegame::kObjectA);
            ASSERT_NE(i, nullptr);
            i->i_spriteindex = -1;
            const int kind = mixed ? k % 6 : 0;
            switch (kind) {
            case 1:
                i->i_spriteindex = 0;
                i->i_imageindex = float(k % 7);
                break;
            case 2:
                i->PathState()->i_pathindex = k % 5;
                i->PathState()->i_pathposition = 0.5f;
                i->PathState()->i_pathspeed = 2.0f;
                break;
            case 3:
                i->SetTimer(0, k);
                i->SetTimer(11, 3);
                break;
            case 4:
                *ObjectVarCell(i, kVar) = RealRValue(k + 0.5);
                *ObjectVarCell(i, kVar + 1) = RealRValue(-k);
                break;
            case 5:
                i->PathState()->i_timelineindex = k % 3;
                i->PathState()->i_timelineposition = float(k);
                i->PathState()->i_timelinespeed = 1.0f;
                break;
            default:
                break;
            }
        }
        const std::vector<std::string> records = InstanceRecords(Run_Room->m_Active);
        ASSERT_EQ(records.size(), static_cast<size_t>(n));
        const std::string saved = Saved();
        ASSERT_TRUE(Load(saved)) << Get_LoadGameError();
        EXPECT_TRUE(InstanceRecords(Run_Room->m_Active) == records) << "an instance changed";
        EXPECT_EQ(Saved(), saved);
    }
}

TEST_F(GameSave, APendingRoomChangeIsSavedAndHappensAfterTheLoadingStep)
{
    Start();
    ASSERT_TRUE(Frame());
    Command_GotoRoom(1);
    const std::string saved = Saved();
    New_Room = -1;
    const int index = CreateBuffer(static_cast<int>(saved.size()), eBuffer_Format_Grow, 1);
    GetIBuffer(index)->Write(saved.data(), 1, saved.size());
    ASSERT_TRUE(Command_LoadGame(index));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Current_Room, 1);
    FreeIBuffer(index);
}

TEST_F(GameSave, DamagedSavesAreRefusedAndLeaveTheGameAsItWas)
{
    Start();
    ASSERT_TRUE(Frame());
    const std::string good = Saved();
    auto withS32 = [&good](size_t at, int32_t v) {
        std::string bytes = good;
        std::memcpy(bytes.data() + at, &v, 4);
        return bytes;
    };
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"version only", good.substr(0, 4)},
        {"wrong version", withS32(0, 851)},
        {"current room beyond the rooms", withS32(8, 1000)},
        {"pending room beyond the table", withS32(12, 77)},
    };
    for (size_t cut : {good.size() / 5, good.size() / 2, good.size() - 40, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
    // Every s32 of the save made huge or negative in turn: counts and ids beyond the data.
    for (size_t at = 4; at + 4 <= good.size(); at += 52) {
        cases.push_back({"huge at " + std::to_string(at), withS32(at, 0x7FFFFF00)});
        cases.push_back({"negative at " + std::to_string(at), withS32(at, -5)});
    }
    const int score = Score;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ok = Load(c.bytes);
        if (ok) {
            // A change that still reads is a valid save of another state.
            ASSERT_TRUE(Load(good));
            continue;
        }
        EXPECT_STRNE(Get_LoadGameError(), "");
        EXPECT_EQ(Saved(), good);
        EXPECT_EQ(Score, score);
    }
    for (const Case& c : cases)
        if (c.name == "empty" || c.name == "wrong version" || c.name.rfind("cut", 0) == 0) EXPECT_FALSE(Load(c.bytes)) << c.name;
}

TEST_F(GameSave, SaveFilesAreWrittenWholeAndLoadedByName)
{
    testsupport::SandboxedSaveArea area;
    Start();
    ASSERT_TRUE(Frame());
    Score = 77;
    Command_SaveGame("slots/one.sav");
    const std::string file = testsupport::ReadText(area.SaveArea() + "/slots/one.sav");
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(S32At(file, 0), 852);
    EXPECT_EQ(file, Saved());
    EXPECT_EQ(testsupport::FileNames(area.SaveArea() + "/slots"), std::vector<std::string>{"one.sav"}) << "a temporary was left";

    Score = 5;
    EXPECT_FALSE(GameSave_LoadQueued());
    Command_LoadGame("slots/one.sav");
    Command_LoadGame("slots/one.sav");  // a second load in the same step is ignored
    EXPECT_TRUE(GameSave_LoadQueued());
    ASSERT_TRUE(Check_LoadGameState());
    EXPECT_FALSE(GameSave_LoadQueued());
    EXPECT_EQ(Score, 77);
    EXPECT_FALSE(Check_LoadGameState());

    // A missing file queues nothing; a name outside the save area writes nothing.
    Command_LoadGame("slots/none.sav");
    EXPECT_FALSE(GameSave_LoadQueued());
    EXPECT_FALSE(Check_LoadGameState());
    Command_SaveGame("/etc/escape.sav");
    EXPECT_FALSE(std::filesystem::exists("/etc/escape.sav"));
}

// A save outside the save area that the player picks in the open dialog becomes the game's save
// file, which the game writes back; no other file beside it is admitted.
TEST_F(GameSave, AFileChosenInTheOpenDialogIsWrittenBackAndNothingBesideIt)
{
    testsupport::SandboxedSaveArea area;
    testsupport::TempDir elsewhere;
    Start();
    ASSERT_TRUE(Frame());
    Score = 77;
    const std::string file = elsewhere.Path() + "/save.dat";
    testsupport::WriteText(file, Saved());

    testsupport::FakePrograms fake;
    fake.Install("zenity");
    fake.Answer("zenity", 1, 0, file);
    testing::internal::CaptureStdout();
    EXPECT_EQ(dstest::Text(builtintest::CallArgs(F_GetOpenFileName, {"save.dat", ""})), file);
    testing::internal::GetCapturedStdout();

    Score = 5;
    Command_LoadGame(file.c_str());
    ASSERT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Score, 77);
    Score = 9;
    testing::internal::CaptureStdout();
    Command_SaveGame(file.c_str());
    Command_SaveGame((elsewhere.Path() + "/other.dat").c_str());
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(testsupport::ReadText(file) == Saved());
    EXPECT_EQ(testsupport::FileNames(elsewhere.Path()), std::vector<std::string>{"save.dat"});
    EXPECT_EQ(console, "WARNING: Game save failed, " + elsewhere.Path() + "/other.dat is outside the save area\n");
}

TEST_F(GameSave, ASaveCutShortKeepsTheOldSaveAndWhatAKilledSaveLeftGoesAtTheNextStart)
{
    testsupport::SandboxedSaveArea area;
    Start();
    ASSERT_TRUE(Frame());
    Score = 77;
    Command_SaveGame("slots/one.sav");
    const std::string slots = area.SaveArea() + "/slots";
    const std::string old = testsupport::ReadText(slots + "/one.sav");
    ASSERT_GT(old.size(), 64u);
    Score = 5;
    auto save = [] {
        Command_SaveGame("slots/one.sav");
        return 0;
    };

    // A full disk: one line, the old save as it was, nothing beside it.
    const auto full = testsupport::RunWithFileSizeLimit(old.size() / 2, save);
    EXPECT_TRUE(full.exited);
    EXPECT_EQ(full.out, "WARNING: Game save failed, slots/one.sav could not be written: write: File too large\n");
    EXPECT_TRUE(testsupport::ReadText(slots + "/one.sav") == old);
    EXPECT_EQ(testsupport::FileNames(slots), std::vector<std::string>{"one.sav"});

    // Killed mid-write: the old save as it was, and half a save in a temporary beside it...
    const auto killed = testsupport::RunWithFileSizeLimit(old.size() / 2, save, true);
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(killed.status, SIGXFSZ);
    EXPECT_TRUE(testsupport::ReadText(slots + "/one.sav") == old);
    EXPECT_EQ(testsupport::FileNames(slots).size(), 2u);
    // ...which start-up's sweep of the save area removes.
    EXPECT_EQ(RemoveAtomicTemporaries(area.SaveArea()), 1);
    EXPECT_EQ(testsupport::FileNames(slots), std::vector<std::string>{"one.sav"});
    Command_LoadGame("slots/one.sav");
    ASSERT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Score, 77);
}

TEST_F(GameSave, ALoadRequestByCodeReadsTheNamedSaveAndAppliesItAtTheNextStep)
{
    testsupport::SandboxedSaveArea area;
    Start();
    ASSERT_TRUE(Frame());
    Score = 42;
    Command_SaveGame("quick.sav");
    Score = 1;
    Load_GameName = VXStrDup("quick.sav");
    New_Room = -300;
    ASSERT_TRUE(DoAStep_CheckRoomChange() == false);
    EXPECT_EQ(Load_GameName, nullptr);
    EXPECT_EQ(New_Room, -1);
    EXPECT_EQ(Score, 1);  // queued, not yet applied
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Score, 42);
}

// A file that would be refused is refused when it is read, naming it, and nothing is queued: a
// save of another game (its game id) as much as a damaged one. A good file is queued after the
// same check.
TEST_F(GameSave, ALoadByNameChecksTheWholeSaveBeforeQueueingIt)
{
    testsupport::SandboxedSaveArea area;
    Start();
    ASSERT_TRUE(Frame());
    Score = 77;
    Command_SaveGame("good.sav");
    const std::string good = testsupport::ReadText(area.SaveArea() + "/good.sav");
    ASSERT_GT(good.size(), 64u);
    std::string other = good;
    other[4] = static_cast<char>(other[4] + 1);
    const std::pair<std::string, std::string> cases[] = {
        {other, "it is a save of another game (game id " + std::to_string(S32At(other, 4)) + ", this game's is " +
                    std::to_string(Game_Id) + ")"},
        {good.substr(0, good.size() - 1), "the virtual keys are damaged"},
        {"", "the save is empty"},
    };
    Score = 5;
    for (const auto& [bytes, why] : cases) {
        SCOPED_TRACE(why);
        testsupport::WriteText(area.SaveArea() + "/bad.sav", bytes);
        testing::internal::CaptureStdout();
        Command_LoadGame("bad.sav");
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find("WARNING: Game load failed, "), std::string::npos) << console;
        EXPECT_NE(console.find("bad.sav is not a save this game can load: " + why + "\n"), std::string::npos) << console;
        EXPECT_STREQ(Get_LoadGameError(), why.c_str());
        EXPECT_FALSE(GameSave_LoadQueued());
        EXPECT_FALSE(Check_LoadGameState()) << "queued";
        EXPECT_EQ(Score, 5);
    }
    Command_LoadGame("good.sav");
    ASSERT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Score, 77);
}

// A save cut short, damaged or with more cameras than its table is refused, by a load from a
// buffer or through a file, and leaves the game as it was: its instances still exist by id and
// count for their objects, the camera table keeps its slots and cameras, and what the reader built
// (a half-read instance with its path state included) is freed at once, not left to the collector.
TEST_F(GameSave, ARefusedLoadLeavesIdsCamerasGlobalsAndRoomsAsTheyWere)
{
    testsupport::SandboxedSaveArea area;
    Start();
    When("step", 100001, 0, [](CInstance*) { Command_GotoRoom(2); });
    ASSERT_TRUE(Frame());
    When("step", 100005, 2, [](CInstance*) { Command_GotoRoom(0); });
    ASSERT_TRUE(Frame());
    ASSERT_NE(Run_Room_List[2], nullptr);  // a persistent room kept aside: its ids are saved too
    Score = 321;
    // As an instance of a child of a colliding object marks it when it enters the room.
    Object_Data(lifegame::kObjectP)->m_Flags |= OBJECT_DEF_COLLISION_INDEXED;
    // A record with every part (path state and a variable), so that damage lands in each.
    CInstance* walker = Find(100001);
    ASSERT_NE(walker, nullptr);
    walker->PathState()->i_pathindex = 1;
    *ObjectVarCell(walker, kVar) = RealRValue(2.5);
    g_CM.SetActiveCamera(0);
    ASSERT_NE(g_CM.GetActiveCamera(), nullptr);
    const std::string good = Saved();
    const std::string cameraBlock = BytesOf([](IBuffer* b) { g_CM.Serialize(b); });
    const size_t cameraAt = good.find(cameraBlock);
    const std::string walkerRecord = BytesOf([walker](IBuffer* b) { walker->Serialise(b); });
    const size_t walkerAt = good.find(walkerRecord);
    ASSERT_NE(cameraAt, std::string::npos);
    ASSERT_NE(walkerAt, std::string::npos);
    struct Case {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (size_t cut = cameraAt; cut < cameraAt + cameraBlock.size(); cut += 4)
        cases.push_back({"cut in the cameras at " + std::to_string(cut), good.substr(0, cut)});
    // Each word of the record made huge or negative: an object, a count or an id beyond the data.
    for (size_t at = walkerAt; at + 4 <= walkerAt + walkerRecord.size(); at += 4) {
        for (int32_t v : {0x7FFFFF00, -5}) {
            std::string bytes = good;
            std::memcpy(bytes.data() + at, &v, 4);
            cases.push_back({"instance record word at " + std::to_string(at) + " made " + std::to_string(v), bytes});
        }
    }
    {
        // The table's one camera again in a second slot, and the rooms after it cut short.
        ASSERT_EQ(S32At(cameraBlock, 0), 1);
        ASSERT_EQ(S32At(cameraBlock, 4), 1) << "the slot holds a camera";
        std::string bytes = good;
        std::string second = cameraBlock.substr(4);
        const int32_t slots = 2, id = 1;
        std::memcpy(bytes.data() + cameraAt, &slots, 4);
        std::memcpy(second.data() + 4, &id, 4);
        bytes.insert(cameraAt + cameraBlock.size(), second);
        cases.push_back({"a camera beyond the table", bytes.substr(0, cameraAt + cameraBlock.size() + second.size() + 40)});
    }
    // The last cut leaves only the virtual keys short: every room has been read by then.
    for (size_t cut : {size_t(40), good.size() / 3, good.size() / 2, good.size() - 9, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
    for (size_t at : {size_t(0), good.size() - 8, good.size() - 12}) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
        cases.push_back({"byte flipped at " + std::to_string(at), bytes});
    }
    GameState before = StateOfTheGame();
    ASSERT_FALSE(before.ids.empty());
    ASSERT_FALSE(before.tree.empty());
    for (const std::string& line : before.asked)
        if (line.rfind("instance_exists", 0) == 0) ASSERT_EQ(line.substr(line.size() - 8), "1.000000") << line;
    for (const Case& c : cases) {
        for (bool throughFile : {false, true}) {
            SCOPED_TRACE(c.name + (throughFile ? ", game_load" : ", buffer"));
            bool ok = false;
            if (throughFile) {
                testsupport::WriteText(area.SaveArea() + "/damaged.sav", c.bytes);
                Command_LoadGame("damaged.sav");
                ok = Check_LoadGameState();
            } else {
                ok = Load(c.bytes);
            }
            if (ok) {
                // A flip that still reads is a save of another game: back to the first one.
                ASSERT_TRUE(Load(good));
                before = StateOfTheGame();
                continue;
            }
            EXPECT_STRNE(Get_LoadGameError(), "");
            ExpectSameGame(before, StateOfTheGame());
        }
    }
    const std::string cutByOne = good.substr(0, good.size() - 1);
    EXPECT_FALSE(Load(cutByOne));
    EXPECT_STREQ(Get_LoadGameError(), "the virtual keys are damaged");
    // The game runs on with its instances.
    lifegame::g_trace.clear();
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Has(lifegame::g_trace, "r0: step 100001"));
}

}  // namespace
}  // namespace lifetest
