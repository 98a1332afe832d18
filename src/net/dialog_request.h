// Asynchronous dialogs: requests in the asynchronous request queue that a dialog completes. One
// dialog is on screen at a time, the oldest queued; it runs on a worker thread and its answer
// reaches scripts on the main thread as the asynchronous dialog event (other event 63).
#pragma once

#include <cstdint>
#include "net/async_request.h"

enum DialogKind : int32_t {
    DIALOG_INPUT = 0,
    DIALOG_QUESTION = 1,
    DIALOG_MESSAGE = 2,
    DIALOG_LOGIN = 3,
};

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(DialogKind kind, HttpProcessFunc process, const char* text1, const char* text2,
                       const char* text3);
    ~DIALOG_REQ_CONTEXT() override;

    int32_t m_Kind;
    // The dialog queued before this one (the chain runs from newest to oldest).
    DIALOG_REQ_CONTEXT* m_pNextDialog = nullptr;
    // Input: title, prompt, default. Question and message: title, text. Login: user, password.
    char* m_pText1;
    char* m_pText2;
    char* m_pText3;

    // Queue a dialog and return its request id; the first of an empty chain shows at once.
    static int AddInputDialog(const char* title, const char* prompt, const char* defaultText);
    static int AddQuestionDialog(const char* title, const char* text);
    static int AddMessageDialog(const char* title, const char* text);
    static int AddLoginDialog(const char* user, const char* password);
    // Shows the oldest queued dialog, if any.
    static void Kick();
    // Unlinks the dialog from the chain and shows the next.
    static void RemoveDialogAndKick(DIALOG_REQ_CONTEXT* dialog);
};

// The newest queued dialog; null when none.
extern DIALOG_REQ_CONTEXT* g_pFirstDialog;
// The request id of the dialog on screen; -1 when none.
extern int32_t g_idDialog;

namespace InputQuery {
int InputAsync(const char* title, const char* prompt, const char* defaultText);
int QuestionAsync(const char* title, const char* text);
int ShowMessageASync(const char* title, const char* text);
int LoginASync(const char* user, const char* password);
// Completes the queued request of that id with the status and text (a memory-manager block the
// request owns from now on); an id not queued is ignored and the text freed.
void SetResult(int id, int status, char* text);
// Completes a login: text is the user name, a separator and the password; n the user name's
// length (0 for a cancel).
void SetUserNamePassword(int id, int n, char* text);
}  // namespace InputQuery

// Ends the dialog on screen and waits for its worker (the runner's shutdown).
void StopDialogs();
