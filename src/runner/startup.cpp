#include "runner/startup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/audio_chunks.h"
#include "audio/audio_engine.h"
#include "audio/audio_stream.h"
#include "buffer/buffer_manager.h"
#include "buffer/ini_file.h"
#include "buffer/load_save.h"
#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "draw/font_table.h"
#include "draw/text_layout.h"
#include "gfx/texture_load.h"
#include "physics/physics_hooks.h"
#include "value/crc32.h"
#include "ds/ds_pools.h"
#include "input/io_main.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/motion_grid.h"
#include "instance/object.h"
#include "instance/path.h"
#include "instance/object_lists.h"
#include "platform/atomic_write.h"
#include "platform/debugger_hooks.h"
#include "platform/console.h"
#include "platform/game_folder.h"
#include "platform/job_manager.h"
#include "platform/mem_log.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"
#include "platform/sdl_window.h"
#include "platform/window_manage.h"
#include "gfx/device_state.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "platform/timing.h"
#include "particle/particle_draw.h"
#include "particle/particle_layers.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "room/window_views.h"
#include "script/profiler.h"
#include "net/dialog_request.h"
#include "runner/high_score.h"
#include "runner/wallpaper.h"
#include "runner/command_line.h"
#include "runner/data_load.h"
#include "datafile/header.h"
#include "datafile/load_error.h"
#include "runner/debug_info.h"
#include "runner/game_lifecycle.h"
#include "runner/main_loop.h"
#include "runner/options.h"
#include "runner/rom_disk.h"
#include "runner/run_state.h"
#include "runner/time_source.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/error.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/registrar_hooks.h"
#include "script/script.h"
#include "sprite/background.h"
#include "sprite/sprite_table.h"
#include "value/variable_names.h"
#include "sequence/sequence.h"
#include "sequence/timeline.h"
#include "value/gc_collect.h"
#include "net/socket_table.h"
#include "value/gc_thread.h"
#include "value/object_base.h"
#include "value/value_mutex.h"

bool g_bGetResolution = true;
char* g_pGameFileName = nullptr;
uint8_t* g_pGameFileBuffer = nullptr;
int32_t g_GameFileLength = 0;
IniFile* g_pGameINI = nullptr;
uint8_t* g_pDebugFile = nullptr;
int32_t g_DebugFileSize = 0;
char* g_pExitGame = nullptr;
char* g_pCommandLine = nullptr;
bool g_bRestart = false;

namespace {

constexpr int kRunnerVersionMajor = 2023;
constexpr int kRunnerVersionMinor = 0;
constexpr int kRunnerVersionBuild = 0;
constexpr int kRunnerRevision = 32908;
// The application's identity: names the save area's folder.
constexpr const char* kBundleIdentifier = "vxrunner";

// Where the data file was found: the resource folder (the bundle) or the save area.
bool g_GameInBundle = false;
// The resolution scan refused the file; the full load then reads nothing of it.
bool g_ResolutionFailed = false;
// The file image once forgotten, until the collector has let go of every object.
uint8_t* g_ImageToFree = nullptr;

void ReplaceName(char*& slot, const char* text)
{
    MemoryManager::Free(slot);
    slot = nullptr;
    if (text != nullptr) slot = vx_strdup(text);
}

bool IsRegularFile(const char* path)
{
    struct stat st;
    return path != nullptr && path[0] != 0 && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Why the data file named on the command line could not be read.
const char* UnreadableReason(const char* path)
{
    struct stat st;
    if (::stat(path, &st) != 0) {
        if (errno == ENAMETOOLONG) return "name too long";
        if (errno == ENOENT || errno == ENOTDIR) return "no such file";
        return std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return ::access(path, R_OK) != 0 ? std::strerror(errno) : "cannot be read";
}

// Start-up never lets a script exception out: it is reported and the step is abandoned.
template <typename Step> void Guarded(Step step)
{
    try {
        step();
    } catch (const VXQSLException& e) {
        VXCatchQSLException(e);
    }
}

// Reads a file of the resource folder or of the save area whole; null when it cannot.
uint8_t* ReadWhole(const char* path, bool inBundle, int* length)
{
    *length = 0;
    if (inBundle) return IsRegularFile(path) ? LoadSave::_ReadFile(path, length) : nullptr;
    char saved[LoadSave::kPathSize];
    LoadSave::_GetSaveFileName(saved, LoadSave::kPathSize, path);
    return IsRegularFile(saved) ? LoadSave::_ReadFile(saved, length) : nullptr;
}

void ReadOptionsIni(const std::string& path)
{
    std::string folder;
    if (!GameFolderOf(path.c_str(), &folder)) return;
    const std::string ini = folder + "/options.ini";
    init_csol->Output("Checking if INIFile exists at %s\n", ini.c_str());
    IniFile* parsed = Option_ReadIni(path.c_str());
    if (parsed == nullptr) return;
    init_csol->Output("INIFile %s Exists, loading....\n", ini.c_str());
    delete g_pGameINI;
    g_pGameINI = parsed;
    IO_Setup(g_pGameINI);  // LoadSave::SetUp beside it is an empty hook
    Platform_Setup(g_pGameINI);
}

void ReadDebugInfo(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return;
    const std::string debug = path.substr(0, dot) + ".vxdebug";
    if (!IsRegularFile(debug.c_str())) return;
    int length = 0;
    uint8_t* image = LoadSave::_ReadFile(debug.c_str(), &length);
    if (image == nullptr) return;
    MemoryManager::Free(g_pDebugFile);
    g_pDebugFile = image;
    g_DebugFileSize = length;
    LoadDebugInfo(g_pDebugFile, static_cast<uint32_t>(g_DebugFileSize));
}

}  // namespace

void INITIALIZE_PlatformSpecific() {}
void FINALIZE_PlatformSpecific() {}

void Runner_StopJobs()
{
    if (g_pJobMan == nullptr) return;
    // Page loads end first: their callbacks come from the workers.
    g_pTexLoadMan->Shutdown();
    g_pJobMan->Terminate();
    delete g_pJobMan;
    g_pJobMan = nullptr;
}

void Runner_StopThreads()
{
    // A dialog left on screen is closed rather than waited for.
    StopDialogs();
    Runner_StopJobs();
    EndGCThread();
}

void Runner_Exit(int status)
{
    Runner_StopThreads();
    std::exit(status);
}

bool Init()
{
    // Every way out of the process (a script error's report ends it too) first stops the threads
    // start-up began, before the objects they use are destroyed.
    static const bool stopAtExit = std::atexit(Runner_StopThreads) == 0;
    (void)stopAtExit;
    Guarded([] {
        g_MMErrorHandler = MemoryManager::MMErrorHandler;
        rel_csol->Create(L"Debug output window", false);
        RomDisk::Init(RomDisk::BuiltinTable());
        Timing_Init();
        InitFastCRC();
        INITIALIZE_PlatformSpecific();
        // INITIALIZE_Support_File, INITIALIZE_Graphics_Draw: with files and drawing.
        INITIALIZE_Code_Constant();
        INITIALIZE_Graphics_Window();
        INITIALIZE_Particle_Main();
        // INITIALIZE_Run_Global: with the game lifecycle.
        INITIALIZE_Variable_BuiltIn();
        // INITIALIZE_Path, INITIALIZE_Main: with paths and the frame loop.
        INITIALIZE_Score();
        Registration_AtStartup();
        ProcessMessages();
    });
    return true;
}

void BeginToEnd()
{
    Guarded([] {
        init_csol->Output("Create Error Form\n");
        ErrorForm.Create();
        // Both passes leave one started job manager: the second replaces the first.
        Runner_StopJobs();
        g_pJobMan = new JobManager();
        g_pJobMan->Init();
        g_pJobMan->Start();
        g_pTexLoadMan->Init();
        bucketsShouldInit = true;

        if (g_bGetResolution) {
            init_csol->TakeState(*rel_csol);
            init_csol->Output("\n***************************************\n*     Vexlo Games Runner v%d.%d(%d)[r%d]    *\n"
                              "***************************************\t \n",
                              kRunnerVersionMajor, kRunnerVersionMinor, kRunnerVersionBuild, kRunnerRevision);
            RValueMutex();
            RunnerLoadGame();
            init_csol->Output("Get Resolution\n");
            g_ResolutionFailed = !GetResolution(g_pGameFileBuffer, static_cast<uint32_t>(g_GameFileLength));
            init_csol->Output("Create Window\n");
            // -headless runs with no window at all.
            if (!g_fHeadless) CreateDesktopWindow(g_InitialScreenSizeX, g_InitialScreenSizeY);
            g_bGetResolution = false;
            return;
        }

        init_csol->Output("Init Graphics\n");
        if (!InitGraphics()) return;
        init_csol->Output("IO Init\n");
        IO_Init();
        init_csol->Output("Process Messages\n");
        ProcessMessages();
        init_csol->Output("Splash!\n");
        DrawSplash();
        init_csol->Output("Start Frame\n");
        // GR_D3D_Start_Frame: the graphics device begins a frame.
        init_csol->Output("Part Create Textures\n");
        Part_CreateTextures();
        init_csol->Output("Debug Init Remote Interface\n");
        if (g_DebuggerHooks.init != nullptr) g_DebuggerHooks.init();
        init_csol->Output("VM Init\n");
        // VM::Init: the bytecode interpreter's machinery.
        if (g_fDoWallpaper) {
            init_csol->Output("Wallpaper Network\n");
            Wallpaper::InitNetworkManager();
        }
        init_csol->Output("Create Load Form\n");
        init_csol->Output("Do The Work\n");
        if (!DoTheWork()) g_ReturnCode = 1;
        // The skeleton loader's error count is checked here once skeleton sprites load.
    });
}

void RunnerLoadGame()
{
    init_csol->Output("RunnerLoadGame: %s\n", g_pGameName != nullptr ? g_pGameName : "(null)");
    sysSetBundleIdentifier(kBundleIdentifier);
    // A run killed while it replaced a file (game_save, buffer_save, a text file) left the new
    // bytes in a temporary beside the old file; the old file is whole, the temporary is garbage.
    if (const int removed = RemoveAtomicTemporaries(sysGetSavePrePend()); removed > 0)
        rel_csol->Output("Removed %d unfinished file write%s from the save area\n", removed, removed == 1 ? "" : "s");
    MemoryManager::Free(g_pLLVMVars);
    g_pLLVMVars = static_cast<SLLVMVars*>(VX_MM_ALLOC(sizeof(SLLVMVars), true));
    InitLLVM(g_pLLVMVars);
    g_nVXCode = g_pLLVMVars->nCodeEntries;
    g_ppVXStackTrace = g_pLLVMVars->ppStackTraceTop;

    // The name as given: a file looked for in the save area and not found there either is
    // reported under it.
    const std::string named = g_pGameName != nullptr ? g_pGameName : "";
    std::string path;
    if (g_pLLVMVars->pWad != nullptr) {
        path = "/proc/self/exe";
        g_GameInBundle = true;
    } else if (g_pGameName != nullptr && g_pGameName[0] != 0) {
        // The resource folder is the data file's own folder: a named file is in it when it exists.
        sysSetGameFilePath(g_pGameName);
        if (IsRegularFile(g_pGameName)) {
            char full[LoadSave::kPathSize];
            GetFullPathName(g_pGameName, full, LoadSave::kPathSize);
            path = full;
            g_GameInBundle = true;
        } else {
            char saved[LoadSave::kPathSize];
            LoadSave::_GetSaveFileName(saved, LoadSave::kPathSize, g_pGameName);
            path = saved[0] != 0 ? saved : g_pGameName;
            g_GameInBundle = false;
            init_csol->Output("not in bundle\n");
        }
        init_csol->Output("RunnerLoadGame() - %s\n", path.c_str());
    } else {
        // Without a display there is no file picker to ask.
        ShowMessage("No game to run: name one with -game PATH, or put game.ios beside the runner");
        Runner_Exit(1);
    }

    ReplaceName(g_pGameFileName, path.c_str());
    ReplaceName(g_pGameName, path.c_str());
    if (g_pLLVMVars->pWad == nullptr) sysSetGameFilePath(g_pGameName);
    init_csol->Output("VXG Game launching. Game file: %s\n", g_pGameName);

    // options.ini can name native code to load, so neither it nor the debug-info file is read
    // from the save area: only beside a data file in the resource folder.
    if (g_GameInBundle) {
        ReadOptionsIni(path);
        ReadDebugInfo(path);
    }

    init_csol->Output("Reading File %s\n", path.c_str());
    if (g_pLLVMVars->pWad != nullptr) {
        g_pGameFileBuffer = g_pLLVMVars->pWad;
        g_GameFileLength = g_pLLVMVars->nWadFileLength;
    } else if (g_pGameFileBuffer == nullptr) {
        memLogPushContext("WAD file");
        int length = 0;
        g_pGameFileBuffer = ReadWhole(path.c_str(), g_GameInBundle, &length);
        g_GameFileLength = length;
        memLogPopContext();
        if (g_pGameFileBuffer != nullptr)
            init_csol->Output("Loaded File %s(%d)\n", path.c_str(), g_GameFileLength);
        else  // named as given: the save-area path tried last is no path the user wrote
            rel_csol->Output("FAILED to load File %s\n", named.c_str());
    }
    if (g_pGameFileBuffer == nullptr) {
        const std::string message = "Unable to find game!!: " + named + ": " + UnreadableReason(named.c_str());
        ShowMessage(message.c_str());
        Runner_Exit(1);
    }
    if (g_GameFileLength >= 4 &&
        (std::memcmp(g_pGameFileBuffer, "FORM", 4) == 0 || std::memcmp(g_pGameFileBuffer, "MROF", 4) == 0)) {
        init_csol->Output("IFF wad found\n");
        // DecryptWad: files are never enciphered on this platform.
    }
}

bool RunnerLoadWad()
{
    init_csol->Output("LoadGameData()\n");
    // A file the resolution scan refused has been reported; nothing of it is read.
    if (g_ResolutionFailed) return false;
    return LoadGameData(g_pGameFileBuffer, static_cast<uint32_t>(g_GameFileLength));
}

bool DoTheWork()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    InitFastCRC();
    if (!RunnerLoadWad()) {
        rel_csol->Output("Failed to load the game\n");
        const std::string message = std::string("Failed to load the game") +
                                    (LoadError_Occurred() ? std::string(": ") + LoadError_Text() : std::string());
        ShowMessage(message.c_str());
        return false;
    }
    rel_csol->Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    rel_csol->Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    rel_csol->Output("Run_Start\n");
    Run_Start();
    Sound_ReportSystemStatus();
    return true;
}

bool InitGraphics()
{
    init_csol->Output("GR_D3D_Init()\n");
    // Without a window (-headless, or no display) there is no device and nothing is drawn.
    const bool device = SdlWindow::IsOpen();
    if (!device) dbg_csol->Output("No window: nothing is drawn\n");
    GL_QuietStandIns(!device);
    if (device && !GR_D3D_Init(SdlWindow::Handle(), g_InitialScreenSizeX, g_InitialScreenSizeY,
                               static_cast<int>(g_InitialScreenFlags)))
        return false;
    init_csol->Output("Background_InitTextures()\n");
    Background_InitTextures();
    init_csol->Output("Sprite_InitTextures()\n");
    if (device) Graphics::EndInit();
    return true;
}

bool PrepareGame()
{
    rel_csol->Output("Audio_Init()\n");
    Audio_Init();
    Audio_Prepare();
    rel_csol->Output("Game_Prepare()\n");
    Game_Prepare();
    rel_csol->Output("Script_Prepare() \n");
    if (!Script_Prepare()) {
        ShowMessage("Failed to compile the scripts.");
        return false;
    }
    rel_csol->Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) {
        ShowMessage("Failed to compile the timelines.");
        return false;
    }
    rel_csol->Output("Object_Prepare() \n");
    if (!Object_Prepare()) {
        ShowMessage("Failed to compile the actions in the objects.");
        return false;
    }
    rel_csol->Output("Room_Prepare() \n");
    if (!Room_Prepare()) {
        ShowMessage("Failed to prepare the rooms.");
        return false;
    }
    rel_csol->Output("Sequence_Prepare() \n");
    Sequence_Prepare();
    // The render states are saved as the base state here (RenderStateManager::SaveStates).
    rel_csol->Output("Finished PrepareGame() \n");
    return true;
}

void DrawSplash()
{
    // The shell shows its own splash: the runner draws none on this platform.
}

void EndOfGame()
{
    Guarded([] {
        Audio_StopAll(true);
        IO_Quit();
        g_Profiler.ProfileDump();
    });
}

void Quit()
{
    Guarded([] {
        // CleanGestures and QuitVexloFunctions come here with their subsystems.
        QuitNetworkingFunctions();
        FINALIZE_Sequence_Main();
        FINALIZE_Score();
        FINALIZE_Code_Constant();
        FINALIZE_Code_Function();
        FINALIZE_Code_Main();
        FINALIZE_Code_Variable();
        FINALIZE_Motion_Grid();
        Path_Quit();
        FINALIZE_Room_Main();
        Physics_FreeAll();
        FINALIZE_Instance_Class();
        FINALIZE_Run_Main();
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
        FINALIZE_Object_Class();
        FINALIZE_Particle_Main();
        // FINALIZE_Sprite_Class (nothing to do),
        FINALIZE_Sprite_Main();
        // FINALIZE_Support_File, FINALIZE_VertexFormats,
        // FINALIZE_Graphics_Display.
        FINALIZE_Background();
        // FINALIZE_Graphics_Texture.
        FINALIZE_Script_Main();
        FINALIZE_Variable_Main();
        FINALIZE_Font_Main();
        FINALIZE_Graphics_Text();
        if (g_pFinalizeFunctionFile != nullptr) g_pFinalizeFunctionFile();
        // FINALIZE_Timeline_Main.
        FINALIZE_Runner_Form();
        g_Profiler.Clean();
        Audio_Quit();
        // GR_D3D_End and the main window destroyed.
        FINALIZE_PlatformSpecific();
        // VM::Quit: the bytecode interpreter stops.
        // The sources let go of their callbacks and arguments while those objects still exist.
        TimeSources_Clear();
        Wallpaper::FreeNetworkManager();
        Wallpaper::ClearConfig();
        FreeAllBuffers();
        FreeAllObjects();
        FreeAllDataStructures();
        DoFullGC();
        ResetGC();
    });
    // Threads the runner started are stopped and joined before the process ends.
    Runner_StopThreads();
    VXObjectBase::FreeAll();
    MemoryManager::Free(g_ImageToFree);
    g_ImageToFree = nullptr;
}

void RunGame()
{
    if (g_pExecuteGame != nullptr) {
        char* text = static_cast<char*>(VX_MM_ALLOC(4096, true));
        if (g_pExitGame != nullptr)
            std::snprintf(text, 4096, "-game \"%s\" -exit \"%s\"", g_pExecuteGame, g_pExitGame);
        else
            std::snprintf(text, 4096, "-game \"%s\"", g_pExecuteGame);
        if (g_pExitGame != nullptr) std::printf("%s\n", text);
        MemoryManager::Free(g_pCommandLine);
        g_pCommandLine = text;
        g_bRestart = true;
        ReplaceName(g_pExecuteGame, nullptr);
        ReplaceName(g_pExitGame, nullptr);
    } else if (g_pExitGame_CMD != nullptr) {
        aborterror = false;
        char* text = static_cast<char*>(VX_MM_ALLOC(4096, true));
        std::snprintf(text, 4096, "-game \"%s\"", g_pExitGame_CMD);
        MemoryManager::Free(g_pCommandLine);
        g_pCommandLine = text;
        // The previous save directory is forgotten with the save area's own state.
        g_bRestart = true;
        ReplaceName(g_pExitGame_CMD, nullptr);
    }
}

void FINALIZE_Runner_Form()
{
    // Path_Quit frees paths here once they exist.
    TimeLine_Quit();
    DataFile_Free();
    DebugInfo_Free();
    // The image is forgotten here and freed once nothing can reach into it any more (Quit).
    if (g_pLLVMVars == nullptr || g_pGameFileBuffer != g_pLLVMVars->pWad) g_ImageToFree = g_pGameFileBuffer;
    g_pGameFileBuffer = nullptr;
    g_GameFileLength = 0;
    MemoryManager::Free(g_pLLVMVars);
    g_pLLVMVars = nullptr;
    g_nVXCode = 0;
    g_ppVXStackTrace = nullptr;
    MemoryManager::Free(g_pDebugFile);
    g_pDebugFile = nullptr;
    g_DebugFileSize = 0;
    delete g_pGameINI;
    g_pGameINI = nullptr;
}
