// The error report: its headers by event kind, the stack-trace texts, how a report is shown, the
// error form's layout, the call-stack built-in and the compile-error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "gfx/shader_compile.h"
#include "input/io_main.h"
#include "instance/event_context.h"
#include "runner/command_line.h"
#include "runner/options.h"
#include "room/room_lifecycle.h"
#include "script/code.h"
#include "script/error.h"
#include "script/exception.h"
#include "script/script.h"
#include "script/stack_trace.h"
#include "value/variable_names.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/ref_string.h"

using testsupport::ErrorMember;

namespace {

// Null or non-string values give a fixed placeholder, so a failing comparison still prints
// something readable.
std::string Text(const RValue* v)
{
    return v && KIND_RValue(v) == VALUE_STRING && StringText(v) ? StringText(v) : "<not a string>";
}

// Releases an array value the test made and deletes the array: no collector runs in tests.
void FreeArray(RValue& v)
{
    // The array pointer is taken before FREE_RValue, which can change v, so the array can still be
    // deleted afterwards.
    RefDynamicArrayOfRValue* array = KIND_RValue(&v) == VALUE_ARRAY ? v.pArray : nullptr;
    FREE_RValue(&v);
    SetUndefined(&v);
    if (array != nullptr) VXObjectBase::Free(array, false);
}

std::vector<std::string> Texts(const RValue* v)
{
    std::vector<std::string> out;
    // Anything but a non-null array gives an empty list.
    if (v == nullptr || KIND_RValue(v) != VALUE_ARRAY || v->pArray == nullptr) return out;
    for (int i = 0; i < Array_GetLength(v->pArray); ++i) out.push_back(Text(Array_GetEntry(v->pArray, i)));
    return out;
}

// The event context, the shader context and the error state, put back after each test.
class ErrorReport : public ::testing::Test {
protected:
    // Script errors are made to throw, and the abort and error flags are cleared so one test's
    // report cannot affect the next.
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        aborterror = false;
        Code_Error_Occured = false;
    }
    // The globals are restored from the values the members took when the fixture object was made,
    // before SetUp ran.
    void TearDown() override
    {
        Current_Event_Type = m_type;
        Current_Event_Number = m_number;
        Current_Object = m_object;
        Current_Action_Index = m_action;
        Current_Room = m_room;
        New_Room = m_newRoom;
        g_ShaderErrorName = m_shader;
        g_ShaderVorP = m_fragment;
        option_displayerrors = m_display;
        option_aborterrors = m_abortAll;
        g_fNoErrorWindow = m_noWindow;
        aborterror = false;
        Code_Error_Occured = false;
        g_fSuppressErrors = false;
    }

    void Event(int type, int number, int object, int action)
    {
        Current_Event_Type = type;
        Current_Event_Number = number;
        Current_Object = object;
        Current_Action_Index = action;
    }

    // Runs f, which must raise a script error, and hands its exception to check.
    template <typename F, typename C> void Caught(F&& f, C&& check)
    {
        // If f returns normally a failure is recorded; a script error reaches check, and its error
        // struct is freed only after check has read it.
        try {
            f();
            ADD_FAILURE() << "no script error was raised";
        } catch (const VXQSLException& e) {
            check(e);
            testsupport::FreeErrorStruct(e.GetExceptionObject());
        }
    }

    std::string LongMessageOf(const char* message)
    {
        std::string text;
        // The message goes through "%s", so any percent signs in it are not taken as formats.
        Caught([&] { VXError("%s", message); }, [&](const VXQSLException& e) { text = Text(ErrorMember(e, "longMessage")); });
        return text;
    }

private:
    // These initialisers run when the fixture is constructed and capture the globals TearDown puts
    // back.
    int m_type = Current_Event_Type;
    int m_number = Current_Event_Number;
    int m_object = Current_Object;
    int m_action = Current_Action_Index;
    int m_room = Current_Room;
    int m_newRoom = New_Room;
    const char* m_shader = g_ShaderErrorName;
    bool m_fragment = g_ShaderVorP;
    bool m_display = option_displayerrors;
    bool m_abortAll = option_aborterrors;
    bool m_noWindow = g_fNoErrorWindow;
};

// ---------------------------------------------------------------------------------------------
// Headers

TEST_F(ErrorReport, HeaderNamesWhereTheErrorHappened)
{
    // There are no object, room or time-line tables yet: every name reads "<undefined>".
    struct Case {
        const char* what;
        int type, number, object, action;
        const char* shader;
        bool fragment;
        std::string expected;
    };
    // The shown codes are event type 100000 for a time line, -1 for shader compilation and -2 for
    // room creation code; the printed action number is the index plus one, so index 2 reads
    // "action number 3".
    const Case cases[] = {
        {"time line", 100000, 30, 2, 0, nullptr, false,
         "ERROR in\naction number 1\nat time step30\nof time line <undefined>:\n\n\nboom\n"},
        {"fragment shader", -1, 0, 0, 0, "shWave", true,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: shWave\n\n\nboom\n\n"},
        {"vertex shader", -1, 0, 0, 0, "shWave", false,
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: shWave\n\n\nboom\n\n"},
        {"room creation code", -2, -1, -1, 0, nullptr, false,
         "FATAL ERROR in Room Creation Code for room <undefined>\n\n\nboom\n\n"},
        {"step event", 3, 0, 5, 0, nullptr, false,
         "ERROR in\naction number 1\nof  Step Event0\nfor object <undefined>:\n\n\nboom\n"},
        {"third action of an alarm", 2, 4, 5, 2, nullptr, false,
         "ERROR in\naction number 3\nof Alarm Event for alarm 4\nfor object <undefined>:\n\n\nboom\n"},
        {"key press", 9, 65, 5, 0, nullptr, false,
         "ERROR in\naction number 1\nof Key Press Event for A-key Key\nfor object <undefined>:\n\n\nboom\n"},
        {"asynchronous event", 7, 62, 5, 0, nullptr, false,
         "ERROR in\naction number 1\nof Async Event: HTTP\nfor object <undefined>:\n\n\nboom\n"},
    };
    for (const Case& c : cases) {
        Event(c.type, c.number, c.object, c.action);
        g_ShaderErrorName = c.shader;
        g_ShaderVorP = c.fragment;
        EXPECT_EQ(LongMessageOf("boom"), c.expected) << c.what;
    }
}

TEST_F(ErrorReport, MessageGoesIntoTheHeaderUnformatted)
{
    Event(0, 0, 1, 0);
    // The text is passed through "%s", so "100% %s %d" must appear unchanged in the header.
    EXPECT_EQ(LongMessageOf("100% %s %d"), "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n100% %s %d\n");
}

// ---------------------------------------------------------------------------------------------
// Stack-trace frames

TEST_F(ErrorReport, StackTraceListsTheFramesInnermostFirst)
{
    Event(3, 0, 1, 0);
    // Each frame is created after the one before, so inner, made last, is the innermost and heads
    // the trace.
    SVXStackTrace outer("qsl_Object_oPlayer_Step_0");
    outer.line = 12;
    SVXStackTrace middle("qsl_Script_move");
    SVXStackTrace hidden("qsl_Script_helper");
    hidden.line = -1;
    SVXStackTrace inner("qsl_Script_collide");
    inner.line = 4;
    Caught([] { VXError("blocked"); }, [](const VXQSLException& e) {
        EXPECT_EQ(Texts(ErrorMember(e, "stacktrace")),
                  (std::vector<std::string>{"qsl_Script_collide (line 4)", "qsl_Script_helper", "qsl_Script_move (line 0)",
                                            "qsl_Object_oPlayer_Step_0 (line 12)"}));
        // The "script" member names the innermost frame.
        EXPECT_EQ(Text(ErrorMember(e, "script")), "qsl_Script_collide");
    });
    // The frames are the compiled code's: the report leaves them as they were.
    EXPECT_EQ(SVXStackTrace::s_pStart, &inner);
}

// ---------------------------------------------------------------------------------------------
// Reports before the game's variables exist are shown, not thrown

class ShownReport : public ErrorReport {
protected:
    // Output of a report raised while the variable lookup does not exist: what the error window
    // and the release console received.
    void Raise(const std::function<void()>& f)
    {
        // Clearing the instance variable lookup makes the report be shown rather than thrown;
        // stderr holds the error window's output and stdout the console's, and the lookup is
        // restored after both are read.
        auto* lookup = g_instanceVarLookup;
        g_instanceVarLookup = nullptr;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool thrown = false;
        try {
            f();
        } catch (const VXQSLException&) {
            thrown = true;
        }
        window = testing::internal::GetCapturedStderr();
        console = testing::internal::GetCapturedStdout();
        g_instanceVarLookup = lookup;
        EXPECT_FALSE(thrown) << "reports before the game's variables exist are shown";
    }

    std::string window;
    std::string console;
};

TEST_F(ShownReport, AbortingReportIsShownOnceAndStopsTheRunner)
{
    Event(0, 0, 1, 0);
    // A held key is set beforehand so that clearing the input state on abort can be seen.
    IO_KeyDown[65] = true;
    IO_LastKey = 65;
    Raise([] { VXError("first %d", 1); });

    const std::string report = "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nfirst 1\n";
    EXPECT_EQ(console, "ERROR!!! :: " + report + "\n");
    // The window starts with a rule of 43 underscores and turns each line break into CRLF.
    EXPECT_EQ(window, "\r\n" + std::string(43, '_') +
                          "\r\nERROR in\r\naction number 1\r\nof Create Event\r\nfor object <undefined>:\r\n\r\nfirst 1\r\n");
    ASSERT_NE(Display_Error_Message, nullptr);
    EXPECT_STREQ(Display_Error_Message->get(), report.c_str());
    EXPECT_TRUE(Display_Error_Occurred);
    EXPECT_TRUE(aborterror);
    // New_Room -400 is the value this report leaves when it stops the runner.
    EXPECT_EQ(New_Room, -400);
    EXPECT_EQ(ErrorForm.m_abortButton, 0);
    EXPECT_FALSE(IO_KeyDown[65]) << "the input state is cleared";
    EXPECT_EQ(IO_LastKey, 0);

    // Once the game is stopped, no later report is shown.
    Raise([] { VXError("second"); });
    EXPECT_EQ(console, "");
    EXPECT_EQ(window, "");
    EXPECT_STREQ(Display_Error_Message->get(), report.c_str());
}

TEST_F(ShownReport, WindowFollowsTheOptions)
{
    struct Case {
        const char* what;
        bool noWindow, display, abortAll, abort;
        bool windowShown, aborted;
    };
    // The table shows the window appears only when a window is allowed and errors are displayed;
    // the game stops when the call aborts, when every error aborts, or when the window is shown.
    const Case cases[] = {
        {"shown", false, true, false, true, true, true},
        {"headless", true, true, false, true, false, true},
        {"errors not displayed", false, false, false, true, false, true},
        {"shown without abort: the window stops the game", false, true, false, false, true, true},
        {"not displayed, no abort", false, false, false, false, false, false},
        {"every error aborts", false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        // aborterror and New_Room are reset for each case, so every row is judged on its own.
        aborterror = false;
        New_Room = -1;
        g_fNoErrorWindow = c.noWindow;
        option_displayerrors = c.display;
        option_aborterrors = c.abortAll;
        Raise([&] { Error_Show_Action("oops", c.abort, false); });
        EXPECT_EQ(!window.empty(), c.windowShown) << c.what;
        // The console line is expected in every case, even when no window is shown.
        EXPECT_NE(console.find("ERROR!!! :: "), std::string::npos) << c.what;
        EXPECT_EQ(aborterror, c.aborted) << c.what;
        EXPECT_EQ(New_Room, c.aborted ? -400 : -1) << c.what;
    }
}

TEST_F(ErrorReport, NoThrowShowsTheReportEvenOnceTheVariablesExist)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
        // The last argument true makes the report be shown even though the variable lookup exists;
        // stderr is captured only to keep the window text out of the test log.
        Error_Show_Action("kept", true, true);
    } catch (const VXQSLException&) {
        thrown = true;
    }
    const std::string console = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(thrown);
    EXPECT_NE(console.find("kept"), std::string::npos);
}

TEST_F(ErrorReport, SuppressedErrorsAreNotedWithoutAReport)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // With suppression on, the error prints nothing and does not abort; it only sets
    // Code_Error_Occured.
    g_fSuppressErrors = true;
    EXPECT_NO_THROW(VXError("quiet %s", "please"));
    g_fSuppressErrors = false;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_FALSE(aborterror);
}

// ---------------------------------------------------------------------------------------------
// The error form

TEST(ShowForm, LaysTheTextOutInWindowsLines)
{
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    struct Case {
        std::string text;
        std::string form;
    };
    // A tab becomes seven spaces; a line break with an adjacent \r, or a pair of \n, becomes one
    // CRLF; three \n give two; a lone \r becomes CRLF; empty text leaves only the rule.
    const Case cases[] = {
        {"a\tb\r\nc", rule + "a       b\r\nc"},
        {"x\n\ry", rule + "x\r\ny"},
        {"x\n\ny", rule + "x\r\ny"},
        {"x\n\n\ny", rule + "x\r\n\r\ny"},
        {"x\ry\n", rule + "x\r\ny\r\n"},
        {"", rule},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ShowForm(c.text.c_str(), true));
        const std::string window = testing::internal::GetCapturedStderr();
        ASSERT_NE(ErrorForm.m_pText, nullptr);
        EXPECT_EQ(ErrorForm.m_pText, c.form) << testing::PrintToString(c.text);
        EXPECT_EQ(ErrorForm.m_abortButton, 1);
        // rfind at position 0 checks that the window's output starts with the form text.
        EXPECT_EQ(window.rfind(c.form, 0), 0u) << "the error window shows the form";
    }
}

TEST(ShowForm, TabsThatOutgrowTheFormAreCutNotOverrun)
{
    // Every tab takes seven places, the form only twice the text's length and 256 more.
    const std::string tabs(1000, '\t');
    testing::internal::CaptureStderr();
    ShowForm(tabs.c_str(), false);
    testing::internal::GetCapturedStderr();
    // A thousand tabs would take 7000 places, but the buffer is 2*1000 + 256, so the text is cut
    // to 2255 characters, one place being left for the terminator.
    EXPECT_EQ(std::string(ErrorForm.m_pText).size(), 2 * tabs.size() + 255);
}

// ---------------------------------------------------------------------------------------------
// Error console

TEST(TErrStreamConsole, CollectsFormattedOutputAndGrows)
{
    TErrStreamConsole console;
    // A new console starts empty, and each Output call appends formatted text to what is already
    // there.
    EXPECT_TRUE(console.Create(L"errors", false));
    EXPECT_STREQ(console.m_pText, "");
    console.Output("%s-%d;", "a", 1);
    console.Output("%s", "b");
    EXPECT_STREQ(console.m_pText, "a-1;b");

    const std::string chunk(10000, 'z');
    for (int i = 0; i < 12; ++i) console.Output("%s", chunk.c_str());
    // Twelve chunks of 10000 plus the earlier five characters make 120005, so the buffer must have
    // grown past 102400.
    EXPECT_EQ(std::string(console.m_pText).size(), 5 + 12 * chunk.size());
    EXPECT_GT(console.m_capacity, 102400u);
}

// ---------------------------------------------------------------------------------------------
// debug_get_callstack

TEST(DebugGetCallstack, ListsFramesInnermostFirstWithLinesFromOne)
{
    // outer is made first, so inner is the innermost frame and comes first in the list.
    SVXStackTrace outer("qsl_Script_outer");
    outer.line = 4;
    SVXStackTrace inner("qsl_Script_inner");
    inner.line = -1;

    RValue result;
    SetUndefined(&result);
    F_VMGetCallStack(result, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(KIND_RValue(&result), static_cast<uint32_t>(VALUE_ARRAY));
    RefDynamicArrayOfRValue* all = result.pArray;
    ASSERT_EQ(Array_GetLength(all), 3);
    EXPECT_EQ(Text(Array_GetEntry(all, 0)), "qsl_Script_inner");
    EXPECT_EQ(Text(Array_GetEntry(all, 1)), "qsl_Script_outer:5");
    EXPECT_EQ(KIND_RValue(Array_GetEntry(all, 2)), static_cast<uint32_t>(VALUE_REAL));
    // After the frames comes one real 0, so two frames give a length of three.
    EXPECT_EQ(Array_GetEntry(all, 2)->val, 0.0);
    FreeArray(result);

    struct Case {
        double maximum;
        int length;
    };
    // The argument caps how many frames are listed, a zero or negative cap giving none, and the
    // trailing entry is always added: a cap of 1 gives 2 entries, 10 still gives 3.
    for (const Case c : {Case{1, 2}, Case{0, 1}, Case{-3, 1}, Case{10, 3}}) {
        RValue arg = testsupport::RawReal(c.maximum);
        SetUndefined(&result);
        F_VMGetCallStack(result, nullptr, nullptr, 1, &arg);
        ASSERT_EQ(KIND_RValue(&result), static_cast<uint32_t>(VALUE_ARRAY));
        EXPECT_EQ(Array_GetLength(result.pArray), c.length) << c.maximum;
        FreeArray(result);
    }
}

// ---------------------------------------------------------------------------------------------
// Compile errors

class CompileError : public ::testing::Test {
protected:
    void SetUp() override { Code_Error_Occured = false; }
    void TearDown() override
    {
        Code_Error_Occured = false;
        // The stored error string holds a reference, dropped here so one test's message does not
        // carry over to the next.
        if (Code_Error_String) Code_Error_String->dec();
        Code_Error_String = nullptr;
    }
    std::string Report(const char* text, int kind, int position, const char* message)
    {
        CCode code(0, false);
        code.m_pText = text;
        code.m_kind = static_cast<uint32_t>(kind);
        // The flag is cleared before each report, since a report made while it is set is not
        // stored.
        Code_Error_Occured = false;
        Code_Report_Error(&code, position, message);
        return Code_Error_String && Code_Error_String->get() ? Code_Error_String->get() : "<none>";
    }
};

TEST_F(CompileError, NamesTheLineAndColumn)
{
    const char* text = "a = 1;\r\nb = ;\nc";
    struct Case {
        int kind, position;
        std::string expected;
    };
    const Case cases[] = {
        {1, 12, "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected ;"},
        {1, 0, "Error in code at line 1:\n   a = 1;\r\n\nat position 1: unexpected ;"},
        {1, -7, "Error in code at line 1:\n   a = 1;\r\n\nat position 1: unexpected ;"},
        {1, 999, "Error in code at line 3:\n   c\n\nat position 2: unexpected ;"},
        {2, 12, "Error in expression: a = 1;\r\nb = ;\nc\n position 5: unexpected ;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Report(text, c.kind, c.position, "unexpected ;"), c.expected) << c.position;
}

TEST_F(CompileError, OnlyTheFirstErrorIsKeptUntilACodeEntryStarts)
{
    CCode code(0, false);
    code.m_pText = "x";
    Code_Report_Error(&code, 0, "first");
    // Code_Error_Occured is still set from the first call, so the second message is dropped.
    Code_Report_Error(&code, 0, "second");
    EXPECT_STREQ(Code_Error_String->get(), "Error in code at line 1:\n   x\n\nat position 1: first");
}

}  // namespace
