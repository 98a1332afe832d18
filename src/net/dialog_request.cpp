/*
 * Dialog requests are HTTP_REQ_CONTEXT subclasses. The base constructor links each into the
 * request queue's tail, and each is also pushed onto a separate newest-first chain headed by
 * g_pFirstDialog. Kick takes the chain's oldest entry and starts a single worker thread, which
 * shows it through the platform dialogs and then completes the request by id via
 * InputQuery::SetResult or SetUserNamePassword under HttpLock. When the drain delivers that
 * request, the kind's process function builds the event map, unlinks the dialog and kicks the
 * next; Kick joins the previous worker first, so at most one is ever alive. StopDialogs cancels
 * the dialog on screen until the worker reports done, then joins it.
 */
#include "net/dialog_request.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include "ds/ds_services.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "value/conversions.h"
#include "value/ref_string.h"

DIALOG_REQ_CONTEXT* g_pFirstDialog = nullptr;
int32_t g_idDialog = -1;

namespace {

// The event kind that every dialog process function here returns.
constexpr int kDialogEvent = 63;

// The thread that shows the dialog on screen. Started by Kick on the main thread and joined there
// before the next starts, or by StopDialogs.
struct DialogWorker {
    std::thread thread;
    std::atomic<bool> done{true};
    std::atomic<bool> stopping{false};
    ~DialogWorker() { StopDialogs(); }
};
DialogWorker g_Worker;

char* Copy(const char* text)
{
    // strdup pairs with the std::free in the destructor, not with the memory manager.
    return text != nullptr ? strdup(text) : nullptr;
}

std::string Text(const char* text)
{
    // The worker is given owned string copies, made here with null read as "", so it never reads
    // the request's own text fields.
    return text != nullptr ? text : "";
}

// The queued request of the id, under the queue's lock; null when it is not queued.
HTTP_REQ_CONTEXT* FindRequest(int id)
{
    // Both callers hold HttpLock while searching and completing.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
        if (r->m_ID == id) return r;
    }
    return nullptr;
}

void Complete(HTTP_REQ_CONTEXT* request, int status, char* text, int dataLength)
{
    // The request takes ownership of text, which must be a memory-manager block. The size counts
    // the terminator, or is 1 for a null text; m_Received carries the caller's data length.
    MemoryManager::Free(request->m_pBuffer);
    request->m_pBuffer = reinterpret_cast<uint8_t*>(text);
    request->m_BufferSize = text != nullptr ? static_cast<int32_t>(std::strlen(text)) + 1 : 1;
    request->m_Received = dataLength;
    request->m_HttpStatus = status;
    request->m_State = HTTP_STATE_COMPLETE;
}

const char* BufferText(const HTTP_REQ_CONTEXT* request)
{
    // A null buffer reads as an empty text.
    return request->m_pBuffer != nullptr ? reinterpret_cast<const char*>(request->m_pBuffer) : "";
}

// Builds the event map of an input or question answer.
int AnswerMap(HTTP_REQ_CONTEXT* request, int* mapOut)
{
    // "value" is the answer parsed as a number, e.g. "42" gives result "42" and value 42. "status"
    // is the status the worker set.
    const char* text = BufferText(request);
    *mapOut = CreateDsMap(4, "id", static_cast<double>(request->m_ID), nullptr, "result", 0.0, text, "value",
                          vx_strtod(text, nullptr), nullptr, "status", static_cast<double>(request->m_HttpStatus),
                          nullptr);
    return kDialogEvent;
}

int InputDialogASync(HTTP_REQ_CONTEXT* request, void*, int* mapOut)
{
    // The map is built while the request still holds its answer; then the dialog leaves the chain
    // and the next one is shown.
    const int kind = AnswerMap(request, mapOut);
    DIALOG_REQ_CONTEXT::RemoveDialogAndKick(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return kind;
}

int QuestionDialogASync(HTTP_REQ_CONTEXT* request, void* userData, int* mapOut)
{
    // A question answer is "1" or "0" and uses the same map layout as an input answer.
    return InputDialogASync(request, userData, mapOut);
}

int LoginDialogASync(HTTP_REQ_CONTEXT* request, void*, int* mapOut)
{
    // The login buffer holds the user name's n bytes, a zero byte, then the password. For "ann#pw"
    // with n 3: the user is "ann", the size is 7 > 4, and the password "pw" is read from offset 4.
    // On a cancel, n is 0 and the size is 1, so both fields are empty.
    const int n = request->m_Received;
    const std::string user(BufferText(request), static_cast<size_t>(n));
    const char* password = request->m_BufferSize > n + 1 ? BufferText(request) + n + 1 : "";
    *mapOut = CreateDsMap(4, "id", static_cast<double>(request->m_ID), nullptr, "username", 0.0, user.c_str(),
                          "password", 0.0, password, "status", static_cast<double>(request->m_HttpStatus), nullptr);
    // The whole buffer, password included, is zeroed once the map holds its own copies.
    if (request->m_pBuffer != nullptr) std::memset(request->m_pBuffer, 0, static_cast<size_t>(request->m_BufferSize));
    DIALOG_REQ_CONTEXT::RemoveDialogAndKick(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return kDialogEvent;
}

int MessageDialogASync(HTTP_REQ_CONTEXT* request, void*, int* mapOut)
{
    *mapOut = CreateDsMap(2, "id", static_cast<double>(request->m_ID), nullptr, "status",
                          static_cast<double>(request->m_HttpStatus), nullptr);
    DIALOG_REQ_CONTEXT::RemoveDialogAndKick(static_cast<DIALOG_REQ_CONTEXT*>(request));
    return kDialogEvent;
}

char* ManagedCopy(const std::string& text)
{
    // The copy comes from the memory manager because Complete's buffer is later freed with
    // MemoryManager::Free.
    return VXStrDup(text.c_str());
}

// Runs on the worker: shows the dialog and completes its request.
void RunDialog(int id, int kind, const std::string& a, const std::string& b, const std::string& c)
{
    // Each case re-checks stopping after the blocking dialog returns. A dialog ended by
    // StopDialogs leaves its request uncompleted.
    switch (kind) {
    case DIALOG_INPUT: {
        const std::optional<std::string> text = DialogInput(a.c_str(), b.c_str(), c.c_str());
        if (g_Worker.stopping) return;
        // Status 1 only for a non-empty answer; a cancel, or an empty answer, gives 0 and the text
        // "".
        InputQuery::SetResult(id, text && !text->empty() ? 1 : 0, ManagedCopy(text.value_or("")));
        break;
    }
    case DIALOG_QUESTION: {
        const bool yes = DialogQuestion(a.c_str(), b.c_str());
        if (g_Worker.stopping) return;
        InputQuery::SetResult(id, yes ? 1 : 0, ManagedCopy(yes ? "1" : "0"));
        break;
    }
    case DIALOG_MESSAGE:
        DialogMessage(a.c_str(), b.c_str());
        if (g_Worker.stopping) return;
        InputQuery::SetResult(id, 1, ManagedCopy("OK"));
        break;
    case DIALOG_LOGIN: {
        std::optional<LoginAnswer> answer = DialogLogin(a.c_str(), b.c_str());
        if (g_Worker.stopping) return;
        if (!answer) {
            InputQuery::SetUserNamePassword(id, 0, nullptr);
            break;
        }
        // The user name's length marks the split, so a "#" inside either part is harmless.
        std::string joined = answer->username + "#" + answer->password;
        InputQuery::SetUserNamePassword(id, static_cast<int>(answer->username.size()), ManagedCopy(joined));
        // The local copies of the password are wiped once the memory-manager copy has been handed
        // over.
        std::memset(joined.data(), 0, joined.size());
        std::memset(answer->password.data(), 0, answer->password.size());
        break;
    }
    default:
        break;
    }
}

void JoinWorker()
{
    // The joinable check makes joining with no worker, or joining twice, do nothing.
    if (g_Worker.thread.joinable()) g_Worker.thread.join();
}

int Queue(DIALOG_REQ_CONTEXT* dialog)
{
    // Only a dialog queued into an empty chain is shown at once; any later one waits until the
    // dialog on screen is removed and Kick runs again.
    const bool wasEmpty = g_pFirstDialog == nullptr;
    dialog->m_pNextDialog = g_pFirstDialog;
    g_pFirstDialog = dialog;
    const int id = dialog->m_ID;
    if (wasEmpty) DIALOG_REQ_CONTEXT::Kick();
    return id;
}

}  // namespace

// No buffer, no cleanup and no user data; the request goes to the tail of the request queue.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(DialogKind kind, HttpProcessFunc process, const char* text1,
                                       const char* text2, const char* text3)
    : HTTP_REQ_CONTEXT(nullptr, 0, process, nullptr, nullptr, true),
      m_Kind(kind),
      m_pText1(Copy(text1)),
      m_pText2(Copy(text2)),
      m_pText3(Copy(text3))
{
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    std::free(m_pText1);
    std::free(m_pText2);
    std::free(m_pText3);
}

int DIALOG_REQ_CONTEXT::AddInputDialog(const char* title, const char* prompt, const char* defaultText)
{
    return Queue(new DIALOG_REQ_CONTEXT(DIALOG_INPUT, InputDialogASync, title, prompt, defaultText));
}

int DIALOG_REQ_CONTEXT::AddQuestionDialog(const char* title, const char* text)
{
    return Queue(new DIALOG_REQ_CONTEXT(DIALOG_QUESTION, QuestionDialogASync, title, text, nullptr));
}

int DIALOG_REQ_CONTEXT::AddMessageDialog(const char* title, const char* text)
{
    return Queue(new DIALOG_REQ_CONTEXT(DIALOG_MESSAGE, MessageDialogASync, title, text, nullptr));
}

int DIALOG_REQ_CONTEXT::AddLoginDialog(const char* user, const char* password)
{
    return Queue(new DIALOG_REQ_CONTEXT(DIALOG_LOGIN, LoginDialogASync, user, password, nullptr));
}

void DIALOG_REQ_CONTEXT::Kick()
{
    // The chain runs newest-first, so the dialog to show is its last link.
    DIALOG_REQ_CONTEXT* oldest = g_pFirstDialog;
    if (oldest == nullptr) return;
    while (oldest->m_pNextDialog != nullptr) oldest = oldest->m_pNextDialog;
    // The previous worker has completed its request and is finishing.
    JoinWorker();
    // While stopping, no new worker is started and the chain stays as it is.
    if (g_Worker.stopping) return;
    g_idDialog = oldest->m_ID;
    // done is cleared before the thread exists, so StopDialogs always waits for the thread.
    g_Worker.done = false;
    g_Worker.thread = std::thread([id = oldest->m_ID, kind = oldest->m_Kind, a = Text(oldest->m_pText1),
                                   b = Text(oldest->m_pText2), c = Text(oldest->m_pText3)] {
        RunDialog(id, kind, a, b, c);
        // Set on every return from RunDialog, including the early returns taken while stopping.
        g_Worker.done = true;
    });
}

void DIALOG_REQ_CONTEXT::RemoveDialogAndKick(DIALOG_REQ_CONTEXT* dialog)
{
    // Walking links through pointers lets a middle entry be cut out without tracking its
    // predecessor. A dialog not in the chain leaves it unchanged, but Kick still runs.
    for (DIALOG_REQ_CONTEXT** link = &g_pFirstDialog; *link != nullptr; link = &(*link)->m_pNextDialog) {
        if (*link == dialog) {
            *link = dialog->m_pNextDialog;
            dialog->m_pNextDialog = nullptr;
            break;
        }
    }
    // Cleared only when the removed dialog is the one on screen.
    if (g_idDialog == dialog->m_ID) g_idDialog = -1;
    Kick();
}

namespace InputQuery {

int InputAsync(const char* title, const char* prompt, const char* defaultText)
{
    // Each entry leaves full screen before queueing its dialog.
    ExitFullScreen();
    return DIALOG_REQ_CONTEXT::AddInputDialog(title, prompt, defaultText);
}

int QuestionAsync(const char* title, const char* text)
{
    ExitFullScreen();
    return DIALOG_REQ_CONTEXT::AddQuestionDialog(title, text);
}

int ShowMessageASync(const char* title, const char* text)
{
    ExitFullScreen();
    return DIALOG_REQ_CONTEXT::AddMessageDialog(title, text);
}

int LoginASync(const char* user, const char* password)
{
    ExitFullScreen();
    return DIALOG_REQ_CONTEXT::AddLoginDialog(user, password);
}

void SetResult(int id, int status, char* text)
{
    // The lock is held across the search and the writes, so the drain never sees a half-completed
    // request.
    const HttpLock lock;
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    if (request == nullptr) {
        // An id no longer queued takes nothing, and the text is freed here.
        MemoryManager::Free(text);
        return;
    }
    Complete(request, status, text, text != nullptr ? static_cast<int>(std::strlen(text)) + 1 : 0);
}

void SetUserNamePassword(int id, int n, char* text)
{
    const HttpLock lock;
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    // An n outside 0 to the text's length is rejected, and the text is wiped before it is freed.
    if (request == nullptr || n < 0 || n > length) {
        if (text != nullptr) std::memset(text, 0, static_cast<size_t>(length));
        MemoryManager::Free(text);
        return;
    }
    // The separator becomes the terminator of the user name. The event's status is n + 1, e.g. 4
    // for "ann", and 0 when n is 0.
    if (n != 0) text[n] = '\0';
    Complete(request, n != 0 ? n + 1 : 0, text, n);
    // The buffer size counts the whole text, separator and password included.
    request->m_BufferSize = length + 1;
}

}  // namespace InputQuery

void StopDialogs()
{
    // Set first, so the worker drops its answer and Kick starts no new worker.
    g_Worker.stopping = true;
    while (!g_Worker.done) {
        // The cancel is repeated every 5 ms until the worker reports done, which also covers a
        // dialog that was not yet up at the first attempt.
        CancelRunningDialog();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    JoinWorker();
    // Cleared so that dialogs queued afterwards can run again.
    g_Worker.stopping = false;
}
