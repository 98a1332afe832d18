// Loading external texture pages by requests: one group request per group however often its pages
// are drawn, reads and decodes on workers, each failure ending in its own state, aborts, group
// status as it moves, sprite-request results, and a shutdown that leaves no callback behind.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load.h"
#include "gfx/texture_table.h"
#include "platform/job_manager.h"
#include "platform/save_paths.h"
#include "support/gl_context.h"
#include "support/temp_dirs.h"

namespace {

// Captured in SetUp, so ObserveWork can tell work done on the test thread from work done on job
// threads.
pthread_t g_mainThread;
std::mutex g_workMutex;
std::vector<std::string> g_mainThreadWork;  // reads or decodes that ran on the main thread
int g_workSeen = 0;

// Reached through g_pTextureLoadWorkObserver, possibly from several workers at once, so the
// counter and the list change only under g_workMutex. The first test counts on one call per read
// and one per decode.
void ObserveWork(const char* what)
{
    std::lock_guard<std::mutex> lock(g_workMutex);
    ++g_workSeen;
    if (pthread_equal(pthread_self(), g_mainThread)) g_mainThreadWork.push_back(what);
}

class TextureLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        // The observer is installed and its record cleared before GR_Texture_Init and Reset, so
        // work from an earlier test is never counted.
        g_mainThread = pthread_self();
        g_mainThreadWork.clear();
        g_workSeen = 0;
        g_pTextureLoadWorkObserver = &ObserveWork;
        GR_Texture_Init();
        g_pTexLoadMan->Reset();
        // Points the game file into the temp dir, which is also where AddGroup writes the page
        // files.
        sysSetGameFilePath((m_game.Path() + "/game.ios").c_str());
        // A job manager with two workers is made only when none exists; m_jobs then stays null,
        // and TearDown stops only a manager this fixture made.
        if (g_pJobMan == nullptr) {
            m_jobs = new JobManager();
            m_jobs->Init(2);
            m_jobs->Start();
            g_pJobMan = m_jobs;
        }
    }
    void TearDown() override
    {
        // Reset comes first, so no request outlives the test; the expectation checks that it left
        // both counts at zero. The observer is cleared only after the fixture's jobs are
        // terminated.
        g_pTexLoadMan->Reset();
        EXPECT_EQ(g_pTexLoadMan->TextureRequestCount() + g_pTexLoadMan->GroupRequestCount(), 0);
        if (m_jobs != nullptr) {
            m_jobs->Terminate();
            delete m_jobs;
            g_pJobMan = nullptr;
        }
        g_pTextureLoadWorkObserver = nullptr;
        TextureGroupInfo_Free();
        GR_Texture_Init();
        sysSetGameFilePath(nullptr);
    }

    // A group of `pages` external pages (mode 1) or pages in the data file (mode 0, no files).
    // Its pages' files hold `content` (a PNG when empty); `missing` pages get no file.
    int AddGroup(const char* name, int mode, int pages, std::vector<int> missing = {}, std::string content = "")
    {
        // The returned index is the group's place in m_groups, which Publish copies in the same
        // order into g_TextureGroupInfo.
        const int index = static_cast<int>(m_groups.size());
        m_groups.push_back({name, mode, pages});
        std::vector<int> ids;
        for (int i = 0; i < pages; ++i) {
            // Every page gets a fresh table id, including missing ones, because the id is pushed
            // before the skip below. The page number is the id itself, and the file name is, for
            // example, "Level_2.png" for page 2 of "Level".
            const int id = GR_Texture_Create(nullptr, 0, false, false);
            TextureTableEntry* e = GR_Texture_Get_NoLoad(id);
            e->pageNumber = id;
            e->pageIndexInGroup = i;
            ids.push_back(id);
            const std::string file = m_game.Path() + "/" + name + "_" + std::to_string(i) + ".png";
            if (std::find(missing.begin(), missing.end(), i) != missing.end()) continue;
            if (mode == 0) {
                // A page of the data file: its texture is there from the start.
                GR_Texture_TakePageTexture(id, Graphics::CreateTexture(4, 4, 0, 0, eTextureFormat_A8R8G8B8), 4, 4);
            } else if (content.empty()) {
                // An 8 x 8 picture with every byte 0x40, 256 bytes in all.
                std::vector<uint8_t> rgba(8 * 8 * 4, 0x40);
                EXPECT_TRUE(testsupport::SavePNG(file.c_str(), rgba, 8, 8));
            } else {
                // The bytes are written as given, whether or not they form a valid image.
                std::ofstream(file, std::ios::binary) << content;
            }
        }
        m_ids.push_back(ids);
        // The whole table is rebuilt after every add, so groups added earlier keep their indices.
        Publish();
        return index;
    }
    void Publish()
    {
        TextureGroupInfo_Free();
        g_NumTextureGroupInfo = static_cast<int>(m_groups.size());
        g_TextureGroupInfo = new TextureGroupInfo[m_groups.size()];
        for (size_t g = 0; g < m_groups.size(); ++g) {
            TextureGroupInfo& info = g_TextureGroupInfo[g];
            info.name = m_groups[g].name;
            info.extension = ".png";
            info.loadMode = m_groups[g].mode;
            info.numTextures = m_groups[g].pages;
            info.textureIDs = new int32_t[m_ids[g].size() + 1];
            std::copy(m_ids[g].begin(), m_ids[g].end(), info.textureIDs);
        }
        // Refreshing every group's state here is what leaves a data-file group Loaded and a group
        // with no pages Fetched before any load is asked for.
        TextureGroupInfo_UpdateTextureGroupIDs();
        for (int g = 0; g < g_NumTextureGroupInfo; ++g) TextureGroupInfo_RefreshTextureState(g);
    }
    // Runs frames until the manager has no texture or group request left.
    int RunToIdle(int maxFrames = 2000)
    {
        // Stops after maxFrames even with requests left; the frame count is returned so a caller
        // can tell. The 1 ms sleep gives the workers time between frames.
        int frames = 0;
        while (frames < maxFrames && g_pTexLoadMan->TextureRequestCount() + g_pTexLoadMan->GroupRequestCount() > 0) {
            g_pTexLoadMan->Process();
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    }

    struct GroupSpec {
        const char* name;
        int mode;
        int pages;
    };
    std::vector<GroupSpec> m_groups;
    std::vector<std::vector<int>> m_ids;
    testsupport::TempDir m_game;
    JobManager* m_jobs = nullptr;
};

TEST_F(TextureLoad, DrawingAnUnloadedGroupStartsOneGroupRequestAndLoadsOffTheMainThread)
{
    const int g = AddGroup("Level", 1, 3);
    EXPECT_EQ(TextureGroupInfo_GetStatus(g), eTextureGroup_Unloaded);
    // Five draws of all three pages must keep exactly one group request, and the Process calls
    // between draws let that request advance while draws keep arriving.
    for (int draw = 0; draw < 5; ++draw) {
        for (int id : m_ids[0]) GR_Texture_Get(id);
        EXPECT_EQ(g_pTexLoadMan->GroupRequestCount(), 1);
        if (draw == 0) EXPECT_EQ(TextureGroupInfo_GetStatus(g), eTextureGroup_Loading);
        g_pTexLoadMan->Process();
    }
    RunToIdle();
    EXPECT_EQ(g_pTexLoadMan->GroupRequestCount(), 0);
    // Drawing asks for the GPU copies too: the group ends fetched.
    EXPECT_EQ(TextureGroupInfo_GetStatus(g), eTextureGroup_Fetched);
    for (int id : m_ids[0]) EXPECT_NE(GR_Texture_Get_Surface(id), nullptr);
    // Taken so the counters are read under the same lock the workers write them with.
    std::lock_guard<std::mutex> lock(g_workMutex);
    // Three pages, each read once and decoded once: 3 + 3 = 6.
    EXPECT_EQ(g_workSeen, 6);  // three reads, three decodes
    EXPECT_TRUE(g_mainThreadWork.empty()) << g_mainThreadWork.front();
}

TEST_F(TextureLoad, EachFailureEndsInItsOwnState)
{
    // Group 0 lacks a file for page 1; group 1 has a PNG signature followed by junk; group 2 is no
    // known image kind.
    AddGroup("Missing", 1, 2, {1});
    AddGroup("Garbage", 1, 1, {}, "\x89PNG this is not an image");
    AddGroup("Strange", 1, 1, {}, "neither PNG nor JPEG");
    // A real PNG cut short inside its image data.
    std::vector<uint8_t> rgba(32 * 32 * 4);
    // 32 * 32 * 4 = 4096 bytes that vary with i, so the file has real image data to cut into.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + i / 128);
    const std::string whole = m_game.Path() + "/whole.png";
    ASSERT_TRUE(testsupport::SavePNG(whole.c_str(), rgba, 32, 32));
    std::string cut = testsupport::ReadText(whole);
    // Keeps the first three fifths of the file; a 1000-byte file would be cut to 600 bytes, ending
    // inside the image data.
    cut.resize(cut.size() * 3 / 5);
    AddGroup("Truncated", 1, 1, {}, cut);
    struct Case {
        int group;
        int page;
        // The loop below records the state at every frame, so a case passes when this state shows
        // up at any frame, even if it is not the last.
        int32_t state;  // one the page's request passes through
        bool owns;
    };
    // Missing file ends in FileFailed. The two broken PNGs end in DecodeFailed and own no texture.
    // The unknown kind passes through CreateFromFile and its entry ends up owning a texture.
    const Case cases[] = {
        {0, 1, eTLS_FileFailed, false},
        {1, 0, eTLS_DecodeFailed, false},
        {2, 0, eTLS_CreateFromFile, true},
        {3, 0, eTLS_DecodeFailed, false},
    };
    for (const Case& c : cases) {
        const int id = m_ids[static_cast<size_t>(c.group)][static_cast<size_t>(c.page)];
        ASSERT_TRUE(g_pTexLoadMan->LoadTexture(id, true, true));
        const int request = g_pTexLoadMan->GetTextureLoadRequestInProgress(id, true);
        ASSERT_GE(request, 0);
        std::vector<int32_t> seen;
        // Polls until the manager retires the request and GetTextureLoadRequest returns null, or
        // for at most 2000 frames.
        for (int frame = 0; frame < 2000; ++frame) {
            STextureLoadRequest* r = g_pTexLoadMan->GetTextureLoadRequest(request);
            if (r == nullptr) break;
            seen.push_back(r->state.load());
            g_pTexLoadMan->Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NE(std::find(seen.begin(), seen.end(), c.state), seen.end()) << c.group;
        const TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
        // Owning means that a texture is present and is not lent.
        EXPECT_EQ(entry->texture != nullptr && !entry->lent, c.owns) << c.group;
    }
    // A missing page fails its group's request; an unknown kind is made a texture anyway.
    EXPECT_EQ(GR_Texture_Get_NoLoad(m_ids[0][1])->loadFailed, -1);
    // Run at once, the group request sees its page fail and ends failed (not complete).
    STextureGroupLoadRequest request(0, false);
    EXPECT_TRUE(g_pTexLoadMan->ProcessTextureGroupLoadRequest(&request, false));
    EXPECT_FALSE(request.result);
    EXPECT_TRUE(g_TextureGroupInfo[0].failed);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), eTextureGroup_Unloaded);
}

TEST_F(TextureLoad, AGroupLoadedAtOnceWithAPageOutsideTheTableFailsInsteadOfWaiting)
{
    const int g = AddGroup("Broken", 1, 1);
    // Only the group's id list is changed, and the page count stays 1.
    g_TextureGroupInfo[g].textureIDs[0] = 5000;  // no such texture: no request can load it
    // Stdout is captured to find the load failure message printed by LoadGroup.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(g_pTexLoadMan->LoadGroup(g, false, false));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("texture group Broken did not load"), std::string::npos) << out;
    // A failed immediate load leaves no group request queued behind it.
    EXPECT_EQ(g_pTexLoadMan->GroupRequestCount(), 0);
}

TEST_F(TextureLoad, GroupStatusFollowsPrefetchFlushAndLoads)
{
    const int inFile = AddGroup("Default", 0, 2);
    const int external = AddGroup("Extra", 1, 2);
    const int empty = AddGroup("Empty", 1, 0);
    // A data-file group holds its textures from the start.
    EXPECT_EQ(TextureGroupInfo_GetStatus(inFile), eTextureGroup_Loaded);
    // The status moves only when RefreshTextureState is called again: all pages prefetched gives
    // Fetched, all flushed gives Loaded.
    for (int id : m_ids[0]) Graphics::PrefetchTexture(GR_Texture_Get_NoLoad(id)->texture);
    TextureGroupInfo_RefreshTextureState(inFile);
    EXPECT_EQ(TextureGroupInfo_GetStatus(inFile), eTextureGroup_Fetched);
    for (int id : m_ids[0]) Graphics::FlushTexture(GR_Texture_Get_NoLoad(id)->texture);
    TextureGroupInfo_RefreshTextureState(inFile);
    EXPECT_EQ(TextureGroupInfo_GetStatus(inFile), eTextureGroup_Loaded);

    EXPECT_EQ(TextureGroupInfo_GetStatus(empty), eTextureGroup_Fetched);  // refreshed once when added
    EXPECT_EQ(TextureGroupInfo_GetStatus(external), eTextureGroup_Unloaded);
    // This call returns false but leaves a request queued, so the status reads Loading until
    // RunToIdle finishes it.
    EXPECT_FALSE(g_pTexLoadMan->LoadGroup(external, false, true));
    EXPECT_EQ(TextureGroupInfo_GetStatus(external), eTextureGroup_Loading);
    RunToIdle();
    // Loaded here, not Fetched as after drawing, because nothing asked for the GPU copies.
    EXPECT_EQ(TextureGroupInfo_GetStatus(external), eTextureGroup_Loaded);
    // 99 lies past the three groups, so the status is Unknown.
    EXPECT_EQ(TextureGroupInfo_GetStatus(99), eTextureGroup_Unknown);
    // A loaded group is not loaded again.
    EXPECT_FALSE(g_pTexLoadMan->LoadGroup(external, false, true));
    EXPECT_EQ(g_pTexLoadMan->GroupRequestCount(), 0);
}

TEST_F(TextureLoad, UnloadingFreesExternalPagesOnly)
{
    const int inFile = AddGroup("Default", 0, 1);
    const int external = AddGroup("Extra", 1, 1);
    testing::internal::CaptureStdout();
    // Data-file pages cannot be unloaded: the call prints the message, returns false and keeps the
    // texture.
    EXPECT_FALSE(g_pTexLoadMan->UnloadGroup(inFile));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("TextureLoadManager::UnloadGroup(): Texture group Default is in WAD and can't be unloaded"),
              std::string::npos);
    EXPECT_NE(GR_Texture_Get_NoLoad(m_ids[0][0])->texture, nullptr);

    // With both flags false the load completes within the call and returns true.
    EXPECT_TRUE(g_pTexLoadMan->LoadGroup(external, false, false));
    EXPECT_EQ(TextureGroupInfo_GetStatus(external), eTextureGroup_Loaded);
    EXPECT_TRUE(g_pTexLoadMan->UnloadGroup(external));
    EXPECT_EQ(GR_Texture_Get_NoLoad(m_ids[1][0])->texture, nullptr);
    EXPECT_EQ(TextureGroupInfo_GetStatus(external), eTextureGroup_Unloaded);
}

TEST_F(TextureLoad, AbortingAGroupWhileItsFilesAreReadLeavesItUnloaded)
{
    const int g = AddGroup("Level", 1, 4);
    EXPECT_FALSE(g_pTexLoadMan->LoadGroup(g, true, true));
    // One frame passes so the page reads are under way when the abort arrives; RunToIdle then lets
    // those reads drain.
    g_pTexLoadMan->Process();  // the page requests start their reads
    g_pTexLoadMan->AbortTextureGroupLoadRequests(g, true);
    RunToIdle();
    EXPECT_EQ(TextureGroupInfo_GetStatus(g), eTextureGroup_Unloaded);
    for (int id : m_ids[0]) EXPECT_EQ(GR_Texture_Get_Surface(id), nullptr);
}

TEST_F(TextureLoad, SpriteRequestsPostOneResultUnlessAborted)
{
    std::vector<std::pair<int, int>> posted;  // sprite, status
    // The hooks are lambdas without captures, so they reach the test's vector through this static
    // pointer.
    static std::vector<std::pair<int, int>>* s_posted = nullptr;
    s_posted = &posted;
    g_SpriteLoadHooks.post = [](const SSpriteLoadRequest* r, int status) { s_posted->push_back({r->sprite, status}); };
    // Every sprite id used here is 0 or more, so each one exists; setup fails only for sprite 3.
    g_SpriteLoadHooks.spriteExists = [](int sprite) { return sprite >= 0; };
    g_SpriteLoadHooks.setupFromRequest = [](SSpriteLoadRequest* r) { return r->sprite != 3; };

    auto* cancelled = new SSpriteLoadRequest("a.png", 1, 1, 0, 0, 0);
    auto* aborted = new SSpriteLoadRequest("b.png", 2, 1, 0, 0, 0);
    auto* built = new SSpriteLoadRequest("c.png", 4, 1, 0, 0, 0);
    auto* failing = new SSpriteLoadRequest("d.png", 3, 1, 0, 0, 0);
    // The test never deletes these requests; all four have left the manager after the frames
    // below.
    for (SSpriteLoadRequest* r : {cancelled, aborted, built, failing}) g_pTexLoadMan->AddSpriteLoadRequest(r);
    EXPECT_EQ(g_pTexLoadMan->SpriteRequestCount(), 4);
    // Cancelling posts -2 for sprite 1, while aborting sprite 2 posts nothing at all.
    g_pTexLoadMan->CancelSpriteLoadRequests(1);
    g_pTexLoadMan->AbortSpriteLoadRequests(2);
    // The sprite floor's work for the last two is done: they are ready to be built.
    built->state = eSLS_Build;
    failing->state = eSLS_Build;
    for (int frame = 0; frame < 5; ++frame) g_pTexLoadMan->Process();
    EXPECT_EQ(g_pTexLoadMan->SpriteRequestCount(), 0);
    // Posts come in the order the requests were added: cancelled, built (0), then failing (-6).
    EXPECT_EQ(posted, (std::vector<std::pair<int, int>>{{1, -2}, {4, 0}, {3, -6}}));
    // Cleared so later tests never post into this test's dead vector.
    g_SpriteLoadHooks = {};
}

TEST_F(TextureLoad, ShutdownEndsRequestsInFlightAndLeavesNoCallback)
{
    const int g = AddGroup("Level", 1, 6);
    EXPECT_FALSE(g_pTexLoadMan->LoadGroup(g, true, true));
    // Two frames let the page jobs be queued or running before Shutdown drops every request.
    g_pTexLoadMan->Process();
    g_pTexLoadMan->Process();
    g_pTexLoadMan->Shutdown();
    EXPECT_EQ(g_pTexLoadMan->TextureRequestCount(), 0);
    EXPECT_EQ(g_pTexLoadMan->GroupRequestCount(), 0);
    // Jobs still queued would call back into a manager that no longer knows them: none is left
    // once the last one running has returned.
    for (int wait = 0; wait < 1000 && g_pJobMan->GetNumTasks() > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_pJobMan->GetNumTasks(), 0);
}

}  // namespace
