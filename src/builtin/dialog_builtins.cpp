/*
 * Script built-ins that show dialogs to the player and return what the player chose. Modal calls
 * block on the platform dialog. The asynchronous ones set the result to the number the InputQuery
 * call returns. Arguments are turned into text through ValueText, so numbers, arrays and structs
 * appear as the script would print them. The file dialogs add the chosen path to the load and save
 * whitelists. The retired synchronous prompts do no work: they show a notice naming the
 * replacement and return undefined. Most calls end with IO_Clear.
 */
#include "builtin/dialog_builtins.h"

#include <cstdio>
#include <string>
#include "buffer/whitelist.h"
#include "datafile/header.h"
#include "input/io_main.h"
#include "net/dialog_request.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/dialogs.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/conversions.h"
#include "value/ref_string.h"

namespace {

// The title of every dialog: the game's display name.
const char* Caption()
{
    // A fixed caption is used when no display name has been set.
    return g_pGameDisplayName != nullptr ? g_pGameDisplayName : "Made with Quillstone";
}

// The printed form of any value: numbers, arrays and structs as the script prints them.
std::string ValueText(const RValue* value)
{
    // STRING_RValue gets the cursor, the block and the capacity by address, so it can advance the
    // cursor and replace the block as it writes. The text length is then cursor minus block, not a
    // strlen.
    int capacity = 16;
    char* block = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(capacity), false));
    block[0] = '\0';
    char* cursor = block;
    STRING_RValue(&cursor, &block, &capacity, value);
    std::string text(block, static_cast<size_t>(cursor - block));
    // Freed only after the text has been copied into the std::string.
    MemoryManager::Free(block);
    return text;
}

// Argument i, which the caller must have passed, as text.
std::string ArgText(const RValue* args, int argc, int i)
{
    // A missing argument raises a script error and gives empty text, so callers continue with ""
    // rather than reading past args.
    if (i >= argc) {
        VXError("argument %d is missing", i);
        return "";
    }
    return ValueText(&args[i]);
}

// Shows an asynchronous notice naming the replacement and leaves the result undefined. The
// deprecated call does none of its own work.
void Deprecated(RValue& result, const char* oldName, const char* newName)
{
    char text[256];
    std::snprintf(text, sizeof text, "'%s' has been deprecated on this platform.\nPlease use '%s' instead.", oldName,
                  newName);
    InputQuery::ShowMessageASync(Caption(), text);
    IO_Clear();
    // The old result is released before it is set to undefined, so whatever it held is not leaked.
    FREE_RValue(&result);
    SetUndefined(&result);
}

void SetString(RValue& result, const char* text)
{
    // The old result is released first, for the same reason as in Deprecated.
    FREE_RValue(&result);
    VXCreateString(&result, text);
}

// The chosen file is admitted for reading (open) or writing (save). A file opened is admitted for
// writing too, that one file only: a game that opens its save file writes it back.
void FileDialog(RValue& result, int argc, RValue* args, bool extended, bool open)
{
    const std::string filter = ArgText(args, argc, 0);
    const std::string name = ArgText(args, argc, 1);
    std::string folder;
    std::string title;
    if (extended) {
        folder = ArgText(args, argc, 2);
        title = ArgText(args, argc, 3);
    }
    // Picks the open or the save dialog by function pointer. The plain variants pass null for the
    // folder and the title.
    char* path = (open ? VXGetOpenFileName : VXGetSaveFileName)(filter.c_str(), name.c_str(),
                                                                 extended ? folder.c_str() : nullptr,
                                                                 extended ? title.c_str() : nullptr);
    if (path != nullptr) {
        if (open) AddToWhiteList(&g_pLoadWhitelist, path, false);
        AddToWhiteList(&g_pSaveWhitelist, path, false);
    }
    // A cancelled dialog (null path) gives the script an empty string.
    SetString(result, path != nullptr ? path : "");
    MemoryManager::Free(path);
    IO_Clear();
}

}  // namespace

void F_ShowMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = ArgText(args, argc, 0);
    // The caption has to be set before the box is shown, because ShowMessage takes only the text.
    SetMessageCaption(Caption());
    // A connected debugger is served while the box holds the main thread.
    if (g_DebuggerHooks.addTag != nullptr) g_DebuggerHooks.addTag(1, "Show modal dialog");
    if (g_DebuggerHooks.modalBegin != nullptr) g_DebuggerHooks.modalBegin();
    ShowMessage(text.c_str());
    // Pairs with modalBegin once the box has closed. Each hook is checked on its own, so a
    // debugger may supply any subset of them.
    if (g_DebuggerHooks.modalEnd != nullptr) g_DebuggerHooks.modalEnd();
    IO_Clear();
}

void F_ShowMessageASync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = ArgText(args, argc, 0);
    // The result is whatever number ShowMessageASync returns. The answer itself arrives later.
    SetResultReal(result, InputQuery::ShowMessageASync(Caption(), text.c_str()));
    IO_Clear();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // No question box is shown; the result becomes undefined.
    Deprecated(result, "show_question", "show_question_async");
}

void F_ShowQuestionASync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string text = ArgText(args, argc, 0);
    SetResultReal(result, InputQuery::QuestionAsync(Caption(), text.c_str()));
    IO_Clear();
}

void F_ShowError(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Argument 0 is read through VXGetString without checking argc and is raised as an error.
    VXErrorC(VXGetString(args, 0));
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Only a console line is written; nothing is shown to the player.
    dbg_csol->Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("load_info(str) not supported\n");
    // Always returns 0.
    SetResultReal(result, 0);
}

void F_GetString(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Deprecated(result, "get_string", "get_string_async");
}

void F_GetInteger(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Deprecated(result, "get_integer", "get_integer_async");
}

void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The prompt is read as a string, while the default goes through ArgText, so a numeric default
    // is printed as text. This call does not end with IO_Clear.
    const std::string prompt = VXGetString(args, 0);
    const std::string defaultText = ArgText(args, argc, 1);
    SetResultReal(result, InputQuery::InputAsync(Caption(), prompt.c_str(), defaultText.c_str()));
}

void F_GetIntegerAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Identical to the string variant: it converts nothing to a number here.
    F_GetStringAsync(result, self, other, argc, args);
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string user = VXGetString(args, 0);
    const std::string password = VXGetString(args, 1);
    // The result is the number LoginASync returns for the prefilled user and password.
    SetResultReal(result, InputQuery::LoginASync(user.c_str(), password.c_str()));
}

void F_GetOpenFileName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The flags are extended then open: a plain dialog (no folder or title) that admits the file
    // for reading and writing.
    FileDialog(result, argc, args, false, true);
}

void F_GetSaveFileName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A plain save dialog: the path is added to the save whitelist only.
    FileDialog(result, argc, args, false, false);
}

void F_GetOpenFileNameExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Arguments 2 and 3 supply the folder and the title.
    FileDialog(result, argc, args, true, true);
}

void F_GetSaveFileNameExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The extended save dialog: admits the path for writing only.
    FileDialog(result, argc, args, true, false);
}
