/*
 * Builds and shows script error reports. Error_Show_Action turns the stack-trace frames into
 * texts, asks the installed where-writer for the opening, and adds the interpreter's position. It
 * then throws a VXQSLException carrying those texts, or passes the text to Error_Show and the
 * installed shower. ShowForm lays text out for the error window held in ErrorForm,
 * TErrStreamConsole collects formatted output through a buffer shared by every instance, and
 * Code_Report_Error turns a source position into a line and column. The writer, shower and ending
 * flag are file-level state that is set once and read on every report.
 */
#include "script/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/exception.h"
#include "script/interp.h"
#include "script/script.h"
#include "script/stack_trace.h"
#include "value/array.h"
#include "value/ref_string.h"
#include "value/str_builder.h"
#include "value/variable_names.h"

bool aborterror = false;
bool g_fJSIgnoreBadRefs = false;
bool g_ForceBreakOnError = false;
RefString* Display_Error_Message = nullptr;
bool Display_Error_Occurred = false;
Code_Error ErrorForm;
bool (*g_pErrorFormDebugger)(const char* text) = nullptr;

namespace {

// kMessageSize bounds each call-stack entry, kHeaderSize bounds the report's opening,
// kStreamCapacity is a console's first block and kStreamOutputSize caps one Output call, whose
// longer text is cut off.
constexpr size_t kMessageSize = 1024;
constexpr size_t kHeaderSize = 32768;
constexpr uint32_t kStreamCapacity = 102400;
constexpr size_t kStreamOutputSize = 16384;
constexpr int kFormRuleLength = 43;

// Set by Error_EndingOnReport.
bool g_endingOnReport = false;

// Shared by every TErrStreamConsole: main thread only.
char g_StreamOutput[kStreamOutputSize];

// The compiled code hands its frame chain over at load; before that the chain is read directly.
SVXStackTrace* InnermostFrame()
{
    return g_ppVXStackTrace != nullptr ? *g_ppVXStackTrace : SVXStackTrace::s_pStart;
}

// Errors are thrown once the game's variables are set up: from then on a script try, or the
// runner's top level, receives them.
bool GameVariablesExist()
{
    return g_instanceVarLookup != nullptr;
}

// Stack-trace texts from the memory manager, freed unless handed over.
class StackTexts {
public:
    // A count of 0 or less allocates nothing, and the destructor then frees nothing.
    explicit StackTexts(int count)
        : m_count(count),
          m_texts(count > 0 ? static_cast<const char**>(VX_MM_ALLOC(sizeof(char*) * static_cast<size_t>(count), true))
                            : nullptr)
    {
    }
    ~StackTexts()
    {
        if (m_texts == nullptr) return;
        // Every one of the count slots is freed; Error_Show_Action fills all of them before the
        // object can go out of scope.
        for (int i = 0; i < m_count; ++i) VXStrFree(m_texts[i]);
        MemoryManager::Free(m_texts);
    }
    StackTexts(const StackTexts&) = delete;
    StackTexts& operator=(const StackTexts&) = delete;

    void Set(int i, const char* text) { m_texts[i] = VXStrDup(text); }
    // After Release the destructor does nothing, and the exception owns the texts.
    const char** Release()
    {
        const char** texts = m_texts;
        m_texts = nullptr;
        return texts;
    }

private:
    int m_count;
    const char** m_texts;
};

// A bounded text in a block of the memory manager.
class FormText {
public:
    explicit FormText(size_t capacity)
        : m_capacity(capacity), m_text(static_cast<char*>(VX_MM_ALLOC(capacity, false)))
    {
        m_text[0] = '\0';
    }
    ~FormText() { MemoryManager::Free(m_text); }
    FormText(const FormText&) = delete;
    FormText& operator=(const FormText&) = delete;

    void Append(const char* text, size_t n)
    {
        // One byte is kept for the terminator and longer text is cut: with capacity 8 and length
        // 5, only 2 more bytes fit.
        const size_t room = m_capacity - 1 - m_length;
        if (n > room) n = room;
        std::memcpy(m_text + m_length, text, n);
        m_length += n;
        m_text[m_length] = '\0';
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char c) { Append(&c, 1); }
    void Clear()
    {
        m_length = 0;
        m_text[0] = '\0';
    }
    const char* Text() const { return m_text; }
    size_t Length() const { return m_length; }
    // Hands the block to the caller; the destructor then frees null.
    char* Release()
    {
        char* text = m_text;
        m_text = nullptr;
        return text;
    }

private:
    size_t m_capacity;
    size_t m_length = 0;
    char* m_text;
};

inline bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Default writer: with no where-writer installed, the opening is the message alone.
std::string MessageAlone(const char* message)
{
    return message;
}

// Default shower: notes the report and, when it aborts, stops later reports.
void NoteAlone(const char* text, bool abort)
{
    Error_Note(text);
    if (abort) aborterror = true;
}

ErrorWhereWriter g_whereWriter = &MessageAlone;
ErrorShower g_shower = &NoteAlone;

}  // namespace

ErrorWhereWriter Error_SetWhereWriter(ErrorWhereWriter writer)
{
    ErrorWhereWriter previous = g_whereWriter;
    // Null maps back to the default, so g_whereWriter can always be called.
    g_whereWriter = writer != nullptr ? writer : &MessageAlone;
    return previous;
}

ErrorShower Error_SetShower(ErrorShower shower)
{
    ErrorShower previous = g_shower;
    // The same rule as the writer, so g_shower is never null.
    g_shower = shower != nullptr ? shower : &NoteAlone;
    return previous;
}

// ---------------------------------------------------------------------------------------------
// The report

void Error_Show_Action(const char* message, bool abort, bool noThrow)
{
    if (message == nullptr) message = "";

    // Inside the interpreter the report names the running code and its source line.
    VMExec* exec = g_pCurrentExec;
    const int line = VM_CurrentLine(exec, nullptr);

    SVXStackTrace* innermost = InnermostFrame();
    // The innermost compiled frame names the code; without one, the running interpreter activation
    // does.
    const char* scriptName = innermost != nullptr ? innermost->pName : (exec != nullptr ? exec->pName : nullptr);

    int count = 0;
    for (SVXStackTrace* f = innermost; f != nullptr; f = f->pPrev) ++count;
    StackTexts texts(count);
    if (count > 0) {
        TErrStreamConsole scratch;
        int i = 0;
        for (SVXStackTrace* f = innermost; f != nullptr; f = f->pPrev, ++i) {
            // The scratch console is reset for each frame, so each text holds only its own frame;
            // a negative line means a name with no line.
            scratch.m_pText[0] = '\0';
            const char* name = f->pName ? f->pName : "";
            if (f->line < 0) scratch.Output("%s", name);
            else scratch.Output("%s (line %d)", name, f->line);
            texts.Set(i, scratch.m_pText);
        }
    }

    FormText header(kHeaderSize);
    const std::string where = g_whereWriter(message);
    header.Append(where.data(), where.size());

    TErrStreamConsole longMessage;
    longMessage.Output("%s\n", header.Text());
    if (exec != nullptr) {
        if (exec->pDebugInfo != nullptr) {
            // The debug lookup uses the offset 4 before exec->offs, or 0 when the offset is not
            // positive.
            VMDebugInfo* pair = VM::DebugInfo(exec->pDebugInfo, exec->offs > 0 ? exec->offs - 4 : 0);
            longMessage.Output(" at %s (line %d) - %s\n", scriptName != nullptr ? scriptName : "", line,
                               VM::DebugLine(pair, exec->pSource));
        } else {
            longMessage.Output("at %s\n", exec->pName != nullptr ? exec->pName : "");
        }
    }

    // Throws only while something can catch it; Release passes the frame texts to the exception,
    // and on the showing path StackTexts frees them on return.
    if (!noThrow && !g_endingOnReport && GameVariablesExist()) {
        const char* script = scriptName != nullptr ? scriptName : "unknown";
        throw VXQSLException(nullptr, nullptr, message, longMessage.m_pText, script, line, texts.Release(), count);
    }
    Error_Show(longMessage.m_pText, abort);
}

// ---------------------------------------------------------------------------------------------
// Showing a report

void Error_EndingOnReport()
{
    g_endingOnReport = true;
}

void Error_Show(const char* text, bool abort)
{
    // Once a report has stopped the game, later ones are dropped before they reach the shower.
    if (aborterror) return;
    g_shower(text != nullptr ? text : "", abort);
}

void Error_Note(const char* text)
{
    if (text == nullptr) text = "";
    RefString* previous = Display_Error_Message;
    // The new report is created before the old one is released.
    Display_Error_Message = RefString::Create(text);
    if (previous != nullptr) previous->dec();
    if (!g_fSuppressErrors && rel_csol != nullptr) rel_csol->Output("ERROR!!! :: %s\n", text);
    Display_Error_Occurred = true;
}

bool ShowForm(const char* text, bool abortButton)
{
    ExitFullScreen();
    if (text == nullptr) text = "";
    // Twice the text plus 256 leaves room for the rule and the line breaks: a text of 100
    // characters gives blocks of 456 bytes, and FormText cuts off anything beyond that.
    const size_t size = 2 * std::strlen(text) + 256;
    FormText form(size);
    FormText line(size);
    form.Append("\r\n");
    for (int i = 0; i < kFormRuleLength; ++i) form.Append('_');
    form.Append("\r\n");
    // A tab becomes seven spaces, and any two break characters in a row, such as \r\n or \n\n, end
    // just one line.
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\t') {
            line.Append("       ");
        } else if (IsLineBreak(*p)) {
            form.Append(line.Text(), line.Length());
            form.Append("\r\n");
            line.Clear();
            if (IsLineBreak(p[1])) ++p;
        } else {
            line.Append(*p);
        }
    }
    form.Append(line.Text(), line.Length());

    // The previous form's text is freed before it is replaced.
    MemoryManager::Free(ErrorForm.m_pText);
    ErrorForm.m_pText = form.Release();
    ErrorForm.m_abortButton = abortButton ? 1 : 0;
    // When the debugger takes the form, the window is not shown and the call reports false.
    if (g_pErrorFormDebugger != nullptr && g_pErrorFormDebugger(ErrorForm.m_pText)) return false;
    ErrorForm.Show();
    return true;
}

void Code_Error::Create()
{
}

int Code_Error::Show()
{
    ShowMessage(m_pText != nullptr ? m_pText : "");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Consoles

TErrStreamConsole::TErrStreamConsole()
    : m_capacity(kStreamCapacity),
      m_pText(static_cast<char*>(MemoryManager::Alloc(kStreamCapacity, "Files/Code/VM_Exec", __LINE__, false)))
{
    m_pText[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole()
{
    MemoryManager::Free(m_pText);
}

bool TErrStreamConsole::Create(const wchar_t*, bool)
{
    return true;
}

void TErrStreamConsole::Output(const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    // Formats into the shared buffer first, so any single Output is at most 16383 characters; a
    // formatting failure leaves the text unchanged.
    const int written = std::vsnprintf(g_StreamOutput, sizeof g_StreamOutput, format, args);
    va_end(args);
    if (written < 0) return;
    const size_t added = std::strlen(g_StreamOutput);
    const size_t length = std::strlen(m_pText);
    // Grows when the text would come within 2 bytes of capacity: at capacity 102400, length 102000
    // and 500 added, the capacity becomes 103924.
    if (length + added + 2 >= m_capacity) {
        m_capacity += static_cast<uint32_t>(added + 1024);
        m_pText = static_cast<char*>(MemoryManager::ReAlloc(m_pText, m_capacity, __FILE__, __LINE__, false));
    }
    // The copy includes the terminator, so m_pText stays zero-terminated.
    std::memcpy(m_pText + length, g_StreamOutput, added + 1);
}

bool DummyConsole::Create(const wchar_t*, bool)
{
    return true;
}

void DummyConsole::Output(const char*, ...)
{
}

// ---------------------------------------------------------------------------------------------
// Call stacks

void F_VMGetCallStack(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Without an argument at most 100 frames are listed, and a negative maximum lists none.
    const int maximum = argc > 0 ? VXGetInt32(args, 0) : 100;
    int frames = 0;
    for (SVXStackTrace* f = InnermostFrame(); f != nullptr; f = f->pPrev) ++frames;
    int m = frames < maximum ? frames : maximum;
    if (m < 0) m = 0;

    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // The array gets one entry more than the frames written.
    Array_SetLength(array, m + 1);
    FREE_RValue(&result);
    result.pArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;

    SVXStackTrace* f = InnermostFrame();
    char text[kMessageSize];
    // m never exceeds the frame count, so f is never null inside the loop.
    for (int i = 0; i < m; ++i, f = f->pPrev) {
        const char* name = f->pName ? f->pName : "";
        if (f->line < 0) std::snprintf(text, sizeof text, "%s", name);
        else std::snprintf(text, sizeof text, "%s:%d", name, f->line + 1);
        VXCreateString(Array_GetEntry(array, i), text);
    }
}

const char* vmGetCallStack()
{
    return "";
}

// ---------------------------------------------------------------------------------------------
// Compile errors

void Code_Report_Error(CCode* code, int position, const char* message)
{
    ExitFullScreen();
    // Only the first error is recorded until ExecuteIt clears the flag at the next run.
    if (Code_Error_Occured) return;
    Code_Error_Occured = true;
    if (Code_Error_String != nullptr) {
        Code_Error_String->dec();
        Code_Error_String = nullptr;
    }
    if (message == nullptr) message = "";
    const char* text = code != nullptr && code->GetText() != nullptr ? code->GetText() : "";
    const int length = static_cast<int>(std::strlen(text));
    if (position < 0) position = 0;
    // The position is clamped into the text, so 0 or the text's length is used for one that falls
    // outside.
    if (position > length) position = length;

    int line = 1;
    int column = 0;
    int lineStart = 0;
    for (int i = 0; i < position; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
            lineStart = i + 1;
        } else if (text[i] != '\r') {
            ++column;
        }
    }
    int lineEnd = lineStart;
    while (text[lineEnd] != '\0' && text[lineEnd] != '\n') ++lineEnd;

    VXStrBuilderVX report;
    // A kind-1 entry reports the line holding the error; every other entry reports its whole text
    // as an expression.
    if (code != nullptr && code->m_kind == 1)
        report.AddFormat("Error in code at line %d:\n   %.*s\n\nat position %d: %s", line, lineEnd - lineStart,
                         text + lineStart, column + 1, message);
    else
        report.AddFormat("Error in expression: %s\n position %d: %s", text, column + 1, message);
    Code_Error_String = RefString::Create(report.c_str());
    // The builder's buffer is released with std::free once Code_Error_String has been made from
    // it.
    std::free(report.m_pBuffer);
}
