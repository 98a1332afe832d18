// Dialogs, file choosers, web pages, the clipboard and device queries. Dialogs and file choosers
// run zenity, web pages xdg-open: each started with posix_spawn and an argument vector, never
// through a shell. A program missing from PATH counts as a cancelled dialog.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program run to its end: whether it started, its exit status (-1 when killed) and what it
// wrote to standard output.
struct ProgramRun {
    bool started = false;
    int status = -1;
    std::string output;
};
// Runs argv[0] (searched on PATH) with its standard input on /dev/null and waits for it. While it
// runs, its process id is the one CancelRunningDialog ends.
ProgramRun RunProgram(const std::vector<std::string>& argv);
// Ends the dialog program that is running now, if any (used when the runner stops).
void CancelRunningDialog();

// The title of the message window: the game's caption.
void SetMessageCaption(const char* caption);
const char* GetMessageCaption();

// True when SDL's video is up on a driver that shows windows (not the offscreen or dummy ones).
bool HasDisplay();
// A modal message box titled title, when there is a display; false without one.
bool ShowMessageBox(const char* title, const char* text);

// Modal dialogs. A cancel (or no zenity) gives the empty answer and a console line.
// Yes/no question: true for yes.
bool DialogQuestion(const char* title, const char* text);
// Text entry prefilled with the default; nullopt when cancelled.
std::optional<std::string> DialogInput(const char* title, const char* prompt, const char* defaultText);
struct LoginAnswer {
    std::string username;
    std::string password;
};
// User name (prefilled) and then password; nullopt when either step is cancelled. The password is
// never logged.
std::optional<LoginAnswer> DialogLogin(const char* defaultUser, const char* defaultPassword);
// A message with an OK button; returns when it is closed.
void DialogMessage(const char* title, const char* text);

// Extensions allowed by a filter "description|patterns|description|patterns...", or nullopt for
// every file.
std::optional<std::vector<std::string>> parseFilterString(const char* filter);
// The chooser's filter arguments for a filter (none when every file is allowed).
std::vector<std::string> ZenityFilterArguments(const char* filter);
// File choosers: a memory-manager copy of the chosen path, or null when cancelled. Every
// argument may be null.
char* VXGetOpenFileName(const char* filter, const char* name, const char* folder, const char* title);
char* VXGetSaveFileName(const char* filter, const char* name, const char* folder, const char* title);

// Opens the address in the user's default application; an empty address, one that starts with a
// dash or one with spaces or control characters does nothing.
void OpenURL(const char* url);

// The clipboard, through SDL's video subsystem (started here when nobody has started it).
bool ClipboardHasText();
// The clipboard's text; nullopt when it holds none.
std::optional<std::string> ClipboardGetText();
void ClipboardSetText(const char* text);

// The language (two letters) and country code of a locale name such as "en_GB.UTF-8".
std::string LanguageFromLocale(const char* locale);
std::string RegionFromLocale(const char* locale);
// The user's language and region, from the environment's locale; taken once and kept.
const char* GetLanguageString();
const char* GetRegionString();
// The main display's resolution in dots per inch (96 when unknown).
float GetDPIX();
float GetDPIY();
// Whether an interface other than the loopback is up with an address.
bool GetIsNetworkConnected();
// The kernel version as major << 24 | minor << 12 | patch.
int GetVersionM();
