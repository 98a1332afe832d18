// Script exceptions: the error struct that a compiled catch receives, the unhandled-exception
// handler built-in, and the runner's top-level handlers, which end the process.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>
#include "instance/event_context.h"
#include "platform/bucket.h"
#include "platform/memory_lock.h"
#include "platform/memory_manager.h"
#include "runner/command_line.h"
#include "runner/options.h"
#include "script/compiled.h"
#include "script/error.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "script/stack_trace.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/method_call.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"

using testing::HasSubstr;
using testing::Not;
using testsupport::ErrorOf;

namespace {

// Gives the text of a string value, or "<not a string>" for a null pointer, a value of another
// kind or a string without text, so a failed expectation prints a readable value instead of
// dereferencing null.
std::string Text(const RValue* v)
{
    return v && KIND_RValue(v) == VALUE_STRING && StringText(v) ? StringText(v) : "<not a string>";
}

// The own member of a struct value, or null.
const RValue* Member(const RValue& v, const char* name)
{
    if (KIND_RValue(&v) != VALUE_OBJECT || v.pObj == nullptr) return nullptr;
    // A negative slot id means the struct has no own member of that name, which Member turns into
    // null.
    const int id = Code_Variable_Find_Slot_From_Name(v.pObj, name);
    return id < 0 ? nullptr : v.pObj->InternalReadVXVar(id);
}

// ---------------------------------------------------------------------------------------------
// A small compiled game: sc_guard catches what sc_raise's call of test_raise throws.

LinkRecord g_FUNC_test_raise = {"test_raise", -1};

// test_raise(text): raises a script error made from its argument.
void F_TestRaise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument goes to the %s of a fixed format and is never used as the format itself, so
    // "disk 100% full" reaches the message unchanged as "test_raise :: disk 100% full".
    VXError("test_raise :: %s", argc > 0 && KIND_RValue(&args[0]) == VALUE_STRING ? StringText(&args[0]) : "?");
}

VXRValue& qsl_Script_sc_raise(CInstance* self, CInstance* other, VXRValue& __result, int, VXRValue** args)
{
    // The frame lives on the C++ stack; the first test expects SVXStackTrace::s_pStart to be null
    // again once the exception has passed, so frames leave the chain as the stack unwinds.
    SVXStackTrace __trace("qsl_Script_sc_raise");
    VXRValue __ret1;
    VXRValue __arg1;
    __trace.line = 5;
    // The argument is copied into a local and handed over as an array of pointers, the form the
    // gateway takes.
    __arg1 = *args[0];
    VXRValue* __args1[] = {&__arg1};
    // g_FUNC_test_raise.id is the table index the fixture gave test_raise; outside the fixture it
    // is -1.
    VXQSL_CallLegacyFunction(self, other, __ret1, 1, g_FUNC_test_raise.id, __args1);
    __trace.line = 6;
    __result = 1.0;
    return __result;
}

// try { sc_raise(text) } catch (e) { return e }
VXRValue& qsl_Script_sc_guard(CInstance* self, CInstance* other, VXRValue& __result, int, VXRValue** args)
{
    SVXStackTrace __trace("qsl_Script_sc_guard");
    VXRValue __ret1;
    VXRValue __e;
    __trace.line = 2;
    try {
        __trace.line = 3;
        VXRValue* __args1[] = {args[0]};
        qsl_Script_sc_raise(self, other, __ret1, 1, __args1);
        __trace.line = 4;
        __result = __ret1;
    } catch (const VXQSLException& __ex) {
        __trace.line = 6;
        // The exception object is the error struct built when the error was raised; it is copied
        // into the catch variable and returned as the script's result.
        COPY_RValue(&__e, &__ex.GetExceptionObject());
        __result = __e;
    }
    return __result;
}

// Fixture for the compiled catch: script errors throw C++ exceptions, test_raise is appended to
// the built-in table, and the current event becomes object 1, event type 0, action index 0, which
// the report renders as "action number 1 of Create Event". The table size and event globals are
// saved and put back in TearDown.
class CompiledCatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        m_functions = the_numb;
        Function_Add("test_raise", F_TestRaise, 1, false);
        // Function_Add appends, so the new entry's id is the count minus one; with 10 entries
        // before, test_raise gets id 10.
        g_FUNC_test_raise.id = the_numb - 1;
        m_type = Current_Event_Type;
        m_object = Current_Object;
        m_action = Current_Action_Index;
        Current_Event_Type = 0;
        Current_Event_Number = 0;
        Current_Object = 1;
        Current_Action_Index = 0;
    }
    void TearDown() override
    {
        // Cutting the count back drops test_raise, and resetting the link id keeps a later call
        // from reaching whatever is registered at the old index.
        the_numb = m_functions;
        g_FUNC_test_raise.id = -1;
        Current_Event_Type = m_type;
        Current_Object = m_object;
        Current_Action_Index = m_action;
    }

    // Runs the compiled try/catch with the text as its one argument and no self or other; the
    // result is the caught error struct.
    VXRValue Guard(const char* text)
    {
        VXRValue arg(text);
        VXRValue* args[] = {&arg};
        VXRValue result;
        qsl_Script_sc_guard(nullptr, nullptr, result, 1, args);
        return result;
    }

private:
    int m_functions = 0;
    int m_type = 0;
    int m_object = 0;
    int m_action = 0;
};

TEST_F(CompiledCatch, ReceivesTheErrorStructWithTheReport)
{
    const VXRValue caught = Guard("disk 100% full");
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr) << "every frame the exception passed is gone";
    ASSERT_EQ(KIND_RValue(&caught), static_cast<uint32_t>(VALUE_OBJECT));
    VXObjectBase* error = caught.pObj;
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->m_class, "VXQSLException");

    const std::string message = "test_raise :: disk 100% full";
    EXPECT_EQ(Text(Member(caught, "message")), message);
    // The long message wraps the short one in the event context set by the fixture, with "\n" line
    // ends.
    EXPECT_EQ(Text(Member(caught, "longMessage")),
              "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n" + message + "\n");
    EXPECT_EQ(Text(Member(caught, "script")), "qsl_Script_sc_raise");
    const RValue* line = Member(caught, "line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(KIND_RValue(line), static_cast<uint32_t>(VALUE_REAL));
    // The line member holds 0, not the 5 of the raising frame; frame lines appear only in the
    // stacktrace entries.
    EXPECT_EQ(line->val, 0.0);

    const RValue* trace = Member(caught, "stacktrace");
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(KIND_RValue(trace), static_cast<uint32_t>(VALUE_ARRAY));
    std::vector<std::string> frames;
    // Entries run from the innermost frame outwards: the raising script first, then the one that
    // called it.
    for (int i = 0; i < Array_GetLength(trace->pArray); ++i) frames.push_back(Text(Array_GetEntry(trace->pArray, i)));
    EXPECT_EQ(frames, (std::vector<std::string>{"qsl_Script_sc_raise (line 5)", "qsl_Script_sc_guard (line 3)"}));

    for (const char* name : {"message", "longMessage", "script", "line", "stacktrace"})
        EXPECT_EQ(Member(caught, name)->flags, 0u) << name;
    // No collector runs in tests, so the struct is freed here.
    testsupport::FreeErrorStruct(caught);
}

TEST_F(CompiledCatch, ErrorStructHasAPrototypeOfItsOwnWithToString)
{
    const VXRValue first = Guard("a");
    const VXRValue second = Guard("b");
    VXObjectBase* proto = first.pObj->m_prototype;
    ASSERT_NE(proto, nullptr);
    // Two errors get two prototypes, each with its own toString member.
    EXPECT_NE(proto, second.pObj->m_prototype) << "one prototype per error";
    EXPECT_STREQ(proto->m_class, "[[VXQSLException]]");
    EXPECT_EQ(proto->m_prototype, nullptr);
    EXPECT_TRUE(proto->IsExtensible());

    // A plain value that points at the prototype lets Member read the prototype's own members.
    RValue protoValue;
    protoValue.pObj = proto;
    protoValue.flags = 0;
    protoValue.kind = VALUE_OBJECT;
    const RValue* toString = Member(protoValue, "toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, 6u);
    ASSERT_EQ(KIND_RValue(toString), static_cast<uint32_t>(VALUE_OBJECT));
    ASSERT_EQ(toString->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    auto* function = static_cast<CScriptRef*>(toString->pObj);
    EXPECT_EQ(function->m_callCpp, F_QSL_Object_prototype_toString);
    EXPECT_STREQ(function->m_class, "Function");
    RValue functionValue = *toString;
    const RValue* length = Member(functionValue, "length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->val, 0.0);

    // Calling it on the error lists the error's members.
    RValue text;
    SetUndefined(&text);
    // The call uses the error as both self and other and returns 0 when it succeeds; its text
    // lists the error's members between "{ " and " }".
    EXPECT_EQ(Call_ScriptRef(first.pObj, first.pObj, &text, function, 0, nullptr), 0);
    const std::string form = Text(&text);
    EXPECT_EQ(form.rfind("{ ", 0), 0u) << form;
    EXPECT_THAT(form, HasSubstr("message : test_raise :: a"));
    EXPECT_THAT(form, HasSubstr("line : 0"));
    EXPECT_EQ(form.substr(form.size() - 2), " }");
    FREE_RValue(&text);
    testsupport::FreeErrorStruct(first);
    testsupport::FreeErrorStruct(second);
}

// Raised with no compiled frame on the chain, the error names its script "unknown" and its
// stacktrace member is the real 0 instead of an array.
TEST(ErrorStruct, WithoutCompiledFramesHasNoStackTrace)
{
    testsupport::ScriptErrorsThrow();
    ASSERT_EQ(SVXStackTrace::s_pStart, nullptr);
    try {
        VXError("outside %s", "any function");
        FAIL() << "no script error";
    } catch (const VXQSLException& e) {
        const RValue& v = e.GetExceptionObject();
        EXPECT_EQ(Text(Member(v, "script")), "unknown");
        const RValue* trace = Member(v, "stacktrace");
        ASSERT_NE(trace, nullptr);
        EXPECT_EQ(KIND_RValue(trace), static_cast<uint32_t>(VALUE_REAL));
        EXPECT_EQ(trace->val, 0.0);
        // A copy of the exception holds the same struct.
        VXQSLException copy(e);
        // Copying the exception shares the struct rather than duplicating it, so it is freed once,
        // through the original.
        EXPECT_EQ(copy.GetExceptionObject().pObj, v.pObj);
        testsupport::FreeErrorStruct(v);
    }
}

// ---------------------------------------------------------------------------------------------
// exception_unhandled_handler

// A compiled handler: notes the message it was given, returns 3.
VXRValue& qsl_Script_sc_handler(CInstance*, CInstance*, VXRValue& __result, int argc, VXRValue** args)
{
    // Prints the message it receives to stderr and flushes at once, so a death test's child has
    // written "handler got: boom 42" before the process ends; the 3 it returns is expected as the
    // exit status.
    SVXStackTrace __trace("qsl_Script_sc_handler");
    __trace.line = 1;
    const RValue* message = argc > 0 ? Member(*args[0], "message") : nullptr;
    std::fprintf(stderr, "handler got: %s\n", message ? Text(message).c_str() : "no error struct");
    std::fflush(stderr);
    __result = 3.0;
    return __result;
}

// A compiled handler whose own call fails.
VXRValue& qsl_Script_sc_bad_handler(CInstance*, CInstance*, VXRValue& __result, int, VXRValue**)
{
    SVXStackTrace __trace("qsl_Script_sc_bad_handler");
    __trace.line = 2;
    VXError("handler broke");
    __result = 5.0;
    return __result;
}

// Objects a test made; no collector runs in tests, so the fixture frees them.
std::vector<VXObjectBase*> g_made;

// A method value for a compiled function, as compiled code makes one for a function literal.
RValue MethodFor(PFUNC_VXC_SCRIPT fn)
{
    // The value starts undefined before becoming a script ref; the compiled function becomes its
    // call target, and the object is listed in g_made so TearDown frees it.
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    static_cast<CScriptRef*>(v.pObj)->m_callVXC = fn;
    g_made.push_back(v.pObj);
    return v;
}

// Stands in for the built-ins' "method": a method object for a built-in index.
void F_TestMethod(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Makes the method object from the table entry at the index in args[1];
    // TurnsAFunctionIdIntoAMethod expects F_TestSeven there, so the handler built-in passes the
    // function id as this second argument.
    VXSetScriptRef(&result);
    g_made.push_back(result.pObj);
    auto* method = static_cast<CScriptRef*>(result.pObj);
    method->m_callCpp = the_functions[static_cast<int>(args[1].val)].function;
    method->m_class = "method";
}

// Returns the real 7, so a method made from its id can be told from others by its function
// pointer.
void F_TestSeven(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.val = 7.0;
    result.kind = VALUE_REAL;
}

// Fixture for the unhandled-exception handler: g_unhandledException is cleared before each test
// and released and cleared after, the built-in table is cut back to its size at SetUp, and every
// object in g_made is freed.
class UnhandledHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        m_functions = the_numb;
        SetUndefined(&g_unhandledException);
    }
    void TearDown() override
    {
        the_numb = m_functions;
        FREE_RValue(&g_unhandledException);
        SetUndefined(&g_unhandledException);
        for (VXObjectBase* obj : g_made) VXObjectBase::Free(obj, false);
        g_made.clear();
    }

    // exception_unhandled_handler(arg); the previous handler.
    RValue Set(const RValue& arg)
    {
        RValue result;
        SetUndefined(&result);
        // The built-in takes a non-const argument array, so it gets a copy of the caller's value,
        // and the CurrentFunctionScope holding that one argument lasts for the whole call.
        RValue copy = arg;
        CurrentFunctionScope scope(nullptr, &copy, 1);
        F_ExceptionUnhandledHandler(result, nullptr, nullptr, 1, &copy);
        return result;
    }

private:
    int m_functions = 0;
};

TEST_F(UnhandledHandler, SetsAMethodAndReturnsThePreviousHandler)
{
    const RValue first = MethodFor(qsl_Script_sc_handler);
    const RValue second = MethodFor(qsl_Script_sc_bad_handler);
    // With no handler set before, the previous handler comes back undefined; the stored handler is
    // the same object that was passed, not a copy of it.
    const RValue none = Set(first);
    EXPECT_EQ(KIND_RValue(&none), static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(g_unhandledException.pObj, first.pObj);
    const RValue previous = Set(second);
    EXPECT_EQ(previous.pObj, first.pObj);
    EXPECT_EQ(g_unhandledException.pObj, second.pObj);

    // undefined clears the handler and hands the last one back.
    RValue undefined;
    SetUndefined(&undefined);
    EXPECT_EQ(Set(undefined).pObj, second.pObj);
    EXPECT_EQ(KIND_RValue(&g_unhandledException), static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(UnhandledHandler, TurnsAFunctionIdIntoAMethod)
{
    Function_Add("test_seven", F_TestSeven, 0, false);
    // seven is the id test_seven was just given, passed as a raw real.
    const int seven = the_numb - 1;
    // Turning an id into a method needs the built-in "method"; while it is missing the call fails
    // and the handler stays undefined.
    EXPECT_THAT(ErrorOf([&] { Set(testsupport::RawReal(seven)); }),
                HasSubstr("the built-in \"method\" is not registered"));
    EXPECT_EQ(KIND_RValue(&g_unhandledException), static_cast<uint32_t>(VALUE_UNDEFINED)) << "nothing is set";

    Function_Add("method", F_TestMethod, 2, false);
    Set(testsupport::RawReal(seven));
    ASSERT_EQ(KIND_RValue(&g_unhandledException), static_cast<uint32_t>(VALUE_OBJECT));
    ASSERT_EQ(g_unhandledException.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(static_cast<CScriptRef*>(g_unhandledException.pObj)->m_callCpp, F_TestSeven);
}

TEST_F(UnhandledHandler, RefusesWhatCannotBeCalled)
{
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "handler");
    RValue plainStruct;
    SetUndefined(&plainStruct);
    VXSetInstance(&plainStruct);
    g_made.push_back(plainStruct.pObj);
    struct Case {
        const char* what;
        RValue value;
        std::string message;
    };
    // Strings, null, unset, references, plain structs and object values without an object fail the
    // callability test; arrays and pointers reach a different message; 99999 is past the built-in
    // table and 104711 lies in the script id space with no script loaded.
    const Case cases[] = {
        {"string", text, "argument needs to be callable"},
        {"null", testsupport::MakeRaw(VALUE_NULL), "argument needs to be callable"},
        {"unset", testsupport::MakeRaw(VALUE_UNSET), "argument needs to be callable"},
        {"reference", testsupport::MakeRaw(VALUE_REF), "argument needs to be callable"},
        {"struct", plainStruct, "argument needs to be callable"},
        {"object value without object", testsupport::MakeRaw(VALUE_OBJECT), "argument needs to be callable"},
        {"array", testsupport::MakeRaw(VALUE_ARRAY), "unhandled type for JS_IsCallable 2"},
        {"pointer", testsupport::MakeRaw(VALUE_PTR), "unhandled type for JS_IsCallable 3"},
        {"no such function", testsupport::RawReal(99999), "attempting to call invalid function with script index 99999"},
        {"no such script", testsupport::RawInt32(100000 + 4711),
         "attempting to call invalid function with script index 104711"},
    };
    for (const Case& c : cases) {
        // After each refusal the handler must still be undefined, so a refused value never
        // replaces the one that was set.
        EXPECT_EQ(ErrorOf([&] { Set(c.value); }), c.message) << c.what;
        EXPECT_EQ(KIND_RValue(&g_unhandledException), static_cast<uint32_t>(VALUE_UNDEFINED)) << c.what;
    }
    // The plain struct is in g_made and freed by TearDown; only the string is released here.
    FREE_RValue(&text);
}

// ---------------------------------------------------------------------------------------------
// The runner's top level

// The state the top level reads, as a fresh runner has it. The child process ends with the
// runner's objects alive, as the runner does: they are no leak of the test.
void FreshTopLevel()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    testsupport::ScriptErrorsThrow();
    // Death-test children start from the parent's globals, so every flag the top level reads is
    // set explicitly.
    aborterror = false;
    g_fSuppressErrors = false;
    g_fNoErrorWindow = false;
    option_displayerrors = true;
    option_aborterrors = false;
    // The same event context as CompiledCatch, giving the report's "action number 1 of Create
    // Event" header.
    Current_Event_Type = 0;
    Current_Event_Number = 0;
    Current_Object = 1;
    Current_Action_Index = 0;
}

// An event that fails two frames deep and is caught only by the top level.
[[noreturn]] void RunFailingEvent()
{
    // Both frames are destroyed before the catch runs, yet the report lists them, so the trace is
    // taken when the error is raised and carried in the exception.
    try {
        SVXStackTrace outer("qsl_Object_oTest_Create_0");
        outer.line = 3;
        SVXStackTrace inner("qsl_Script_sc_boom");
        inner.line = 8;
        VXError("boom %d", 42);
    } catch (const VXQSLException& e) {
        // VXCatchQSLException is expected to end the process; if it returned, abort would end the
        // child by signal and ExitedWithCode would not match.
        VXCatchQSLException(e);
    }
    std::abort();
}

using TopLevelDeathTest = UnhandledHandler;

TEST_F(TopLevelDeathTest, UncaughtErrorShowsTheFramedReportAndExitsWith1)
{
    // Rules of 92 '#' enclose the report; after them come the frames from innermost to outermost,
    // all with "\r\n" line ends.
    const std::string rule(92, '#');
    // The error window's form: the report between two rules, then the frames.
    const std::string form = "\r\n" + std::string(43, '_') + "\r\n" + rule +
                             "\r\nERROR in\r\naction number 1\r\nof Create Event\r\nfor object <undefined>:\r\n\r\nboom 42\r\n" +
                             rule + "\r\nqsl_Script_sc_boom (line 8)\r\nqsl_Object_oTest_Create_0 (line 3)\r\n";
    EXPECT_EXIT(
        {
            FreshTopLevel();
            RunFailingEvent();
        },
        testing::ExitedWithCode(1), HasSubstr(form));
}

// The report takes memory too. With none left at all, the runner still ends with status 1 and says
// it ran out; and where the error could still be raised but the report then finds a pool empty
// with no page to add (as the 512-byte blocks are here), the report's own failure is not raised
// from inside the report either.
TEST_F(TopLevelDeathTest, AReportThatRunsOutOfMemoryEndsWithStatus1)
{
    const auto outOfMemory = HasSubstr("Out of memory: Memory allocation failed: Attempting to allocate ");
    EXPECT_EXIT(
        {
            FreshTopLevel();
            g_MMErrorHandler = MemoryManager::MMErrorHandler;
            try {
                VXError("boom %d", 42);
            } catch (const VXQSLException& e) {
                // The limit is set only after the error was raised, so raising succeeds and the
                // report's first allocation fails.
                MemoryManager::SetTestLimit(1);  // nothing more can be had
                VXCatchQSLException(e);
            }
        },
        testing::ExitedWithCode(1), outOfMemory);
    EXPECT_EXIT(
        {
            FreshTopLevel();
            // The pools as the release runner has them, each with its first page.
            bucketAllocatorDisabled = false;
            bucketsShouldInit = true;
            for (size_t size = 8; size <= 16384; size *= 2)
                MemoryManager::Free(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
            {
                MemoryLock lock;
                // Room for the report's large blocks, none for another 2 MB page of 512-byte blocks.
                MemoryManager::SetTestLimit(MemoryManager::m_Total + 1536 * 1024);
            }
            // Without a handler, a pool that cannot grow hands the block to the heap path.
            g_MMErrorHandler = nullptr;
            while (bucketSize(MemoryManager::Alloc(400, __FILE__, __LINE__, false)) != 0) {
            }
            g_MMErrorHandler = MemoryManager::MMErrorHandler;
            RunFailingEvent();
        },
        testing::ExitedWithCode(1), outOfMemory);
}

TEST_F(TopLevelDeathTest, HandlerResultBecomesTheExitStatus)
{
    // With a handler set, its result 3 becomes the exit status and no framed report with its
    // "#####" rules is shown.
    EXPECT_EXIT(
        {
            FreshTopLevel();
            Set(MethodFor(qsl_Script_sc_handler));
            RunFailingEvent();
        },
        testing::ExitedWithCode(3), testing::AllOf(HasSubstr("handler got: boom 42"), Not(HasSubstr("#####"))));
}

TEST_F(TopLevelDeathTest, FailingHandlerShowsItsOwnErrorAndExitsWith1)
{
    // An error inside the handler is reported in its place, with the handler's own frame, and the
    // exit status is 1.
    EXPECT_EXIT(
        {
            FreshTopLevel();
            Set(MethodFor(qsl_Script_sc_bad_handler));
            RunFailingEvent();
        },
        testing::ExitedWithCode(1), testing::AllOf(HasSubstr("handler broke"), HasSubstr("qsl_Script_sc_bad_handler (line 2)")));
}

TEST_F(TopLevelDeathTest, UncaughtPlainValueShowsItsText)
{
    // The thrown value is a string, not an error struct; the report shows its text right after the
    // underscore line, with no "ERROR in" header.
    EXPECT_EXIT(
        {
            FreshTopLevel();
            RValue thrown;
            SetUndefined(&thrown);
            VXCreateString(&thrown, "plain throw");
            try {
                throw VXQSLException(thrown);
            } catch (const VXQSLException& e) {
                VXCatchQSLException(e);
            }
        },
        testing::ExitedWithCode(1), HasSubstr(std::string(43, '_') + "\r\nplain throw\r\n"));
}

TEST(VXCatchUnhandledCPUException, NotesTheExceptionAndRethrowsIt)
{
    // Called inside catch (...), VXCatchUnhandledCPUException prints a note and an empty script
    // call stack to stdout, then rethrows, so the outer catch receives the same runtime_error.
    testing::internal::CaptureStdout();
    std::string what;
    try {
        try {
            throw std::runtime_error("native failure");
        } catch (...) {
            VXCatchUnhandledCPUException();
        }
    } catch (const std::runtime_error& e) {
        what = e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unhandled C++ exception\nQSL Callstack is :-\n\n");
    EXPECT_EQ(what, "native failure");
}

}  // namespace
