// Consoles, assertion hook and message output.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

TEST(Console, OneConsoleBehindBothNames)
{
    EXPECT_NE(dbg_csol, nullptr);
    // Both names compare equal, so output through either pointer reaches the same console object.
    EXPECT_EQ(dbg_csol, rel_csol);
    EXPECT_TRUE(dbg_csol->Create(L"Console", true));
}

TEST(Console, OutputFormatsToStandardOutput)
{
    testing::internal::CaptureStdout();
    // The percent signs in "100% wrong %n" arrive as a %s argument, so they print literally; only
    // the format string is interpreted.
    rel_csol->Output("ERROR!!! :: %s\n", "100% wrong %n");
    // The expected text shows %05.1f on 3.25 giving "003.2": five characters wide, zero-padded,
    // one decimal.
    dbg_csol->Output("%d-%05.1f-%c", 42, 3.25, 'x');
    tagIConsole* console = dbg_csol;
    console->Output("%s", " via interface");
    // Write does not format its argument, so "%d unchanged" appears verbatim.
    dbg_csol->Write("%d unchanged");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR!!! :: 100% wrong %n\n42-003.2-x via interface%d unchanged");
}

TEST(Console, AStartupLogIsSilentUntilItTakesTheConsolesState)
{
    TConsole log;
    // Output and Write print nothing while m_silent is set; the expected text holds only
    // "after\n", so taking rel_csol's state ends the silence.
    log.m_silent = true;
    testing::internal::CaptureStdout();
    log.Output("%s\n", "before");
    log.Write("before\n");
    log.TakeState(*rel_csol);
    log.Output("%s\n", "after");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
}

TEST(Console, LongTextIsWrittenWhole)
{
    // 10003 characters check that output is not cut at some fixed buffer size.
    std::string text(10000, 'a');
    text += "end";
    testing::internal::CaptureStdout();
    dbg_csol->Output("[%s]", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[" + text + "]");
}

TEST(Console, MissingFormatPrintsNothing)
{
    testing::internal::CaptureStdout();
    dbg_csol->OutputV(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Console, ShowMessageWritesStandardError)
{
    testing::internal::CaptureStderr();
    ShowMessage("Something failed: %s %d");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something failed: %s %d\n");
    ExitFullScreen();
    Terminate();
}

namespace {
int HookThatPrints(const char* expression, const char* file, int line)
{
    fprintf(stderr, "hook saw [%s] at line %d\n", expression, line);
    return 3;
}
}  // namespace

TEST(ConsoleDeathTest, AssertionStopsTheProcess)
{
    int value = 1;
    VX_ASSERT(value == 1);  // holds: nothing happens
    EXPECT_DEATH(VX_ASSERT(value == 2), "Assertion failed: value == 2");
    // The hook is installed inside the death statement, so only the child process that
    // EXPECT_DEATH runs uses it; the brackets are escaped because the message is matched as a
    // regular expression.
    EXPECT_DEATH(
        {
            g_pAssertFunc = HookThatPrints;
            VX_ASSERT(value == 3);
        },
        "hook saw \\[value == 3\\]");
}
