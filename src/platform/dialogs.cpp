/*
 * Desktop services for the runner on Linux: message boxes through SDL; question, input, login and
 * file dialogs run as zenity child processes; web pages opened through xdg-open; the clipboard
 * through SDL's video subsystem; plus locale, DPI, network and kernel-version queries. Every
 * zenity dialog goes through RunZenity and RunProgram, which spawns the program with standard
 * input on /dev/null and collects its standard output through a pipe. The child's id is published
 * in g_DialogChild so CancelRunningDialog can signal it from another thread. File filters are
 * parsed by ParseFilter into one extension list shared by parseFilterString and
 * ZenityFilterArguments, and texts that may carry a password are zeroed before release.
 */
#include "platform/dialogs.h"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/console.h"
#include "platform/memory_manager.h"

// Passed to posix_spawnp so each child inherits the runner's environment.
extern char** environ;

namespace {

// The dialog program running now; cleared under the lock before it is reaped, so that a cancel
// never signals a reused process id.
std::mutex g_ChildMutex;
// 0 means no dialog is running.
pid_t g_DialogChild = 0;
// GetMessageCaption returns a pointer into this string, which the next SetMessageCaption call
// invalidates.
std::string g_MessageCaption;

// Owns the spawn's file actions and the output pipe for one run.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    // -1 marks an end that is closed or was never opened; the destructor closes only open ends, so
    // RunProgram's early returns leave no descriptor behind.
    int pipe[2] = {-1, -1};
    SpawnSetup() { posix_spawn_file_actions_init(&actions); }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        for (int fd : pipe)
            if (fd >= 0) close(fd);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The pointers refer to argv's own strings and stay valid only while argv lives; the trailing null
// ends the list as posix_spawn requires.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    // Retries when a signal interrupts the wait; a wait error or a child killed by a signal both
    // give -1, so a dialog ended by SIGTERM reads as cancelled.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wipes a text that may have held a password before it is released.
void Wipe(std::string& text)
{
    // Volatile writes keep the zeroing from being dropped as dead stores before clear releases the
    // text.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

// zenity reads an entry's label with backslash escapes and "_" as a mnemonic mark.
std::string EntryLabel(const char* text)
{
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        // Each backslash and underscore is doubled, e.g. "a_b\c" becomes "a__b\\c".
        if (*p == '\\' || *p == '_') out += *p;
        out += *p;
    }
    return out;
}

// Runs zenity with the arguments; nullopt (with a console line naming what) when it is missing or
// the dialog was cancelled. The answer loses the line end zenity adds.
std::optional<std::string> RunZenity(std::vector<std::string> args, const char* what)
{
    // posix_spawnp searches PATH for this first argument.
    args.insert(args.begin(), "zenity");
    ProgramRun run = RunProgram(args);
    if (!run.started) {
        dbg_csol->Output("%s: zenity is not available, taken as cancelled\n", what);
        return std::nullopt;
    }
    // Any non-zero status, including -1 from a signal, is taken as cancelled, and the output is
    // wiped unread.
    if (run.status != 0) {
        Wipe(run.output);
        dbg_csol->Output("%s: cancelled\n", what);
        return std::nullopt;
    }
    if (!run.output.empty() && run.output.back() == '\n') run.output.pop_back();
    std::optional<std::string> answer(std::move(run.output));
    // Also wipes whatever the moved-from string may still hold.
    Wipe(run.output);
    return answer;
}

void Log(const char* format, const char* text)
{
    dbg_csol->Output(format, text);
}

bool IsAllFiles(const std::string& field)
{
    // These four spellings, as the whole filter, mean no filter at all.
    return field == "*" || field == "*." || field == "*.*" || field == ".*";
}

// One type a filter allows: its extension, and whether the filter wrote a file's name rather than
// a pattern.
struct FilterType {
    std::string extension;
    bool named = false;
};

void AddPatternField(const std::string& field, std::vector<FilterType>& out)
{
    size_t start = 0;
    while (true) {
        const size_t end = field.find(';', start);
        std::string piece = field.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "save.dat" names a file; "dat" or "*.dat" an extension.
        const bool named = !piece.empty() && piece[0] != '*' && piece.find('.') != std::string::npos;
        // Every "*." is removed, so "*.dat" becomes "dat" and "*.*" becomes "*".
        for (size_t at; (at = piece.find("*.")) != std::string::npos;) piece.erase(at, 2);
        // "a;;b" and a trailing ";" name no type.
        if (!piece.empty()) {
            Log("filter extension=%s\n", piece.c_str());
            out.push_back({std::move(piece), named});
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

std::optional<std::vector<FilterType>> ParseFilter(const char* filter)
{
    Log("%s\n", "-------------------------------");
    Log("filters - original %s\n", filter != nullptr ? filter : "");
    // A null or empty filter gives nullopt, which means the dialog gets no filter argument.
    if (filter == nullptr || *filter == '\0') {
        Log("WARNING: No file filters found '%s'\n", filter != nullptr ? filter : "");
        return std::nullopt;
    }
    std::vector<std::string> parts;
    const std::string text(filter);
    for (size_t start = 0;;) {
        const size_t end = text.find('|', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<FilterType> types;
    // A single field is itself the pattern list, e.g. "*.png;*.jpg" gives png and jpg.
    if (parts.size() == 1) {
        if (IsAllFiles(parts[0])) return std::nullopt;
        AddPatternField(parts[0], types);
    } else {
        // Otherwise fields alternate description and pattern, so only odd indexes are read:
        // "Images|*.png|All|*.*" gives png and "*".
        for (size_t i = 1; i < parts.size(); i += 2) AddPatternField(parts[i], types);
    }
    Log("%s\n", "-------------------------------");
    return types;
}

char* ChooseFile(bool save, const char* filter, const char* name, const char* folder, const char* title)
{
    std::vector<std::string> args{"--file-selection"};
    if (save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (title != nullptr && *title != '\0') args.push_back("--title=" + std::string(title));
    std::string start;
    if (folder != nullptr && *folder != '\0') {
        start = folder;
        // A trailing slash is added so that the name that follows is joined onto the folder path.
        if (start.back() != '/') start += '/';
    }
    if (name != nullptr) start += name;
    if (!start.empty()) args.push_back("--filename=" + start);
    for (std::string& f : ZenityFilterArguments(filter)) args.push_back(std::move(f));
    const char* label = save ? "VXGetSaveFileName" : "VXGetOpenFileName";
    const std::optional<std::string> chosen = RunZenity(std::move(args), label);
    char* result = nullptr;
    // An empty answer counts as no choice, and the caller gets null; otherwise the copy is a
    // memory-manager block.
    if (chosen && !chosen->empty()) {
        result = static_cast<char*>(VX_MM_ALLOC(chosen->size() + 1, false));
        std::memcpy(result, chosen->c_str(), chosen->size() + 1);
    }
    dbg_csol->Output("%s return = %s\n", label, result != nullptr ? result : "");
    return result;
}

bool StartVideo()
{
    // Starts video only for the clipboard when nothing has started it yet.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    dbg_csol->Output("Clipboard: no video subsystem (%s)\n", SDL_GetError());
    return false;
}

// Processes started for web pages, reaped when the next one starts.
std::mutex g_UrlMutex;
// Launchers are kept here so that finished ones are reaped instead of lingering as zombies.
std::vector<pid_t> g_UrlChildren;

std::string LocaleOfEnvironment(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // The first variable that is set and non-empty wins.
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv)
{
    ProgramRun run;
    if (argv.empty()) return run;
    SpawnSetup setup;
    // Both ends are close-on-exec; the child's dup2 onto descriptor 1 clears that flag for its
    // copy, so zenity receives only the write end, as its standard output.
    if (pipe2(setup.pipe, O_CLOEXEC) != 0) return run;
    // Standard input comes from /dev/null so the dialog never reads the runner's terminal.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, setup.pipe[1], 1);
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = 0;
    // A program missing from PATH fails here and leaves started false.
    if (posix_spawnp(&pid, args[0], &setup.actions, nullptr, args.data(), environ) != 0) return run;
    run.started = true;
    {
        const std::lock_guard<std::mutex> lock(g_ChildMutex);
        g_DialogChild = pid;
    }
    // The parent's write end must be closed, or read would never see end-of-file after the child
    // exits.
    close(setup.pipe[1]);
    setup.pipe[1] = -1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(setup.pipe[0], buffer, sizeof buffer);
        if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    // The buffer may have held a typed password.
    std::memset(buffer, 0, sizeof buffer);
    siginfo_t info{};
    // WNOWAIT waits for the exit without reaping, so the id cannot be reused while g_DialogChild
    // still names it; WaitFor reaps only after it is cleared.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        const std::lock_guard<std::mutex> lock(g_ChildMutex);
        g_DialogChild = 0;
    }
    run.status = WaitFor(pid);
    return run;
}

void CancelRunningDialog()
{
    const std::lock_guard<std::mutex> lock(g_ChildMutex);
    // Signals only while a child is registered; the child's exit status then reads as a cancel.
    if (g_DialogChild > 0) kill(g_DialogChild, SIGTERM);
}

void SetMessageCaption(const char* caption)
{
    g_MessageCaption = Text(caption);
}

const char* GetMessageCaption()
{
    return g_MessageCaption.c_str();
}

bool HasDisplay()
{
    // Only checks; it never starts the video subsystem.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The offscreen and dummy drivers have no screen to show a box on.
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool ShowMessageBox(const char* title, const char* text)
{
    if (!HasDisplay()) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title != nullptr ? title : "", text != nullptr ? text : "",
                                    nullptr) == 0;
}

bool DialogQuestion(const char* title, const char* text)
{
    // Yes exits 0 and gives true; No, closing, or a missing zenity give false.
    return RunZenity({"--question", "--no-markup", "--title=" + Text(title), "--text=" + Text(text)}, "Question")
        .has_value();
}

std::optional<std::string> DialogInput(const char* title, const char* prompt, const char* defaultText)
{
    return RunZenity({"--entry", "--title=" + Text(title), "--text=" + EntryLabel(prompt),
                      "--entry-text=" + Text(defaultText)},
                     "Input");
}

std::optional<LoginAnswer> DialogLogin(const char* defaultUser, const char* /*defaultPassword*/)
{
    // A default password is not offered: on a command line any local user could read it.
    std::optional<std::string> user =
        RunZenity({"--entry", "--title=Login", "--text=User name:", "--entry-text=" + Text(defaultUser)}, "Login");
    // Two separate dialogs; cancelling either one cancels the whole login.
    if (!user) return std::nullopt;
    std::optional<std::string> password =
        RunZenity({"--entry", "--hide-text", "--title=Login", "--text=Password:"}, "Login");
    if (!password) return std::nullopt;
    std::optional<LoginAnswer> answer(LoginAnswer{std::move(*user), std::move(*password)});
    // Covers any bytes the move left in the source string.
    Wipe(*password);
    return answer;
}

void DialogMessage(const char* title, const char* text)
{
    RunZenity({"--info", "--no-markup", "--title=" + Text(title), "--text=" + Text(text)}, "Message");
}

std::optional<std::vector<std::string>> parseFilterString(const char* filter)
{
    const std::optional<std::vector<FilterType>> types = ParseFilter(filter);
    if (!types) return std::nullopt;
    std::vector<std::string> extensions;
    for (const FilterType& type : *types) extensions.push_back(type.extension);
    return extensions;
}

std::vector<std::string> ZenityFilterArguments(const char* filter)
{
    const std::optional<std::vector<FilterType>> types = ParseFilter(filter);
    // No types, or only empty pieces, add no filter argument.
    if (!types || types->empty()) return {};
    std::string patterns;
    for (const FilterType& type : *types) {
        if (!patterns.empty()) patterns += ' ';
        patterns += "*." + type.extension;
        // A plain name as a filter names that file: as an extension alone it would hide it.
        if (type.named) patterns += ' ' + type.extension;
    }
    return {"--file-filter=" + patterns};
}

char* VXGetOpenFileName(const char* filter, const char* name, const char* folder, const char* title)
{
    return ChooseFile(false, filter, name, folder, title);
}

char* VXGetSaveFileName(const char* filter, const char* name, const char* folder, const char* title)
{
    return ChooseFile(true, filter, name, folder, title);
}

void OpenURL(const char* url)
{
    // A leading dash would reach xdg-open as an option.
    if (url == nullptr || *url == '\0' || *url == '-') return;
    for (const char* p = url; *p != '\0'; ++p) {
        // Control characters, spaces and DEL reject the whole URL.
        if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7f) return;
    }
    const std::lock_guard<std::mutex> lock(g_UrlMutex);
    // WNOHANG gives 0 while a child still runs; its id or -1 means it is reaped or unknown, and
    // either way it is dropped.
    std::erase_if(g_UrlChildren, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    std::vector<std::string> argv{"xdg-open", url};
    std::vector<char*> args = ArgvOf(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // xdg-open is not waited for; a later OpenURL call reaps it.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) g_UrlChildren.push_back(pid);
    else dbg_csol->Output("OpenURL: xdg-open is not available\n");
    posix_spawn_file_actions_destroy(&actions);
}

bool ClipboardHasText()
{
    return StartVideo() && SDL_HasClipboardText() == SDL_TRUE;
}

std::optional<std::string> ClipboardGetText()
{
    if (!StartVideo() || SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::nullopt;
    std::optional<std::string> out(text);
    SDL_free(text);
    return out;
}

void ClipboardSetText(const char* text)
{
    if (text == nullptr || !StartVideo()) return;
    if (SDL_SetClipboardText(text) != 0) dbg_csol->Output("Clipboard: %s\n", SDL_GetError());
}

std::string LanguageFromLocale(const char* locale)
{
    const std::string name = Text(locale);
    // "C", "C.*", "POSIX" and texts under two characters give "en"; "de_DE.UTF-8" gives "de".
    if (name.size() < 2 || name == "C" || name.starts_with("C.") || name == "POSIX") return "en";
    return name.substr(0, 2);
}

std::string RegionFromLocale(const char* locale)
{
    const std::string name = Text(locale);
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos) return "";
    const size_t end = name.find_first_of(".@", underscore);
    // "de_DE.UTF-8" gives "DE", "sr_RS@latin" gives "RS"; no underscore gives "".
    return name.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
}

const char* GetLanguageString()
{
    // LANGUAGE lists the preferred languages, the first one first.
    static const std::string language = [] {
        // Computed once at the first call; later environment changes are not seen.
        std::string list = LocaleOfEnvironment({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"});
        // Only the first entry of a colon list counts: "fr:en" gives "fr".
        return LanguageFromLocale(list.substr(0, list.find(':')).c_str());
    }();
    return language.c_str();
}

const char* GetRegionString()
{
    // LC_MESSAGES is not consulted for the region; LC_CTYPE is.
    static const std::string region = RegionFromLocale(LocaleOfEnvironment({"LC_ALL", "LC_CTYPE", "LANG"}).c_str());
    return region.c_str();
}

float GetDPIX()
{
    float h = 0;
    // 96 when video is not started, the query fails, or it reports zero or less.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, nullptr, &h, nullptr) != 0 || h <= 0) return 96;
    return h;
}

float GetDPIY()
{
    float v = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayDPI(0, nullptr, nullptr, &v) != 0 || v <= 0) return 96;
    return v;
}

bool GetIsNetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    // The loop ends at the first IPv4 or IPv6 address on an up, running, non-loopback interface.
    for (const ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
        if (a->ifa_addr == nullptr) continue;
        const int family = a->ifa_addr->sa_family;
        const unsigned up = IFF_UP | IFF_RUNNING;
        connected = (family == AF_INET || family == AF_INET6) && (a->ifa_flags & up) == up &&
                    (a->ifa_flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(list);
    return connected;
}

int GetVersionM()
{
    utsname name{};
    if (uname(&name) != 0) return 0;
    int major = 0, minor = 0, patch = 0;
    // Parts that do not parse stay 0, e.g. "6.8" gives patch 0.
    std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
    // Minor and patch keep 12 bits each: 6.8.0 gives (6 << 24) + (8 << 12) = 100663296 + 32768 =
    // 100696064.
    return (major << 24) + ((minor << 12) & 0xfff000) + (patch & 0xfff);
}
