// Sprites added in the background: images PIL wrote, read and cut into trimmed frames on workers,
// downloads delivered by the test, skeletons whose atlas pages load on workers, damaged files,
// and deleting a sprite while its load runs; every end reported once as asynchronous event 60.
#include <gtest/gtest.h>

#include <pthread.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "buffer/load_save.h"
#include "builtin/builtin_call.h"
#include "builtin/sprite_edit_builtins.h"
#include "draw/draw_fixture.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "gfx/texture_load.h"
#include "gfx/tpage_entry.h"
#include "net/http_client.h"
#include "platform/job_manager.h"
#include "skeleton_writer.h"
#include "sprite/http_delivery.h"
#include "sprite/save_area_pil.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_async.h"
#include "sprite/sprite_table.h"
#include "support/async_requests.h"
#include "support/temp_dirs.h"
#include "value/ref_string.h"

namespace {

using namespace builtintest::names;

// Set in SetUp to the thread running the test; ObserveWork compares each caller against it to tell
// main-thread work from worker work.
pthread_t g_mainThread;
// Guards both lists, because workers call the observer concurrently. g_work collects every
// reported step, and g_mainThreadWork only those reported from the test thread; the tests expect
// the latter to stay empty.
std::mutex g_workMutex;
std::vector<std::string> g_work, g_mainThreadWork;

// Installed as g_pTextureLoadWorkObserver in SetUp and called with a step label such as "sprite
// scan" or "skeleton parse". Each label is recorded once in g_work, and again in g_mainThreadWork
// when the caller is the main thread.
void ObserveWork(const char* what)
{
    std::lock_guard<std::mutex> lock(g_workMutex);
    g_work.push_back(what);
    if (pthread_equal(pthread_self(), g_mainThread)) g_mainThreadWork.push_back(what);
}

// The pixel value the drawing checks expect where nothing was drawn.
constexpr uint32_t kBlack = 0xFF000000u;

// One decoded image-loaded event. Event{} zeroes the numbers, so a key missing from the map shows
// up as 0 or an empty name.
struct Event {
    std::string filename;
    double id, httpStatus, status;
};

// A minimal skeleton: one bone, one slot and one 8 x 6 region attachment. That attachment is why
// the skeleton test expects a sprite of width 8 and height 6.
const char kSkeletonJson[] = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "r"}],
  "skins": [{"name": "default", "attachments": {"s": {"r": {"width": 8, "height": 6}}}}]})";

class SpriteAsync : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        // If the base fixture failed or skipped, nothing below is set up; TearDown still runs
        // against that partial state.
        if (HasFatalFailure() || IsSkipped()) return;
        g_mainThread = pthread_self();
        g_work.clear();
        g_mainThreadWork.clear();
        // The observer is installed before Sprite_Init and the loader reset, so no reported step
        // is missed.
        g_pTextureLoadWorkObserver = &ObserveWork;
        Sprite_Init();
        g_pTexLoadMan->Reset();
        // A two-worker job manager is created only when none exists. m_jobs records that this
        // fixture owns it, so TearDown terminates only a manager it made.
        if (g_pJobMan == nullptr) {
            m_jobs = new JobManager();
            m_jobs->Init(2);
            m_jobs->Start();
            g_pJobMan = m_jobs;
        }
        std::filesystem::create_directories(m_area.Bundle());
        // The parent of SavePath("x") is the save directory, where the PIL snippets and WriteText
        // put their files.
        std::filesystem::create_directories(std::filesystem::path(SavePath("x")).parent_path());
    }
    void TearDown() override
    {
        // The loader is reset while the workers still exist; after that no sprite request may
        // remain.
        g_pTexLoadMan->Reset();
        EXPECT_EQ(g_pTexLoadMan->SpriteRequestCount(), 0);
        if (m_jobs != nullptr) {
            m_jobs->Terminate();
            delete m_jobs;
            g_pJobMan = nullptr;
        }
        // Cleared only after the workers are terminated, so no worker can call ObserveWork past
        // the test.
        g_pTextureLoadWorkObserver = nullptr;
        // Frees queued requests that TakeEvents never took, such as incomplete ones.
        testsupport::FreeAsyncRequests();
        HttpClient_Shutdown();
        FINALIZE_Sprite_Main();
        DrawTarget::TearDown();
    }

    // The image-loaded events queued so far, taken off the queue as the frame's drain takes them.
    std::vector<Event> TakeEvents()
    {
        std::vector<Event> events;
        // Walks the request list through a pointer to the link, so unlinking the head needs no
        // special case.
        for (HTTP_REQ_CONTEXT** at = &g_pHttpHead; *at != nullptr;) {
            HTTP_REQ_CONTEXT* r = *at;
            // Incomplete requests, and those with a cleanup hook, stay in the list for a later
            // call.
            if (r->m_State != HTTP_STATE_COMPLETE || r->m_pCleanup != nullptr) {
                at = &r->m_pNext;
                continue;
            }
            *at = r->m_pNext;
            int handle = -1;
            // m_pProcess builds the event's ds map and returns the event kind, which must be 60.
            // If it made no map, the loop below reads nothing and the four-key check fails.
            EXPECT_EQ(r->m_pProcess(r, r->m_pUserData, &handle), 60);
            CDS_Map* map = GetDsMap(handle);
            Event e{};
            std::vector<std::string> keys;
            // Visits every key of the map; only the four known names are copied into the Event.
            for (RValue* key = map != nullptr ? map->FindFirst() : nullptr; key != nullptr; key = map->FindNext(key)) {
                const MapStore* store = map->Find(key);
                const std::string name = StringText(key);
                keys.push_back(name);
                if (name == "filename") e.filename = StringText(&store->m_value);
                else if (name == "id") e.id = REAL_RValue(&store->m_value);
                else if (name == "http_status") e.httpStatus = REAL_RValue(&store->m_value);
                else if (name == "status") e.status = REAL_RValue(&store->m_value);
            }
            // Exactly four keys: an extra or missing key fails here even when the four values
            // looked right.
            EXPECT_EQ(keys.size(), 4u);
            DestroyDsMap(handle);
            // The request was unlinked above, so the test now owns it and deletes it.
            delete r;
            events.push_back(e);
        }
        return events;
    }
    // Runs frames until `count` events came (or a few seconds passed); the events.
    std::vector<Event> RunUntilEvents(size_t count)
    {
        std::vector<Event> events;
        // Ten-second deadline. On timeout the shorter list is returned, and the caller's size
        // assertion reports the failure.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (events.size() < count && std::chrono::steady_clock::now() < giveUp) {
            // Each pass runs one loader frame on the main thread, then sleeps 1 ms so worker jobs
            // can progress.
            g_pTexLoadMan->Process();
            for (const Event& e : TakeEvents()) events.push_back(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return events;
    }
    int AddExt(const char* path, int frames, bool prefetch)
    {
        // Calls the built-in with the path, the frame count, two zeros and prefetch as 1 or 0, and
        // returns the sprite index it answers.
        return static_cast<int>(Num(Call(F_SpriteAddExt, {path, frames, 0, 0, prefetch ? 1.0 : 0.0})));
    }

    // Provides the Bundle() directory used for bundled files such as the skeleton art.
    testsupport::SandboxedSaveArea m_area;
    JobManager* m_jobs = nullptr;
};

TEST_F(SpriteAsync, AFileFoundNowhereAnswersMinusOneAndReportsAtOnce)
{
    ASSERT_EQ(Pil("Image.new('RGBA', (8, 8), (0, 0, 255, 255)).save(SAVE + 'blue.png')\nprint('ok')\n"), "ok\n");
    // Exists but holds text, so it is found yet unreadable as vector data.
    testsupport::WriteText(SavePath("broken.vxs"), "not vector data");
    struct Case {
        const char* path;
        double status;
    } const cases[] = {{"nowhere.png", -3}, {"broken.vxs", -4}};
    for (const Case& c : cases) {
        // The failure is synchronous: -1 comes back and the event is already queued without any
        // loader frame.
        EXPECT_EQ(AddExt(c.path, 1, false), -1) << c.path;
        const std::vector<Event> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u) << c.path;
        EXPECT_EQ(events[0].filename, c.path);
        EXPECT_EQ(events[0].id, -1);
        EXPECT_EQ(events[0].httpStatus, 0);
        EXPECT_EQ(events[0].status, c.status);
    }
    // The slot given back is the next one's.
    EXPECT_EQ(AddExt("blue.png", 1, false), 0);
    EXPECT_EQ(Sprite_Number(), 1);
}

TEST_F(SpriteAsync, FramesAreCutToTheirVisiblePixelsOnWorkers)
{
    // 64 x 16 in four frames: frame 2 shows only its columns 3-5 of rows 2-9, frame 0 a bar at
    // its rows 12-13; frames 1 and 3 are clear.
    ASSERT_EQ(Pil("im = Image.new('RGBA', (64, 16), (0, 0, 0, 0))\n"
                  "for x in range(35, 38):\n"
                  "    for y in range(2, 10): im.putpixel((x, y), (255, 0, 0, 255))\n"
                  "for x in range(1, 15):\n"
                  "    for y in range(12, 14): im.putpixel((x, y), (0, 255, 0, 255))\n"
                  "im.save(SAVE + 'strip.png')\nprint('ok')\n"),
              "ok\n");
    for (const bool prefetch : {false, true}) {
        // Resets the sprite table each pass, so both passes expect index 0.
        Sprite_Init();
        g_work.clear();
        const int index = AddExt("strip.png", 4, prefetch);
        ASSERT_EQ(index, 0);
        EXPECT_EQ(Sprite_Data(index)->m_numb, 0) << "empty until the event";
        // The decoded pixels stay in the request only for prefetching.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls under TextureLoadLock, so the request cannot change or go away while its state and
        // pixels are read, until the worker reaches the build state.
        for (bool built = false; !built && std::chrono::steady_clock::now() < giveUp;) {
            TextureLoadLock lock;
            SSpriteAsyncRequest* r = SpriteAsync_Find(g_pTexLoadMan->GetSpriteLoadRequestInProgress(index));
            ASSERT_NE(r, nullptr);
            built = r->state.load() == eSLS_Build;
            if (built) EXPECT_EQ(r->pixels.load() != nullptr, prefetch);
        }
        const std::vector<Event> events = RunUntilEvents(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].filename, "strip.png");
        EXPECT_EQ(events[0].id, index);
        EXPECT_EQ(events[0].httpStatus, 200);
        EXPECT_EQ(events[0].status, 0);

        const CSprite* s = Sprite_Data(index);
        // Each frame is 64 / 4 = 16 columns wide. Frame 2 spans columns 32-47, so its red columns
        // 35-37 are local columns 3-5 (XOffset 3, CropWidth 3), and rows 2-9 give YOffset 2 and
        // height 8.
        ASSERT_EQ(s->m_numb, 4);
        EXPECT_EQ(s->m_width, 16);
        EXPECT_EQ(s->m_height, 16);
        ASSERT_EQ(s->m_numLocalTPE, 4);
        // The entry's x and y are positions in the whole strip texture, which is m_pTextures[0],
        // hence x 35 rather than 3.
        const VXTPageEntry& e = *s->m_ppTPE[2];
        EXPECT_EQ(e.x, 35);
        EXPECT_EQ(e.y, 2);
        EXPECT_EQ(e.w, 3);
        EXPECT_EQ(e.h, 8);
        EXPECT_EQ(e.CropWidth, 3);
        EXPECT_EQ(e.CropHeight, 8);
        EXPECT_EQ(e.XOffset, 3);
        EXPECT_EQ(e.YOffset, 2);
        EXPECT_EQ(e.ow, 16);
        EXPECT_EQ(e.oh, 16);
        EXPECT_EQ(e.tp, s->m_pTextures[0]);
        EXPECT_EQ(s->m_ppTPE[1]->w, 0) << "a clear frame draws nothing";
        // Box: left 1 (frame 0), top 2 (frame 2), right 14, bottom 13 (frame 0).
        EXPECT_EQ(s->m_bbox[0], 1);
        EXPECT_EQ(s->m_bbox[1], 2);
        EXPECT_EQ(s->m_bbox[2], 14);
        EXPECT_EQ(s->m_bbox[3], 13);
        {
            std::lock_guard<std::mutex> lock(g_workMutex);
            EXPECT_NE(std::find(g_work.begin(), g_work.end(), "sprite scan"), g_work.end());
            EXPECT_TRUE(g_mainThreadWork.empty()) << g_mainThreadWork.front();
        }

        // Frame 2 draws its three red columns three pixels in.
        PrepareTarget();
        // Drawn at (10, 10), frame 2's red lands in columns 13-15 and rows 12-19. The black checks
        // below sit one pixel outside that block on each side; (45, 15) lies inside the clear
        // frame 1 drawn at (40, 10).
        Sprite_Data(index)->DrawSimple(2.0f, 10.0f, 10.0f);
        Sprite_Data(index)->DrawSimple(1.0f, 40.0f, 10.0f);
        Show(prefetch ? "/tmp/vx_sprite_async_frame2_prefetch.png" : "/tmp/vx_sprite_async_frame2.png");
        EXPECT_EQ(At(13, 12), 0xFF0000FFu);
        EXPECT_EQ(At(15, 19), 0xFF0000FFu);
        for (const auto& [x, y] : {std::pair{12, 12}, {16, 12}, {13, 11}, {13, 20}, {45, 15}})
            EXPECT_EQ(At(x, y), kBlack) << x << "," << y;
    }
}

TEST_F(SpriteAsync, DownloadsAnswerAtOnceAndReportTheirStatus)
{
    ASSERT_EQ(Pil("Image.new('RGBA', (24, 8), (0, 255, 0, 255)).save(SAVE + 'three.png')\nprint('ok')\n"), "ok\n");
    const std::string png = testsupport::ReadText(SavePath("three.png"));
    // Nothing listens there: the test delivers the answers.
    const std::string url = "http://127.0.0.1:9/three.png";
    struct Case {
        int httpStatus;
        std::string body;
        double status, reportedHttp;
    } const cases[] = {{200, png, 0, 200}, {404, "Not Found", -4, 404}, {200, "", -4, 200}, {200, "garbage", -5, 200}};
    for (const Case& c : cases) {
        // The same URL is added again each pass without resetting the table, so each case gets a
        // new index.
        const int index = AddExt(url.c_str(), 3, false);
        ASSERT_GE(index, 0);
        EXPECT_EQ(Sprite_Data(index)->m_numb, 0);
        std::map<std::string, std::string> text;
        std::map<std::string, double> number;
        EXPECT_EQ(Deliver(url, c.httpStatus, c.body, text, number), -1) << "the queue raises nothing itself";
        const std::vector<Event> events = RunUntilEvents(1);
        ASSERT_EQ(events.size(), 1u) << c.body;
        EXPECT_EQ(events[0].filename, url);
        EXPECT_EQ(events[0].id, index);
        EXPECT_EQ(events[0].httpStatus, c.reportedHttp) << c.body;
        EXPECT_EQ(events[0].status, c.status) << c.body;
        // Only a successful load fills the sprite: three frames cut from the 24-pixel-wide image.
        EXPECT_EQ(Sprite_Data(index)->m_numb, c.status == 0 ? 3 : 0);
    }
}

TEST_F(SpriteAsync, DamagedFilesEndWithMinusFiveAndNeverCrash)
{
    ASSERT_EQ(Pil("import io\n"
                  "im = Image.new('RGBA', (32, 32), (10, 20, 30, 255))\n"
                  "for name, form in (('png', 'PNG'), ('gif', 'GIF'), ('jpg', 'JPEG')):\n"
                  "    b = io.BytesIO(); im.convert('RGB' if form == 'JPEG' else 'RGBA').save(b, form); d = b.getvalue()\n"
                  "    open(SAVE + 'cut.' + name, 'wb').write(d[:len(d) // 2])\n"
                  "    open(SAVE + 'head.' + name, 'wb').write(d[:12])\n"
                  "open(SAVE + 'garbage.png', 'wb').write(b'\\x89PNG' + bytes(range(256)) * 4)\n"
                  "open(SAVE + 'noise.gif', 'wb').write(b'GIF89a' + bytes(200))\n"
                  "open(SAVE + 'text.png', 'wb').write(b'hello, this is no image')\n"
                  "open(SAVE + 'empty.png', 'wb').write(b'')\n"
                  "im.save(SAVE + 'whole.png')\n"
                  "print('ok')\n"),
              "ok\n");
    struct Case {
        const char* file;
        int frames;
        double status;
    } const cases[] = {
        {"cut.png", 1, -5},     {"head.png", 1, -5},  {"cut.gif", 1, -5},     {"head.gif", 1, -5},
        {"cut.jpg", 1, -5},     {"head.jpg", 1, -5},  {"garbage.png", 1, -5}, {"noise.gif", 1, -5},
        {"text.png", 1, -5},    {"empty.png", 1, -4},
        // A strip of more frames than the image has columns.
        {"whole.png", 33, -5},
    };
    for (const Case& c : cases) {
        // The loaders print about the damaged files; the output is captured and dropped so it
        // stays off the test log.
        testing::internal::CaptureStdout();
        const int index = AddExt(c.file, c.frames, false);
        ASSERT_GE(index, 0) << c.file;
        const std::vector<Event> events = RunUntilEvents(1);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(events.size(), 1u) << c.file;
        EXPECT_EQ(events[0].status, c.status) << c.file;
        EXPECT_EQ(Sprite_Data(index)->m_numb, 0) << c.file;
        // The synchronous loader refuses them too.
        EXPECT_EQ(Num(Call(F_SpriteAdd, {c.file, c.frames, 0, 0, 0, 0})), -1) << c.file;
    }
}

TEST_F(SpriteAsync, DeletingTheSpriteWhileItLoadsReportsMinusTwoOnce)
{
    ASSERT_EQ(Pil("Image.new('RGBA', (512, 512), (0, 255, 0, 255)).save(SAVE + 'big.png')\nprint('ok')\n"), "ok\n");
    // Deleted before the first frame, after one (reading or decoding), and while waiting on a download.
    for (int framesFirst : {0, 1, 2, 3}) {
        const int index = AddExt("big.png", 4, true);
        for (int f = 0; f < framesFirst; ++f) g_pTexLoadMan->Process();
        EXPECT_EQ(Num(Call(F_SpriteDelete, {index})), 1);
        std::vector<Event> events = RunUntilEvents(1);
        // Twenty more frames after the first event give a second, wrong event the chance to appear
        // before the count is checked.
        for (int f = 0; f < 20; ++f) g_pTexLoadMan->Process();
        for (const Event& e : TakeEvents()) events.push_back(e);
        // Unless the load had already finished, it ends once, cancelled.
        ASSERT_EQ(events.size(), 1u) << framesFirst;
        EXPECT_TRUE(events[0].status == -2 || (framesFirst > 0 && events[0].status == 0)) << events[0].status;
        EXPECT_EQ(events[0].id, index);
        // Whatever the timing, deleting leaves no sprite request behind.
        EXPECT_EQ(g_pTexLoadMan->SpriteRequestCount(), 0);
    }
    const std::string url = "http://127.0.0.1:9/late.png";
    const int index = AddExt(url.c_str(), 1, false);
    EXPECT_EQ(Num(Call(F_SpriteDelete, {index})), 1);
    std::vector<Event> events = RunUntilEvents(1);
    std::map<std::string, std::string> text;
    std::map<std::string, double> number;
    // The body arrives after the sprite is gone. The five frames and the final count check that
    // this late delivery adds no second event.
    Deliver(url, 200, testsupport::ReadText(SavePath("big.png")), text, number);
    for (int f = 0; f < 5; ++f) g_pTexLoadMan->Process();
    for (const Event& e : TakeEvents()) events.push_back(e);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, -2);
}

TEST_F(SpriteAsync, ShutdownEndsLoadsInFlightWithoutEvents)
{
    ASSERT_EQ(Pil("Image.new('RGBA', (512, 512), (0, 255, 0, 255)).save(SAVE + 'big.png')\nprint('ok')\n"), "ok\n");
    // Six loads, alternating with and without prefetch, with one frame run so some are in progress
    // when the loader shuts down.
    for (int i = 0; i < 6; ++i) AddExt("big.png", 4, i % 2 == 0);
    g_pTexLoadMan->Process();
    g_pTexLoadMan->Shutdown();
    EXPECT_EQ(g_pTexLoadMan->SpriteRequestCount(), 0);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(SpriteAsync, SkeletonsLoadTheirPagesOnWorkers)
{
    const std::string folder = m_area.Bundle() + "/art/";
    std::filesystem::create_directories(folder);
    // The page image is written straight into the bundle folder, not the save area that Pil writes
    // to, so the atlas can find page.png beside it.
    ASSERT_EQ(testsupport::RunCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                      "Image.new('RGBA', (16, 16), (255, 0, 0, 255)).save('" +
                                      folder + "page.png')\" && echo ok"),
              "ok\n");
    // One 16 x 16 page with a single region named r, matching the attachment in kSkeletonJson.
    const std::string atlas = "page page.png 16 16\nregion r 0 0 8 6 0 0 0 8 6\n";
    ASSERT_TRUE(vxdf::WriteSkeletonFiles(folder, "hero", atlas, kSkeletonJson));
    ASSERT_TRUE(vxdf::WriteSkeletonFiles(folder, "lonely", atlas, kSkeletonJson));
    // lonely keeps its JSON but loses its atlas, for the failure case below.
    std::filesystem::remove(folder + "lonely.atlas");

    for (const bool prefetch : {false, true}) {
        g_work.clear();
        const int index = AddExt("art/hero.json", 1, prefetch);
        ASSERT_GE(index, 0);
        const std::vector<Event> events = RunUntilEvents(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].status, 0);
        const CSprite* s = Sprite_Data(index);
        ASSERT_EQ(s->m_kind, SPRITE_KIND_SKELETON);
        EXPECT_EQ(s->m_numb, kSkeletonFrameCount);
        ASSERT_NE(s->m_pSkeletonSprite, nullptr);
        // Width and height come from the 8 x 6 attachment, not from the 16 x 16 page.
        EXPECT_EQ(s->m_width, 8);
        EXPECT_EQ(s->m_height, 6);
        // The atlas page got a texture id, while its rendererObject stays null.
        EXPECT_NE(s->m_pSkeletonSprite->GetAtlasTextureID(0), -1);
        EXPECT_EQ(s->m_pSkeletonSprite->m_pAtlas->rendererObject, nullptr);
        std::lock_guard<std::mutex> lock(g_workMutex);
        for (const char* work : {"skeleton parse", "skeleton read"})
            EXPECT_NE(std::find(g_work.begin(), g_work.end(), work), g_work.end()) << work;
        // Parsing and reading always run on workers; the decode step is reported only when
        // prefetching.
        EXPECT_EQ(std::find(g_work.begin(), g_work.end(), "skeleton decode") != g_work.end(), prefetch);
        EXPECT_TRUE(g_mainThreadWork.empty()) << g_mainThreadWork.front();
    }

    // A missing atlas ends the load instead of waiting for it.
    testing::internal::CaptureStdout();
    const int lonely = AddExt("art/lonely.json", 1, false);
    const std::vector<Event> events = RunUntilEvents(1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("lonely.atlas not found"), std::string::npos);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, -4);
    // After the skeleton attempt fails, the slot is left as an empty bitmap sprite.
    EXPECT_EQ(Sprite_Data(lonely)->m_kind, SPRITE_KIND_BITMAP);

    // The synchronous adder tries the skeleton first as well.
    const int now = static_cast<int>(Num(Call(F_SpriteAdd, {"art/hero.json", 1, 0, 0, 0, 0})));
    ASSERT_GE(now, 0);
    EXPECT_EQ(Sprite_Data(now)->m_kind, SPRITE_KIND_SKELETON);
}

}  // namespace
