/*
 * Builds script error objects and raises them as script exceptions. NativeErrorCall makes a
 * standard struct with the class's prototype and the message, name and callstack members. It then
 * stores, under key 0, a small struct whose "constructor" points back at the error. The macro-made
 * F_JS*Call built-ins and the JSThrow* helpers both go through it. ThrowNativeError wraps the
 * result in a VXQSLException unless errors are suppressed.
 */
#include "script/struct_errors.h"

#include <string>
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/error.h"
#include "script/exception.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"

void NativeErrorCall(const char* className, VXObjectBase* proto, RValue& result, CInstance*, CInstance*, int argc,
                     RValue* args)
{
    // The message text is copied into a std::string before result is released and rebuilt.
    std::string message = argc > 0 && args != nullptr ? VXGetString(args, 0) : "";
    FREE_RValue(&result);
    // The base struct comes from the standard constructor; its prototype is then replaced with the
    // class's.
    JS_StandardBuiltInObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* error = result.pObj;
    JS_SetPrototype(error, proto);
    error->m_class = "Error";
    error->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    error->Add("message", message.c_str(), 0);
    error->Add("name", className, 0);
    error->Add("callstack", vmGetCallStack(), 0);

    // The link struct is sized for every instance variable and inherits from the standard object
    // prototype, made on first use.
    VXObjectBase* link = VXObjectBase::Alloc(static_cast<uint32_t>(g_nInstanceVariables), VALUE_UNSET,
                                             OBJECT_KIND_STRUCT, false);
    link->Add("constructor", error, 6);
    if (g_VXJSStandardBuiltInObjectPrototype == nullptr)
        g_VXJSStandardBuiltInObjectPrototype = Create_StandardBuiltInObjectPrototype();
    JS_SetPrototype(link, g_VXJSStandardBuiltInObjectPrototype);

    RValue* key0 = ObjectVarCell(error, 0);
    // Cell 0's old value is released before the link is written over it.
    FREE_RValue(key0);
    key0->pObj = link;
    key0->flags = 6;
    key0->kind = VALUE_OBJECT;
    // Tells the collector the error refers to the link struct.
    DeterminePotentialRoot(error, link);
}

// Each built-in forwards its arguments and fixes the class name and prototype.
#define VX_ERROR_BUILDER(fn, className, proto)                                                   \
    void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                      \
    {                                                                                            \
        NativeErrorCall(className, proto, result, nullptr, nullptr, argc, args);                 \
    }

VX_ERROR_BUILDER(F_JSReferenceErrorCall, "ReferenceError", JS_Standard_Builtin_ReferenceError_Prototype)
VX_ERROR_BUILDER(F_JSSyntaxErrorCall, "SyntaxError", JS_Standard_Builtin_SyntaxError_Prototype)
VX_ERROR_BUILDER(F_JSRangeErrorCall, "RangeError", JS_Standard_Builtin_RangeError_Prototype)
VX_ERROR_BUILDER(F_JSTypeErrorCall, "TypeError", JS_Standard_Builtin_TypeError_Prototype)
VX_ERROR_BUILDER(F_JSURIErrorCall, "URIError", JS_Standard_Builtin_URIError_Prototype)

#undef VX_ERROR_BUILDER

namespace {

// Throws a new error object of the class as the pending script exception. With errors suppressed
// it is only noted, as every script error is.
void ThrowNativeError(const char* className, VXObjectBase* proto, const char* message)
{
    // With errors suppressed, nothing is built or thrown; only Code_Error_Occured is set.
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        return;
    }
    HeldRValue text;
    VXCreateString(&text.value, message != nullptr ? message : "");
    HeldRValue error;
    // The message goes in as a one-element argument list, so it becomes "message" just as a script
    // call's first argument would.
    NativeErrorCall(className, proto, error.value, nullptr, nullptr, 1, &text.value);
    throw VXQSLException(error.value);
}

}  // namespace

void JSThrowReferenceError(const char* message)
{
    ThrowNativeError("ReferenceError", JS_Standard_Builtin_ReferenceError_Prototype, message);
}

void JSThrowSyntaxError(const char* message)
{
    ThrowNativeError("SyntaxError", JS_Standard_Builtin_SyntaxError_Prototype, message);
}

void JSThrowRangeError(const char* message)
{
    ThrowNativeError("RangeError", JS_Standard_Builtin_RangeError_Prototype, message);
}

void JSThrowTypeError(const char* message)
{
    VXErrorC(message != nullptr ? message : "");
}

void JS_Global_unimplemented(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // A call to any function bound here raises a ReferenceError.
    JSThrowReferenceError("unimplemented function");
}
