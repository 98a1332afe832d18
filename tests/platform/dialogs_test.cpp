// Dialogs, file choosers and web pages: the argument vectors the programs get (texts with quotes,
// line ends and a leading dash stay one argument each), answers, cancels and a missing program;
// filter strings; the message box without a display.
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "support/fake_programs.h"
#include "support/temp_dirs.h"

using testsupport::FakePrograms;

namespace {

// The title mixes double and single quotes.
const char* kTitle = "He said \"hi\" 'there'";
// The text starts with a dash and holds a newline, a semicolon, command substitution and
// backticks. Shell quoting or option parsing anywhere on the way would split or change it.
const char* kText = "-rf --help\nsecond line; $(echo no) `no`";

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { fake.Install("zenity"); }
    FakePrograms fake;
};

TEST_F(Dialogs, EachTextReachesZenityAsOneArgument)
{
    struct Case {
        const char* name;
        void (*show)();
        std::vector<std::string> argv;
    };
    // Question and message pass --no-markup; input does not. In the last case "_" becomes "__" and
    // the single backslash becomes two.
    const Case cases[] = {
        {"question", [] { DialogQuestion(kTitle, kText); },
         {"--question", "--no-markup", std::string("--title=") + kTitle, std::string("--text=") + kText}},
        {"message", [] { DialogMessage(kTitle, kText); },
         {"--info", "--no-markup", std::string("--title=") + kTitle, std::string("--text=") + kText}},
        {"input", [] { DialogInput(kTitle, kText, "-default \"x\""); },
         {"--entry", std::string("--title=") + kTitle, std::string("--text=") + kText, "--entry-text=-default \"x\""}},
        // zenity reads an entry label's backslashes as escapes and "_" as a mnemonic mark.
        {"input label", [] { DialogInput("t", "a_b\\n", ""); }, {"--entry", "--title=t", "--text=a__b\\\\n", "--entry-text="}},
    };
    // Runs returns every run recorded so far and each case adds one, so run holds the expected
    // total.
    size_t run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        const std::vector<std::string> runs = fake.Runs("zenity");
        ASSERT_EQ(runs.size(), ++run);
        // Joined builds the same recorded form from a vector, so comparing strings compares whole
        // argument lists.
        EXPECT_EQ(runs.back(), FakePrograms::Joined(c.argv));
    }
}

TEST_F(Dialogs, AnswersCancelsAndAMissingZenity)
{
    // Judging by the expected results, the nth run of zenity exits with the given status and
    // prints the given text. Exit 1 means cancel: nullopt for input, false for a question, and a
    // "cancelled" line either way.
    fake.Answer("zenity", 1, 0, "12.5");
    fake.Answer("zenity", 2, 1, "");
    fake.Answer("zenity", 3, 0, "");
    fake.Answer("zenity", 4, 1, "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(DialogInput("t", "p", "d"), std::optional<std::string>("12.5"));
    EXPECT_EQ(DialogInput("t", "p", "d"), std::nullopt);
    EXPECT_TRUE(DialogQuestion("t", "q"));
    EXPECT_FALSE(DialogQuestion("t", "q"));
    const std::string cancelled = testing::internal::GetCapturedStdout();
    EXPECT_NE(cancelled.find("Input: cancelled\n"), std::string::npos) << cancelled;
    EXPECT_NE(cancelled.find("Question: cancelled\n"), std::string::npos) << cancelled;

    testsupport::TempDir empty;
    // PATH is copied, because setenv may invalidate the pointer getenv returned.
    const std::string path = std::getenv("PATH");
    // An empty directory as PATH leaves no zenity to find. PATH is restored right after the calls
    // and before any check, so later tests find programs again.
    setenv("PATH", empty.Path().c_str(), 1);
    testing::internal::CaptureStdout();
    const std::optional<std::string> none = DialogInput("t", "p", "d");
    const bool yes = DialogQuestion("t", "q");
    // The file chooser also returns null when zenity is missing, and logs an empty return.
    char* file = VXGetOpenFileName("*.*", "a", nullptr, nullptr);
    const std::string missing = testing::internal::GetCapturedStdout();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_FALSE(yes);
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(missing.find("Input: zenity is not available, taken as cancelled\n"), std::string::npos) << missing;
    EXPECT_NE(missing.find("VXGetOpenFileName return = \n"), std::string::npos) << missing;
}

TEST_F(Dialogs, LoginAsksForTheUserThenThePasswordAndNeverShowsThePassword)
{
    // A user name with a leading dash and quotes comes back unchanged.
    fake.Answer("zenity", 1, 0, "-alice \"a\"");
    fake.Answer("zenity", 2, 0, "s3cr3t-pw");
    testing::internal::CaptureStdout();
    const std::optional<LoginAnswer> answer = DialogLogin("bob", "default-pw");
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->username, "-alice \"a\"");
    EXPECT_EQ(answer->password, "s3cr3t-pw");
    const std::vector<std::string> runs = fake.Runs("zenity");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], FakePrograms::Joined({"--entry", "--title=Login", "--text=User name:", "--entry-text=bob"}));
    // The password prompt adds --hide-text and has no --entry-text, so the default password never
    // reaches the arguments; "pw" must not appear on the console either.
    EXPECT_EQ(runs[1], FakePrograms::Joined({"--entry", "--hide-text", "--title=Login", "--text=Password:"}));
    EXPECT_EQ(console.find("pw"), std::string::npos) << console;

    // A user is given but the password prompt is cancelled, so the whole login yields nullopt.
    fake.Answer("zenity", 3, 0, "carol");
    fake.Answer("zenity", 4, 1, "");
    EXPECT_EQ(DialogLogin("", ""), std::nullopt);
}

TEST(FilterStrings, ExtensionsFollowTheDescriptionPatternPairs)
{
    using List = std::optional<std::vector<std::string>>;
    struct Case {
        const char* filter;
        List extensions;
        std::vector<std::string> arguments;
    };
    // A pattern without "*." such as save.dat gives both "*.save.dat" and "save.dat". A
    // description with no pattern ("Odd") and empty entries between semicolons are dropped. "*.*",
    // "*", ".*" and "" mean no filter: nullopt and no argument.
    const Case cases[] = {
        // A file's name stays a pattern of its own: "*.save.dat" alone hides "save.dat".
        {"save.dat", List({"save.dat"}), {"--file-filter=*.save.dat save.dat"}},
        {"Saves|save.dat;*.bak;dat", List({"save.dat", "bak", "dat"}), {"--file-filter=*.save.dat save.dat *.bak *.dat"}},
        {"screenshot|*.png", List({"png"}), {"--file-filter=*.png"}},
        {"Images|*.png;*.jpg|Text|*.txt", List({"png", "jpg", "txt"}), {"--file-filter=*.png *.jpg *.txt"}},
        {"Text|*.txt|Odd", List({"txt"}), {"--file-filter=*.txt"}},
        {"Broken|*.png;;*.gif;", List({"png", "gif"}), {"--file-filter=*.png *.gif"}},
        {"*.*", std::nullopt, {}},
        {"*", std::nullopt, {}},
        {".*", std::nullopt, {}},
        {"", std::nullopt, {}},
    };
    // Parsing logs to standard output; the captured log is checked for three lines at the end.
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(parseFilterString(c.filter), c.extensions);
        EXPECT_EQ(ZenityFilterArguments(c.filter), c.arguments);
    }
    EXPECT_EQ(parseFilterString(nullptr), std::nullopt);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("filters - original Images|*.png;*.jpg|Text|*.txt\n"), std::string::npos);
    EXPECT_NE(log.find("filter extension=jpg\n"), std::string::npos);
    EXPECT_NE(log.find("WARNING: No file filters found ''\n"), std::string::npos);
}

TEST_F(Dialogs, FileChoosersStartInTheFolderWithTheNameAndFilter)
{
    // The first run answers a path with spaces and quotes; the second run cancels.
    fake.Answer("zenity", 1, 0, "/home/u/my \"shot\".png");
    fake.Answer("zenity", 2, 1, "");
    testing::internal::CaptureStdout();
    // For the save chooser, folder and name are joined with "/" into --filename, and --save and
    // --confirm-overwrite are added. The title keeps its leading dash. The open chooser with no
    // folder gets the bare name.
    char* saved = VXGetSaveFileName("screenshot|*.png", "-shot.png", "/tmp/a dir", "-Save it");
    char* opened = VXGetOpenFileName("save.dat", "save.dat", nullptr, nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved, "/home/u/my \"shot\".png");
    EXPECT_EQ(opened, nullptr);
    // Returned names are released with MemoryManager::Free.
    MemoryManager::Free(saved);
    const std::vector<std::string> runs = fake.Runs("zenity");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], FakePrograms::Joined({"--file-selection", "--save", "--confirm-overwrite", "--title=-Save it",
                                              "--filename=/tmp/a dir/-shot.png", "--file-filter=*.png"}));
    EXPECT_EQ(runs[1],
              FakePrograms::Joined({"--file-selection", "--filename=save.dat", "--file-filter=*.save.dat save.dat"}));
    EXPECT_NE(log.find("VXGetSaveFileName return = /home/u/my \"shot\".png\n"), std::string::npos) << log;
    EXPECT_NE(log.find("VXGetOpenFileName: cancelled\nVXGetOpenFileName return = \n"), std::string::npos) << log;
}

// A chooser that shows only what its filter lets through: it answers with the first file of the
// start folder that one of the filter's patterns matches, and cancels when none does.
TEST(FileFilters, AFilterNamingAFileShowsThatFile)
{
    FakePrograms fake;
    // The script takes the folder from --filename and the patterns from --file-filter. set -f
    // keeps the patterns from being expanded as globs while they are split, and set +f turns
    // globbing back on to list the folder.
    testsupport::WriteText(fake.Dir() + "/zenity",
                           "#!/bin/sh\n"
                           "set -f\n"
                           "dir=; patterns=\n"
                           "for a in \"$@\"; do case \"$a\" in\n"
                           "  --filename=*) dir=\"${a#--filename=}\";;\n"
                           "  --file-filter=*) patterns=\"${a#--file-filter=}\";;\n"
                           "esac; done\n"
                           "set +f\n"
                           "for f in \"$dir\"*; do\n"
                           "  n=$(basename \"$f\"); set -f\n"
                           "  for p in $patterns; do case \"$n\" in $p) echo \"$f\"; exit 0;; esac; done\n"
                           "  set +f\n"
                           "done\n"
                           "exit 1\n");
    // Made executable so that the lookup on PATH runs it.
    chmod((fake.Dir() + "/zenity").c_str(), 0755);
    struct Case {
        const char* file;
        const char* filter;
        bool shown;
    };
    // "old.save.dat" matches "*.save.dat", while "save.dat.txt" matches neither "*.save.dat" nor
    // "save.dat".
    const Case cases[] = {
        {"save.dat", "save.dat", true},
        {"old.save.dat", "save.dat", true},
        {"save.dat", "Saves|*.dat", true},
        {"notes.txt", "save.dat", false},
        {"save.dat.txt", "save.dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " by " + c.filter);
        // A fresh folder per case holds only that case's file, so no other file can be chosen.
        testsupport::TempDir folder;
        testsupport::WriteText(folder.Path() + "/" + c.file, "x");
        testing::internal::CaptureStdout();
        // With an empty name, the expected path folder/file shows --filename carrying the folder
        // plus a slash, which the script lists with "$dir"*.
        char* chosen = VXGetOpenFileName(c.filter, "", folder.Path().c_str(), nullptr);
        // The log is captured only to keep it quiet; its text is discarded.
        testing::internal::GetCapturedStdout();
        if (c.shown) {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(std::string(chosen), folder.Path() + "/" + c.file);
        } else {
            EXPECT_EQ(chosen, nullptr);
        }
        MemoryManager::Free(chosen);
    }
}

TEST(OpenUrl, XdgOpenGetsTheAddressAsItsOnlyArgument)
{
    FakePrograms fake;
    fake.Install("xdg-open");
    // Quotes, ampersands, a semicolon and $( ) must stay inside the one argument.
    const char* url = "https://example.org/a?b=\"c\"&d='e';f=$(g)";
    OpenURL(url);
    // Waiting is needed because the run may be recorded after OpenURL returns.
    ASSERT_TRUE(fake.WaitForRuns("xdg-open", 1));
    // Addresses that cannot be parsed do nothing.
    OpenURL("");
    OpenURL("http://a b");
    OpenURL("http://a\nb");
    OpenURL("-x");
    OpenURL("mailto:a@b.c");
    ASSERT_TRUE(fake.WaitForRuns("xdg-open", 2));
    const std::vector<std::string> runs = fake.Runs("xdg-open");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], FakePrograms::Joined({url}));
    EXPECT_EQ(runs[1], FakePrograms::Joined({"mailto:a@b.c"}));
}

TEST(MessageBox, WithoutADisplayTheMessageGoesToStandardError)
{
    EXPECT_FALSE(HasDisplay());
    SetMessageCaption("Caption");
    testing::internal::CaptureStderr();
    ShowMessage("Something \"failed\"\n-badly");
    // The caption is not printed; the message appears unchanged, with a newline added.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something \"failed\"\n-badly\n");
}

TEST(Locale, LanguageAndRegionOfLocaleNames)
{
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    };
    // "C", "C.UTF-8", "POSIX" and empty text give English with no region; the codeset after "."
    // and the modifier after "@" are dropped.
    const Case cases[] = {
        {"en_GB.UTF-8", "en", "GB"}, {"pt_BR", "pt", "BR"}, {"de_AT@euro", "de", "AT"},
        {"fr", "fr", ""},            {"C", "en", ""},       {"C.UTF-8", "en", ""},
        {"POSIX", "en", ""},         {"", "en", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LanguageFromLocale(c.locale), c.language);
        EXPECT_EQ(RegionFromLocale(c.locale), c.region);
    }
}

}  // namespace
