#include "main/launch.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "buffer/ini_file.h"
#include "buffer/load_save.h"
#include "buffer/zip_archive.h"
#include "datafile/header.h"
#include "debug/debug_link.h"
#include "debug/debug_overlay.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "main/game_view.h"
#include "net/http_client.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/sdl_window.h"
#include "platform/save_paths.h"
#include "platform/window_manage.h"
#include "rollback/rollback_runner.h"
#include "room/room_lifecycle.h"
#include "runner/command_line.h"
#include "runner/game_globals.h"
#include "runner/main_loop.h"
#include "runner/platform_setup.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "script/exception.h"

int engineState = kStateStartup;
bool singleStep = false;
int g_argc = 0;
char** g_argv = nullptr;
bool g_CommandLineProcessed = false;

namespace {

std::chrono::steady_clock::time_point g_dateStateEntered;

constexpr const char* kDownloadSettingsFile = "download_settings.ini";
constexpr const char* kDownloadSection = "Download";
// Attempts at the test-run download (with its expansion) before the run ends, and the pause
// before each attempt after the first.
constexpr int kDownloadAttempts = 5;
constexpr float kDownloadRetryDelaySecs = 1.0f;

std::filesystem::path ExecutableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

// One argument in the runner's command-line string: quoted when it holds a separator, so that a
// path with a space stays one token.
void AppendArgument(std::string& line, const std::string& argument)
{
    if (!line.empty()) line += ' ';
    bool plain = !argument.empty();
    for (unsigned char c : argument)
        if (c <= 32 || c == '"') plain = false;
    if (plain) {
        line += argument;
        return;
    }
    line += '"';
    line += argument;
    line += '"';
}

// The runner's command-line string: the process arguments, then the data file (the one named,
// made absolute, else game.ios beside the executable) and the output files.
std::string RunnerCommandLine()
{
    std::string line;
    for (int i = 1; i < g_argc; ++i) AppendArgument(line, g_argv[i]);
    std::error_code ec;
    std::filesystem::path game;
    if (g_pGameName != nullptr && g_pGameName[0] != 0) {
        game = std::filesystem::absolute(g_pGameName, ec).lexically_normal();
        if (ec) game = g_pGameName;
    } else {
        const auto beside = ExecutableDir() / "game.ios";
        if (std::filesystem::exists(beside, ec)) game = beside;
    }
    if (!game.empty()) {
        line += " -game";
        AppendArgument(line, game.string());
    }
    if (g_DebugConsoleOutputFileName != nullptr) {
        line += " -debugoutput";
        AppendArgument(line, g_DebugConsoleOutputFileName);
    }
    if (g_ConsoleOutputFileName != nullptr) {
        line += " -output";
        AppendArgument(line, g_ConsoleOutputFileName);
    }
    return line;
}

// A frame of the splash (or a plain one).
void SplashFrame(bool splash)
{
    GameView::BeginRender(splash);
    GameView::EndRender(false);
}

bool OpenGameWindow(int width, int height)
{
    // options.ini's display name, read just before, wins over the header's.
    const char* caption = !g_PlatformGameName.empty() ? g_PlatformGameName.c_str()
                          : g_pGameDisplayName != nullptr ? g_pGameDisplayName : "";
    if (!GameView::Create(caption, width, height)) return false;
    Window_SetTitle(caption);
    return true;
}

void SetWindowOptions()
{
    const uint32_t flags = g_InitialScreenFlags;
    g_WindowOptionFlags = flags;
    if (flags & 0x100) g_FS_Flags_AllowDockAndMenuPopup = true;
    Window_Center();
    g_InterpolatePixels = (flags & 0x08) != 0;
    if ((flags & 0x20) == 0) HideMouseCursor();
    g_Sync = (flags & 0x02) != 0;
    GameView::SetWaitForVBlank(g_Sync != 0);
    SdlWindow::SetResizable((flags & 0x40) != 0);
    bWindowResizable = true;
    PassedInitialSetup = true;
    SdlWindow::SetVisible(true);
    SdlWindow::Raise();
}

void WindowSetRenderSize(int width, int height)
{
    GameView::SetRenderSize(width, height);
}

void WindowMouseMoved(int x, int y)
{
    GameView::UpdateMousePos(x, y);
}

// The graphics layer's reset: full screen brought in line, vertical sync applied again.
void GraphicsResetM()
{
    MacExitFullScreen();
    dbg_csol->Output("Calling GraphicsResetM\n");
    GameView::SetWaitForVBlank(g_Sync != 0);
}

void StartFullScreenAsAsked()
{
    if (g_InitialScreenFlags & 0x01) {
        ToggleFullScreen();
        wind_fullscreen = true;
    }
}

// The test run's development host, kept in the save area's download settings file.
struct DownloadHost {
    std::string address;
    std::string port;
};

std::string DownloadSettingsPath()
{
    return std::string(sysGetSavePrePend()) + kDownloadSettingsFile;
}

DownloadHost ReadDownloadHost()
{
    DownloadHost host;
    int length = 0;
    uint8_t* text = LoadSave::_ReadFile(DownloadSettingsPath().c_str(), &length);
    if (text == nullptr) return host;
    IniFile ini;
    ini.SetText(reinterpret_cast<const char*>(text), length);
    MemoryManager::Free(text);
    host.address = ini.ReadString(kDownloadSection, "host_ip_address_preference", "");
    host.port = ini.ReadString(kDownloadSection, "host_port_preference", "");
    return host;
}

bool WriteDownloadHost(const DownloadHost& host)
{
    const std::string text = std::string("[") + kDownloadSection + "]\nhost_ip_address_preference=" + host.address +
                             "\nhost_port_preference=" + host.port + "\n";
    return LoadSave::_WriteFile(DownloadSettingsPath().c_str(), text.data(), static_cast<int>(text.size()));
}

std::string DownloadedZip()
{
    return std::string(sysGetSavePrePend()) + "game/GameAssetsMac.zip";
}

int g_downloadAttempts = 0;
DownloadHost g_downloadHost;
// Whether the zip being expanded came from the test-run download (else -game named it).
bool g_zipFromDownload = false;

// State 0: starts the download from the stored host, after the retry delay when an attempt failed.
void StartDownload()
{
    DownloadHost host = ReadDownloadHost();
    if (host.address.empty() || host.port.empty()) {
        host = {"127.0.0.1", "51268"};
        WriteDownloadHost(host);
        rel_csol->Output("Download settings: host %s port %s (edit %s to change them)\n", host.address.c_str(),
                         host.port.c_str(), DownloadSettingsPath().c_str());
        return;
    }
    if (g_downloadAttempts > 0) {
        const std::chrono::duration<float> waited = std::chrono::steady_clock::now() - g_dateStateEntered;
        if (waited.count() < kDownloadRetryDelaySecs) return;
    }
    g_downloadHost = host;
    ++g_downloadAttempts;
    const std::string zip = DownloadedZip();
    EnsureDirectoryIsCreated(zip.c_str());
    const std::string url = "http://" + host.address + ":" + host.port + "/GameAssetsMac.zip";
    rel_csol->Output("%s port %s\n", host.address.c_str(), host.port.c_str());
    rel_csol->Output("Connecting...\n");
    HttpDownload_Start(url.c_str(), zip.c_str());
    EnterState(kStateDownloading);
}

// State 1: waits for the download's end.
void WatchDownload()
{
    const DownloadProgress progress = HttpDownload_Poll();
    if (progress.status == DownloadStatus::Done) {
        EnterState(kStateDownloaded);
    } else if (progress.status == DownloadStatus::Failed) {
        rel_csol->Output("Download Error : %s\n", progress.error.c_str());
        EnterState(kStateDownloadFailed);
    }
}

// A failed download or expansion: another attempt after the delay, or the end of the run once the
// attempts are used up.
void RetryDownload()
{
    if (g_downloadAttempts < kDownloadAttempts) {
        EnterState(kStateDownload);
        return;
    }
    rel_csol->Output("Test-run download failed %d times from host %s port %s; giving up (settings in %s)\n",
                     g_downloadAttempts, g_downloadHost.address.c_str(), g_downloadHost.port.c_str(),
                     DownloadSettingsPath().c_str());
    g_ReturnCode = 1;
    EnterState(kStateEnding);
}

// A zip that does not unpack whole: a downloaded one is fetched again; one named with -game is
// the player's own file, which no download can mend, so the run ends on it.
void ExpansionFailed(const std::string& zip, const ZipUnpackResult& unpacked)
{
    if (g_zipFromDownload) {
        rel_csol->Output("Error on Expand, will retry...\n");
        RetryDownload();
        return;
    }
    if (!unpacked.opened || unpacked.damaged > 0)
        rel_csol->Output("The game zip %s is damaged and cannot be expanded\n", zip.c_str());
    else if (unpacked.entries < 1)
        rel_csol->Output("The game zip %s is empty\n", zip.c_str());
    else
        rel_csol->Output("The game zip %s could not be expanded whole (%d of its entries were not written)\n",
                         zip.c_str(), unpacked.unwritten);
    g_ReturnCode = 1;
    EnterState(kStateEnding);
}

// A game given as a zip, or downloaded, is unpacked into the save area's "game" folder and run
// from its "assets" folder. A downloaded zip that holds no game goes back to the download.
void ExpandGame()
{
    const std::string gameDir = std::string(sysGetSavePrePend()) + "game";
    const std::string assetsDir = gameDir + "/assets";
    const std::string zip = (g_pGameName != nullptr && g_pGameName[0] != 0) ? std::string(g_pGameName)
                                                                             : gameDir + "/GameAssetsMac.zip";
    std::error_code ec;
    std::filesystem::create_directories(assetsDir, ec);
    dbg_csol->Output("game name - %s\n", zip.c_str());
    dbg_csol->Output("game dir name - %s\n", gameDir.c_str());
    dbg_csol->Output("assets dir name - %s\n", assetsDir.c_str());
    const ZipUnpackResult unpacked = Zip_Unpack(zip.c_str(), gameDir.c_str(), 0, 0, nullptr);
    if (unpacked.entries < 1 || !unpacked.Whole()) {
        ExpansionFailed(zip, unpacked);
        return;
    }
    const std::string game = assetsDir + "/game.ios";
    if (!std::filesystem::exists(game, ec)) {
        rel_csol->Output("Not an iOS package, will retry...\n");
        RetryDownload();
        return;
    }
    MemoryManager::Free(g_pGameName);
    g_pGameName = vx_strdup(game.c_str());
    sysSetGameFilePath(g_pGameName);
    const std::string splash = assetsDir + "/splash.png";
    if (std::filesystem::exists(splash, ec)) GameView::SetSplashFile(splash.c_str());
    EnterState(kStateStartup);
}

// The tick's action for the current state.
void ActOnState()
{
    switch (engineState) {
    case kStateDownload:
        StartDownload();
        break;
    case kStateDownloading:
        WatchDownload();
        break;
    case kStateDownloaded:
        rel_csol->Output("Downloaded: Expanding...\n");
        MemoryManager::Free(g_pGameName);
        g_pGameName = vx_strdup(DownloadedZip().c_str());
        g_zipFromDownload = true;
        EnterState(kStateExpand);
        break;
    case kStateDownloadFailed:
        RetryDownload();
        break;
    case kStateExpand:
        ExpandGame();
        break;
    case kStateStartup:
        Mac_Startup();
        StartFullScreenAsAsked();
        EnterState(kStateSplashFirst);
        break;
    case kStateSplashFirst:
        if (BeenInStateForSecs(0.2f)) {
            SplashFrame(true);
            EnterState(kStateSplash);
        }
        break;
    case kStateSplash:
        SplashFrame(true);
        if (BeenInStateForSecs(0.2f)) EnterState(kStateSplashLast);
        break;
    case kStateSplashLast:
        if (!BeenInStateForSecs(3.0f)) {
            SplashFrame(true);
        } else {
            SplashFrame(false);
            EnterState(kStateStartGame);
        }
        break;
    case kStateStartGame:
        EnterState(kStateRunning);
        if (GameView::bContextCreated) {
            GameView::BeginRender(false);
            gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            gl.ClearDepth(1.0);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            GameView::EndRender(false);
        }
        BeginToEnd();
        // Without a window no vertical sync can pace the frames: the loop sleeps them out.
        if (!GameView::bContextCreated) g_ForceSleepTiming = true;
        if (!Run_Running) EnterState(kStateEnding);
        break;
    case kStateRunning: {
        g_fFlip = false;
        const bool paused = Run_Paused;
        const bool stepping = singleStep;
        if (stepping) Run_Paused = false;
        UpdateOSEvents();
        GameView::UpdateEvents();
        Mac_Process();
        if (!Run_Running) EnterState(kStateEnding);
        if (stepping) {
            singleStep = false;
            Run_Paused = paused;
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

void EnterState(int state)
{
    engineState = state;
    g_dateStateEntered = std::chrono::steady_clock::now();
    dbg_csol->Output("Launch state %d\n", state);
}

bool BeenInStateForSecs(float seconds)
{
    if (g_RunTest || !GameView::bContextCreated) return true;
    const std::chrono::duration<float> in = std::chrono::steady_clock::now() - g_dateStateEntered;
    return in.count() >= seconds;
}

void Launch_Init(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
    DebugOverlay_InstallHooks();
    DebugLink_InstallHooks();
    Rollback_InstallHooks();
    if (!g_CommandLineProcessed) {
        std::string arguments;
        for (int i = 1; i < argc; ++i) AppendArgument(arguments, argv[i]);
        ProcessCommandLine(arguments.c_str());
        g_CommandLineProcessed = true;
    }
    if (!g_fHeadless) {
        g_WindowHooks.openWindow = OpenGameWindow;
        g_WindowHooks.setWindowOptions = SetWindowOptions;
        g_WindowHooks.setRenderSize = WindowSetRenderSize;
        g_WindowHooks.mouseMoved = WindowMouseMoved;
        g_GraphicsHooks.platformReset = GraphicsResetM;
    }
    const int refresh = SdlWindow::DisplayRefreshRate();
    if (refresh > 0) g_DisplayRefresh = static_cast<float>(refresh);
}

void Launch_StartGame()
{
    // A missing game is fetched by the test-run download on a machine whose save area names a
    // development host; elsewhere the runner's load reports it and ends the process.
    std::error_code ec;
    const bool named = g_pGameName != nullptr && g_pGameName[0] != 0;
    const std::filesystem::path candidate = named ? std::filesystem::path(g_pGameName) : ExecutableDir() / "game.ios";
    if (std::filesystem::is_regular_file(candidate, ec)) {
        dbg_csol->Output("requested file - %s\n", candidate.filename().c_str());
        if (candidate.extension() == ".zip") {
            EnterState(kStateExpand);
            return;
        }
    } else if (!std::filesystem::exists(candidate, ec) && std::filesystem::exists(DownloadSettingsPath(), ec)) {
        EnterState(kStateDownload);
        return;
    }
    EnterState(kStateStartup);
}

void PerformGameStep()
{
    if (engineState == kStateEnded) return;
    if (engineState >= kStateNever) {
        g_fFlip = true;
        GameView::BeginRender(false);
    }
    ActOnState();
    if (engineState == kStateEnding) {
        Run_Running = false;
        Mac_End();
        EnterState(kStateEnded);
    }
    if (engineState >= kStateNever && GameView::bContextCreated) GameView::EndRender(g_fFlip);
}

void Launch_HandleEvent(const SDL_Event& event)
{
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        WindowWillClose();
        return;
    }
    GameView::HandleEvent(event);
}

void WindowWillClose()
{
    if (engineState != kStateEnding && engineState != kStateEnded) EnterState(kStateEnding);
}

void Mac_Startup()
{
    dbg_csol->Output("\n***************************************\n*     Vexlo Games Mac Runner V0.1      *\n"
                     "***************************************\t \n");
    const std::string line = RunnerCommandLine();
    if (g_pCommandLine == nullptr) {
        dbg_csol->Output("CommandLine: %s\n", line.c_str());
    }
    MemoryManager::Init();
    dbg_csol->Output("MemoryManager allocated: %d\n", static_cast<int>(MemoryManager::m_Total));
    dbg_csol->Output("Processing command line %s\n", line.c_str());
    ProcessCommandLine(line.c_str());
    MemoryManager::Free(g_pCommandLine);
    g_pCommandLine = vx_strdup(line.c_str());
    if (Init()) BeginToEnd();
}

void Mac_Process()
{
    try {
        MainLoop_Process();
    } catch (const VXQSLException& e) {
        // A script error raised outside any event's own handler (a room's start, for instance).
        VXCatchQSLException(e);
    }
}

void Mac_End()
{
    HttpDownload_Cancel();
    HttpClient_Shutdown();
    if (!Run_Running) Run_EndGame();
    EndOfGame();
    Quit();
    RunGame();
    FINALIZE_Run_Global();
    GameView::Destroy();
    MemoryManager::Free(g_pCommandLine);
    g_pCommandLine = nullptr;
}
