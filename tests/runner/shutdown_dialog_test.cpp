// The shut-down closes a dialog still on screen instead of waiting for its user.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <fstream>
#include <chrono>
#include <thread>
#include "net/dialog_request.h"
#include "runner/startup.h"
#include "support/async_requests.h"
#include "support/fake_programs.h"
#include "support/temp_dirs.h"

namespace {

TEST(ShutDown, ADialogOnScreenDoesNotHoldTheShutDown)
{
    testsupport::FakePrograms programs;
    const std::string zenity = programs.Dir() + "/zenity", started = programs.Dir() + "/started";
    // A user who never answers.
    testsupport::WriteText(zenity, "#!/bin/sh\necho $$ > '" + started + ".tmp'; mv '" + started + ".tmp' '" + started +
                                       "'\nexec sleep 60\n");
    chmod(zenity.c_str(), 0755);
    ASSERT_GE(InputQuery::InputAsync("T", "P", ""), 0);
    struct stat st;
    for (int i = 0; i < 500 && stat(started.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stat(started.c_str(), &st), 0) << "the dialog never opened";
    const auto start = std::chrono::steady_clock::now();
    Runner_StopThreads();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::ifstream in(started);
    pid_t pid = 0;
    in >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(kill(pid, 0), 0) << "the dialog is still on screen";
    // The cancelled dialog's answer stays queued for an asynchronous stage that never comes.
    testsupport::FreeAsyncRequests();
}

}  // namespace
