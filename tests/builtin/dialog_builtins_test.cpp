// The dialog and device built-ins: asynchronous dialogs shown one after another and answered with
// their maps in order, the deprecated modal forms, file dialogs and their whitelists, and the
// rules of url_open.
#include "builtin/dialog_builtins.h"
#include "builtin/device_builtins.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include "buffer/whitelist.h"
#include "datafile/header.h"
#include "platform/window_manage.h"
#include "builtin/builtin_call.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "net/dialog_request.h"
#include "platform/mutex.h"
#include "support/fake_programs.h"
#include "support/script_error.h"

using builtintest::CallArgs;
using dstest::Num;
using dstest::Text;
using dstest::Val;
using testsupport::FakePrograms;

namespace {

// A delivered event: its kind and its map, values as text ("n:" before numbers).
struct Delivered {
    // Stays -1 when DeliverNext gives up without a completed request.
    int kind = -1;
    std::map<std::string, std::string> map;
};

// Strings become their text, with a null text shown as empty. Everything else becomes "n:" plus
// %g, so 12.5 gives "n:12.5" and 1 gives "n:1". Map keys go through the same conversion.
std::string ValueOf(const RValue& v)
{
    if (KIND_RValue(&v) == VALUE_STRING) return StringText(&v) != nullptr ? StringText(&v) : "";
    char number[64];
    std::snprintf(number, sizeof number, "n:%g", v.val);
    return number;
}

// What the frame's drain does with the first complete request: unlink it, run its completion,
// read the map, destroy map and request. Waits up to ten seconds for one to complete.
Delivered DeliverNext()
{
    // 1000 tries with 10 ms sleeps gives the ten-second limit.
    for (int i = 0; i < 1000; ++i) {
        HTTP_REQ_CONTEXT* done = nullptr;
        // The request list is shared, so it is locked only while a completed request is searched
        // for and unlinked; the completion then runs without the lock held.
        HttpMutex()->Lock();
        // Walking the links by pointer-to-pointer unlinks the head and a middle node in the same
        // way.
        for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr; link = &(*link)->m_pNext) {
            if ((*link)->m_State == HTTP_STATE_COMPLETE) {
                done = *link;
                *link = done->m_pNext;
                break;
            }
        }
        HttpMutex()->Unlock();
        if (done != nullptr) {
            Delivered out;
            int map = -1;
            // The completion returns the event kind and writes the id of the ds_map it filled into
            // map.
            out.kind = done->m_pProcess(done, done->m_pUserData, &map);
            // If no map exists, GetDsMap gives null, the loop never runs, and the delivered map
            // stays empty.
            CDS_Map* m = GetDsMap(map);
            for (RValue* key = m != nullptr ? m->FindFirst() : nullptr; key != nullptr; key = m->FindNext(key)) {
                out.map[ValueOf(*key)] = ValueOf(m->Find(key)->m_value);
            }
            // The map and the request are both destroyed here, as the frame's drain would do, so
            // nothing is left queued for TearDown's checks.
            DestroyDsMap(map);
            delete done;
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Timing out gives a Delivered with kind -1 and an empty map.
    return {};
}

// Formats an id the way ValueOf formats a whole number, so 3 becomes "n:3".
std::string Id(const Val& v)
{
    return "n:" + std::to_string(static_cast<int>(Num(v)));
}

// Script errors are made to throw, and zenity is replaced by a fake whose runs are recorded.
// TearDown expects the dialog queue to be empty and no dialog id to be current.
class DialogBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        fake.Install("zenity");
    }
    void TearDown() override
    {
        StopDialogs();
        EXPECT_EQ(g_pFirstDialog, nullptr);
        EXPECT_EQ(g_idDialog, -1);
    }
    FakePrograms fake;
};

TEST_F(DialogBuiltins, QueuedDialogsShowOneAfterAnotherAndAnswerInOrder)
{
    // Answers for the first two zenity runs: the first prints 12.5, and the second, with its
    // nonzero second value and no text, ends up as status 0 in its map.
    fake.Answer("zenity", 1, 0, "12.5");
    fake.Answer("zenity", 2, 1, "");
    const Val first = CallArgs(F_GetStringAsync, {"How much?", "3"});
    // The dialog text "-Count" starts with a dash, and the runs show it passed inside "--text=",
    // so it is not read as an option. The number 7 is passed as entry text "7".
    const Val second = CallArgs(F_GetIntegerAsync, {"-Count", 7});
    EXPECT_NE(Num(first), Num(second));
    // The first dialog queued is the one showing now.
    EXPECT_EQ(g_idDialog, static_cast<int>(Num(first)));
    // The second waits until the first is answered.
    ASSERT_TRUE(fake.WaitForRuns("zenity", 1));
    // After the first run starts, a short wait and a count of one run show that the second dialog
    // is held back until the first is answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.Runs("zenity").size(), 1u);

    const Delivered a = DeliverNext();
    // Both answers arrive as kind 63, in the order the dialogs were queued.
    EXPECT_EQ(a.kind, 63);
    EXPECT_EQ(a.map, (std::map<std::string, std::string>{
                         {"id", Id(first)}, {"result", "12.5"}, {"value", "n:12.5"}, {"status", "n:1"}}));
    const Delivered b = DeliverNext();
    EXPECT_EQ(b.kind, 63);
    // The second answer has an empty result, a value of 0 and a status of 0.
    EXPECT_EQ(b.map, (std::map<std::string, std::string>{
                         {"id", Id(second)}, {"result", ""}, {"value", "n:0"}, {"status", "n:0"}}));
    const std::vector<std::string> runs = fake.Runs("zenity");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], FakePrograms::Joined({"--entry", "--title=Made with Quillstone", "--text=How much?",
                                              "--entry-text=3"}));
    EXPECT_EQ(runs[1], FakePrograms::Joined({"--entry", "--title=Made with Quillstone", "--text=-Count",
                                              "--entry-text=7"}));
}

TEST_F(DialogBuiltins, QuestionMessageAndLoginMaps)
{
    // Six runs in all: one for each question, one for the message, and two for each login (the
    // user name, then the password).
    fake.Answer("zenity", 1, 0, "");   // yes
    fake.Answer("zenity", 2, 1, "");   // no
    fake.Answer("zenity", 3, 0, "");   // message OK
    fake.Answer("zenity", 4, 0, "al");  // user name
    fake.Answer("zenity", 5, 0, "p#w");  // password
    fake.Answer("zenity", 6, 1, "");   // login cancelled
    const Val yes = CallArgs(F_ShowQuestionASync, {"Sure?"});
    const Val no = CallArgs(F_ShowQuestionASync, {"Really?"});
    const Val message = CallArgs(F_ShowMessageASync, {12});
    const Val login = CallArgs(F_GetLoginAsync, {"bob", "pw"});
    const Val cancelled = CallArgs(F_GetLoginAsync, {"", ""});
    using Map = std::map<std::string, std::string>;
    // A question answers "1" or "0" both as text and as a number, with the status matching.
    EXPECT_EQ(DeliverNext().map, (Map{{"id", Id(yes)}, {"result", "1"}, {"value", "n:1"}, {"status", "n:1"}}));
    EXPECT_EQ(DeliverNext().map, (Map{{"id", Id(no)}, {"result", "0"}, {"value", "n:0"}, {"status", "n:0"}}));
    // The message map holds only the id and the status.
    EXPECT_EQ(DeliverNext().map, (Map{{"id", Id(message)}, {"status", "n:1"}}));
    // A completed login gives status 3 with both fields; a cancelled one gives status 0 with both
    // fields empty.
    EXPECT_EQ(DeliverNext().map,
              (Map{{"id", Id(login)}, {"username", "al"}, {"password", "p#w"}, {"status", "n:3"}}));
    EXPECT_EQ(DeliverNext().map,
              (Map{{"id", Id(cancelled)}, {"username", ""}, {"password", ""}, {"status", "n:0"}}));
    const std::vector<std::string> runs = fake.Runs("zenity");
    ASSERT_EQ(runs.size(), 6u);
    // The numeric message 12 is shown as the text "12", and --no-markup is passed so the text is
    // not read as markup.
    EXPECT_EQ(runs[2], FakePrograms::Joined({"--info", "--no-markup", "--title=Made with Quillstone", "--text=12"}));
}

TEST_F(DialogBuiltins, AnAnswerForAnIdNoLongerQueuedChangesNothing)
{
    fake.Answer("zenity", 1, 0, "x");
    const Val id = CallArgs(F_GetStringAsync, {"p", ""});
    const Delivered d = DeliverNext();
    EXPECT_EQ(d.map.at("result"), "x");
    // Answers arriving after delivery, for an id no longer queued, must not put a new request on
    // the list.
    InputQuery::SetResult(static_cast<int>(Num(id)), 1, VXStrDup("late"));
    InputQuery::SetUserNamePassword(static_cast<int>(Num(id)), 1, VXStrDup("a#b"));
    EXPECT_EQ(g_pHttpHead, nullptr);
}

TEST_F(DialogBuiltins, DeprecatedModalFormsShowANoticeAndAnswerNothing)
{
    const Val question = CallArgs(F_ShowQuestion, {"q"});
    const Val integer = CallArgs(F_GetInteger, {"p", 1});
    EXPECT_TRUE(question.IsUndefined());
    EXPECT_TRUE(integer.IsUndefined());
    // Each deprecated form shows its notice through zenity; these two deliveries drain those
    // notices and ignore their results.
    DeliverNext();
    DeliverNext();
    const std::vector<std::string> runs = fake.Runs("zenity");
    ASSERT_EQ(runs.size(), 2u);
    // The second run is the notice for get_integer, naming the async form to use instead.
    EXPECT_NE(runs[1].find("--text='get_integer' has been deprecated on this platform.\nPlease use "
                           "'get_integer_async' instead.\n"),
              std::string::npos)
        << runs[1];
}

TEST_F(DialogBuiltins, ChosenFilesAreWhitelistedAndACancelGivesTheEmptyString)
{
    fake.Answer("zenity", 1, 0, "/home/u/a.png");
    fake.Answer("zenity", 2, 0, "/home/u/b.png");
    fake.Answer("zenity", 3, 1, "");
    // The heads of both lists are kept, so the test can check that the new entries are placed in
    // front of them.
    VXWhitelistFilename* before = g_pLoadWhitelist;
    VXWhitelistFilename* beforeSave = g_pSaveWhitelist;
    EXPECT_EQ(Text(CallArgs(F_GetOpenFileName, {"Images|*.png", ""})), "/home/u/a.png");
    EXPECT_EQ(Text(CallArgs(F_GetOpenFileNameExt, {"Images|*.png", "b", "/home/u", "Pick"})), "/home/u/b.png");
    // A cancelled save dialog answers the empty string and adds nothing to either whitelist.
    EXPECT_EQ(Text(CallArgs(F_GetSaveFileName, {"save.dat", "save.dat"})), "");
    // A file opened is admitted for reading and, that file alone, for writing back.
    for (VXWhitelistFilename* list : {g_pLoadWhitelist, g_pSaveWhitelist}) {
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->m_pPath, "/home/u/b.png");
        EXPECT_FALSE(list->m_bIsDirectory);
        ASSERT_NE(list->m_pNext, nullptr);
        EXPECT_STREQ(list->m_pNext->m_pPath, "/home/u/a.png");
        EXPECT_FALSE(list->m_pNext->m_bIsDirectory);
    }
    EXPECT_EQ(g_pLoadWhitelist->m_pNext->m_pNext, before);
    EXPECT_EQ(g_pSaveWhitelist->m_pNext->m_pNext, beforeSave);
    // Only the files actually chosen are admitted for writing.
    EXPECT_FALSE(IsFilenameInWhiteList(g_pSaveWhitelist, "/home/u/c.png"));
    const std::vector<std::string> runs = fake.Runs("zenity");
    ASSERT_EQ(runs.size(), 3u);
    // From the filter "Images|*.png" only the pattern after the bar is passed on. The default name
    // "b" is joined to the directory "/home/u", and "Pick" becomes the title.
    EXPECT_EQ(runs[1], FakePrograms::Joined({"--file-selection", "--title=Pick", "--filename=/home/u/b",
                                              "--file-filter=*.png"}));
}

TEST(UrlOpen, RefusedSchemesCountsAndKindsRaiseErrors)
{
    testsupport::ScriptErrorsThrow();
    FakePrograms fake;
    fake.Install("xdg-open");
    struct Case {
        const char* url;
        const char* error;
    };
    // Refused schemes are matched whatever their case. A name with no scheme that is not a saved
    // or included file, and a single letter before a colon, both count as a missing protocol.
    const Case cases[] = {
        {"JAVASCRIPT:alert(1)", "Requested URI protocol is not supported."},
        {"File:///etc/passwd", "Requested URI protocol is not supported."},
        {"no-such-saved-file.txt",
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
        {"C:no-such-file",
         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(testsupport::ErrorOf([&] { CallArgs(F_Vexlo_OpenURL, {c.url}); }), c.error);
    }
    EXPECT_EQ(testsupport::ErrorOf([] { CallArgs(F_Vexlo_OpenURL, {5}); }), "Illegal argument type");
    // The _ext form given one argument raises a count error, while the _full form with three
    // arguments returns 0.
    EXPECT_EQ(testsupport::ErrorOf([] { CallArgs(F_Vexlo_OpenURL_ext, {"mailto:a@b.c"}); }), "Illegal argument count");
    EXPECT_EQ(Num(CallArgs(F_Vexlo_OpenURL_full, {"mailto:a@b.c", "_blank", ""})), 0);
    // The launch is waited for, and the URL must be handed to xdg-open as its sole argument.
    ASSERT_TRUE(fake.WaitForRuns("xdg-open", 1));
    EXPECT_EQ(fake.Runs("xdg-open"), std::vector<std::string>{FakePrograms::Joined({"mailto:a@b.c"})});
}

TEST(DeviceQueries, NetworkArgumentsAndTheInfoMap)
{
    testsupport::ScriptErrorsThrow();
    EXPECT_EQ(testsupport::ErrorOf([] { CallArgs(F_Vexlo_IsNetworkConnected, {5}); }),
              "os_is_network_connected called with unsupported attempt_connection parameter (5)\n");
    const Val connected = CallArgs(F_Vexlo_IsNetworkConnected, {});
    // With no argument the connection check answers a bool.
    EXPECT_EQ(connected.Kind(), static_cast<uint32_t>(VALUE_BOOL));
    const Val map = CallArgs(F_Vexlo_OsGetInfo, {});
    // The info map is read by its id, checked for each expected key, then destroyed so it does not
    // outlive the test.
    CDS_Map* m = GetDsMap(static_cast<int>(Num(map)));
    ASSERT_NE(m, nullptr);
    for (const char* key : {"gl_vendor_string", "gl_renderer_string", "gl_version_string", "udid", "is64bit"}) {
        Val k(key);
        EXPECT_TRUE(m->Exists(&k.v)) << key;
    }
    DestroyDsMap(static_cast<int>(Num(map)));
    // The language is expected as a two-letter code.
    EXPECT_EQ(Text(CallArgs(F_Vexlo_GetLanguage, {})).size(), 2u);
}

TEST(DeviceQueries, PauseNoticeLastsOneFrameAndTheConfigNameComesFromTheHeader)
{
    EXPECT_EQ(Num(CallArgs(F_Vexlo_OSHasFocus, {})), 1.0);  // always 1 on this platform
    EXPECT_EQ(Num(CallArgs(F_Vexlo_OSPauseEvent, {})), 0.0);
    // A raised pause shows as 1 after the next update only, and goes back to 0 after the update
    // after that.
    g_OSPauseEventRaised = true;
    UpdateOSEvents();
    EXPECT_EQ(Num(CallArgs(F_Vexlo_OSPauseEvent, {})), 1.0);
    UpdateOSEvents();
    EXPECT_EQ(Num(CallArgs(F_Vexlo_OSPauseEvent, {})), 0.0);

    char* saved = g_pVexloConfig;
    char name[] = "Release";
    g_pVexloConfig = name;
    EXPECT_EQ(Text(CallArgs(F_Vexlo_GetConfig, {})), "Release");
    // With no config name set, the answer falls back to "Default"; the saved pointer is then put
    // back for later tests.
    g_pVexloConfig = nullptr;  // no game loaded
    EXPECT_EQ(Text(CallArgs(F_Vexlo_GetConfig, {})), "Default");
    g_pVexloConfig = saved;
}

}  // namespace
