// Standard structs, function objects, the method prototype and the text forms of structs and
// methods.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "builtin/platform_stubs.h"
#include "builtin/registration.h"
#include "builtin/struct_new.h"
#include "instance/target_instance.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/compiled.h"
#include "script/exception.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/interp.h"
#include "script/script.h"
#include "script/script_statics.h"
#include "script/struct_errors.h"
#include "script/struct_natives.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/conversions.h"
#include "value/struct_property.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"

namespace {

// Frees the objects a test made, at its end: no collector runs in tests.
class Made {
public:
    // Frees each recorded object in the order it was recorded, with false as the second argument.
    // This runs when a test's Made leaves scope, including after a failed ASSERT returns early
    // from the test.
    ~Made()
    {
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
    }
    // Records obj for freeing at scope end and returns it unchanged, so a call can wrap an
    // allocation inline, as in made(NewStandardStruct()).
    VXObjectBase* operator()(VXObjectBase* obj)
    {
        m_objects.push_back(obj);
        return obj;
    }

private:
    // Every object handed to operator(), in order; this Made frees them all when it is destroyed.
    std::vector<VXObjectBase*> m_objects;
};

// Wraps obj as an object-kind RValue through the test support helper; tests pass null to get an
// object value that holds nothing.
RValue ObjectValue(VXObjectBase* obj) { return testsupport::RawObject(obj); }

// The text a toString built-in gives for self.
std::string TextOf(void (*toString)(RValue&, CInstance*, CInstance*, int, RValue*), VXObjectBase* self)
{
    RValue result;
    SetUndefined(&result);
    // self is passed as the instance pointer, with a null other and no arguments, the way a
    // toString built-in is called on a struct.
    toString(result, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
    std::string text = KIND_RValue(&result) == VALUE_STRING && StringText(&result) ? StringText(&result) : "<none>";
    // The result is freed only after its text is copied into text, so the returned std::string
    // holds its own copy.
    FREE_RValue(&result);
    return text;
}

// Builds a struct through the standard object constructor, which fills the undefined v with a new
// object; the caller owns the returned pointer and usually hands it to Made.
VXObjectBase* NewStandardStruct()
{
    RValue v;
    SetUndefined(&v);
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}

// Two standard structs share one prototype, and that prototype holds toString as its own member,
// which a struct made from it does not.
TEST(StandardStruct, IsLinkedToTheSharedObjectPrototype)
{
    Made made;
    VXObjectBase* a = made(NewStandardStruct());
    VXObjectBase* b = made(NewStandardStruct());
    ASSERT_NE(g_VXJSStandardBuiltInObjectPrototype, nullptr);
    EXPECT_EQ(a->m_prototype, g_VXJSStandardBuiltInObjectPrototype);
    EXPECT_EQ(b->m_prototype, a->m_prototype);
    EXPECT_STREQ(a->m_class, "Object");
    EXPECT_TRUE(a->IsExtensible());
    EXPECT_EQ(a->m_getOwnProperty, JS_DefaultGetOwnProperty);

    // The shared prototype ends the chain, because its own prototype is null.
    VXObjectBase* proto = g_VXJSStandardBuiltInObjectPrototype;
    EXPECT_EQ(proto->m_prototype, nullptr);
    RValue own;
    JS_DefaultGetOwnProperty(proto, &own, "toString");
    ASSERT_EQ(KIND_RValue(&own), static_cast<uint32_t>(VALUE_OBJECT));
    // The toString member carries flag value 6, the same value the error objects' constructor
    // links carry later in this file; members added by F_JSNewObject carry 7.
    EXPECT_EQ(own.flags, 6u);
    ASSERT_EQ(own.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(static_cast<CScriptRef*>(own.pObj)->m_callCpp, F_QSL_Object_prototype_toString);

    // The default lookup finds own members only.
    JS_DefaultGetOwnProperty(a, &own, "toString");
    // A miss leaves own unset rather than undefined, and unset is the kind checked here.
    EXPECT_EQ(KIND_RValue(&own), static_cast<uint32_t>(VALUE_UNSET));
}

// JS_SetupFunction sets the call target to the given built-in and the instanceof callback to
// HasInstance. It sets a construct callback only when its third argument is true. The New test
// shows that callback builds a standard struct even when the call target is a toString built-in.
TEST(FunctionObject, CarriesItsFunctionLengthAndConstructor)
{
    Made made;
    VXObjectBase* plain = made(JS_SetupFunction(F_QSL_Method_toString, 2, false));
    VXObjectBase* constructor = made(JS_SetupFunction(JS_StandardBuiltInObjectConstructor, 0, true));
    ASSERT_EQ(plain->m_kind, OBJECT_KIND_SCRIPTREF);
    auto* f = static_cast<CScriptRef*>(plain);
    EXPECT_EQ(f->m_callCpp, F_QSL_Method_toString);
    EXPECT_EQ(f->m_hasInstance, HasInstance);
    EXPECT_EQ(f->m_construct, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(constructor)->m_construct, JS_StandardBuiltInObjectConstructor);
    EXPECT_STREQ(f->m_class, "Function");
    EXPECT_EQ(f->m_prototype, JS_Standard_Builtin_Function_Prototype);
    // A fresh function object has no bound this, so m_boundThis starts unset.
    EXPECT_EQ(KIND_RValue(&f->m_boundThis), static_cast<uint32_t>(VALUE_UNSET));
    RValue length;
    // The second argument of JS_SetupFunction becomes the own "length" member as a real. Here 2
    // gives 2.0, with zero flags, unlike the toString member's 6.
    JS_DefaultGetOwnProperty(f, &length, "length");
    ASSERT_EQ(KIND_RValue(&length), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(length.val, 2.0);
    EXPECT_EQ(length.flags, 0u);
}

// GetMethodPrototype returns the same object on every call, and each script reference made by
// VXSetScriptRef is linked to it.
TEST(MethodPrototype, IsMadeOnceAndTakenByEveryMethod)
{
    VXObjectBase* proto = GetMethodPrototype();
    EXPECT_EQ(GetMethodPrototype(), proto);
    EXPECT_STREQ(proto->m_class, "[[Method]]");
    Made made;
    RValue v;
    SetUndefined(&v);
    // VXSetScriptRef replaces the undefined value with a new script reference object, which the
    // test then owns through made.
    VXSetScriptRef(&v);
    made(v.pObj);
    EXPECT_EQ(v.pObj->m_prototype, proto);
    EXPECT_EQ(v.pObj->m_kind, OBJECT_KIND_SCRIPTREF);

    RValue toString;
    JS_DefaultGetOwnProperty(proto, &toString, "toString");
    ASSERT_EQ(KIND_RValue(&toString), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(static_cast<CScriptRef*>(toString.pObj)->m_callCpp, F_QSL_Method_toString);
    // The method prototype's toString is itself a function object, so its prototype is the
    // standard function prototype.
    EXPECT_EQ(toString.pObj->m_prototype, JS_Standard_Builtin_Function_Prototype);
}

// The text form lists own variables as "{ name : value }". An empty struct keeps the padding of
// both braces: "{ " plus " }" gives "{  }".
TEST(TextForm, OfAStructListsItsOwnVariables)
{
    Made made;
    VXObjectBase* empty = made(NewStandardStruct());
    EXPECT_EQ(TextOf(F_QSL_Object_prototype_toString, empty), "{  }");

    VXObjectBase* one = made(NewStandardStruct());
    RValue undefined;
    SetUndefined(&undefined);
    // Add takes a name, a value and a flags word. An undefined value still makes a variable, and
    // it prints as "undefined".
    one->Add("a", undefined, 7);
    EXPECT_EQ(TextOf(F_QSL_Object_prototype_toString, one), "{ a : undefined }");

    // Unset cells hold no variable; the prototype's variables are not listed.
    VXObjectBase* two = made(NewStandardStruct());
    // A string member prints bare, without quotes.
    two->Add("word", "hi", 0);
    RValue unset;
    SetUnset(&unset);
    two->Add("gone", unset, 0);
    EXPECT_EQ(TextOf(F_QSL_Object_prototype_toString, two), "{ word : hi }");
}

// A method's text is "function", followed by a space and m_tag when a tag is set. A struct that is
// no script reference also gives plain "function".
TEST(TextForm, OfAMethodNamesIt)
{
    Made made;
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    made(v.pObj);
    EXPECT_EQ(TextOf(F_QSL_Method_toString, v.pObj), "function");
    // m_tag points at a string literal, and the text form reads it as it stands.
    static_cast<CScriptRef*>(v.pObj)->m_tag = "sc_move";
    EXPECT_EQ(TextOf(F_QSL_Method_toString, v.pObj), "function sc_move");
    EXPECT_EQ(TextOf(F_QSL_Method_toString, made(NewStandardStruct())), "function");
}

// HasInstance answers 0 for no, 1 for yes, and 2 when the function has nothing under key 0.
// F_JSInstanceOf turns that last case into the "Left-hand side" error seen in the InstanceOf test.
TEST(HasInstance, WalksThePrototypeChainOfTheValue)
{
    Made made;
    VXObjectBase* function = made(JS_SetupFunction(F_QSL_Method_toString, 0, true));
    VXObjectBase* proto = made(NewStandardStruct());
    VXObjectBase* child = made(NewStandardStruct());
    child->m_prototype = proto;

    // A bare real built field by field; HasInstance answers 0 for it because it is no object.
    RValue real;
    real.val = 1;
    real.flags = 0;
    real.kind = VALUE_REAL;
    RValue childValue = ObjectValue(child);
    EXPECT_EQ(HasInstance(function, &real), 0);
    EXPECT_EQ(HasInstance(function, &childValue), 2) << "no instance prototype under key 0";

    // Key 0 of the function is where HasInstance reads the instance prototype, and
    // InternalGetVXVar gives a writable cell for it.
    RValue* key0 = function->InternalGetVXVar(0);
    *key0 = ObjectValue(proto);
    EXPECT_EQ(HasInstance(function, &childValue), 1);
    RValue protoValue = ObjectValue(proto);
    // Trace: child's prototype is proto, so child gives 1. proto's own prototype is the standard
    // object prototype, not proto, so proto gives 0.
    EXPECT_EQ(HasInstance(function, &protoValue), 0) << "the walk starts at the value's prototype";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// new, typeof, instanceof, statics, prototypes, error objects and the internal built-ins

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Reinterprets a struct as the instance pointer the built-ins take for self and other.
CInstance* AsInstance(VXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

// A bare real RValue from the test support helper.
RValue Real(double d) { return testsupport::RawReal(d); }

// A string value made by VXCreateString; the tests free such values with FREE_RValue once they are
// done with them.
RValue Text(const char* text)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text);
    return v;
}

// Copies the text of a string value. Any other kind, or a string with no text, gives "<not a
// string>", so a failed expectation shows what came back.
std::string TextValue(const RValue& v)
{
    return KIND_RValue(&v) == VALUE_STRING && StringText(&v) ? StringText(&v) : "<not a string>";
}

// The own member of obj, or null.
RValue* Member(VXObjectBase* obj, const char* name)
{
    // A negative slot id means obj has no variable of that name; otherwise the cell of that slot
    // is read.
    const int id = Code_Variable_Find_Slot_From_Name(obj, name);
    return id < 0 ? nullptr : ObjectVarReadCell(obj, id);
}

// Frees an error object made by the error builders: the object and its "constructor" link.
void FreeErrorObject(VXObjectBase* error)
{
    // Slot 0 of a builder-made error holds a struct whose "constructor" points back at the error.
    // That link is freed first, and only when it really is an object.
    RValue* link = ObjectVarReadCell(error, 0);
    if (link != nullptr && link->kind == VALUE_OBJECT && link->pObj != nullptr) VXObjectBase::Free(link->pObj, false);
    VXObjectBase::Free(error, false);
}

// The message of what f raises: the "message" of a thrown error object (its class name in
// *name), or the message of a plain script error.
template <typename F> std::string RaisedBy(F&& f, std::string* name = nullptr)
{
    // Puts the test support into throwing mode, so an error raised inside f reaches the catch
    // below instead of only being noted.
    testsupport::ScriptErrorsThrow();
    try {
        f();
    } catch (const VXQSLException& e) {
        const RValue& v = e.GetExceptionObject();
        // The message is copied out before the exception object is freed below.
        std::string text = testsupport::ErrorText(e);
        // An object whose class is "Error" came from the error builders: its "name" gives the
        // error kind, and it is freed together with its constructor link. Anything else is a plain
        // script error, named "<script error>".
        if (v.kind == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_class != nullptr &&
            std::strcmp(v.pObj->m_class, "Error") == 0) {
            // Member is dereferenced directly, since every builder-made error has a "name" member,
            // as the ErrorObjects test checks.
            if (name != nullptr) *name = TextValue(*Member(v.pObj, "name"));
            FreeErrorObject(v.pObj);
        } else {
            if (name != nullptr) *name = "<script error>";
            testsupport::FreeErrorStruct(v);
        }
        return text;
    }
    // f returned normally, without raising anything.
    return "<no error>";
}

// Calls fn with no self or other and returns its result's text. The result is freed after the
// copy.
std::string CallForText(Builtin fn, int argc, RValue* args)
{
    RValue result;
    SetUndefined(&result);
    fn(result, nullptr, nullptr, argc, args);
    std::string text = TextValue(result);
    FREE_RValue(&result);
    return text;
}

// A native constructor body: records the self it ran on and its argument count.
VXObjectBase* g_ranOn = nullptr;
// -1 marks "never ran", since a real call records a count of zero or more.
int g_ranArgc = -1;
// Counts body runs across a test; NewAndStatics::SetUp zeroes it together with the two values
// above.
int g_runs = 0;
// Native body for the constructor methods. It records the self it ran on, the argument count and
// the run itself, so tests can see which struct a constructor ran on and how many arguments
// followed the constructor.
void ConstructorBody(RValue&, CInstance* self, CInstance*, int argc, RValue*)
{
    g_ranOn = reinterpret_cast<VXObjectBase*>(self);
    g_ranArgc = argc;
    ++g_runs;
}

// Compiled form of the same recorder, used through a script's compiled function record; it returns
// the result reference it was given unchanged.
VXRValue& CompiledConstructor(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue**)
{
    g_ranOn = reinterpret_cast<VXObjectBase*>(self);
    g_ranArgc = argc;
    ++g_runs;
    return result;
}

// The compiled function record that the script in the script-id test points at; its script entry
// is set to CompiledConstructor when that test starts.
SCompiledFunction g_constructorFunction{"gml_Script_Vector2", {}, nullptr};

// The fixture resets the constructor recorders before each test and the global error flags after
// it, so a test that suppresses errors doesn't carry that into the next test.
class NewAndStatics : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ranOn = nullptr;
        g_ranArgc = -1;
        g_runs = 0;
    }
    void TearDown() override
    {
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
    }
    // Makes a fresh script reference whose native body is ConstructorBody, owned by the fixture's
    // Made. The constructor flag, which F_JSNewQSLObject checks, is set only when asked for.
    CScriptRef* Method(bool constructor)
    {
        RValue v;
        SetUndefined(&v);
        VXSetScriptRef(&v);
        auto* m = static_cast<CScriptRef*>(made(v.pObj));
        m->m_callCpp = ConstructorBody;
        if (constructor) m->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
        return m;
    }
    // Members are destroyed after TearDown runs, so the objects are freed once the error flags are
    // already reset.
    Made made;
};

}  // namespace

// InitJavaScriptFunctions appends 27 entries to the_functions, starting at index the_numb, in the
// order of rows.
TEST(JavaScriptFunctions, RegistersTheInternalBuiltinsInOrder)
{
    struct Row {
        const char* name;
        int argc;
        Builtin function;  // null: a built-in of another layer
    };
    const Row rows[] = {
        {"@@NewQSLObject@@", 0, F_JSNewQSLObject},
        {"@@NewQSLArray@@", 0, F_NewQSLArray},
        {"@@This@@", 0, F_JSThis},
        {"@@Global@@", 0, F_JSGlobal},
        {"@@try_hook@@", 2, F_JSTryHook},
        {"@@try_unhook@@", 0, F_JSTryUnHook},
        {"@@throw@@", 1, F_JSThrow},
        {"@@finish_catch@@", 0, F_JSFinishCatch},
        {"@@finish_finally@@", 0, F_JSFinishFinally},
        {"$PRINT", 1, F_JSPrint},
        {"$FAIL", 1, F_JSError},
        {"$ERROR", 1, F_JSError},
        {"ERROR", 1, F_JSError},
        {"testFailed", 1, F_JSError},
        {"@@typeof@@", 1, F_JSTypeof},
        {"@@new@@", 1, F_JSNew},
        {"@@delete@@", 1, F_JSDelete},
        {"exception_unhandled_handler", 1, F_ExceptionUnhandledHandler},
        {"@@instanceof@@", 2, F_JSInstanceOf},
        {"@@Null@@", 0, F_JSNull},
        {"@@NullObject@@", 0, F_JSNullObject},
        {"@@Other@@", 0, F_JSOther},
        {"@@GetInstance@@", 1, F_JSGetInstance},
        {"@@GlobalScope@@", 0, F_JSGlobalScope},
        {"@@NewObject@@", 0, F_JSNewObject},
        {"@@NewProperty@@", 0, F_JSNewProperty},
        {"@@CopyStatic@@", 1, F_CopyStatic},
    };
    // The compile-time count keeps the table in step with the 27 used by the count check and the
    // loop.
    static_assert(sizeof(rows) / sizeof(rows[0]) == 27);
    // Registration starts at the current count, so built-ins registered earlier in the process
    // don't shift the checks.
    const int first = the_numb;
    InitJavaScriptFunctions();
    ASSERT_EQ(the_numb - first, 27);
    for (int i = 0; i < 27; ++i) {
        const BuiltinFunctionEntry& e = the_functions[first + i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(e.name, rows[i].name);
        EXPECT_EQ(e.argumentCount, rows[i].argc);
        // Every entry must have a body, whether or not its row names one.
        ASSERT_NE(e.function, nullptr);
        if (rows[i].function != nullptr) EXPECT_EQ(e.function, rows[i].function);
    }
    // A throw that no interpreter try block takes becomes a script error naming the value.
    BuiltinFunctionEntry& throwHook = the_functions[first + 6];
    // Entry 6 is "@@throw@@". It is called with the real 5 inside a CurrentFunctionScope for that
    // entry. No try block takes the throw, so the message names the value 5.
    RValue five = RealRValue(5);
    EXPECT_NE(RaisedBy([&] {
                  CurrentFunctionScope scope(&throwHook, &five, 1);
                  CallForText(throwHook.function, 1, &five);
              }).find("Unable to find a handler for exception 5"),
              std::string::npos);
    // Without an interpreter frame the try hooks do nothing.
    EXPECT_EQ(RaisedBy([&] { CallForText(F_JSTryHook, 0, nullptr); }), "<no error>");
    EXPECT_EQ(RaisedBy([&] { CallForText(F_JSTryUnHook, 0, nullptr); }), "<no error>");
    // Sets the count back, so later registrations reuse these slots.
    the_numb = first;
}

// F_JSTypeof gives "number" for the real, int32, int64 and ref kinds, and "undefined" for
// undefined and unset. A script reference gives "function". Any object value, a null object value
// included, and the null kind give "object". A plain bool gives "boolean", and every other kind
// listed gives "[[unknown]]".
TEST(Typeof, NamesEveryKind)
{
    Made made;
    RValue method;
    SetUndefined(&method);
    VXSetScriptRef(&method);
    made(method.pObj);
    VXObjectBase* plain = made(NewStandardStruct());
    RValue array;
    SetUndefined(&array);
    F_NewQSLArray(array, nullptr, nullptr, 0, nullptr);
    // The array is recorded for freeing through its array pointer.
    made(array.pArray);
    // word is the only value here made by VXCreateString, and it is freed after the loop.
    RValue word = Text("w");

    struct Row {
        RValue value;
        const char* text;
    };
    const Row rows[] = {
        {Real(1), "number"},
        {testsupport::RawInt32(3), "number"},
        {testsupport::MakeRaw(VALUE_INT64, 5), "number"},
        {testsupport::MakeRaw(VALUE_REF, 5), "number"},
        {word, "string"},
        {testsupport::MakeRaw(VALUE_UNDEFINED), "undefined"},
        {testsupport::MakeRaw(VALUE_UNSET), "undefined"},
        {method, "function"},
        {ObjectValue(plain), "object"},
        {ObjectValue(nullptr), "object"},
        {testsupport::MakeRaw(VALUE_NULL), "object"},
        {testsupport::MakeRaw(VALUE_BOOL, 1), "boolean"},
        {array, "[[unknown]]"},
        {testsupport::MakeRaw(VALUE_PTR), "[[unknown]]"},
        {testsupport::MakeRaw(VALUE_VEC3), "[[unknown]]"},
        {testsupport::MakeRaw(VALUE_VEC4), "[[unknown]]"},
        {testsupport::MakeRaw(VALUE_VEC44), "[[unknown]]"},
        {testsupport::MakeRaw(VALUE_ACCESSOR), "[[unknown]]"},
        {testsupport::MakeRaw(VALUE_ITERATOR), "[[unknown]]"},
    };
    for (const Row& row : rows) {
        // A copy is passed, because the built-in takes a non-const argument array.
        RValue arg = row.value;
        EXPECT_EQ(CallForText(F_JSTypeof, 1, &arg), row.text) << "kind " << KIND_RValue(&row.value);
    }
    FREE_RValue(&word);
}

TEST(InstanceOf, AnswersThroughTheHasInstanceCallbackAndRefusesWhatIsNoFunction)
{
    Made made;
    VXObjectBase* function = made(JS_SetupFunction(F_QSL_Method_toString, 0, true));
    VXObjectBase* proto = made(NewStandardStruct());
    VXObjectBase* child = made(NewStandardStruct());
    VXObjectBase* stranger = made(NewStandardStruct());
    child->m_prototype = proto;
    RValue plainMethod;
    SetUndefined(&plainMethod);
    VXSetScriptRef(&plainMethod);
    made(plainMethod.pObj);

    // Calls F_JSInstanceOf with (function, value), and checks that the result is a bool before
    // reading it; argc defaults to 2.
    auto instanceOf = [](RValue f, RValue v, int argc = 2) {
        RValue args[2] = {f, v};
        RValue result;
        SetUndefined(&result);
        F_JSInstanceOf(result, nullptr, nullptr, argc, args);
        EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_BOOL));
        return BOOL_RValue(&result);
    };
    // No instance prototype under key 0 yet.
    EXPECT_EQ(RaisedBy([&] { instanceOf(ObjectValue(function), ObjectValue(child)); }),
              "Left-hand side of instanceof is not an object");
    EXPECT_FALSE(instanceOf(ObjectValue(function), Real(3))) << "a non-object value is no instance, without error";

    *function->InternalGetVXVar(0) = ObjectValue(proto);
    EXPECT_TRUE(instanceOf(ObjectValue(function), ObjectValue(child)));
    EXPECT_FALSE(instanceOf(ObjectValue(function), ObjectValue(stranger)));
    EXPECT_FALSE(instanceOf(ObjectValue(nullptr), ObjectValue(child))) << "an object value holding nothing";

    struct Row {
        RValue function;
        RValue value;
        const char* message;
        const char* name;
    };
    // The first three rows raise plain script errors, and the two unset rows throw ReferenceError
    // objects. The "isn't a function" message ends in (2) for a plain struct and in (1) for a
    // method made by VXSetScriptRef.
    const Row rows[] = {
        {Real(1), ObjectValue(child), "Trying to look for instances of something which isn't an object", "<script error>"},
        {ObjectValue(stranger), ObjectValue(child), "Trying to find instances of something which isn't a function (2)",
         "<script error>"},
        {plainMethod, ObjectValue(child), "Trying to find instances of something which isn't a function (1)",
         "<script error>"},
        {ObjectValue(function), testsupport::MakeRaw(VALUE_UNSET), "lhs of instanceof does not exist", "ReferenceError"},
        {testsupport::MakeRaw(VALUE_UNSET), ObjectValue(child), "rhs of instanceof does not exist", "ReferenceError"},
    };
    for (const Row& row : rows) {
        std::string name;
        EXPECT_EQ(RaisedBy([&] { instanceOf(row.function, row.value); }, &name), row.message);
        EXPECT_EQ(name, row.name) << row.message;
    }
}

// F_JSNew takes the function first and the constructor's arguments after it. With a construct
// callback, the result is a standard "Object" struct.
TEST_F(NewAndStatics, NewCallsTheConstructCallbackOfAFunctionObject)
{
    VXObjectBase* function = made(JS_SetupFunction(F_QSL_Method_toString, 0, true));
    RValue args[2] = {ObjectValue(function), Real(4)};
    RValue result;
    SetUndefined(&result);
    F_JSNew(result, nullptr, nullptr, 2, args);
    ASSERT_EQ(result.kind, static_cast<uint32_t>(VALUE_OBJECT));
    made(result.pObj);
    EXPECT_STREQ(result.pObj->m_class, "Object");
    EXPECT_EQ(result.pObj->m_prototype, g_VXJSStandardBuiltInObjectPrototype);

    VXObjectBase* noConstruct = made(JS_SetupFunction(F_QSL_Method_toString, 0, false));
    VXObjectBase* plain = made(NewStandardStruct());
    struct Row {
        RValue function;
        const char* message;
    };
    // Each row is a failing first argument: a function object without a construct callback, a
    // struct that is no function (or a null object value), a non-object, and an unset value.
    const Row rows[] = {
        {ObjectValue(noConstruct), "Trying to construct something that does not have a constructor"},
        {ObjectValue(plain), "Trying to construct something that isn't a function"},
        {ObjectValue(nullptr), "Trying to construct something that isn't a function"},
        {Real(7), "Trying to construct something which isn't an object"},
        {testsupport::MakeRaw(VALUE_UNSET), "Trying to find a constructor which does not exist"},
    };
    for (const Row& row : rows) {
        RValue arg = row.function;
        RValue out;
        SetUndefined(&out);
        EXPECT_EQ(RaisedBy([&] { F_JSNew(out, nullptr, nullptr, 1, &arg); }), row.message);
    }
}

// F_JSNewQSLObject makes a struct whose prototype is the method's static object, then runs the
// method body on it with the remaining arguments. When the method has a bound this, it is rebound
// to the new struct.
TEST_F(NewAndStatics, NewQSLObjectBuildsOnTheStaticsAndRebindsTheConstructor)
{
    CScriptRef* m = Method(true);
    VXObjectBase* statics = made(NewStandardStruct());
    m->m_pStaticObject = statics;
    VXObjectBase* firstSelf = made(NewStandardStruct());
    m->m_boundThis = ObjectValue(firstSelf);

    // Arguments after the constructor reach the body, so 3 arguments here give an argument count
    // of 2.
    RValue args[3] = {ObjectValue(m), Real(1), Real(2)};
    RValue result;
    SetUndefined(&result);
    F_JSNewQSLObject(result, nullptr, nullptr, 3, args);
    ASSERT_EQ(result.kind, static_cast<uint32_t>(VALUE_OBJECT));
    VXObjectBase* obj = made(result.pObj);
    EXPECT_EQ(obj->m_prototype, statics);
    EXPECT_EQ(m->m_boundThis.pObj, obj) << "a bound constructor is rebound to the new struct";
    EXPECT_EQ(m->m_boundThis.kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(g_ranOn, obj);
    EXPECT_EQ(g_ranArgc, 2);

    // An unbound constructor stays unbound.
    CScriptRef* unbound = Method(true);
    RValue one = ObjectValue(unbound);
    RValue second;
    SetUndefined(&second);
    F_JSNewQSLObject(second, nullptr, nullptr, 1, &one);
    made(second.pObj);
    // An unbound method stays unset, but the body still ran on the new struct, with zero
    // arguments.
    EXPECT_EQ(unbound->m_boundThis.kind, static_cast<uint32_t>(VALUE_UNSET));
    EXPECT_EQ(g_ranOn, second.pObj);
    EXPECT_EQ(g_ranArgc, 0);
}

TEST_F(NewAndStatics, NewQSLObjectRefusesWhatIsNoConstructor)
{
    CScriptRef* notConstructor = Method(false);
    VXObjectBase* plain = made(NewStandardStruct());
    struct Row {
        RValue constructor;
        const char* message;
    };
    const Row rows[] = {
        {ObjectValue(notConstructor), "target function for 'new' must be a constructor"},
        {ObjectValue(plain), "Trying to construct something that isn't a function"},
        {Real(12), "Trying to construct something that isn't a function"},
        {testsupport::MakeRaw(VALUE_UNSET), "Trying to find a constructor which does not exist"},
    };
    for (const Row& row : rows) {
        RValue arg = row.constructor;
        RValue result;
        SetUndefined(&result);
        EXPECT_EQ(RaisedBy([&] { F_JSNewQSLObject(result, nullptr, nullptr, 1, &arg); }), row.message);
        // Any struct made before the error is raised is still recorded for freeing.
        if (result.kind == VALUE_OBJECT) made(result.pObj);
    }
    // No failing row got as far as running the body.
    EXPECT_EQ(g_runs, 0);

    // With errors suppressed, a method without the constructor flag still runs.
    g_fSuppressErrors = true;
    RValue arg = ObjectValue(notConstructor);
    RValue result;
    SetUndefined(&result);
    F_JSNewQSLObject(result, nullptr, nullptr, 1, &arg);
    made(result.pObj);
    // The refusal is only noted in Code_Error_Occured; the body then runs on the new struct.
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_ranOn, result.pObj);
}

// A real argument equal to FUNCTION_ID_SCRIPT selects script 0. The first new makes a script
// reference for it and stores it in the global struct under the script's name without its prefix.
// The second new finds that global and makes no second reference.
TEST_F(NewAndStatics, NewQSLObjectOfAScriptIdMakesTheConstructorGlobalOnce)
{
    // Set at run time, because the record is a global shared with this test.
    g_constructorFunction.pFunc.script = CompiledConstructor;
    // A one-slot script table from the memory manager; it is handed to Script_Free at the end.
    Script_Main_items = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*), __FILE__, __LINE__, true));
    Script_Main_number = 1;
    Script_Main_items[0] = new CScript("gml_Script_Vector2");
    Script_Main_items[0]->m_pFunction = &g_constructorFunction;
    Script_Main_items[0]->m_index = 0x80000000u | 9;
    // The global struct that receives the constructor; it is set back to null at the end.
    g_pGlobal = made(NewStandardStruct());

    RValue id = Real(FUNCTION_ID_SCRIPT);
    RValue first;
    SetUndefined(&first);
    F_JSNewQSLObject(first, nullptr, nullptr, 1, &id);
    made(first.pObj);
    // The global's name is the script name with the "gml_Script_" prefix dropped.
    RValue* global = Member(g_pGlobal, "Vector2");
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(global->kind, static_cast<uint32_t>(VALUE_OBJECT));
    auto* constructor = static_cast<CScriptRef*>(global->pObj);
    ASSERT_EQ(constructor->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(global->flags, 0u);
    EXPECT_EQ(constructor->m_callVXC, CompiledConstructor);
    // The new struct's prototype is the constructor's static object.
    EXPECT_EQ(first.pObj->m_prototype, constructor->m_pStaticObject);
    EXPECT_EQ(g_ranOn, first.pObj);

    RValue second;
    SetUndefined(&second);
    F_JSNewQSLObject(second, nullptr, nullptr, 1, &id);
    made(second.pObj);
    EXPECT_EQ(Member(g_pGlobal, "Vector2")->pObj, constructor) << "the second new finds the global";
    EXPECT_EQ(second.pObj->m_prototype, first.pObj->m_prototype);
    // The body ran once for each new.
    EXPECT_EQ(g_runs, 2);

    // The constructor and the script's static object were made by the new calls, so the test
    // records them for freeing itself.
    made(constructor);
    made(Script_Main_items[0]->m_pStatic);
    Script_Free();
    g_pGlobal = nullptr;
}

TEST_F(NewAndStatics, StaticObjectsAreFoundOnceAndLinkedForInheritance)
{
    // The function-id form gives null for 5 and for an unknown script id, and gives null again
    // when asked a second time.
    EXPECT_EQ(VXQSL_GetStaticObject(5), nullptr);
    EXPECT_EQ(VXQSL_GetStaticObject(FUNCTION_ID_SCRIPT + 777), nullptr);
    EXPECT_EQ(VXQSL_GetStaticObject(FUNCTION_ID_SCRIPT + 777), nullptr) << "the null answer is kept";

    VXObjectBase* self = made(NewStandardStruct());
    VXObjectBase* child = made(NewStandardStruct());
    VXObjectBase* parent = made(NewStandardStruct());
    // VXQSL_CopyStatic links self to child and child to parent, making a two-step chain.
    VXQSL_CopyStatic(AsInstance(self), child, parent);
    EXPECT_EQ(self->m_prototype, child);
    EXPECT_EQ(child->m_prototype, parent);
    // The instance form of VXQSL_GetStaticObject gives self's prototype, here child.
    EXPECT_EQ(VXQSL_GetStaticObject(AsInstance(self)), child);
    // VXQSL_SetStaticObject points self's prototype straight at parent, skipping child.
    VXQSL_SetStaticObject(AsInstance(self), AsInstance(parent));
    EXPECT_EQ(self->m_prototype, parent);

    VXObjectBase* named = made(NewStandardStruct());
    // The first call sets the class name and OBJECT_FLAG_CLASSNAME_SET; the second call sees the
    // flag and leaves "Child" in place.
    VXQSL_SetObjectConstructorName(AsInstance(named), "Child");
    VXQSL_SetObjectConstructorName(AsInstance(named), "Parent");
    EXPECT_STREQ(named->m_class, "Child") << "the first constructor's name stays";
    EXPECT_NE(named->m_flags & OBJECT_FLAG_CLASSNAME_SET, 0u);
    // A null instance is passed too, and the test expects no failure from it.
    VXQSL_SetObjectConstructorName(nullptr, "Nobody");
}

// F_CopyStatic takes a script id, either FUNCTION_ID_SCRIPT plus the index or the bare index. It
// points the prototype of self's prototype at that script's static object.
TEST_F(NewAndStatics, CopyStaticLinksTheSelfsPrototypeToTheScriptsStatics)
{
    Script_Main_items = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*) * 2, __FILE__, __LINE__, true));
    Script_Main_number = 2;
    Script_Main_items[1] = new CScript("gml_Script_Base");
    VXObjectBase* statics = made(NewStandardStruct());
    Script_Main_items[1]->m_pStatic = statics;

    VXObjectBase* self = made(NewStandardStruct());
    VXObjectBase* proto = made(NewStandardStruct());
    self->m_prototype = proto;
    // Both id forms select script 1 and give the same link.
    for (double id : {double(FUNCTION_ID_SCRIPT + 1), 1.0}) {
        // The link is cleared before each id, so each id must set it again.
        proto->m_prototype = nullptr;
        RValue arg = Real(id);
        RValue result = Real(-1);
        F_CopyStatic(result, AsInstance(self), nullptr, 1, &arg);
        EXPECT_EQ(proto->m_prototype, statics) << id;
        EXPECT_EQ(result.val, -1) << "the result is not touched";
    }
    // No such script, or a script without statics: nothing.
    proto->m_prototype = nullptr;
    for (double id : {0.0, 5.0}) {
        RValue arg = Real(id);
        RValue result;
        SetUndefined(&result);
        F_CopyStatic(result, AsInstance(self), nullptr, 1, &arg);
        EXPECT_EQ(proto->m_prototype, nullptr) << id;
    }
    // The statics belong to Made, so the script's link to them is cleared before Script_Free.
    Script_Main_items[1]->m_pStatic = nullptr;
    Script_Free();
}

// Each builder makes a "Error"-class object with message, name and callstack members, and a
// constructor link in slot 0.
TEST(ErrorObjects, CarryMessageNameCallstackAndAConstructorLink)
{
    struct Row {
        Builtin builder;
        const char* name;
    };
    const Row rows[] = {
        {F_JSReferenceErrorCall, "ReferenceError"}, {F_JSSyntaxErrorCall, "SyntaxError"},
        {F_JSRangeErrorCall, "RangeError"},         {F_JSTypeErrorCall, "TypeError"},
        {F_JSURIErrorCall, "URIError"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The format signs in the message show it is stored as given, not formatted.
        RValue message = Text("bad %s %d");
        // With no arguments the message is empty; with one argument it is that argument's text.
        for (int argc : {0, 1}) {
            RValue result;
            SetUndefined(&result);
            row.builder(result, nullptr, nullptr, argc, &message);
            ASSERT_EQ(result.kind, static_cast<uint32_t>(VALUE_OBJECT));
            VXObjectBase* error = result.pObj;
            EXPECT_STREQ(error->m_class, "Error");
            EXPECT_EQ(error->m_prototype, nullptr) << "the error prototypes are never filled";
            EXPECT_TRUE(error->IsExtensible());
            EXPECT_EQ(TextValue(*Member(error, "message")), argc == 0 ? "" : "bad %s %d");
            EXPECT_EQ(TextValue(*Member(error, "name")), row.name);
            EXPECT_EQ(TextValue(*Member(error, "callstack")), "");
            // All three members carry zero flags.
            for (const char* member : {"message", "name", "callstack"}) EXPECT_EQ(Member(error, member)->flags, 0u);

            // Slot 0 holds a standard struct whose "constructor" points back at the error.
            // FreeErrorObject frees both halves of that cycle.
            RValue* key0 = ObjectVarReadCell(error, 0);
            ASSERT_NE(key0, nullptr);
            ASSERT_EQ(key0->kind, static_cast<uint32_t>(VALUE_OBJECT));
            EXPECT_EQ(key0->flags, 6u);
            VXObjectBase* link = key0->pObj;
            EXPECT_EQ(link->m_prototype, g_VXJSStandardBuiltInObjectPrototype);
            RValue* constructor = Member(link, "constructor");
            ASSERT_NE(constructor, nullptr);
            EXPECT_EQ(constructor->pObj, error);
            EXPECT_EQ(constructor->flags, 6u);
            FreeErrorObject(error);
        }
        FREE_RValue(&message);
    }
}

// JSThrowTypeError raises a plain script error, while the other three throwers throw error
// objects.
TEST(ErrorObjects, ThrowersThrowAnErrorObjectOrRaiseAPlainError)
{
    struct Row {
        void (*thrower)(const char*);
        const char* name;
    };
    const Row rows[] = {
        {JSThrowReferenceError, "ReferenceError"},
        {JSThrowSyntaxError, "SyntaxError"},
        {JSThrowRangeError, "RangeError"},
        {JSThrowTypeError, "<script error>"},
    };
    for (const Row& row : rows) {
        std::string name;
        // The format sign in the message comes back unchanged.
        EXPECT_EQ(RaisedBy([&] { row.thrower("it went %s wrong"); }, &name), "it went %s wrong");
        EXPECT_EQ(name, row.name);
    }
    std::string name;
    RValue result;
    SetUndefined(&result);
    // JS_Global_unimplemented throws a ReferenceError with a fixed message.
    EXPECT_EQ(RaisedBy([&] { JS_Global_unimplemented(result, nullptr, nullptr, 0, nullptr); }, &name),
              "unimplemented function");
    EXPECT_EQ(name, "ReferenceError");

    // Suppressed: only noted.
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    EXPECT_EQ(RaisedBy([] { JSThrowRangeError("quiet"); }), "<no error>");
    EXPECT_TRUE(Code_Error_Occured);
    // The flags are reset by hand, since this test has no fixture TearDown.
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
}

// F_JSThis gives self, F_JSOther gives other, F_JSGlobal gives g_pGlobal, and F_JSGlobalScope
// gives g_pScopeHead. The two null built-ins give the null kind and an object value holding
// nothing.
TEST(InternalBuiltins, ScopeAndNullValues)
{
    Made made;
    VXObjectBase* self = made(NewStandardStruct());
    VXObjectBase* other = made(NewStandardStruct());
    VXObjectBase* global = made(NewStandardStruct());
    // The globals are saved and restored, so other tests keep their values.
    VXObjectBase* savedGlobal = g_pGlobal;
    VXObjectBase* savedScope = g_pScopeHead;
    g_pGlobal = global;
    g_pScopeHead = other;
    struct Row {
        Builtin fn;
        uint32_t kind;
        VXObjectBase* obj;
    };
    const Row rows[] = {
        {F_JSThis, VALUE_OBJECT, self},   {F_JSOther, VALUE_OBJECT, other},   {F_JSGlobal, VALUE_OBJECT, global},
        {F_JSGlobalScope, VALUE_OBJECT, other}, {F_JSNull, VALUE_NULL, nullptr}, {F_JSNullObject, VALUE_OBJECT, nullptr},
    };
    for (const Row& row : rows) {
        // Starting from a real shows that each built-in overwrites the kind.
        RValue result = Real(9);
        row.fn(result, AsInstance(self), AsInstance(other), 0, nullptr);
        EXPECT_EQ(result.kind, row.kind);
        EXPECT_EQ(result.pObj, row.obj);
    }
    g_pGlobal = savedGlobal;
    g_pScopeHead = savedScope;

    // F_JSGetInstance maps -1 to self and -2 to other. -4 and 123456 give an object value holding
    // nothing.
    for (auto [target, expected] : {std::pair{-1.0, self}, std::pair{-2.0, other}, std::pair{-4.0, (VXObjectBase*)nullptr},
                                     std::pair{123456.0, (VXObjectBase*)nullptr}}) {
        RValue arg = Real(target);
        RValue result;
        SetUndefined(&result);
        F_JSGetInstance(result, AsInstance(self), AsInstance(other), 1, &arg);
        EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_OBJECT));
        EXPECT_EQ(result.pObj, expected) << target;
    }
}

TEST(InternalBuiltins, NewObjectNewArrayAndDelete)
{
    Made made;
    RValue args[4] = {Text("x"), Real(3), Text("label"), Text("hi")};
    RValue result;
    SetUndefined(&result);
    // Arguments come in name/value pairs: "x" gets 3 and "label" gets "hi". Each member gets flags
    // 7, and the struct gets the standard object prototype.
    F_JSNewObject(result, nullptr, nullptr, 4, args);
    ASSERT_EQ(result.kind, static_cast<uint32_t>(VALUE_OBJECT));
    VXObjectBase* obj = made(result.pObj);
    EXPECT_EQ(obj->m_prototype, g_VXJSStandardBuiltInObjectPrototype);
    EXPECT_EQ(Member(obj, "x")->val, 3.0);
    EXPECT_EQ(Member(obj, "x")->flags, 7u);
    EXPECT_EQ(TextValue(*Member(obj, "label")), "hi");
    EXPECT_EQ(Member(obj, "label")->flags, 7u);

    RValue odd;
    SetUndefined(&odd);
    // An odd argument count raises an error; any struct already made is still recorded.
    EXPECT_NE(RaisedBy([&] { F_JSNewObject(odd, nullptr, nullptr, 3, args); }), "<no error>");
    made(odd.pObj);
    RValue badName[2] = {Real(1), Real(2)};
    RValue bad;
    SetUndefined(&bad);
    // A name that is no string raises an error too.
    EXPECT_NE(RaisedBy([&] { F_JSNewObject(bad, nullptr, nullptr, 2, badName); }), "<no error>");
    made(bad.pObj);

    RValue array;
    SetUndefined(&array);
    RValue elements[3] = {Real(10), args[3], Real(30)};
    // The three elements are placed in order at indices 0 to 2.
    F_NewQSLArray(array, nullptr, nullptr, 3, elements);
    ASSERT_EQ(array.kind, static_cast<uint32_t>(VALUE_ARRAY));
    made(array.pArray);
    ASSERT_EQ(Array_GetLength(array.pArray), 3);
    EXPECT_EQ(Array_GetEntry(array.pArray, 0)->val, 10.0);
    EXPECT_EQ(TextValue(*Array_GetEntry(array.pArray, 1)), "hi");
    EXPECT_EQ(Array_GetEntry(array.pArray, 2)->val, 30.0);
    EXPECT_EQ(Array_GetRef(array.pArray), 2) << "one reference more than the result holds";

    RValue doomed = Text("bye");
    RValue deleted = Real(5);
    // F_JSDelete leaves its argument undefined and returns undefined.
    F_JSDelete(deleted, nullptr, nullptr, 1, &doomed);
    EXPECT_EQ(doomed.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(deleted.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    // All four arguments are freed here, the reals included, after the object and the array have
    // been checked.
    for (RValue& v : args) FREE_RValue(&v);
}

TEST(InternalBuiltins, ErrorAndPrintUseTheTextUnchanged)
{
    RValue text = Text("100%s %d %n failed");
    RValue result;
    SetUndefined(&result);
    // F_JSError raises its text unchanged, format signs and all.
    for (Builtin fn : {F_JSError}) EXPECT_EQ(RaisedBy([&] { fn(result, nullptr, nullptr, 1, &text); }), "100%s %d %n failed");
    // F_JSPrint returns undefined.
    F_JSPrint(result, nullptr, nullptr, 1, &text);
    EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    FREE_RValue(&text);
}

// JS_GenericObjectConstructor turns an instance into an "Object" linked to g_pQSLPrototype, a
// "[[Object]]" prototype with its own toString. JS_StandardScriptRefConstructor makes a "Function"
// script reference with no native body.
TEST(Prototypes, GenericConstructorSharesTheObjectPrototype)
{
    Made made;
    RValue a;
    SetUndefined(&a);
    // VXSetInstance makes the object that the generic constructor then fills in through a.
    VXSetInstance(&a);
    made(a.pObj);
    JS_GenericObjectConstructor(a, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(g_pQSLPrototype, nullptr);
    EXPECT_EQ(a.pObj->m_prototype, g_pQSLPrototype);
    EXPECT_STREQ(a.pObj->m_class, "Object");
    EXPECT_TRUE(a.pObj->IsExtensible());
    EXPECT_STREQ(g_pQSLPrototype->m_class, "[[Object]]");
    RValue* toString = Member(g_pQSLPrototype, "toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, 6u);
    EXPECT_EQ(static_cast<CScriptRef*>(toString->pObj)->m_callCpp, F_QSL_Object_prototype_toString);

    RValue f;
    SetUndefined(&f);
    JS_StandardScriptRefConstructor(f, nullptr, nullptr, 0, nullptr);
    made(f.pObj);
    EXPECT_EQ(f.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_STREQ(f.pObj->m_class, "Function");
    EXPECT_EQ(static_cast<CScriptRef*>(f.pObj)->m_callCpp, nullptr);
}

namespace {
// These accessors return their result unchanged; only their addresses go into the property
// entries.
VXRValue& WidthGetter(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }
VXRValue& WidthSetter(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }
}  // namespace

// JS_SharedPrototypeObjectConstructor fills an empty slot with a prototype on first use, with one
// property object per PropListEntry. It then links each struct to that prototype and gives the
// struct the class name.
TEST(Prototypes, SharedPrototypeIsMadeOnceWithTheTypesProperties)
{
    Made made;
    // "height" has no setter, but it still gets a property object.
    const PropListEntry props[] = {{"width", WidthGetter, WidthSetter}, {"height", WidthGetter, nullptr}};
    VXObjectBase* slot = nullptr;
    VXObjectBase* a = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    VXObjectBase* b = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    JS_SharedPrototypeObjectConstructor(a, &slot, "NineSlice", "NineSlicePrototype", props, 2);
    ASSERT_NE(slot, nullptr);
    VXObjectBase* proto = made(slot);
    // The slot is already filled, so the second call reuses the prototype instead of building a
    // new one.
    JS_SharedPrototypeObjectConstructor(b, &slot, "NineSlice", "NineSlicePrototype", props, 2);
    EXPECT_EQ(slot, proto) << "made once";
    EXPECT_EQ(a->m_prototype, proto);
    EXPECT_EQ(b->m_prototype, proto);
    EXPECT_STREQ(a->m_class, "NineSlice");
    EXPECT_TRUE(a->IsExtensible());
    EXPECT_EQ(a->m_getOwnProperty, JS_DefaultGetOwnProperty);
    EXPECT_STREQ(proto->m_class, "NineSlicePrototype");
    EXPECT_EQ(proto->m_prototype, nullptr);
    for (const char* name : {"width", "height"}) {
        RValue* cell = Member(proto, name);
        ASSERT_NE(cell, nullptr) << name;
        ASSERT_EQ(cell->kind, static_cast<uint32_t>(VALUE_OBJECT));
        EXPECT_EQ(cell->pObj->m_kind, OBJECT_KIND_PROPERTY);
        // Each property object is recorded for freeing with the rest.
        made(cell->pObj);
    }
    // Without a prototype slot only the class is set.
    VXObjectBase* c = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    JS_SharedPrototypeObjectConstructor(c, nullptr, "Plain", "Unused", nullptr, 0);
    EXPECT_STREQ(c->m_class, "Plain");
    EXPECT_EQ(c->m_prototype, nullptr);
}

// F_Shared_prototype_toString walks the chain, listing self's members and then each prototype's,
// each followed by a comma. top adds nothing, which leaves the trailing ", " before " }": "{ a :
// 1, b : 2,  }".
TEST(TextForm, SharedFormListsThePrototypeChain)
{
    Made made;
    VXObjectBase* top = made(NewStandardStruct());
    VXObjectBase* middle = made(NewStandardStruct());
    VXObjectBase* self = made(NewStandardStruct());
    self->m_prototype = middle;
    middle->m_prototype = top;
    top->m_prototype = nullptr;
    // Reals print without a fraction, so 1.0 gives "1".
    self->Add("a", 1.0, 7);
    middle->Add("b", 2.0, 7);
    EXPECT_EQ(TextOf(F_Shared_prototype_toString, self), "{ a : 1, b : 2,  }");
    // A struct that holds itself is printed once.
    self->Add("me", self, 7);
    // Only parts of the text are checked, because the text of the self-reference is not pinned
    // down.
    const std::string text = TextOf(F_QSL_Object_prototype_toString, self);
    EXPECT_NE(text.find("a : 1"), std::string::npos);
    EXPECT_NE(text.find("me : "), std::string::npos);
}

// F_JSObjectConstructor takes the new struct's prototype from key 0 of self when self is a
// function object. A struct self gives a plain standard struct.
TEST(ObjectConstructor, TakesThePrototypeFromKeyZero)
{
    Made made;
    VXObjectBase* function = made(JS_SetupFunction(F_QSL_Method_toString, 0, true));
    VXObjectBase* proto = made(NewStandardStruct());
    RValue result;
    SetUndefined(&result);
    // Key 0 is still empty, so the new struct gets no prototype.
    F_JSObjectConstructor(result, AsInstance(function), nullptr, 0, nullptr);
    made(result.pObj);
    EXPECT_EQ(result.pObj->m_prototype, nullptr);
    *function->InternalGetVXVar(0) = ObjectValue(proto);
    RValue second;
    SetUndefined(&second);
    F_JSObjectConstructor(second, AsInstance(function), nullptr, 0, nullptr);
    made(second.pObj);
    // After key 0 is filled with proto, the next struct takes proto as its prototype.
    EXPECT_EQ(second.pObj->m_prototype, proto);
    RValue third;
    SetUndefined(&third);
    F_JSObjectConstructor(third, AsInstance(proto), nullptr, 0, nullptr);
    made(third.pObj);
    EXPECT_EQ(third.pObj->m_prototype, g_VXJSStandardBuiltInObjectPrototype) << "self is no method: a plain struct";
}
