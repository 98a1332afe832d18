// The zip built-ins: unpacking archives made by the zip tool and by Python, at once and in the
// background, and archives built by zip_save, checked by unzip -t and Python's zipfile. Background
// work ends in one save/load event with "id" and "status".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "buffer/buffer_manager.h"
#include "builtin/buffer_builtins.h"
#include "builtin/builtin_call.h"
#include "builtin/zip_builtins.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "instance/event.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/job_manager.h"
#include "runner/async_events.h"
#include "runner/stage_fixture.h"
#include "support/async_requests.h"
#include "support/temp_dirs.h"
#include "value/object_base.h"

using namespace stagetest;

namespace {

namespace fs = std::filesystem;
using dstest::Call;
using dstest::Num;
using dstest::Val;
using testsupport::ErrorOf;

// The id and status read from one save/load event's map; the defaulted == lets whole vectors of
// them be compared in EXPECT_EQ.
struct ZipEvent {
    int id;
    int status;
    bool operator==(const ZipEvent&) const = default;
};

// Looks the key up in ds map `map` and returns its number truncated to int, or -99 when the key is
// absent, so a missing "id" or "status" cannot pass for the 0, -1 or non-negative ids the tests
// expect.
int MapNumber(int map, const char* key)
{
    Val k(key);
    MapStore* found = GetDsMap(map)->Find(&k.v);
    return found != nullptr ? static_cast<int>(found->m_value.val) : -99;
}

// Only the permission bits, e.g. 0640; -1 when stat fails, so a file that was never written fails
// a mode check instead of matching.
int Mode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// A stage whose object P records Other event 72, with a two-worker job manager swapped in for
// g_pJobMan and a hook that collects each save/load event as it is delivered.
class ZipBuiltins : public StageGame {
protected:
    testsupport::SandboxedSaveArea area;
    JobManager jobs;
    JobManager* previousJobs = nullptr;
    // In delivery order; appended only by the g_onHit hook set in SetUp.
    std::vector<ZipEvent> events;
    // Checked as each event is queued, before any script sees it.
    std::function<void()> onEvent;
    // Every archive object NewZip made, kept so TearDown can free each one.
    std::vector<Val> zips;

    // The args go straight to zip_create, e.g. {12} for a compression level.
    Val NewZip(std::initializer_list<Val> args = {})
    {
        zips.push_back(Call(F_ZipCreate, args));
        return zips.back();
    }

    void SetUp() override
    {
        StageGame::SetUp();
        testsupport::ScriptErrorsThrow();
        Load({Obj("P", -1, {{EVENT_OTHER, {{72, kRecord}}}})});
        Add(0);
        // Started before being made global so background zip work queued by the built-ins runs on
        // these two workers; the old manager is restored in TearDown.
        jobs.Init(2);
        jobs.Start();
        previousJobs = g_pJobMan;
        g_pJobMan = &jobs;
        // Each save/load event's map, read while the event runs.
        g_onHit = [this](const Hit& h) {
            // Hits other than Other 72, or with no map attached (asyncLoad < 0), are ignored; the
            // map is read here because the event is the moment it is known to exist.
            if (h.type != EVENT_OTHER || h.number != 72 || h.asyncLoad < 0) return;
            events.push_back({MapNumber(h.asyncLoad, "id"), MapNumber(h.asyncLoad, "status")});
            // Runs after the event is recorded, so a check set by a test sees the files exactly
            // when the event fires.
            if (onEvent) onEvent();
        };
    }
    void TearDown() override
    {
        // The hook goes first so nothing late touches the fixture, and the workers stop before the
        // archive objects they may use are freed.
        g_onHit = nullptr;
        jobs.Terminate();
        // No collector runs here: the archive objects go with the test.
        for (const Val& zip : zips) VXObjectBase::Free(zip.v.pObj, false);
        g_pJobMan = previousJobs;
        testsupport::FreeAsyncRequests();
        Buffer_AsyncReset();
        FreeAllBuffers();
        StageGame::TearDown();
    }
    // E.g. "tool.zip" becomes SaveArea() + "/tool.zip"; the built-ins resolve the same names
    // against this area.
    std::string Save(const std::string& name) const { return area.SaveArea() + "/" + name; }

    // Runs frames (request drain and main-thread jobs) until that many events were delivered or
    // a few seconds passed, then a few more to show no further event comes.
    void Pump(size_t count)
    {
        // The loop ends 20 iterations after the count is reached, or at the 20-second deadline;
        // with count 0 it still runs those 20 iterations, which is how a test shows no event
        // comes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int extra = 0;
        while (extra < 20 && std::chrono::steady_clock::now() < deadline) {
            // Async events are drained before main-thread jobs run, so a job's event is delivered
            // on a later iteration.
            HandleAsyncEvents();
            jobs.Process(100000);
            if (events.size() >= count) ++extra;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Take() consumes the recorded hits, so this also clears them; only Other 72 hits are counted.
    int Events72()
    {
        int n = 0;
        for (const Hit& h : Take()) n += h.type == EVENT_OTHER && h.number == 72 ? 1 : 0;
        return n;
    }

    // An archive by the zip tool of three files (modes 640, 755, 600) and a folder entry.
    void ToolArchive(const std::string& zipName)
    {
        testsupport::TempDir dir;
        testsupport::WriteText(dir.Path() + "/a.txt", "alpha");
        testsupport::WriteText(dir.Path() + "/sub/b.sh", "#!/bin/sh\necho b\n");
        // 5000 bytes of one letter give zip something to compress, unlike the short files.
        testsupport::WriteText(dir.Path() + "/c.txt", std::string(5000, 'c'));
        ::chmod((dir.Path() + "/a.txt").c_str(), 0640);
        ::chmod((dir.Path() + "/sub/b.sh").c_str(), 0755);
        ::chmod((dir.Path() + "/c.txt").c_str(), 0600);
        // The save area's folder for the archive may not exist yet; zip does not create it.
        fs::create_directories(fs::path(Save(zipName)).parent_path());
        // zip -r stores sub as a folder entry besides the three files, giving the four entries
        // unzip counts.
        testsupport::RunCommand("cd '" + dir.Path() + "' && zip -q -r '" + Save(zipName) + "' a.txt sub c.txt");
        ASSERT_TRUE(fs::exists(Save(zipName)));
    }
    void ExpectToolFiles(const std::string& folder)
    {
        // Contents and modes both, so extraction that drops permission bits fails here.
        EXPECT_EQ(testsupport::ReadText(Save(folder + "/a.txt")), "alpha");
        EXPECT_EQ(testsupport::ReadText(Save(folder + "/sub/b.sh")), "#!/bin/sh\necho b\n");
        EXPECT_EQ(testsupport::ReadText(Save(folder + "/c.txt")), std::string(5000, 'c'));
        EXPECT_EQ(Mode(Save(folder + "/a.txt")), 0640);
        EXPECT_EQ(Mode(Save(folder + "/sub/b.sh")), 0755);
        EXPECT_EQ(Mode(Save(folder + "/c.txt")), 0600);
    }
    // An archive by Python whose entries climb out of the folder, beside one that does not.
    std::string EscapingArchive(const std::string& zipName)
    {
        // Unique per process so a leftover from another run cannot fake an escape.
        const std::string outside = area.Root() + "/outside-" + std::to_string(::getpid());
        // Three entries: '../x' climbs up, the absolute path points outside, and only 'ok.txt'
        // belongs in the folder.
        testsupport::Python("import sys, zipfile\n"
                            "with zipfile.ZipFile('" + Save(zipName) + "', 'w') as z:\n"
                            "    z.writestr('../x', 'up'); z.writestr('" + outside + "', 'abs'); z.writestr('ok.txt', 'fine')\n",
                            "");
        return outside;
    }
    void ExpectNothingEscaped(const std::string& outside)
    {
        EXPECT_FALSE(fs::exists(outside));
        // '../x' could land at any level, so every name under the root is checked.
        for (const auto& e : fs::recursive_directory_iterator(area.Root()))
            EXPECT_NE(e.path().filename(), "x") << e.path();
    }
};

TEST_F(ZipBuiltins, UnzipAtOnceCountsEveryEntryAndKeepsModes)
{
    ToolArchive("tool.zip");
    // Four, counting the folder entry sub alongside the three files.
    EXPECT_EQ(Num(Call(F_ZipUnzip, {"tool.zip", "out"})), 4);
    ExpectToolFiles("out");
    EXPECT_EQ(testsupport::FileNames(Save("out")), (std::vector<std::string>{"a.txt", "c.txt", "sub"}));

    testing::internal::CaptureStdout();
    EXPECT_EQ(Num(Call(F_ZipUnzip, {"missing.zip", "out"})), 0);
    // The console line names the full save-area path of the missing archive.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open " + Save("missing.zip") + " for decompression\n");

    const std::string outside = EscapingArchive("escape.zip");
    testing::internal::CaptureStdout();
    // The count is 3, so refused entries are counted too; their console lines are captured only to
    // keep them out of the output.
    EXPECT_EQ(Num(Call(F_ZipUnzip, {"escape.zip", "esc"})), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::ReadText(Save("esc/ok.txt")), "fine");
    ExpectNothingEscaped(outside);
}

TEST_F(ZipBuiltins, UnzipInTheBackgroundSendsOneEventAfterTheLastFile)
{
    ToolArchive("tool.zip");
    // Checking files inside the event proves it comes only after the last file is written.
    onEvent = [this] { ExpectToolFiles("bg"); };
    const int id = static_cast<int>(Num(Call(F_ZipUnzipAsync, {"tool.zip", "bg"})));
    ASSERT_GE(id, 0);
    Pump(1);
    EXPECT_EQ(events, (std::vector<ZipEvent>{{id, 0}}));
    EXPECT_EQ(Events72(), 1);
    onEvent = nullptr;
    // Background unzip must leave no buffer behind in any slot.
    for (int b = 0; b < BufferManager_GetBufferCount(); ++b) EXPECT_EQ(GetIBuffer(b), nullptr) << "buffer " << b << " left";

    // Failures: one event each, status -1, with their console lines.
    const std::string outside = EscapingArchive("escape.zip");
    const std::string archive = testsupport::ReadText(Save("tool.zip"));
    // Half the archive keeps its start but loses the central directory at the end, so it cannot be
    // opened.
    testsupport::WriteText(Save("cut.zip"), archive.substr(0, archive.size() / 2));
    events.clear();
    testing::internal::CaptureStdout();
    const int missing = static_cast<int>(Num(Call(F_ZipUnzipAsync, {"missing.zip", "m"})));
    const int cut = static_cast<int>(Num(Call(F_ZipUnzipAsync, {"cut.zip", "c"})));
    const int escape = static_cast<int>(Num(Call(F_ZipUnzipAsync, {"escape.zip", "e"})));
    Pump(3);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Couldn't load zip file: missing.zip\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Unable to open cut.zip for decompression\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Refused entry outside the destination: ../x"), std::string::npos) << console;
    ASSERT_EQ(events.size(), 3u);
    // The three failures may finish in any order; each id must appear exactly once, with status
    // -1.
    for (int want : {missing, cut, escape}) {
        int seen = 0;
        for (const ZipEvent& e : events) seen += e == ZipEvent{want, -1} ? 1 : 0;
        EXPECT_EQ(seen, 1) << want;
    }
    // The escaping archive still yields its one good entry, while the cut one creates no folder at
    // all.
    EXPECT_EQ(testsupport::ReadText(Save("e/ok.txt")), "fine");
    EXPECT_FALSE(fs::exists(Save("c")));
    ExpectNothingEscaped(outside);

    // Inside a buffer async group zip_unzip_async raises an error; Buffer_AsyncReset ends the
    // group so later tests start clean.
    Call(F_BUFFER_Async_Group_Begin, {"g"});
    EXPECT_EQ(ErrorOf([] { Call(F_ZipUnzipAsync, {"tool.zip", "x"}); }),
              "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    Buffer_AsyncReset();
}

TEST_F(ZipBuiltins, SaveBuildsAnArchiveOutsideReadersAccept)
{
    testsupport::WriteText(Save("src/one.txt"), "first file");
    // Source names resolve in the save area or, as "shipped.txt" shows, in the bundle.
    testsupport::WriteText(area.Bundle() + "/shipped.txt", "from the bundle");
    testsupport::WriteText(Save("src/empty.txt"), "");
    const Val zip = NewZip();
    for (const auto& [path, source] : std::vector<std::pair<const char*, const char*>>{
             {"one.txt", "src/one.txt"}, {"dir/shipped.txt", "shipped.txt"}, {"empty.txt", "src/empty.txt"}})
        EXPECT_EQ(Num(Call(F_ZipAddFile, {zip, path, source})), 0);
    // zip_save returns the id that later appears in the event's map.
    const int id = static_cast<int>(Num(Call(F_ZipSave, {zip, "made/out.zip"})));
    ASSERT_GE(id, 0);
    // While that save runs, both a second save and adding a file are refused with an error.
    EXPECT_EQ(ErrorOf([&] { Call(F_ZipSave, {zip, "made/out.zip"}); }),
              "zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
    EXPECT_EQ(ErrorOf([&] { Call(F_ZipAddFile, {zip, "late.txt", "src/one.txt"}); }),
              "zip_add_file() - can't add new file as specified zip file is currently being saved");
    Pump(1);
    ASSERT_EQ(events, (std::vector<ZipEvent>{{id, 0}}));
    EXPECT_EQ(Events72(), 1);
    const std::string out = Save("made/out.zip");
    // unzip -t tests every entry's CRC; rc=0 means it found nothing wrong.
    const std::string unzip = testsupport::RunCommand("unzip -t '" + out + "' 2>&1; echo rc=$?");
    EXPECT_NE(unzip.find("No errors detected"), std::string::npos) << unzip;
    EXPECT_NE(unzip.find("rc=0"), std::string::npos) << unzip;
    // Python's zipfile -t prints only "Done testing" when every entry reads back.
    EXPECT_EQ(testsupport::RunCommand("python3 -m zipfile -t '" + out + "' 2>&1; echo rc=$?"), "Done testing\nrc=0\n");
    EXPECT_EQ(testsupport::Python("import sys, zipfile\n"
                                  "z = zipfile.ZipFile('" + out + "')\n"
                                  "print(sorted((i.filename, z.read(i).decode()) for i in z.infolist()), end='')\n",
                                  ""),
              "[('dir/shipped.txt', 'from the bundle'), ('empty.txt', ''), ('one.txt', 'first file')]");

    // Saved again after the event, with a source changed meanwhile.
    testsupport::WriteText(Save("src/one.txt"), "changed");
    events.clear();
    // The same object can be saved again once its event arrived, and the sources are read again
    // then.
    const int again = static_cast<int>(Num(Call(F_ZipSave, {zip, "made/again.zip"})));
    ASSERT_GE(again, 0);
    Pump(1);
    EXPECT_EQ(events, (std::vector<ZipEvent>{{again, 0}}));
    EXPECT_EQ(testsupport::Python("import zipfile\nprint(zipfile.ZipFile('" + Save("made/again.zip") + "').read('one.txt').decode(), end='')\n", ""),
              "changed");
    for (int b = 0; b < BufferManager_GetBufferCount(); ++b) EXPECT_EQ(GetIBuffer(b), nullptr) << "buffer " << b << " left";
}

TEST_F(ZipBuiltins, SaveFailuresAndRefusals)
{
    // A missing source: status -1 and no archive.
    const Val zip = NewZip();
    // The add itself is not checked here; a missing source is reported only when the save runs.
    Call(F_ZipAddFile, {zip, "gone.txt", "not-there.txt"});
    testing::internal::CaptureStdout();
    const int id = static_cast<int>(Num(Call(F_ZipSave, {zip, "fail.zip"})));
    Pump(1);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Couldn't load file: not-there.txt to add to zip: fail.zip\n"), std::string::npos) << console;
    EXPECT_EQ(events, (std::vector<ZipEvent>{{id, -1}}));
    // A failed save leaves no partial archive behind.
    EXPECT_FALSE(fs::exists(Save("fail.zip")));

    // An output path outside the save area is written nowhere.
    testsupport::WriteText(Save("here.txt"), "x");
    const Val escaping = NewZip();
    Call(F_ZipAddFile, {escaping, "here.txt", "here.txt"});
    events.clear();
    testing::internal::CaptureStdout();
    // The id is still returned; the refusal arrives as status -1 in the event.
    const int out = static_cast<int>(Num(Call(F_ZipSave, {escaping, "../../../escaped.zip"})));
    Pump(1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(events, (std::vector<ZipEvent>{{out, -1}}));
    EXPECT_FALSE(fs::exists(area.Root() + "/escaped.zip"));

    // No entries: -1 and no event.
    events.clear();
    // Called only to discard the hits recorded so far.
    Events72();
    // A zip with no entries is refused at once with -1, so no background work starts and no event
    // follows.
    EXPECT_EQ(Num(Call(F_ZipSave, {NewZip(), "none.zip"})), -1);
    // Count 0 still pumps the 20 iterations, giving a late event time to show up.
    Pump(0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Events72(), 0);

    testing::internal::CaptureStdout();
    // An out-of-range level only prints a warning and falls back to the default; an archive object
    // is still made.
    const Val twelve = NewZip({12});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "zip_create() - compression level must be between 0 and 9 but specified value was 12 - reverting to default\n");
    EXPECT_EQ(twelve.Kind(), VALUE_OBJECT);

    struct Case {
        std::vector<Val> args;
        const char* error;
    };
    const Case cases[] = {
        {{zip, "a"}, "zip_add_file() - wrong number of arguments passed to function"},
        {{5, "a", "b"}, "zip_add_file() - first argument should be zip file object"},
        {{zip, 5, "b"}, "zip_add_file() - second argument should be path to destination location in zip file"},
        {{zip, "a", 5}, "zip_add_file() - third argument should be path to source file"},
    };
    // Each case breaks one argument, and the first bad one is named in the error.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { builtintest::CallArgs(F_ZipAddFile, c.args); }), c.error);
    EXPECT_EQ(ErrorOf([&] { builtintest::CallArgs(F_ZipSave, {zip}); }), "zip_save() - wrong number of arguments passed to function");
    EXPECT_EQ(ErrorOf([&] { Call(F_ZipSave, {5, "x.zip"}); }), "zip_save() - first argument should be zip file object");
    EXPECT_EQ(ErrorOf([&] { Call(F_ZipSave, {zip, 5}); }), "zip_save() - second argument should be output path");
}

}  // namespace
