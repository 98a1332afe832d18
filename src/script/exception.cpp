/*
 * Builds script exceptions and runs the runner's top-level handling of them. A VXQSLException
 * holds its own copy of an RValue: either a thrown value, or an error struct it builds from
 * message texts, with a fresh prototype carrying toString. VXCatchQSLException checks
 * g_unhandledException. If that holds a method object, the method is called with the thrown value
 * and its result becomes the exit status. Otherwise the report is shown and the process exits with
 * 1. F_ExceptionUnhandledHandler installs that handler and returns the previous one. It first
 * turns a numeric function id into a method through the registered "method" built-in.
 */
#include "script/exception.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "script/error.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/variable_names.h"

// Starts undefined, so VXCatchQSLException shows the report until a method object is installed
// here.
RValue g_unhandledException = {{0.0}, 0, VALUE_UNDEFINED};

namespace {

// The class text that IsErrorStruct compares against; the error-struct constructor sets it on
// every struct it builds.
constexpr const char* kErrorClass = "VXQSLException";
// Width, in '#' characters, of the two rule lines that frame longMessage in the report.
constexpr int kReportRuleLength = 92;

// Frees the stack texts however the construction ends.
class TakenTexts {
public:
    // Takes over count texts and the array holding them; a null array means nothing is freed.
    TakenTexts(const char** texts, int count) : m_texts(texts), m_count(count) {}
    ~TakenTexts()
    {
        if (m_texts == nullptr) return;
        // Each of the first count entries goes to VXStrFree before the array itself goes back to
        // MemoryManager, so count must not exceed the array's length.
        for (int i = 0; i < m_count; ++i) VXStrFree(m_texts[i]);
        MemoryManager::Free(m_texts);
    }
    TakenTexts(const TakenTexts&) = delete;
    TakenTexts& operator=(const TakenTexts&) = delete;

private:
    const char** m_texts;
    int m_count;
};

// The prototype made for one error struct alone.
VXObjectBase* NewErrorPrototype()
{
    HeldRValue holder;
    VXSetInstance(&holder.value);
    VXObjectBase* proto = holder.value.pObj;
    // No prototype above it, so the chain ends at this object.
    proto->m_prototype = nullptr;
    proto->m_class = "[[VXQSLException]]";
    proto->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
    // toString is the prototype's only own member.
    proto->Add("toString", JS_SetupFunction(F_QSL_Object_prototype_toString, 0, false), 6);
    return proto;
}

bool IsErrorStruct(const RValue& v)
{
    // Only an object whose class text is exactly kErrorClass counts; a null object or class fails,
    // so a plain thrown struct is printed through TextOf.
    if (KIND_RValue(&v) != VALUE_OBJECT || v.pObj == nullptr || v.pObj->m_class == nullptr) return false;
    return std::strcmp(v.pObj->m_class, kErrorClass) == 0;
}

// The own member of that name, or null; never creates a variable.
const RValue* Member(VXObjectBase* obj, const char* name)
{
    // Looks the slot up by name only; a negative slot means the name has no slot for this object.
    const int id = Code_Variable_Find_Slot_From_Name(obj, name);
    if (id < 0) return nullptr;
    // Slots inside the inline array are read directly; ids at or past m_nvars, or objects without
    // an inline array, go through InternalReadVXVar.
    if (obj->m_yyvars != nullptr && static_cast<uint32_t>(id) < obj->m_nvars) return &obj->m_yyvars[id];
    return obj->InternalReadVXVar(id);
}

const char* StringOrEmpty(const RValue* v)
{
    // A missing member or any non-string prints as empty text, including the real 0 stored as
    // stacktrace when there were no stack texts.
    if (v == nullptr || KIND_RValue(v) != VALUE_STRING) return "";
    const char* text = StringText(v);
    return text != nullptr ? text : "";
}

// The text form of any other thrown value.
std::string TextOf(const RValue& v)
{
    if (KIND_RValue(&v) == VALUE_STRING) return StringOrEmpty(&v);
    // Block frees the conversion buffer on every exit, including when building the std::string
    // throws.
    struct Block {
        char* block = nullptr;
        ~Block() { MemoryManager::Free(block); }
    } b;
    char* cursor = nullptr;
    int capacity = 0;
    // The conversion writes into b.block, which starts null with zero capacity; a null result
    // still gives empty text.
    STRING_RValue(&cursor, &b.block, &capacity, &v);
    return b.block != nullptr ? b.block : "";
}

// The uncaught exception's report, framed for the error window; shown with the exit status 1.
[[noreturn]] void ShowUncaught(const VXQSLException& e)
{
    Error_EndingOnReport();
    const RValue& v = e.GetExceptionObject();
    TErrStreamConsole text;
    // An error struct prints its long message between two 92-'#' rules, then each stack text on
    // its own line; any other value prints only its text form.
    if (IsErrorStruct(v)) {
        const std::string rule(kReportRuleLength, '#');
        text.Output("%s\n", rule.c_str());
        text.Output("%s", StringOrEmpty(Member(v.pObj, "longMessage")));
        text.Output("%s\n", rule.c_str());
        const RValue* trace = Member(v.pObj, "stacktrace");
        // The real 0 placeholder fails the array check, so no trace lines print for an error built
        // without stack texts.
        if (trace != nullptr && KIND_RValue(trace) == VALUE_ARRAY && trace->pArray != nullptr) {
            RefDynamicArrayOfRValue* array = trace->pArray;
            for (int i = 0; i < Array_GetLength(array); ++i)
                text.Output("%s\n", StringOrEmpty(Array_GetEntry(array, i)));
        }
    } else {
        text.Output("%s\n", TextOf(v).c_str());
    }
    Error_Show(text.m_pText, true);
    // Every uncaught report ends with status 1; std::exit does not return, which keeps the
    // [[noreturn]] promise.
    std::exit(1);
}

BuiltinFunctionEntry* MethodBuiltin()
{
    // Linear search by name on every call; the first entry named "method" wins, and null comes
    // back when none is registered.
    for (int k = 0; k < the_numb; ++k) {
        if (the_functions[k].name && std::strcmp(the_functions[k].name, "method") == 0) return &the_functions[k];
    }
    return nullptr;
}

inline bool IsMethodObject(const RValue& v)
{
    // Only a script-reference object counts; a numeric function id does not, which is why
    // F_ExceptionUnhandledHandler converts ids first.
    return KIND_RValue(&v) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

}  // namespace

std::string VXQSLException_Message(const VXQSLException& e)
{
    const RValue& v = e.GetExceptionObject();
    // A runtime error gives its "message" member, or empty text when that member is not a string.
    if (IsErrorStruct(v)) return StringOrEmpty(Member(v.pObj, "message"));
    return TextOf(v);
}

VXQSLException::VXQSLException(const RValue& value)
{
    // Starts undefined so that COPY_RValue writes into a known empty value.
    SetUndefined(&m_value);
    COPY_RValue(&m_value, &value);
}

VXQSLException::VXQSLException(CInstance*, CInstance*, const char* message, const char* longMessage,
                               const char* script, int line, const char** stackTexts, int count)
{
    // Declared first, so the texts are freed however the constructor ends, by return or by
    // exception.
    TakenTexts taken(stackTexts, count);
    SetUndefined(&m_value);

    RValue error;
    SetUndefined(&error);
    // Starts from a plain standard object; its class and prototype are replaced right after.
    JS_StandardBuiltInObjectConstructor(error, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = error.pObj;
    obj->m_class = kErrorClass;
    // Each error struct gets a prototype of its own, and the new link from obj to it is passed to
    // DeterminePotentialRoot.
    obj->m_prototype = NewErrorPrototype();
    DeterminePotentialRoot(obj, obj->m_prototype);

    // Null texts become empty strings, so these three members are always strings.
    obj->Add("message", message ? message : "", 0);
    obj->Add("longMessage", longMessage ? longMessage : "", 0);
    obj->Add("script", script ? script : "", 0);
    obj->Add("line", static_cast<double>(line), 0);
    // Example: count 3 gives a three-entry array, with null entries as empty strings; count 0 or a
    // null array stores the real 0 instead.
    if (count > 0 && stackTexts != nullptr) {
        HeldRValue trace;
        RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
        trace.value.pArray = array;
        trace.value.kind = VALUE_ARRAY;
        Array_SetLength(array, count);
        for (int i = 0; i < count; ++i) VXCreateString(Array_GetEntry(array, i), stackTexts[i] ? stackTexts[i] : "");
        obj->Add("stacktrace", trace.value, 0);
    } else {
        obj->Add("stacktrace", 0.0, 0);
    }
    COPY_RValue(&m_value, &error);
}

VXQSLException::VXQSLException(const VXQSLException& other)
{
    SetUndefined(&m_value);
    COPY_RValue(&m_value, &other.m_value);
}

VXQSLException::~VXQSLException()
{
    // Releases the value each constructor copied in with COPY_RValue.
    FREE_RValue(&m_value);
}

void VXCatchQSLException(const VXQSLException& e)
{
    // Anything but a method object, undefined included, means no handler: the report is shown and
    // the process ends there.
    if (!IsMethodObject(g_unhandledException)) ShowUncaught(e);

    // The handler is called like a compiled call of a method value: the result starts undefined.
    HeldRValue result;
    HeldRValue argument;
    // The handler receives one argument, a full copy of the thrown value.
    COPY_RValue(&argument.value, &e.GetExceptionObject());
    try {
        // Runs with the global object as both self and other.
        Call_ScriptRef(g_pGlobal, g_pGlobal, &result.value, static_cast<CScriptRef*>(g_unhandledException.pObj), 1,
                       &argument.value);
    } catch (const VXQSLException& failure) {
        // An error inside the handler has no handler left to go to.
        ShowUncaught(failure);
    }
    g_fSuppressErrors = true;
    // The handler's return value, converted by INT32_RValue, is the exit status; for example, a
    // return of 3 exits with 3.
    std::exit(INT32_RValue(&result.value));
}

void VXCatchUnhandledCPUException()
{
    if (rel_csol != nullptr) rel_csol->Output("Unhandled C++ exception\nQSL Callstack is :-\n%s\n", vmGetCallStack());
    // A bare throw rethrows the exception currently being handled, so this may only be called from
    // inside a catch block.
    throw;
}

void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // A missing argument is an error, not a clear; only an explicit undefined clears the handler.
    if (argc < 1 || args == nullptr) {
        VXError("argument needs to be callable");
        return;
    }
    const RValue& arg = args[0];
    HeldRValue handler;
    switch (KIND_RValue(&arg)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        // Numbers and booleans name a function id, and RValue_IsCallable checks it against the
        // built-in table and the scripts.
        const int id = INT32_RValue(&arg);
        if (!RValue_IsCallable(&arg)) {
            VXError("attempting to call invalid function with script index %d", id);
            return;
        }
        // The id becomes a method object by calling the registered "method" built-in with
        // undefined and the id as its two arguments.
        BuiltinFunctionEntry* method = MethodBuiltin();
        if (method == nullptr || method->function == nullptr) {
            VXError("exception_unhandled_handler :: function %d cannot become a method: the built-in \"method\" is "
                    "not registered",
                    id);
            return;
        }
        RValue methodArgs[2];
        SetUndefined(&methodArgs[0]);
        // All 64 bits are zeroed before the real is stored, so no stale bits remain beside the
        // double.
        methodArgs[1].v64 = 0;
        methodArgs[1].val = static_cast<double>(id);
        methodArgs[1].flags = 0;
        methodArgs[1].kind = VALUE_REAL;
        // The built-in runs as the current function, so its argument getters see exactly these two
        // arguments.
        CurrentFunctionScope scope(method, methodArgs, 2);
        method->function(handler.value, self, other, 2, methodArgs);
        // Whatever the built-in returned must itself be a method object before it is installed.
        if (!IsMethodObject(handler.value)) {
            VXError("argument needs to be callable");
            return;
        }
        break;
    }
    // Undefined passes with handler still undefined, which clears the game's handler below.
    case VALUE_UNDEFINED:
        break;
    case VALUE_OBJECT:
        if (!IsMethodObject(arg)) {
            VXError("argument needs to be callable");
            return;
        }
        COPY_RValue(&handler.value, &arg);
        break;
    case VALUE_STRING:
    case VALUE_NULL:
    case VALUE_REF:
    case VALUE_UNSET:
        VXError("argument needs to be callable");
        return;
    default:
        // Any kind not listed reports its kind number before the usual error.
        VXError("unhandled type for JS_IsCallable %d", static_cast<int>(KIND_RValue(&arg)));
        VXError("argument needs to be callable");
        return;
    }

    // The previous handler goes back to the caller.
    COPY_RValue(&result, &g_unhandledException);
    COPY_RValue(&g_unhandledException, &handler.value);
}
