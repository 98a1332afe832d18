// The clipboard on a real X display: text set through SDL is what another program reads back, and
// what SDL reads after it.
#include <gtest/gtest.h>

#include <SDL.h>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "platform/dialogs.h"

namespace {

// An Xvfb server on a display number of this process's own, ended with the test.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
            number_ = 200 + static_cast<int>((getpid() * 7 + attempt * 13) % 700);
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number_))) continue;
            const std::string name = ":" + std::to_string(number_);
            pid_ = fork();
            if (pid_ == 0) {
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 500 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number_)); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ~VirtualDisplay()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    std::string Name() const { return ":" + std::to_string(number_); }
    bool Ready() const { return pid_ > 0 && std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number_)); }

private:
    pid_t pid_ = -1;
    int number_ = 0;
};

TEST(Clipboard, TextSetIsReadBackByAnotherProgramAndBySDL)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

    const char* text = "h\xc3\xa9llo \"clip\"\n-second line";
    EXPECT_FALSE(ClipboardHasText());  // starts the video subsystem on demand
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_TRUE(HasDisplay());
    ClipboardSetText(text);
    EXPECT_TRUE(ClipboardHasText());
    EXPECT_EQ(ClipboardGetText(), std::optional<std::string>(text));

    // SDL answers the other program's request from its event pump.
    std::future<ProgramRun> reader =
        std::async(std::launch::async, [] { return RunProgram({"xclip", "-o", "-selection", "clipboard"}); });
    while (reader.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) SDL_PumpEvents();
    const ProgramRun run = reader.get();
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, text);

    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
