/*
 * Runs the interpreter's bytecode instructions. Each VM_HANDLER takes the instruction word, the
 * stack pointer and the word after the instruction (data), and returns the new stack pointer;
 * g_instructions maps the 32 opcodes to these handlers. Variable pushes and pops decode a
 * reference with DecodeRef: a scope and id, an optional index, and for scopes -9 and -10 a
 * container and key popped from the stack. ReadRef and WriteRef then route it to self, other,
 * globals, locals, arguments, statics or the hooks installed by VM_SetTargetHooks. Calls write a
 * VMStackFrame below the arguments and switch exec to the callee's buffer, and with-blocks keep a
 * record on the stack that DoPopEnv steps through. The stack grows downward: a push subtracts from
 * sp, and a script value takes 16 bytes.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/error.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/interp.h"
#include "script/interp_debug.h"
#include "script/interp_handlers.h"
#include "script/interp_shapes.h"
#include "script/method_object.h"
#include "platform/extension.h"
#include "value/method_call.h"
#include "value/script_ref.h"
#include "script/interp_targets.h"
#include "script/script.h"
#include "script/stack_trace.h"
#include "script/struct_errors.h"
#include "script/variable_access.h"
#include "value/array.h"
#include "value/js_array.h"
#include "value/struct_property.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/gc.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/struct_convert.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"

// Declared here for break code 0 in DoBreak, which passes the break word, the stack, the exec and
// its backUp flag straight through to it.
uint8_t* VM_BreakpointStop(uint32_t word, uint8_t* sp, VMExec* exec, bool backUp);

namespace {

// Holds g_pArraySetContainer between break codes -8 and -9: -8 saves it here and -9 puts it back
// and clears this copy.
VXObjectBase* g_pSavedArraySetContainer = nullptr;
// Hooks installed by VM_SetTargetHooks and VM_SetTargetLookup. Each stays null until set, and
// every use below checks for null, so a read, store, with-block or lookup that needs a missing
// hook fails or finds nothing.
PFUNC_VMTargetGet g_targetGet = nullptr;
PFUNC_VMTargetSet g_targetSet = nullptr;
PFUNC_VMWithTargets g_withTargets = nullptr;
PFUNC_VMFindTarget g_findTarget = nullptr;

// Fields of an instruction word: the first operand type in bits 16-19, the second in bits 20-23,
// and the low 16 bits sign-extended, so 0xFFFF gives -1 and 0xFFF9 gives -7.
inline int Type1(uint32_t w) { return static_cast<int>((w >> 16) & 15); }
inline int Type2(uint32_t w) { return static_cast<int>((w >> 20) & 15); }
inline int Low16(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }

// The stack grows down, so a pop reads at sp and then moves sp up: an int takes 4 bytes here, a
// whole script value 16.
inline int32_t PopInt(uint8_t*& sp)
{
    const int32_t v = Peek<int32_t>(sp);
    sp += 4;
    return v;
}

inline RValue PopValue(uint8_t*& sp)
{
    const RValue v = PeekValue(sp);
    sp += 16;
    return v;
}

// sp moves down 16 bytes before the write, so the value becomes the new top entry.
inline void PushValue(uint8_t*& sp, const RValue& v)
{
    sp -= 16;
    PokeValue(sp, v);
}

// A string table entry's text starts 4 bytes into the entry, hence the +4. An index out of range,
// a missing table or a null entry yields a new empty string rather than null, so a pushed string
// entry always names a string.
RefString* StringFromTable(int index)
{
    if (index < 0 || index >= g_nVMStrings || g_ppVMStrings == nullptr || g_ppVMStrings[index] == nullptr)
        return RefString::Create("");
    return RefString::Create(reinterpret_cast<const char*>(g_ppVMStrings[index] + 4));
}

// Never returns null, so the result can feed the %s of every error message below directly.
const char* VarName(int scope, int id)
{
    const char* n = Variable_GetName_Scope(scope, id);
    return n != nullptr ? n : "<unknown>";
}

// A local's cell: the scope's slot array when it has one (no map lookup), else its map.
inline RValue* LocalCell(VXObjectBase* locals, int id, bool create)
{
    // The slot array covers ids 0 to m_nvars-1. An id at or past that, or a scope without the
    // array, goes to the map, where create chooses between making the cell and a lookup that may
    // return null.
    if (locals->m_yyvars != nullptr && static_cast<uint32_t>(id) < locals->m_nvars) return &locals->m_yyvars[id];
    return create ? locals->InternalGetVXVar(id) : locals->InternalReadVXVar(id);
}

// The decoded reference of a variable push or pop.
struct VarRef {
    // Variable id from the low 27 bits of the reference word; it stays -1 when the instruction has
    // no reference word.
    int id = -1;
    // Array index popped from the stack, or ARRAY_INDEX_NO_INDEX when none was popped.
    int index = ARRAY_INDEX_NO_INDEX;
    int scope = 0;
    // prepare comes from bit 28 of the reference word; grow is set only on a push without an index
    // that still prepares, and that push pops an index anyway.
    bool prepare = false;
    bool grow = false;
    // Both values are owned by the reference once popped: every caller frees them after the
    // access, and ReleasingOnThrow frees them when it throws.
    RValue container;  // scope -9 and -10: popped
    RValue key;        // scope -10: popped
};

// Pops, in this order: the index (when bit 31 is clear, or on a prepared push), the scope (unless
// bit 29 takes it from the word's low 16 bits), the container, and for scope -10 the key. Bit 30
// adds 100000 to the scope. Without a reference word only the scope is set, from the word.
// Example: ref 0xA0000005 with word low bits 0xFFF9 gives id 5, no index popped and scope -7.
void DecodeRef(uint32_t word, uint32_t ref, bool hasRef, uint8_t*& sp, VarRef& r, bool isPush, const VMExec* exec,
               const uint8_t* data)
{
    // Both start undefined, so the caller can free them on any path, including those that pop
    // nothing.
    SetUndefined(&r.container);
    SetUndefined(&r.key);
    if (!hasRef) {
        r.scope = Low16(word);
        return;
    }
    r.id = static_cast<int>(ref & 0x07FFFFFFu);
    const bool noIndex = (ref & 0x80000000u) != 0;
    r.prepare = (ref & 0x10000000u) != 0;
    if (!noIndex || (isPush && r.prepare)) r.index = PopInt(sp);
    r.grow = isPush && noIndex && r.prepare;
    if (ref & 0x20000000u) r.scope = Low16(word);
    else r.scope = PopInt(sp);
    if (ref & 0x40000000u) r.scope += 100000;
    // Values below a scope taken from the stack are there only where validation proved that
    // scope; any other -9 or -10 names nothing (noone).
    if ((r.scope == -9 || r.scope == -10) && !(ref & 0x20000000u) &&
        !VM_StackScopeAllowed(exec->pBuffer, static_cast<int32_t>(data - 4 - exec->pCode)))
        r.scope = -4;
    // Scope -9 takes one value from below the scope, and scope -10 takes two: the container, then
    // the key below it.
    if (r.scope == -9) r.container = PopValue(sp);
    if (r.scope == -10) {
        r.container = PopValue(sp);
        r.key = PopValue(sp);
    }
}

// The object a scope -9 value names; null after the error.
VXObjectBase* ObjectOf(const RValue& v, VMExec* exec, const VarRef& r, bool& ignore)
{
    // Only object and pointer kinds yield an object. Undefined and unset containers throw, or set
    // ignore when bad references are ignored. Any other kind returns null without an error, so the
    // caller can look it up by number.
    ignore = false;
    switch (KIND_RValue(&v)) {
    case VALUE_PTR:
    case VALUE_OBJECT:
        return v.pObj;
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        if (g_fJSIgnoreBadRefs) {
            ignore = true;
            return nullptr;
        }
        {
            char text[256];
            std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                          VarName(r.scope, r.id), r.id, r.index);
            // An unset container raises a reference error and an undefined one a type error; both
            // carry the same message.
            if (KIND_RValue(&v) == VALUE_UNSET) JSThrowReferenceError(text);
            else JSThrowTypeError(text);
        }
        return nullptr;
    default:
        break;
    }
    (void)exec;
    return nullptr;
}

// Kinds whose integer value names an object index or instance id.
bool NamesByNumber(const RValue& v)
{
    switch (KIND_RValue(&v)) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF: return true;
    default: return false;
    }
}

// The one object a value that holds none names through its integer value; null, after message,
// when nothing answers to it.
VXObjectBase* LookUpTarget(const RValue& v, const VMExec* exec, const char* message)
{
    // The value is read as an int32. The message gets that number through its %d when g_findTarget
    // is missing or finds nothing.
    const int target = INT32_RValue(&v);
    VXObjectBase* found = g_findTarget != nullptr ? g_findTarget(target, exec->pSelf, exec->pOther) : nullptr;
    if (found == nullptr) VXError(message, target);
    return found;
}

// A scope -9 read of a value that holds no object: a number (a string holding one too) is read
// from the first live instance it names; any other kind goes through the object lookup.
VXObjectBase* ReadTargetOf(const RValue& v, const VMExec* exec)
{
    // Numbers and strings go to the same lookup as every other kind; only the error message
    // differs.
    if (NamesByNumber(v) || KIND_RValue(&v) == VALUE_STRING)
        return LookUpTarget(v, exec, "Unable to find instance for object index %d");
    return LookUpTarget(v, exec, "Unable to get object for index %d\n");
}

// The cell of argument scope -13: depth 0 is the running code's argument; a depth d follows the
// locals scope's outer-scope link (its prototype) d times, then slot 0 of that scope and slot 1
// of that object to the arguments of the enclosing call. Null when the chain is shorter.
RValue* ArgumentCell(VMExec* exec, int id)
{
    // The low byte is the argument number and the next byte the depth. Example: id 0x0203 asks for
    // argument 3 two scopes out. That takes two m_prototype steps from the locals scope, then slot
    // 0 there, then slot 1 of that object, then cell 3 of the result, which is created if absent.
    const int n = id & 0xFF, depth = (id >> 8) & 0xFF;
    // At depth 0 an argument number at or past g_ArgumentCount gives null rather than a cell, and
    // the caller turns that into a failed read or an error.
    if (depth == 0) return n < g_ArgumentCount ? &Argument[n] : nullptr;
    VXObjectBase* scope = exec->pLocals;
    for (int i = 0; i < depth && scope != nullptr; ++i) scope = scope->m_prototype;
    if (scope == nullptr) return nullptr;
    const RValue* first = scope->InternalReadVXVar(0);
    if (first == nullptr || KIND_RValue(first) != VALUE_OBJECT || first->pObj == nullptr) return nullptr;
    const RValue* second = first->pObj->InternalReadVXVar(1);
    if (second == nullptr || KIND_RValue(second) != VALUE_OBJECT || second->pObj == nullptr) return nullptr;
    return second->pObj->InternalGetVXVar(n);
}

// The key of a container access as a name; false after the type error.
bool KeyName(RValue& key, std::string& name, const char* error)
{
    // The key is converted by the script's own to-string rules. A conversion that fails, or one
    // that produces no string, throws the given type error; a null text becomes the empty name.
    RValue text;
    SetUndefined(&text);
    if (F_JS_ToString(text, &key) != 0 || KIND_RValue(&text) != VALUE_STRING) {
        FREE_RValue(&text);
        JSThrowTypeError(error);
        return false;
    }
    name = StringText(&text) != nullptr ? StringText(&text) : "";
    FREE_RValue(&text);
    return true;
}

// Scope -10 read: an array's element at the key, or a struct's property named by it.
bool ReadContainer(VMExec* exec, VarRef& r, RValue* out)
{
    // The message is built up front, so the undefined and unset branches share one text.
    char text[256];
    std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>", VarName(r.scope, r.id), r.id,
                  r.index);
    switch (KIND_RValue(&r.container)) {
    case VALUE_ARRAY:
        // The key of an array is read as a real and truncated to an int, so key 2.7 reads element
        // 2.
        return GET_RValue(out, &r.container, nullptr, static_cast<int>(REAL_RValue(&r.key)), false, false);
    case VALUE_PTR:
    case VALUE_OBJECT:
        break;
    case VALUE_UNDEFINED:
        JSThrowTypeError(text);
        // After the error the activation stops, yet the read counts as done with undefined, so
        // PushVariable adds no second error.
        VM_Stop(exec);
        SetUndefined(out);
        return true;
    case VALUE_UNSET:
        JSThrowReferenceError(text);
        VM_Stop(exec);
        SetUndefined(out);
        return true;
    default:
        // Any other container kind fails the read, which PushVariable then reports as a failed
        // get.
        VXError("Unable to get object for index %d\n", INT32_RValue(&r.container));
        return false;
    }
    VXObjectBase* obj = r.container.pObj;
    if (obj == nullptr) return false;
    // An object whose class name is "Array" uses its own element read. Every other object reads
    // the property named by the key, and a missing property reads as undefined rather than unset,
    // so it raises no not-set error.
    if (obj->m_class != nullptr && std::strcmp(obj->m_class, "Array") == 0) return JSArrayGet(&r.container, &r.key, out);
    std::string name;
    if (!KeyName(r.key, name, "could not convert array-style access key to a string")) {
        VM_Stop(exec);
        SetUndefined(out);
        return true;
    }
    F_JS_Object_Get(obj, out, name.c_str());
    if (KIND_RValue(out) == VALUE_UNSET) SetUndefined(out);
    return true;
}

// A store through a reference whose container names nothing: the type error, unless bad references
// are ignored; either way the store is over. keyed: the container was indexed by a key.
bool UnresolvedStore(VMExec* exec, const VarRef& r, bool keyed)
{
    // With bad references ignored the store is silently dropped. Either way the function returns
    // true, so DoPop adds no failed-store message.
    if (g_fJSIgnoreBadRefs) return true;
    char text[256];
    if (keyed)
        std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", "<unknown_object>",
                      VarName(r.scope, r.id), r.id, r.index);
    else
        std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                      VarName(r.scope, r.id), r.id, r.index);
    JSThrowTypeError(text);
    VM_Stop(exec);
    return true;
}

// Scope -10 store: a struct's property (through its accessor when the property is one), or an
// array's element at the key.
bool WriteContainer(VMExec* exec, VarRef& r, RValue* value)
{
    switch (KIND_RValue(&r.container)) {
    case VALUE_OBJECT: {
        VXObjectBase* obj = r.container.pObj;
        std::string name;
        if (obj == nullptr) return false;
        if (!KeyName(r.key, name, "could not convert array-style access key to a string")) {
            VM_Stop(exec);
            return true;
        }
        // A property whose cell holds an accessor is written through its setter; an absent or
        // plain property goes through the generic put.
        const int id = Code_Variable_Find_Slot_From_Name(obj, name.c_str());
        RValue* cell = id >= 0 ? obj->InternalReadVXVar(id) : nullptr;
        if (cell != nullptr && KIND_RValue(cell) == VALUE_ACCESSOR) Call_Accessor_Set(obj, value, cell);
        else JS_Object_Put(obj, value, name.c_str(), false);
        return true;
    }
    case VALUE_ARRAY:
        // As in ReadContainer, the key becomes a truncated int index; the store writes through the
        // container value itself.
        SET_RValue(&r.container, value, nullptr, static_cast<int>(REAL_RValue(&r.key)));
        return true;
    default:
        return UnresolvedStore(exec, r, true);
    }
}

// Reads the reference into out; false when the read failed (out may stay unset).
bool ReadRef(VMExec* exec, VarRef& r, RValue* out)
{
    // Fixed scopes, by their cases: -1 self, -2 other, -5 globals, -7 locals, -13 and -15
    // arguments, -16 the running code's statics. Non-negative scopes and the remaining negative
    // ones go to the target-get hook. A missing self, other, locals or statics object makes the
    // read fail.
    switch (r.scope) {
    case -1:
        return exec->pSelf != nullptr && Variable_GetValue_Direct(exec->pSelf, r.id, r.index, out, r.prepare, r.grow);
    case -2:
        return exec->pOther != nullptr && Variable_GetValue_Direct(exec->pOther, r.id, r.index, out, r.prepare, r.grow);
    case -5:
        return Variable_Global_GetVar(r.id, r.index, out, r.prepare, r.grow);
    // For scopes -6 and -8, an id from 100000 that names a declared global reads the global first.
    // Scope -8 then tries the locals map, making the scope through VM_Locals if needed. Scope -6
    // uses a built-in's getter for ids from g_nStartGlobalVariables to builtin_numb below 10000.
    // Everything else reads from self.
    case -6:
    case -8:
        if (r.id >= 100000 && Variable_Global_Declared(r.id)) return Variable_Global_GetVar(r.id, r.index, out, r.prepare, r.grow);
        if (r.scope == -8 && r.id >= 100000 && VM_Locals(exec) != nullptr) {
            RValue* cell = exec->pLocals->InternalGetVXVar(r.id);
            if (GET_RValue(out, cell, exec->pLocals, r.index, r.prepare, r.grow)) return true;
        }
        if (r.scope == -6 && r.id < 10000 && r.id >= g_nStartGlobalVariables && r.id < builtin_numb &&
            builtin_variables[r.id].f_getroutine != nullptr)
            return builtin_variables[r.id].f_getroutine(reinterpret_cast<CInstance*>(exec->pSelf), r.index, out);
        return exec->pSelf != nullptr && Variable_GetValue_Direct(exec->pSelf, r.id, r.index, out, r.prepare, r.grow);
    case -7: {
        VXObjectBase* locals = VM_Locals(exec);
        if (locals == nullptr) return false;
        RValue* cell = LocalCell(locals, r.id, true);
        // A prepared access turns a local that is not an array into a fresh array, marked by
        // Array_SetOwner, before the element read.
        if (r.prepare && KIND_RValue(cell) != VALUE_ARRAY) {
            FREE_RValue(cell);
            cell->pArray = ARRAY_RefAlloc();
            cell->flags = 0;
            cell->kind = VALUE_ARRAY;
            Array_SetOwner(cell->pArray);
        }
        return GET_RValue(out, cell, locals, r.index, r.prepare, r.grow);
    }
    case -9: {
        bool ignore = false;
        VXObjectBase* obj = ObjectOf(r.container, exec, r, ignore);
        // With bad references ignored, an undefined or unset container reads as undefined and
        // counts as done.
        if (ignore) {
            SetUndefined(out);
            return true;
        }
        // A null result from ObjectOf with an object, pointer, undefined or unset container ends
        // as a failure. Any other kind, such as a number or string, is looked up as an instance
        // instead.
        switch (obj == nullptr ? KIND_RValue(&r.container) : VALUE_OBJECT) {
        case VALUE_OBJECT: case VALUE_PTR: case VALUE_UNDEFINED: case VALUE_UNSET: break;
        default: obj = ReadTargetOf(r.container, exec); break;
        }
        if (obj == nullptr) return false;
        return Variable_GetValue_Direct(obj, r.id, r.index, out, r.prepare, r.grow);
    }
    case -10:
        return ReadContainer(exec, r, out);
    case -13: {
        const RValue* cell = ArgumentCell(exec, r.id);
        if (cell == nullptr) return false;
        COPY_RValue(out, cell);
        return true;
    }
    // Scope -14 reads nothing and leaves out unset, so PushVariable reports the variable as not
    // set.
    case -14:
        return true;
    case -15: {
        // Id g_nStartGlobalVariables+1 reads the argument at r.index. Ids from base+2 read
        // argument id-base-2 and index it as an array. Example with base 50: id 52 is argument 0.
        // An argument at or past g_ArgumentCount reads undefined rather than failing.
        const int base = g_nStartGlobalVariables;
        if (r.id == base + 1) {
            if (r.index < 0 || r.index >= g_ArgumentCount) {
                SetUndefined(out);
                return true;
            }
            COPY_RValue(out, &Argument[r.index]);
            return true;
        }
        const int n = r.id - base - 2;
        if (n < 0) return false;
        if (n >= g_ArgumentCount) {
            SetUndefined(out);
            return true;
        }
        return GET_RValue(out, &Argument[n], nullptr, r.index, false, false);
    }
    case -16: {
        VXObjectBase* statics = exec->pCCode != nullptr ? exec->pCCode->GetStatic() : nullptr;
        return statics != nullptr && Variable_GetValue_Direct(statics, r.id, r.index, out, r.prepare, r.grow);
    }
    // -4 names nothing, and DecodeRef maps a refused stack scope to it, so the read fails.
    case -4:
        return false;
    default:
        if (r.scope >= 0 || r.scope == -3 || r.scope == -11 || r.scope == -12 || r.scope < -16)
            return g_targetGet != nullptr && g_targetGet(r.scope, r.id, r.index, out, r.prepare, r.grow);
        return false;
    }
}

// Stores value through the reference; false when the store failed.
bool WriteRef(VMExec* exec, VarRef& r, RValue* value)
{
    switch (r.scope) {
    case -1:
        return exec->pSelf != nullptr && Variable_SetValue_Direct(exec->pSelf, r.id, r.index, value);
    case -2:
        return exec->pOther != nullptr && Variable_SetValue_Direct(exec->pOther, r.id, r.index, value);
    case -5:
        // A global store reports success whatever Variable_Global_SetVar does inside.
        Variable_Global_SetVar(r.id, r.index, value);
        return true;
    case -6:
    case -8:
        if (r.id >= 100000 && Variable_Global_Declared(r.id)) {
            Variable_Global_SetVar(r.id, r.index, value);
            return true;
        }
        // A built-in without a setter is reported here and the store counts as done, so DoPop does
        // not add its read-only message.
        if (r.scope == -6 && r.id < 10000 && r.id >= g_nStartGlobalVariables && r.id < builtin_numb) {
            if (builtin_variables[r.id].f_setroutine == nullptr) {
                VXError("unable to set built in variable %s\n", builtin_variables[r.id].f_name);
                return true;
            }
            return builtin_variables[r.id].f_setroutine(reinterpret_cast<CInstance*>(exec->pSelf), r.index, value);
        }
        return exec->pSelf != nullptr && Variable_SetValue_Direct(exec->pSelf, r.id, r.index, value);
    case -7: {
        VXObjectBase* locals = VM_Locals(exec);
        // Without a locals scope the store is dropped but still counts as done.
        if (locals == nullptr) return true;
        PushContextStack(locals);
        SET_RValue(LocalCell(locals, r.id, true), value, locals, r.index);
        PopContextStack(1);
        return true;
    }
    case -9: {
        bool ignore = false;
        VXObjectBase* obj = ObjectOf(r.container, exec, r, ignore);
        if (ignore) return true;
        if (obj == nullptr) {
            // For a container with no object, a number goes to the target-set hook as an instance
            // number. A pointer store is dropped as done. An object, undefined or unset container
            // fails. Anything else is an unresolved store.
            if (NamesByNumber(r.container))
                return g_targetSet != nullptr && g_targetSet(INT32_RValue(&r.container), r.id, r.index, value);
            switch (KIND_RValue(&r.container)) {
            case VALUE_PTR: return true;
            case VALUE_OBJECT: case VALUE_UNDEFINED: case VALUE_UNSET: return false;
            default: break;
            }
            // A string, array or other value names no object to store into.
            return UnresolvedStore(exec, r, false);
        }
        return Variable_SetValue_Direct(obj, r.id, r.index, value);
    }
    case -10:
        return WriteContainer(exec, r, value);
    case -13: {
        RValue* cell = ArgumentCell(exec, r.id);
        if (cell == nullptr) {
            // A missing argument cell is reported here, with argument number and depth, and the
            // store counts as done.
            VMError(exec, "Unable to find any instance for argument scope '%d / %d'", r.id & 0xFF, (r.id >> 8) & 0xFF);
            return true;
        }
        COPY_RValue(cell, value);
        return true;
    }
    case -15: {
        const int base = g_nStartGlobalVariables;
        if (r.id == base + 1) {
            // Unlike reads, a -15 store outside the argument count fails instead of being dropped.
            if (r.index < 0 || r.index >= g_ArgumentCount) return false;
            SET_RValue(&Argument[r.index], value, nullptr, ARRAY_INDEX_NO_INDEX);
            return true;
        }
        const int n = r.id - base - 2;
        if (n < 0 || n >= g_ArgumentCount) return false;
        SET_RValue(&Argument[n], value, nullptr, r.index);
        return true;
    }
    case -16: {
        VXObjectBase* statics = exec->pCCode != nullptr ? exec->pCCode->GetStatic() : nullptr;
        if (statics == nullptr) return false;
        PushContextStack(statics);
        const bool ok = Variable_SetValue_Direct(statics, r.id, r.index, value);
        PopContextStack(1);
        return ok;
    }
    default:
        // Non-negative scopes go to the target-set hook. Every other scope gets the invalid-object
        // error and counts as done.
        if (r.scope >= 0) return g_targetSet != nullptr && g_targetSet(r.scope, r.id, r.index, value);
        VMError(exec, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope, VarName(r.scope, r.id));
        return true;
    }
}

// Runs a read or store through r; a throw releases the values r popped and the value in hand.
template <typename Access>
bool ReleasingOnThrow(VarRef& r, RValue& value, Access access)
{
    // The values are freed here only on the throw path; after a normal return the caller frees
    // them itself.
    try {
        return access();
    } catch (...) {
        FREE_RValue(&value);
        FREE_RValue(&r.container);
        FREE_RValue(&r.key);
        throw;
    }
}

// Decodes the reference (with the data word only when the immediate bit is set), reads it, frees
// the popped container and key, and pushes exactly one 16-byte value whatever happened. After a
// failure or an unset result that value is undefined, and each case gets its own error.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint8_t* data, VMExec* exec)
{
    VarRef r;
    const bool hasRef = (word & VM_IMMEDIATE_BIT) != 0;
    DecodeRef(word, hasRef ? Peek<uint32_t>(data) : 0, hasRef, sp, r, true, exec, data);
    RValue out;
    SetUnset(&out);
    // Cleared first, so an out-of-range flag left by an earlier access cannot select the
    // out-of-range message.
    g_fIndexOutOfRange = false;
    if (VM_Debugging() && dbg_csol != nullptr)
        dbg_csol->Output("getting variable oind=%d, varind=%d, arrind=%d - global=(%d)(%d) - prepareArray=%d\n", r.scope, r.id,
                         r.index, r.id >= 100000 && Variable_Global_Declared(r.id) ? 1 : 0, 16, r.prepare ? 1 : 0);
    bool ok = ReleasingOnThrow(r, out, [&] { return ReadRef(exec, r, &out); });
    FREE_RValue(&r.container);
    FREE_RValue(&r.key);
    // A read that succeeded but left out unset means the variable has no value yet.
    if (ok && KIND_RValue(&out) == VALUE_UNSET) {
        SetUndefined(&out);
        VMError(exec, "Variable %s.%s(%d, %d) not set before reading it.", "<unknown_object>", VarName(r.scope, r.id), r.id,
                r.index);
    } else if (!ok) {
        FREE_RValue(&out);
        SetUndefined(&out);
        if (g_fIndexOutOfRange)
            VMError(exec, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_nIndexOutOfRange1,
                    g_nIndexOutOfRange2, r.scope, VarName(r.scope, r.id), r.id, r.index);
        else
            VMError(exec, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", r.scope, VarName(r.scope, r.id), r.id, r.index);
    }
    if (VM_Debugging()) {
        char text[160];
        // The index is printed in hex, so ARRAY_INDEX_NO_INDEX shows its raw bits.
        std::snprintf(text, sizeof text, "%s(%d)(%08x) == ", VarName(r.scope, r.id), r.id, static_cast<unsigned>(r.index));
        VM_DebugValue(text, out);
    }
    PushValue(sp, out);
    return sp;
}

// The value of a pop, made from its stack entry by the second type.
bool PopSource(uint32_t word, uint8_t*& sp, RValue* out, VMExec* exec)
{
    // When the first type is a variable, a long stays a 64-bit integer and an undefined entry
    // becomes unset. Otherwise a long becomes a real and undefined is malformed. Ints and bools
    // take 4 bytes, doubles, longs and string pointers 8, values 16. Example: second type int with
    // 7 on top gives the real 7.0 and moves sp up 4.
    const bool below = Type1(word) == VMT_VARIABLE;
    switch (Type2(word)) {
    case VMT_DOUBLE: *out = RealRValue(Peek<double>(sp)); sp += 8; return true;
    case VMT_INT: *out = RealRValue(Peek<int32_t>(sp)); sp += 4; return true;
    case VMT_LONG: {
        const int64_t v = Peek<int64_t>(sp);
        sp += 8;
        *out = below ? Int64RValue(v) : RealRValue(static_cast<double>(v));
        return true;
    }
    case VMT_BOOL: *out = BoolRValue(Peek<int32_t>(sp) != 0); sp += 4; return true;
    case VMT_VARIABLE: *out = PopValue(sp); return true;
    case VMT_STRING: {
        auto* s = Peek<RefString*>(sp);
        sp += 8;
        // A null string pointer becomes a new empty string, so the value always holds a string.
        out->pRefString = s != nullptr ? s : RefString::Create("");
        out->flags = 0;
        out->kind = VALUE_STRING;
        return true;
    }
    case VMT_UNDEFINED:
        if (below) {
            SetUnset(out);
            return true;
        }
        [[fallthrough]];
    default:
        VMError(exec, "Pop :: Execution Engine");
        return false;
    }
}

// A pop with a short first type rearranges the stack instead of storing. When the low byte times 4
// equals the stack size of the second type, the two top entries of that size swap. Then sp moves
// by the signed second byte times 4. Example: size 16 and low byte 4 swap the two top values, and
// a second byte of 8 then moves sp up 32, dropping both.
uint8_t* Reorder(uint32_t word, uint8_t* sp)
{
    const int size = ParamSizeOnStack(Type2(word));
    const int n = 4 * static_cast<int8_t>(word & 0xFF);
    if (size > 0 && n == size) {
        uint8_t tmp[16];
        std::memcpy(tmp, sp, static_cast<size_t>(size));
        std::memmove(sp, sp + size, static_cast<size_t>(size));
        std::memcpy(sp + size, tmp, static_cast<size_t>(size));
    }
    return sp + 4 * static_cast<int8_t>((word >> 8) & 0xFF);
}

// Frees the value at p and leaves undefined in its place, so a later free or read of the same
// entry finds nothing to release.
void ReleaseEntry(uint8_t* p)
{
    RValue v = PeekValue(p);
    FREE_RValue(&v);
    SetUndefined(&v);
    PokeValue(p, v);
}

}  // namespace

// Installs the hooks that ReadRef, WriteRef and DoPushEnv use for scopes outside the fixed ones;
// passing null turns each one off.
void VM_SetTargetHooks(PFUNC_VMTargetGet get, PFUNC_VMTargetSet set, PFUNC_VMWithTargets with)
{
    g_targetGet = get;
    g_targetSet = set;
    g_withTargets = with;
}

// Installs the lookup that LookUpTarget and CallValue use to turn an instance number into an
// object.
void VM_SetTargetLookup(PFUNC_VMFindTarget find)
{
    g_findTarget = find;
}

// ---------------------------------------------------------------------------------------------
// Push and pop

VM_HANDLER(DoPush)
{
    // The first type says what follows the word. A double or long copies 8 bytes from data, and a
    // float, int or bool copies 4. A string pushes a new string from the table by index, and a
    // debug string one from exec's debug strings (null when the index is out of range). A short
    // pushes the signed low 16 bits, and a variable goes through PushVariable. An unknown type
    // pushes nothing.
    switch (Type1(word)) {
    case VMT_DOUBLE:
    case VMT_LONG:
        sp -= 8;
        std::memcpy(sp, data, 8);
        break;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
        sp -= 4;
        std::memcpy(sp, data, 4);
        break;
    case VMT_STRING:
        sp -= 8;
        Poke<RefString*>(sp, StringFromTable(Peek<int32_t>(data)));
        break;
    case VMT_DBGSTRING: {
        const int i = Peek<int32_t>(data);
        RefString* s = nullptr;
        if (exec->pDebugStrings != nullptr && i >= 0 && i < exec->debugStringCount) s = RefString::Create(exec->pDebugStrings[i]);
        sp -= 8;
        Poke<RefString*>(sp, s);
        break;
    }
    case VMT_SHORT:
        sp -= 4;
        Poke<int32_t>(sp, Low16(word));
        break;
    case VMT_VARIABLE:
        PushContextStack(nullptr);
        sp = PushVariable(word, sp, data, exec);
        PopContextStack(1);
        break;
    default:
        break;
    }
    return sp;
}

VM_HANDLER(DoPushLocal)
{
    // Only the id bits of the data word count; the locals scope is implied.
    const int id = static_cast<int>(Peek<uint32_t>(data) & 0x07FFFFFFu);
    VXObjectBase* locals = exec->pLocals;
    // A slot holding a plain value: one 16-byte copy straight from the slot (building the value
    // in parts and storing it whole would stall on the store).
    if (locals != nullptr && locals->m_yyvars != nullptr && static_cast<uint32_t>(id) < locals->m_nvars) {
        const RValue* cell = &locals->m_yyvars[id];
        const uint32_t kind = cell->kind & KIND_MASK;
        // Unset and managed kinds take the slow path, which copies with reference counting and
        // reports an unset local.
        if (kind != VALUE_UNSET && !IsManagedKind(cell->kind)) {
            sp -= 16;
            Copy16(sp, cell);
            return sp;
        }
    }
    RValue v;
    SetUnset(&v);
    if (exec->pLocals != nullptr) {
        // Without a locals scope, or without a cell, the value stays unset and the error below
        // fires.
        if (const RValue* cell = LocalCell(exec->pLocals, id, false)) COPY_RValue(&v, cell);
    }
    if (KIND_RValue(&v) == VALUE_UNSET) {
        SetUndefined(&v);
        VMError(exec, "local variable %s(%d) not set before reading it.", VarName(-7, id), id);
    }
    PushValue(sp, v);
    return sp;
}

VM_HANDLER(DoPushGlobal)
{
    const int id = static_cast<int>(Peek<uint32_t>(data) & 0x07FFFFFFu);
    RValue v;
    SetUnset(&v);
    // Reads the global object's map without creating a cell; a missing global object or cell
    // leaves the value unset for the error.
    if (g_pGlobal != nullptr) {
        if (const RValue* cell = g_pGlobal->InternalReadVXVar(id)) COPY_RValue(&v, cell);
    }
    if (KIND_RValue(&v) == VALUE_UNSET) {
        SetUndefined(&v);
        VMError(exec, "global variable name '%s' index (%d) not set before reading it.", VarName(-5, id), id);
    }
    PushValue(sp, v);
    return sp;
}

VM_HANDLER(DoPushBuiltin)
{
    const int id = static_cast<int>(Peek<uint32_t>(data) & 0x07FFFFFFu);
    // Starts as 0.0, so an id at or past builtin_numb, or a built-in without a getter, still
    // pushes a number. The getter runs with no instance and no index.
    RValue v = RealRValue(0.0);
    if (id >= builtin_numb) VMError(exec, "DoPushBuiltin :: variable index is out of range %d max is %d", id, builtin_numb);
    else if (builtin_variables[id].f_getroutine != nullptr) builtin_variables[id].f_getroutine(nullptr, ARRAY_INDEX_NO_INDEX, &v);
    PushValue(sp, v);
    return sp;
}

VM_HANDLER(DoPushImmediate)
{
    (void)data;
    (void)exec;
    // Pushes the word's low 16 bits as a signed 4-byte int, so word 0x0004FFFE pushes -2.
    sp -= 4;
    Poke<int32_t>(sp, Low16(word));
    return sp;
}

VM_HANDLER(DoPop)
{
    // Only short (a stack reorder), int and variable first types are accepted. For int the value
    // comes off first and the reference after it. For variable the reference comes off first, then
    // the value that lies below it.
    const int t1 = Type1(word);
    if (t1 == VMT_SHORT) return Reorder(word, sp);
    if (t1 != VMT_INT && t1 != VMT_VARIABLE) {
        VMError(exec, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    RValue value;
    SetUndefined(&value);
    const bool hasRef = (word & VM_IMMEDIATE_BIT) != 0;
    const uint32_t ref = hasRef ? Peek<uint32_t>(data) : 0;
    VarRef r;
    if (t1 == VMT_INT) {
        if (!PopSource(word, sp, &value, exec)) return sp;
        DecodeRef(word, ref, hasRef, sp, r, false, exec, data);
        // Reference bit 28 clears bit 1 (mask 2) of the value's flags before the store.
        if (ref & 0x10000000u) value.flags &= ~2u;
    } else {
        DecodeRef(word, ref, hasRef, sp, r, false, exec, data);
        if (Type2(word) == VMT_DELETE) {
            // Deleting: a struct's property by key, or the local test; every other form deletes
            // nothing and answers false. The answer is a 4-byte boolean in every form.
            int answer = 0;
            // The local test answers 1 only when the local's cell exists and holds undefined.
            if (r.scope == -7 && exec->pLocals != nullptr) {
                const RValue* cell = LocalCell(exec->pLocals, r.id, false);
                answer = cell != nullptr && KIND_RValue(cell) == VALUE_UNDEFINED;
            } else if ((r.scope == -9 || r.scope == -10) && KIND_RValue(&r.container) == VALUE_UNSET) {
                JSThrowReferenceError("Cannot find variable to delete");
                VM_Stop(exec);
            } else if (r.scope == -10 && KIND_RValue(&r.container) == VALUE_OBJECT && r.container.pObj != nullptr) {
                std::string name;
                if (KeyName(r.key, name, "could not convert array-style access key to a string")) {
                    RValue out;
                    SetUndefined(&out);
                    VXObjectBase* obj = r.container.pObj;
                    // An object's own delete hook is used when it has one, and its result converts
                    // to the 0 or 1 answer.
                    if (obj->m_deleteProperty != nullptr) obj->m_deleteProperty(obj, &out, name.c_str(), false);
                    else JS_DeleteProperty(obj, &out, name.c_str(), false);
                    answer = JS_ToBoolean(out) ? 1 : 0;
                    FREE_RValue(&out);
                } else {
                    VM_Stop(exec);
                }
            }
            FREE_RValue(&r.container);
            FREE_RValue(&r.key);
            // The answer is pushed, not stored: a delete pops its reference and leaves one int on
            // the stack.
            sp -= 4;
            Poke<int32_t>(sp, answer);
            return sp;
        }
        // Even when the value cannot be made, the popped container and key are released.
        if (!PopSource(word, sp, &value, exec)) {
            FREE_RValue(&r.container);
            FREE_RValue(&r.key);
            return sp;
        }
    }
    g_fIndexOutOfRange = false;
    const bool ok = ReleasingOnThrow(r, value, [&] { return WriteRef(exec, r, &value); });
    // An out-of-range flag is reported even when the store itself returned true.
    if (!ok || g_fIndexOutOfRange) {
        if (g_fIndexOutOfRange)
            VMError(exec, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_nIndexOutOfRange1,
                    g_nIndexOutOfRange2, r.scope, VarName(r.scope, r.id), r.id, r.index);
        else
            VMError(exec, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(r.scope, r.id));
    }
    // r.id stays -1 without a reference word, so those pops are not traced.
    if (VM_Debugging() && exec->pName != nullptr && r.id > 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s == ", VarName(r.scope, r.id));
        VM_DebugValue(text, value);
    }
    // The popped value, container and key are released on every normal path through the store.
    FREE_RValue(&value);
    FREE_RValue(&r.container);
    FREE_RValue(&r.key);
    return sp;
}

VM_HANDLER(DoPopLocalVariable)
{
    const uint32_t ref = Peek<uint32_t>(data);
    // An index or a scope popped from the stack takes the general path, exactly as the debug loop
    // runs it (a popped scope may name a value below it).
    if ((ref & 0xA0000000u) != 0xA0000000u) return DoPop(word, sp, data, exec);
    VXObjectBase* locals = VM_Locals(exec);
    const int id = static_cast<int>(ref & 0x07FFFFFFu);
    // The fast path needs bits 31 and 29 both set (no index, scope from the word) and a slot-array
    // local in range.
    if (locals != nullptr && locals->m_yyvars != nullptr && static_cast<uint32_t>(id) < locals->m_nvars) {
        RValue* slot = &locals->m_yyvars[id];
        uint32_t kind;
        // The kind is read from bytes 12-15 of the top entry without building the value.
        std::memcpy(&kind, sp + 12, 4);
        // Plain values replace plain values with one copy and no collector context.
        if (!IsManagedKind(kind) && !IsManaged(slot)) {
            // Neither side is managed, so one raw 16-byte copy needs no reference counting, and
            // the entry is dropped without release.
            Copy16(slot, sp);
            return sp + 16;
        }
    }
    // On the slow path a plain value over a plain cell is assigned directly; otherwise SET_RValue
    // handles the managed side inside the locals' context entry. Without a locals scope the value
    // is only released.
    RValue value = PopValue(sp);
    if (locals != nullptr) {
        PushContextStack(locals);
        RValue* cell = LocalCell(locals, id, true);
        if (!IsManaged(cell) && !IsManaged(&value)) {
            *cell = value;
        } else {
            SET_RValue(cell, &value, exec->pLocals, ARRAY_INDEX_NO_INDEX);
        }
        PopContextStack(1);
    }
    FREE_RValue(&value);
    return sp;
}

VM_HANDLER(DoPopNull)
{
    // Words from 0xFF000000 up are break instructions; their code is the signed low 16 bits, and
    // DoBreak runs with backUp set.
    if (word >= 0xFF000000u) return DoBreak(word, Low16(word), sp, data, exec, true);
    // Any other word drops the top entry by its first type. A string's reference is released; a
    // value is released, after an unset one raises a reference error. An unknown type leaves the
    // stack alone.
    switch (Type1(word)) {
    case VMT_DOUBLE:
    case VMT_LONG:
        return sp + 8;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
        return sp + 4;
    case VMT_STRING:
        if (auto* s = Peek<RefString*>(sp)) s->dec();
        return sp + 8;
    case VMT_VARIABLE: {
        RValue v = PeekValue(sp);
        if (KIND_RValue(&v) == VALUE_UNSET) JSThrowReferenceError("DoPopNull : Could not find variable");
        ReleaseEntry(sp);
        return sp + 16;
    }
    default:
        return sp;
    }
}

VM_HANDLER(DoDup)
{
    (void)data;
    // Here the type is the whole byte at bits 16-23, and a type above 6 does nothing.
    const int type = static_cast<int>((word >> 16) & 0xFF);
    if (type > 6) return sp;
    // In swap mode (bit 15) the top a entries, a from bits 0-10, move below the next b entries, b
    // from bits 11-14. Each entry is 4 bytes for ints or 16 for values. Example: values with a=1
    // and b=2 put the top value beneath the two under it.
    if (word & 0x8000u) {
        if (type != VMT_INT && type != VMT_VARIABLE) {
            VMError(exec, "Argument type %d currently unhandled by DoDup swap mode", type);
            return sp;
        }
        const size_t size = type == VMT_INT ? 4 : 16;
        const size_t a = (word & 0x7FF) * size, b = ((word >> 11) & 15) * size;
        std::vector<uint8_t> top(sp, sp + a);
        std::memmove(sp, sp + a, b);
        std::memcpy(sp + b, top.data(), a);
        return sp;
    }
    // In duplicate mode the top k entries, where k is the low 15 bits plus one, are pushed again
    // as a block. The stack is grown first so the copy fits with the red zone to spare. Example:
    // low bits 1 on values copies 32 bytes.
    const int k = static_cast<int>(word & 0x7FFF) + 1;
    const size_t size = static_cast<size_t>(ParamSizeOnStack(type));
    const size_t bytes = size * static_cast<size_t>(k);
    sp = CheckForStackResize(sp, exec, static_cast<int>(bytes) + VM_RED_ZONE);
    uint8_t* from = sp;
    sp -= bytes;
    std::memcpy(sp, from, bytes);
    // The raw copies would share ownership, so managed values are replaced by counted copies and
    // strings by new strings with the same text; each entry is then released on its own.
    if (type == VMT_VARIABLE) {
        for (int i = 0; i < k; ++i) {
            RValue v = PeekValue(sp + 16 * i);
            if (IsManaged(&v)) {
                RValue copy;
                SetUndefined(&copy);
                COPY_RValue(&copy, &v);
                PokeValue(sp + 16 * i, copy);
            }
        }
    } else if (type == VMT_STRING) {
        for (int i = 0; i < k; ++i) {
            auto* s = Peek<RefString*>(sp + 8 * i);
            Poke<RefString*>(sp + 8 * i, RefString::Create(s != nullptr && s->m_thing != nullptr ? s->m_thing : ""));
        }
    }
    return sp;
}

// ---------------------------------------------------------------------------------------------
// Comparison

namespace {

// Comparison classes of an operand: the numeric ones compare by value, strings by text and
// references by address.
enum Class { C_DOUBLE, C_INT, C_LONG, C_BOOL, C_STRING, C_REF, C_UNDEF };

// One comparison operand: its class, with the number in d or l, the text in s or the address in
// ref. value holds the same operand as a script value for the relational, in and equality codes,
// and the reader must free it.
struct Side {
    Class cls = C_UNDEF;
    double d = 0;
    int64_t l = 0;
    const char* s = nullptr;
    void* ref = nullptr;
    bool isArray = false;
    RValue value;  // the value form, for the struct-model comparisons; owned
};

// Reads one input of a comparison; false after a malformed kind.
bool ReadSide(int type, uint8_t*& sp, Side& s, VMExec* exec, const char* malformed)
{
    // Pops by type with the same widths as PopSource, and a float widens to a double. A null
    // string pointer is replaced by RefString::Create(nullptr), and s takes that string's m_thing.
    // Any other type reads nothing and leaves the class undefined.
    SetUndefined(&s.value);
    switch (type) {
    case VMT_DOUBLE: s.cls = C_DOUBLE; s.d = Peek<double>(sp); sp += 8; s.value = RealRValue(s.d); return true;
    case VMT_FLOAT: s.cls = C_DOUBLE; s.d = Peek<float>(sp); sp += 4; s.value = RealRValue(s.d); return true;
    case VMT_INT: s.cls = C_INT; s.l = Peek<int32_t>(sp); sp += 4; s.value = RealRValue(static_cast<double>(s.l)); return true;
    case VMT_LONG: s.cls = C_LONG; s.l = Peek<int64_t>(sp); sp += 8; s.value = RealRValue(static_cast<double>(s.l)); return true;
    case VMT_BOOL: s.cls = C_BOOL; s.l = Peek<int32_t>(sp); s.d = static_cast<double>(s.l); sp += 4; s.value = BoolRValue(s.l != 0); return true;
    case VMT_STRING:
    case VMT_DBGSTRING: {
        auto* r = Peek<RefString*>(sp);
        sp += 8;
        s.cls = C_STRING;
        s.value.pRefString = r != nullptr ? r : RefString::Create(nullptr);
        s.value.flags = 0;
        s.value.kind = VALUE_STRING;
        s.s = s.value.pRefString->m_thing;
        return true;
    }
    case VMT_UNDEFINED: s.cls = C_UNDEF; return true;
    case VMT_VARIABLE: {
        s.value = PopValue(sp);
        switch (KIND_RValue(&s.value)) {
        case VALUE_REAL: s.cls = C_DOUBLE; s.d = s.value.val; return true;
        // A script bool compares as a double, not as C_BOOL like the 4-byte bool type.
        case VALUE_BOOL: s.cls = C_DOUBLE; s.d = s.value.val; return true;
        case VALUE_STRING: s.cls = C_STRING; s.s = StringText(&s.value); return true;
        // Arrays become references with isArray set, which TypedCompare refuses for the ordering
        // codes.
        case VALUE_ARRAY: s.cls = C_REF; s.ref = s.value.ptr; s.isArray = true; return true;
        case VALUE_PTR: case VALUE_OBJECT: s.cls = C_REF; s.ref = s.value.ptr; return true;
        case VALUE_UNDEFINED: case VALUE_UNSET: s.cls = C_UNDEF; return true;
        // INT32 and REF values compare as 32-bit integers, INT64 as 64-bit ones.
        case VALUE_INT32: case VALUE_REF: s.cls = C_INT; s.l = s.value.v32; return true;
        case VALUE_INT64: s.cls = C_LONG; s.l = s.value.v64; return true;
        default: VMError(exec, "%s", malformed); return false;
        }
    }
    default:
        return true;
    }
}

bool IsNumber(Class c) { return c == C_DOUBLE || c == C_INT || c == C_LONG || c == C_BOOL; }

// Converts a string to the class of the number it meets; false when it does not convert.
bool StringToClass(const char* text, Class cls, double& d, int64_t& l, bool report)
{
    // A double meets a real parse, a bool a bool parse, and anything else a 64-bit integer parse;
    // report passes through to the converter. A null text never converts.
    bool failed = false;
    if (text == nullptr) return false;
    switch (cls) {
    case C_DOUBLE: d = ConvertStringToDouble(text, report, &failed); return !failed;
    case C_BOOL: { const bool b = ConvertStringToBool(text, report, &failed); l = b; d = b; return !failed; }
    default: l = ConvertStringToInt64(text, report, &failed); d = static_cast<double>(l); return !failed;
    }
}

}  // namespace

namespace {

// Decides codes 0 to 6 with VM_Decide from the left-minus-right difference; VM_Decide defines what
// each code tests. A failed conversion or a mix of classes that cannot be compared answers true
// only for code 4.
bool TypedCompare(int code, Side& l, Side& r, VMExec* exec)
{
    // Codes 1, 2, 5 and 6 order their operands. For them, an array on the right, or an array on
    // the left against anything but undefined, is refused with an error.
    const bool ordering = code == 1 || code == 2 || code == 5 || code == 6;
    if (ordering && ((l.isArray && r.cls != C_UNDEF) || r.isArray)) {
        VMError(exec, "illegal array use");
        return false;
    }
    const double eps = g_QSLMathEpsilon;
    if (IsNumber(l.cls) && IsNumber(r.cls)) {
        // Two integers subtract in wrapping 64-bit arithmetic before the difference becomes a
        // double, so 5 and 3 give 2.0.
        const bool ints = (l.cls == C_INT || l.cls == C_LONG) && (r.cls == C_INT || r.cls == C_LONG);
        if (ints) {
            const int64_t m = static_cast<int64_t>(static_cast<uint64_t>(l.l) - static_cast<uint64_t>(r.l));
            return VM_Decide(code, static_cast<double>(m), eps);
        }
        const double a = (l.cls == C_DOUBLE || l.cls == C_BOOL) ? l.d : static_cast<double>(l.l);
        const double b = (r.cls == C_DOUBLE || r.cls == C_BOOL) ? r.d : static_cast<double>(r.l);
        double m = a - b;
        // A NaN difference: two infinities compare as equal (0), two NaNs as 2*eps apart, and a
        // single NaN answers true only for code 4.
        if (std::isnan(m)) {
            if (std::isinf(a) && std::isinf(b)) m = 0;
            else if (std::isnan(a) && std::isnan(b)) m = 2 * eps;
            else return code == 4;
        }
        return VM_Decide(code, m, eps);
    }
    // A number against a string converts the string to the number's class (an int counts as a
    // long) and compares again. The ordering codes let the converter report a failure.
    if ((IsNumber(l.cls) && r.cls == C_STRING) || (l.cls == C_STRING && IsNumber(r.cls))) {
        Side& num = IsNumber(l.cls) ? l : r;
        Side& str = IsNumber(l.cls) ? r : l;
        double d = 0;
        int64_t n = 0;
        const Class cls = num.cls == C_INT ? C_LONG : num.cls;
        if (!StringToClass(str.s, cls, d, n, ordering)) return code == 4;
        Side conv;
        conv.cls = cls;
        conv.d = d;
        conv.l = n;
        SetUndefined(&conv.value);
        return IsNumber(l.cls) ? TypedCompare(code, l, conv, exec) : TypedCompare(code, conv, r, exec);
    }
    if (l.cls == C_STRING && r.cls == C_STRING) {
        int c;
        // A null text counts as empty. Two empties are equal, and an empty text against a
        // non-empty one differs by 1; otherwise strcmp's sign decides, with no epsilon.
        if (l.s == nullptr || r.s == nullptr) {
            const bool emptyL = l.s == nullptr || *l.s == 0, emptyR = r.s == nullptr || *r.s == 0;
            c = (emptyL && emptyR) ? 0 : 1;
        } else {
            c = std::strcmp(l.s, r.s);
        }
        return VM_Decide(code, static_cast<double>(c), 0.0);
    }
    if (l.cls == C_REF && r.cls == C_REF) {
        // References compare by address, so they are equal only when both name the same object or
        // array.
        const auto a = reinterpret_cast<uintptr_t>(l.ref), b = reinterpret_cast<uintptr_t>(r.ref);
        return VM_Decide(code, a == b ? 0.0 : (a < b ? -1.0 : 1.0), 0.0);
    }
    // Two undefined operands are equal; every other mix answers true only for code 4.
    if (l.cls == C_UNDEF && r.cls == C_UNDEF) return VM_Decide(code, 0.0, 0.0);
    return code == 4;
}

// Runs the script's abstract relational comparison, passing leftFirst through. undefined reports
// an undefined result, which counts as false here.
bool Relational(RValue& a, RValue& b, bool leftFirst, bool& undefined)
{
    RValue out;
    SetUndefined(&out);
    JS_Global_abstractRelationalComparison(out, a, b, leftFirst);
    undefined = KIND_RValue(&out) == VALUE_UNDEFINED;
    const bool truth = !undefined && out.val != 0.0;
    FREE_RValue(&out);
    return truth;
}

}  // namespace

VM_HANDLER(DoSet)
{
    (void)data;
    // The code is bits 8-11: 0-6 typed compare, 7-10 relational, 11 'in', 12-13 loose equality, 14
    // and 15 strict equality.
    const int code = static_cast<int>((word >> 8) & 15);
    if (code >= 1 && code <= 6) {
        // Plain reals compare by the epsilon at once; NaNs and infinities take the general path.
        double l, r;
        int bytes;
        bool var;
        // PlainReals gets the word with the code bits masked, and bytes is the space the two
        // operands take. Moving sp up by bytes-4 replaces both operands with the one 4-byte
        // result.
        if (PlainReals(word & ~0xF00u, sp, l, r, bytes, var) && std::isfinite(l - r)) {
            sp += bytes - 4;
            Poke<int32_t>(sp, VM_Decide(code, l - r, g_QSLMathEpsilon) ? 1 : 0);
            return sp;
        }
    }
    Side r, l;
    // The right operand is on top, so it is read first; a failure on the left still frees the
    // right one.
    if (!ReadSide(Type1(word), sp, r, exec, "DoSet :1: Malformed variable")) return sp;
    if (!ReadSide(Type2(word), sp, l, exec, "DoSet :2: Malformed variable")) {
        FREE_RValue(&r.value);
        return sp;
    }
    bool result = false;
    // Unset operands are noted before comparing, and codes 7 and up throw a reference error for
    // them.
    const bool unsetL = KIND_RValue(&l.value) == VALUE_UNSET, unsetR = KIND_RValue(&r.value) == VALUE_UNSET;
    try {
    if (code <= 6) {
        result = TypedCompare(code, l, r, exec);
    } else if (code <= 10) {
        if (unsetL || unsetR) {
            JSThrowReferenceError("could not find lhs variable on assignment");
        } else {
            bool undefined = false;
            switch (code) {
            // Codes 7 and 10 evaluate left before right, while 8 and 9 swap the operands. 9 and 10
            // negate the result, and an undefined relational result makes them false as well.
            case 7: result = Relational(l.value, r.value, true, undefined); break;
            case 8: result = Relational(r.value, l.value, false, undefined); break;
            case 9: result = !Relational(r.value, l.value, false, undefined) && !undefined; break;
            default: result = !Relational(l.value, r.value, true, undefined) && !undefined; break;
            }
        }
    } else if (code == 11) {
        if (unsetL) JSThrowReferenceError("could not find variable before 'in'");
        else if (unsetR) JSThrowReferenceError("could not find variable after 'in'");
        else if (KIND_RValue(&r.value) != VALUE_OBJECT || r.value.pObj == nullptr)
            JSThrowTypeError("right-hand side of in operator must be an object");
        else if (KIND_RValue(&l.value) != VALUE_STRING || StringText(&l.value) == nullptr)
            JSThrowTypeError("could not convert left-hand side of in operator to a string");
        else {
            // 'in' finds the name's slot once and walks the prototype chain until some object
            // holds a cell for it; a name with no slot is never found.
            const int id = Code_Variable_Find_Slot_From_Name(r.value.pObj, StringText(&l.value));
            for (VXObjectBase* o = r.value.pObj; o != nullptr && !result; o = o->m_prototype)
                result = id >= 0 && o->InternalReadVXVar(id) != nullptr;
        }
    } else if (code <= 13) {
        if (unsetL) JSThrowReferenceError("could not find variable before comparison");
        else if (unsetR) JSThrowReferenceError("could not find variable after comparison");
        else {
            RValue out;
            SetUndefined(&out);
            JS_Global_abstractEqualityComparison(&out, l.value, r.value);
            // Code 12 is true when loose equality holds and 13 when it does not; 14 and 15 do the
            // same for strict equality.
            result = (out.val != 0.0) == (code == 12);
        }
    } else {
        if (unsetL) JSThrowReferenceError("could not find variable before '==='/'!=='");
        else if (unsetR) JSThrowReferenceError("could not find variable after '==='/'!=='");
        else result = JS_Global_abstractStrictEqualityComparison(l.value, r.value) == (code == 14);
    }
    } catch (...) {
        // Both operand values are released before the exception goes on.
        FREE_RValue(&l.value);
        FREE_RValue(&r.value);
        throw;
    }
    FREE_RValue(&l.value);
    FREE_RValue(&r.value);
    sp -= 4;
    Poke<int32_t>(sp, result ? 1 : 0);
    return sp;
}

// ---------------------------------------------------------------------------------------------
// Branches

namespace {
inline int32_t BranchTarget(uint32_t word, VMExec* exec, const uint8_t* data)
{
    // Offsets count from the branch instruction itself (data points just past its word) and are in
    // words: the low 23 bits, sign-extended, times 4. Example: low bits 0x7FFFFE mean -2, a jump 8
    // bytes back.
    const int32_t self = static_cast<int32_t>(data - 4 - exec->pCode);
    return self + 4 * (static_cast<int32_t>(word << 9) >> 9);
}
}  // namespace

VM_HANDLER(DoBranch)
{
    VM_Jump(exec, BranchTarget(word, exec, data));
    return sp;
}

VM_HANDLER(DoBranchTrue)
{
    // Both conditional branches pop the 4-byte condition whether or not they jump.
    if (PopInt(sp) != 0) VM_Jump(exec, BranchTarget(word, exec, data));
    return sp;
}

VM_HANDLER(DoBranchFalse)
{
    if (PopInt(sp) == 0) VM_Jump(exec, BranchTarget(word, exec, data));
    return sp;
}

// ---------------------------------------------------------------------------------------------
// Calls

namespace {

// The argc arguments at sp move down to make room for those missing up to declared, which read
// undefined; the new stack pointer. The stack already has the room.
inline uint8_t* AddMissingArguments(uint8_t* sp, int argc, int declared)
{
    // Example: argc 1 and declared 3 move the one argument 32 bytes down, and slots 1 and 2 then
    // read undefined.
    const int missing = declared - argc;
    std::memmove(sp - 16 * missing, sp, 16 * static_cast<size_t>(argc));
    sp -= 16 * missing;
    for (int i = argc; i < declared; ++i) {
        RValue u;
        SetUndefined(&u);
        PokeValue(sp + 16 * i, u);
    }
    return sp;
}

}  // namespace

// Enters a script call. The argc arguments at sp become the callee's arguments, padded to its
// declared count, and a VMStackFrame written just below them saves the caller's state. The frame's
// address is returned as the new stack pointer, and execution goes on in the callee's buffer at
// its start offset.
uint8_t* DoCallScript(CScript* script, int argc, uint8_t* sp, VMExec* exec, VXObjectBase* locals)
{
    if (script == nullptr) {
        VMError(exec, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->m_pCode;
    // A script without bytecode releases its arguments and leaves one undefined result: a new push
    // when there were none, else in the last argument's slot.
    if (code == nullptr || code->m_pVM == nullptr) {
        for (int i = 0; i < argc; ++i) ReleaseEntry(sp + 16 * i);
        if (argc == 0) {
            RValue u;
            SetUndefined(&u);
            PushValue(sp, u);
        }
        // The call's place holds one undefined result.
        return sp + 16 * (argc > 0 ? argc - 1 : 0);
    }
    VMBuffer* buffer = code->m_pVM;
    if (VM_Tracing() && dbg_csol != nullptr) dbg_csol->Output("script call = %s\n", script->m_pName ? script->m_pName : "<script>");
    if (VM_Debugging() && dbg_csol != nullptr && code->m_pSource != nullptr && *code->m_pSource != '\0')
        dbg_csol->Output("%s\n", code->m_pSource);
    // The buffer must accept the start offset or validate cleanly now; a buffer already refused
    // (validated < 0) is refused again without another check.
    if (!buffer->AcceptedAt(static_cast<int>(code->m_isScript)) &&
        (buffer->validated < 0 || !buffer->Validate(g_nVMStrings, static_cast<int>(code->m_isScript)).empty())) {
        VMError(exec, "bytecode of %s refused", code->m_pName ? code->m_pName : "<code>");
        return sp;
    }
    const int declared = code->m_numArgs;
    const int missing = declared > argc ? declared - argc : 0;
    // The red zone does not cover thousands of missing arguments: grow to fit them and the frame.
    sp = CheckForStackResize(sp, exec, 16 * missing + static_cast<int>(sizeof(VMStackFrame)) + VM_RED_ZONE);
    // Growing the stack can stop the activation, and then no frame is written.
    if (VM_Stopped(exec)) return sp;
    if (missing > 0) sp = AddMissingArguments(sp, argc, declared);
    const int n = argc + missing;
    uint64_t pad = 0;
    // When sp is off by 4 from 8-byte alignment, the arguments move 4 bytes down and the pad is
    // recorded in the frame.
    if (reinterpret_cast<uintptr_t>(sp) & 7) {
        std::memmove(sp - 4, sp, 16 * static_cast<size_t>(n));
        sp -= 4;
        pad = 4;
    }
    auto* frame = reinterpret_cast<VMStackFrame*>(sp - sizeof(VMStackFrame));
    frame->marker = VM_FRAME_MARKER;
    frame->returnOffset = exec->offs;
    frame->callerArgCount = g_ArgumentCount;
    // Caller pointers into the stack are saved as offsets from its top, with -1 meaning no frame;
    // self, other, code and buffer are saved as pointers.
    frame->callerFrame = exec->pBP != nullptr ? exec->OffsetFromTop(exec->pBP) : -1;
    frame->callerLocalsSupplied = exec->localsSupplied;
    frame->callerArgs = exec->OffsetFromTop(exec->pArgs);
    frame->callerSelf = exec->pSelf;
    frame->callerOther = exec->pOther;
    frame->callerCode = exec->pCCode;
    frame->callerBuffer = exec->pBuffer;
    frame->callerDebugInfo = exec->pDebugInfo;
    frame->callerSource = exec->pSource;
    frame->callerName = exec->pName;
    frame->pTryInfo = nullptr;
    frame->callerLocals = exec->pLocals;
    // The self's prototype is saved here because code flagged with the top bit replaces it with
    // its statics below.
    frame->savedPrototype = exec->pSelf != nullptr ? exec->pSelf->m_prototype : nullptr;
    frame->alignPad = pad;
    frame->reserved = 0;
    exec->pCCode = code;
    exec->pBuffer = buffer;
    exec->pCode = buffer->pCode;
    exec->bufferSize = buffer->size;
    exec->pDebugInfo = code->m_pVMDebugInfo;
    exec->pSource = code->m_pSource;
    exec->pName = code->m_pName;
    exec->offs = static_cast<int32_t>(code->m_isScript);
    // A start offset outside the buffer, or one not word-aligned, becomes the buffer's end.
    if (exec->offs < 0 || exec->offs > exec->bufferSize || (exec->offs & 3)) exec->offs = exec->bufferSize;
    exec->pBP = frame;
    exec->pArgs = reinterpret_cast<RValue*>(sp);
    exec->argCount = n;
    Argument = exec->pArgs;
    g_ArgumentCount = n;
    // The array owner becomes the callee's self, stored as an integer.
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(exec->pSelf));
    if ((code->m_flags & 0x80000000u) && exec->pSelf != nullptr) exec->pSelf->m_prototype = code->GetStatic();
    // The handler and index tables are taken after convertBuffer, and nextIndex comes from the
    // index entry of the start word.
    buffer->convertBuffer();
    exec->pHandlers = buffer->pHandlers;
    exec->pIndex = buffer->pIndex;
    exec->nextIndex = exec->pIndex[exec->offs / 4];
    // With flag 4 the code gets no locals scope, yet counts as supplied, so none is made on first
    // use.
    if (code->m_flags & 4u) {
        exec->pLocals = nullptr;
        exec->localsSupplied = 1;
    } else if (locals != nullptr) {
        exec->pLocals = locals;
        exec->localsSupplied = 1;
    } else {
        // Made on first use (VM_Locals): most calls never touch a local.
        exec->pLocals = nullptr;
        exec->localsSupplied = 0;
    }
    // retCount counts the nested frames of this activation; DoRet and DoExit end the whole
    // activation only when it is 0.
    exec->retCount += 1;
    return reinterpret_cast<uint8_t*>(frame);
}

namespace {

// After a native call: the count arguments at args are released, and the result takes the last
// one's place (place is where the arguments began before any alignment move).
uint8_t* PlaceResult(uint8_t* args, uint8_t* place, int count, RValue& result)
{
    // Example: with count 2 and place P, the result lands at P+16, the higher argument's slot, and
    // that address is returned. During an exception unwind the result is dropped and place is
    // returned.
    for (int i = 0; i < count; ++i) ReleaseEntry(args + 16 * i);
    if (g_fDoExceptionUnwind) {
        FREE_RValue(&result);
        return place;
    }
    if (VM_Debugging()) VM_DebugValue("result == ", result);
    uint8_t* slot = place + 16 * static_cast<size_t>(count - 1);
    PokeValue(slot, result);
    return slot;
}

// Calls built-in function id with the n arguments at sp; the result takes the last one's place.
uint8_t* CallBuiltin(int id, int n, uint8_t* sp, VMExec* exec, bool library)
{
    // An unknown id, or a table entry without a function, is reported without touching the
    // arguments.
    if (id < 0 || id >= the_numb || the_functions[id].function == nullptr) {
        VMError(exec, "call of unknown built-in function %d", id);
        return sp;
    }
    // With no arguments a single undefined is pushed, so the result has a slot to take.
    if (n == 0) {
        RValue u;
        SetUndefined(&u);
        PushValue(sp, u);
    }
    // Natives read the arguments as an array of values: it must be aligned.
    uint8_t* const place = sp;
    if (reinterpret_cast<uintptr_t>(sp) & 7) {
        // The move covers at least one entry, which is the pushed undefined when n is 0.
        std::memmove(sp - 4, sp, 16 * static_cast<size_t>(n > 0 ? n : 1));
        sp -= 4;
    }
    auto* args = reinterpret_cast<RValue*>(sp);
    RValue result;
    SetUndefined(&result);
    BuiltinFunctionEntry* entry = &the_functions[id];
    {
        // The function scope and stack trace entry last only for the call. Library calls also sit
        // inside a null context entry, which PopOnExit removes even when the function throws.
        CurrentFunctionScope scope(entry, args, n);
        SVXStackTrace trace(entry->name);
        trace.line = -1;
        if (library) PushContextStack(nullptr);
        struct PopOnExit {
            bool on;
            ~PopOnExit() { if (on) PopContextStack(1); }
        } pop{library};
        try {
            entry->function(result, reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther), n, args);
        } catch (...) {
            // The arguments are this instruction's operands: they go before the exception does.
            g_pCurrentExec = exec;
            for (int i = 0; i < n; ++i) ReleaseEntry(sp + 16 * i);
            FREE_RValue(&result);
            throw;
        }
    }
    // g_pCurrentExec is set back to exec on both the normal and the throwing path.
    g_pCurrentExec = exec;
    return PlaceResult(reinterpret_cast<uint8_t*>(args), place, n > 0 ? n : 1, result);
}

}  // namespace

namespace {

// A call that native code runs on the argument array: a method object or an extension function.
struct NativeCall {
    // method is set for a method object call, with self as its receiver; extension is the
    // extension function number, used when method is null.
    CScriptRef* method;
    VXObjectBase* self;
    int extension;
};

// Runs the call on the n arguments at sp; the result takes the last argument's place (or is
// pushed when there are none). The arguments are released however the call ends.
uint8_t* CallNative(const NativeCall& call, int n, uint8_t* sp, VMExec* exec)
{
    if (n == 0) {
        RValue u;
        SetUndefined(&u);
        PushValue(sp, u);
    }
    const int count = n > 0 ? n : 1;
    uint8_t* const place = sp;
    // Natives read the arguments as an array of values: it must be aligned.
    if (reinterpret_cast<uintptr_t>(sp) & 7) {
        std::memmove(sp - 4, sp, 16 * static_cast<size_t>(count));
        sp -= 4;
    }
    auto* args = reinterpret_cast<RValue*>(sp);
    RValue result;
    SetUndefined(&result);
    try {
        // The context entry is pushed inside the try, and Pop's destructor removes it however the
        // call ends.
        PushContextStack(nullptr);
        struct Pop {
            ~Pop() { PopContextStack(1); }
        } pop;
        // A method object runs through Call_ScriptRef with both the chosen self and the running
        // self; otherwise the extension function gets self and other.
        if (call.method != nullptr) Call_ScriptRef(call.self, exec->pSelf, &result, call.method, n, args);
        else Extension_Call_DLL_Function(reinterpret_cast<CInstance*>(exec->pSelf), reinterpret_cast<CInstance*>(exec->pOther),
                                         call.extension, n, args, &result);
    } catch (...) {
        g_pCurrentExec = exec;
        for (int i = 0; i < count; ++i) ReleaseEntry(sp + 16 * i);
        FREE_RValue(&result);
        throw;
    }
    g_pCurrentExec = exec;
    return PlaceResult(sp, place, count, result);
}

// The user variable of a method object named name, or null. Ids are looked up on each call: a
// new load numbers the names afresh.
const RValue* MethodProperty(CScriptRef* method, const char* name)
{
    const int id = Code_Variable_Find_Slot_From_Name(method, name);
    return id < 0 ? nullptr : method->InternalReadVXVar(id);
}

// A bound method's bound arguments ("[[BoundArgs]]": a struct whose slot 1 holds the array) go in
// front of the n pushed ones, which n then counts too.
uint8_t* PushBoundArguments(CScriptRef* method, int& n, uint8_t* sp, VMExec* exec)
{
    // Only a method whose bound self is an object has bound arguments. Any missing link in the
    // chain leaves the stack and n unchanged.
    if (KIND_RValue(&method->m_boundThis) != VALUE_OBJECT) return sp;
    const RValue* bound = MethodProperty(method, "[[BoundArgs]]");
    if (bound == nullptr || KIND_RValue(bound) != VALUE_OBJECT || bound->pObj == nullptr) return sp;
    const RValue* list = bound->pObj->InternalReadVXVar(1);
    if (list == nullptr || KIND_RValue(list) != VALUE_ARRAY || list->pArray == nullptr) return sp;
    const RefDynamicArrayOfRValue* array = list->pArray;
    const int k = array->length;
    if (k <= 0) return sp;
    sp = CheckForStackResize(sp, exec, 16 * k + VM_RED_ZONE);
    if (VM_Stopped(exec)) return sp;
    // Pushed last to first, so the first bound argument ends at sp, ahead of the pushed ones.
    // Example: bound [a, b] with pushed x gives a, b, x from sp, and n grows from 1 to 3.
    for (int i = k - 1; i >= 0; --i) {
        RValue v;
        SetUndefined(&v);
        COPY_RValue(&v, &array->m_Array[i]);
        PushValue(sp, v);
    }
    n += k;
    return sp;
}

// A method's interpreted script runs as a frame of this activation: its locals scope links to the
// method's enclosing scope, its arguments reach the method's "length" (at most the 8,191 a code
// entry can declare) and it runs on self.
uint8_t* CallMethodScript(CScriptRef* method, VXObjectBase* self, int n, uint8_t* sp, VMExec* exec)
{
    CScript* script = method->m_callScript;
    CCode* code = script->m_pCode;
    const RValue* lengthCell = MethodProperty(method, "length");
    const double length = lengthCell != nullptr ? REAL_RValue(lengthCell) : 0;
    // length is clamped to 0 through 0x1FFF, so a length of 20000 declares 8191 and a negative or
    // missing one declares 0.
    const int declared = length > 0x1FFF ? 0x1FFF : length > 0 ? static_cast<int>(length) : 0;
    if (declared > n) {
        sp = CheckForStackResize(sp, exec, 16 * (declared - n) + VM_RED_ZONE);
        if (VM_Stopped(exec)) return sp;
        sp = AddMissingArguments(sp, n, declared);
        n = declared;
    }
    VXObjectBase* locals = nullptr;
    // A locals scope is made only for code that has bytecode and is not flagged 4. It links to the
    // method's scope through m_prototype, which ArgumentCell also follows.
    if (code != nullptr && code->m_pVM != nullptr && (code->m_flags & 4u) == 0) {
        locals = VXAllocLocalStackNew(static_cast<int>(code->m_numLocals));
        if (KIND_RValue(&method->m_scope) == VALUE_OBJECT) locals->m_prototype = method->m_scope.pObj;
    }
    // The frame is written with self already chosen, so a constructor's prototype link is set on
    // the object it constructs and put back on it at the return; the frame keeps the caller's self.
    VXObjectBase* const callerSelf = exec->pSelf;
    VMStackFrame* const callerFrame = exec->pBP;
    // Frees the new locals scope; it runs only when the call never became a frame.
    auto dropLocals = [&]() {
        if (locals == nullptr) return;
        RemoveGCRoot(locals);
        VXObjectBase::Free(locals, false);
    };
    exec->pSelf = self;
    uint8_t* next = nullptr;
    try {
        next = DoCallScript(script, n, sp, exec, locals);
    } catch (...) {
        if (exec->pBP == callerFrame) {
            exec->pSelf = callerSelf;
            dropLocals();
        }
        throw;
    }
    // When no frame was entered, self goes back and the scope is dropped. Otherwise the frame's
    // saved self is replaced with the caller's, because exec->pSelf already held the method's self
    // when DoCallScript wrote the frame.
    if (exec->pBP == callerFrame || reinterpret_cast<uint8_t*>(exec->pBP) != next) {
        exec->pSelf = callerSelf;
        dropLocals();
        return next;
    }
    exec->pBP->callerSelf = callerSelf;
    // localsSupplied becomes 2 when the code has flag 2, else 0, even though a scope was supplied.
    if (locals != nullptr) exec->localsSupplied = (code->m_flags & 2u) != 0 ? 2 : 0;
    return next;
}

// Call of a value: the callee and the self for the call on top of the n arguments.
uint8_t* CallValue(int n, uint8_t* sp, VMExec* exec)
{
    struct Held {
        RValue callee, self;
        ~Held()
        {
            FREE_RValue(&callee);
            FREE_RValue(&self);
        }
    } held{PopValue(sp), PopValue(sp)};
    // A call that cannot be made: its arguments go first, undefined stands for the result, then
    // the error is raised (with errors suppressed the activation stops).
    auto dropArguments = [&]() {
        // Releases the n arguments and leaves one undefined in the last argument's place, or as a
        // new entry when n is 0.
        for (int i = 0; i < n; ++i) ReleaseEntry(sp + 16 * i);
        RValue u;
        SetUndefined(&u);
        sp += 16 * static_cast<size_t>(n);
        PushValue(sp, u);
    };
    switch (KIND_RValue(&held.callee)) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: {
        // A number naming a built-in function or a script becomes its method.
        const int index = INT32_RValue(&held.callee);
        // The valid numbers are built-in ids below the_numb and script ids from 100000 that have
        // script data; 100003 names script 3.
        if (!((index >= 0 && index < the_numb) || (index >= 100000 && Script_Data(index - 100000) != nullptr))) {
            dropArguments();
            VXError("attempting to call invalid function with script index %d", index);
            VM_Stop(exec);
            return sp;
        }
        RValue method;
        SetUndefined(&method);
        Method_FromIndex(method, index, nullptr);
        FREE_RValue(&held.callee);
        held.callee = method;
        break;
    }
    default:
        break;
    }
    if (KIND_RValue(&held.callee) != VALUE_OBJECT || held.callee.pObj == nullptr ||
        held.callee.pObj->m_kind != OBJECT_KIND_SCRIPTREF) {
        dropArguments();
        // An unset callee raises a reference error. Any other kind raises a type error, unless bad
        // references are ignored, in which case the call yields undefined and the activation goes
        // on.
        if (KIND_RValue(&held.callee) == VALUE_UNSET) JSThrowReferenceError("Invalid callv target");
        else if (!g_fJSIgnoreBadRefs) JSThrowTypeError("Invalid callv target #2");
        else return sp;
        VM_Stop(exec);
        return sp;
    }
    auto* method = static_cast<CScriptRef*>(held.callee.pObj);
    // Self: the method's bound self, else the value given with the call (an object, or the one its
    // number names), else the running self; a native function that was given a number naming
    // nothing runs with none.
    VXObjectBase* self = exec->pSelf;
    switch (KIND_RValue(&held.self)) {
    case VALUE_OBJECT: case VALUE_PTR:
        if (held.self.pObj != nullptr) self = held.self.pObj;
        break;
    case VALUE_UNDEFINED: case VALUE_UNSET:
        break;
    default:
        // A bound self takes precedence over a number, so the number is never looked up.
        if (KIND_RValue(&method->m_boundThis) == VALUE_OBJECT) break;
        if (VXObjectBase* found = g_findTarget != nullptr ? g_findTarget(INT32_RValue(&held.self), exec->pSelf, exec->pOther)
                                                          : nullptr)
            self = found;
        else if (method->m_callScript == nullptr) {
            VXError("Unable to get object for index %d\n", INT32_RValue(&held.self));
            self = nullptr;
        }
        break;
    }
    sp = PushBoundArguments(method, n, sp, exec);
    if (VM_Stopped(exec)) return sp;
    // An interpreted method uses its bound self when it has one; a native one gets the self chosen
    // above.
    if (method->m_callScript != nullptr) {
        if (KIND_RValue(&method->m_boundThis) == VALUE_OBJECT) self = method->m_boundThis.pObj;
        return CallMethodScript(method, self, n, sp, exec);
    }
    return CallNative(NativeCall{method, self, 0}, n, sp, exec);
}

}  // namespace

VM_HANDLER(DoCallRIR)
{
    // The data word holds the script id with 100000 added, and the word's low 16 bits count the
    // arguments.
    const int id = Peek<int32_t>(data);
    return DoCallScript(Script_Data(id - 100000), static_cast<int>(word & 0xFFFF), sp, exec, nullptr);
}

VM_HANDLER(DoCallLibrary)
{
    // The same built-in call as DoCall's, but inside a null context entry.
    return CallBuiltin(Peek<int32_t>(data), static_cast<int>(word & 0xFFFF), sp, exec, true);
}

VM_HANDLER(DoCall)
{
    const int n = static_cast<int>(word & 0xFFFF);
    // With an int type the data word picks the callee: 499999 takes the script id from the first
    // argument, 100000 to 500000 name scripts, ids above 500000 are extension functions (id minus
    // 500000), and anything lower is a built-in. A variable type calls the value on the stack.
    if (Type1(word) == VMT_INT) {
        const int id = Peek<int32_t>(data);
        if (id == 499999) {
            if (n < 1) {
                VMError(exec, "call to non-existent script\n");
                return sp;
            }
            // The first argument, the script id, is released and skipped, so the script sees n-1
            // arguments starting one entry up.
            RValue first = PeekValue(sp);
            const int script = INT32_RValue(&first);
            ReleaseEntry(sp);
            return DoCallScript(Script_Data(script - 100000), n - 1, sp + 16, exec, nullptr);
        }
        if (id >= 100000 && id <= 500000) return DoCallScript(Script_Data(id - 100000), n, sp, exec, nullptr);
        if (id > 500000) return CallNative(NativeCall{nullptr, nullptr, id - 500000}, n, sp, exec);
        return CallBuiltin(id, n, sp, exec, false);
    }
    if (Type1(word) == VMT_VARIABLE) return CallValue(n, sp, exec);
    VMError(exec, "DoCall :: Execution Engine type error");
    return sp;
}

// ---------------------------------------------------------------------------------------------
// Returns

VM_HANDLER(DoRet)
{
    (void)data;
    // A negative retCount stops the return with an error and leaves the stack as it is.
    if (exec->retCount < 0) {
        VMError(exec, "unbalanced return count");
        return sp;
    }
    int t = Type1(word);
    // A short return first pushes undefined, then returns it as a value.
    if (t == VMT_SHORT) {
        RValue u;
        SetUndefined(&u);
        PushValue(sp, u);
        t = VMT_VARIABLE;
    }
    // The value becomes a whole script value, so any width returns the same way.
    RValue v;
    switch (t) {
    case VMT_DOUBLE: v = RealRValue(Peek<double>(sp)); sp += 8; break;
    case VMT_FLOAT: v = RealRValue(Peek<float>(sp)); sp += 4; break;
    case VMT_INT: v = RealRValue(Peek<int32_t>(sp)); sp += 4; break;
    case VMT_LONG: v = Int64RValue(Peek<int64_t>(sp)); sp += 8; break;
    case VMT_BOOL: v = BoolRValue(Peek<int32_t>(sp) != 0); sp += 4; break;
    case VMT_STRING: {
        auto* s = Peek<RefString*>(sp);
        sp += 8;
        v.pRefString = s != nullptr ? s : RefString::Create("");
        v.flags = 0;
        v.kind = VALUE_STRING;
        break;
    }
    case VMT_VARIABLE: v = PopValue(sp); break;
    default: SetUndefined(&v); break;
    }
    // At depth 0 the activation ends: offs and nextIndex move to the buffer's end, endIndex is set
    // one below the old nextIndex, and the value stays on the stack as the result.
    if (exec->retCount == 0) {
        exec->endIndex = exec->nextIndex - 1;
        exec->endedByReturn = true;
        exec->offs = exec->bufferSize;
        exec->nextIndex = exec->pIndex != nullptr ? exec->pIndex[exec->bufferSize / 4] : 0;
        PushValue(sp, v);
        return sp;
    }
    // Otherwise kept values are released, PerformReturn leaves the callee's frame, and the value
    // is pushed onto the caller's stack.
    VM_ReleaseKept(exec, sp);
    sp = PerformReturn(sp, exec);
    PushValue(sp, v);
    return sp;
}

VM_HANDLER(DoExit)
{
    (void)word;
    (void)data;
    // Like DoRet without a value: at depth 0 the activation ends with nothing pushed and
    // endedByReturn left as it was, while a nested exit gives the caller undefined.
    if (exec->retCount == 0) {
        exec->endIndex = exec->nextIndex - 1;
        exec->offs = exec->bufferSize;
        exec->nextIndex = exec->pIndex != nullptr ? exec->pIndex[exec->bufferSize / 4] : 0;
        return sp;
    }
    VM_ReleaseKept(exec, sp);
    sp = PerformReturn(sp, exec);
    RValue u;
    SetUndefined(&u);
    PushValue(sp, u);
    return sp;
}

// ---------------------------------------------------------------------------------------------
// With-blocks. Records, lowest address first: single {0, other, self}; two {second, 0, other,
// self}; list {-1, cursor, list, other, self}.

namespace {

struct WithRecord {
    // A single record takes 24 bytes: a zero word, then the saved other and self.
    static uint8_t* PushSingle(uint8_t* sp, VXObjectBase* other, VXObjectBase* self)
    {
        sp -= 24;
        Poke<uint64_t>(sp, 0);
        Poke(sp + 8, other);
        Poke(sp + 16, self);
        return sp;
    }
};

}  // namespace

VM_HANDLER(DoPushEnv)
{
    // self and other are saved for the record before either changes, and blockEnd is the branch
    // target past the block.
    VXObjectBase* savedSelf = exec->pSelf;
    VXObjectBase* savedOther = exec->pOther;
    const int32_t blockEnd = BranchTarget(word, exec, data);
    // With bit 23 the object comes from the stack and must be an object. It becomes self and the
    // old self becomes other.
    if (word & 0x800000u) {
        RValue v = PopValue(sp);
        if (KIND_RValue(&v) != VALUE_OBJECT || v.pObj == nullptr) {
            FREE_RValue(&v);
            VMError(exec, "FOo");
            // With errors suppressed the activation has stopped; nothing reads a record.
            return sp;
        }
        sp = WithRecord::PushSingle(sp, savedOther, savedSelf);
        exec->pOther = savedSelf;
        exec->pSelf = v.pObj;
        FREE_RValue(&v);
        return sp;
    }
    int target = PopInt(sp);
    std::vector<VXObjectBase*> targets;
    bool skip = false;
    // A stack scope of -9 is honoured only where validation allowed it at this instruction, as in
    // DecodeRef; otherwise it names nothing.
    if (target == -9 && !VM_StackScopeAllowed(exec->pBuffer, static_cast<int32_t>(data - 4 - exec->pCode))) target = -4;
    if (target == -9) {
        RValue v = PopValue(sp);
        switch (KIND_RValue(&v)) {
        case VALUE_OBJECT:
        case VALUE_PTR:
            if (v.pObj != nullptr) targets.push_back(v.pObj);
            // INT32_MIN marks a target already resolved to an object, so the switch below is
            // skipped.
            target = INT32_MIN;
            break;
        case VALUE_UNDEFINED:
            skip = true;
            break;
        // Numbers and strings become an instance number, resolved by the switch below.
        case VALUE_REAL: case VALUE_STRING: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_REF:
            target = INT32_RValue(&v);
            break;
        default:
            VXError("invalid with reference");
            skip = true;  // no target is defined: the block is skipped
            break;
        }
        FREE_RValue(&v);
    }
    if (!skip && target != INT32_MIN) {
        // -1 and -6 name self, -2 other, and -4 and -8 nothing; other numbers go to the
        // with-targets hook, which fills the list.
        switch (target) {
        case -1:
        case -6:
            if (savedSelf != nullptr) targets.push_back(savedSelf);
            break;
        case -2:
            if (savedOther != nullptr) targets.push_back(savedOther);
            break;
        case -4:
        case -8:
            break;
        case -5:
            VMError(exec, "Cannot use global in with statement");
            return sp;
        case -7:
            VMError(exec, "Cannot use local in with statement");
            return sp;
        default:
            if (g_withTargets != nullptr) g_withTargets(target, savedSelf, savedOther, targets);
            break;
        }
    }
    // With no target a single record is still pushed, so the stack holds a record for every
    // with-block, and control jumps to blockEnd.
    if (targets.empty()) {
        sp = WithRecord::PushSingle(sp, savedOther, savedSelf);
        VM_Jump(exec, blockEnd);
        return sp;
    }
    const bool swap = target == -2;
    if (targets.size() == 1) {
        sp = WithRecord::PushSingle(sp, savedOther, savedSelf);
        exec->pSelf = targets[0];
        exec->pOther = swap ? savedSelf : savedSelf;
        return sp;
    }
    // Two targets take 32 bytes: the second target in front of a single record. The first target
    // runs now, and DoPopEnv takes the second next.
    if (targets.size() == 2) {
        sp -= 32;
        Poke(sp, targets[1]);
        Poke<uint64_t>(sp + 8, 0);
        Poke(sp + 16, savedOther);
        Poke(sp + 24, savedSelf);
        exec->pSelf = targets[0];
        exec->pOther = savedSelf;
        return sp;
    }
    // More targets get a list of n pointers, with null at [0] and all targets but the last at
    // [1..n-1]. The cursor starts past the end, so the last target runs first and DoPopEnv steps
    // back to the null. Example: targets A, B, C give list {null, A, B}; C runs, then B, then A.
    const size_t n = targets.size();
    auto** list = static_cast<VXObjectBase**>(MemoryManager::Alloc(sizeof(VXObjectBase*) * n, __FILE__, __LINE__, true));
    list[0] = nullptr;
    for (size_t i = 0; i + 1 < n; ++i) list[i + 1] = targets[i];
    sp -= 40;
    Poke<int64_t>(sp, -1);
    Poke(sp + 8, list + n);
    Poke(sp + 16, list);
    Poke(sp + 24, savedOther);
    Poke(sp + 32, savedSelf);
    exec->pSelf = targets[n - 1];
    exec->pOther = savedSelf;
    return sp;
}

// The with-record at sp ends: its list freed, self and other restored; the new stack pointer.
uint8_t* VM_EndWithRecord(uint8_t* sp, VMExec* exec)
{
    // The first word tells the record kind: -1 a list, freed here; non-zero a pending second
    // target, skipped; zero a single record.
    const int64_t first = Peek<int64_t>(sp);
    if (first == -1) {
        MemoryManager::Free(Peek<VXObjectBase**>(sp + 16));
        exec->pOther = Peek<VXObjectBase*>(sp + 24);
        exec->pSelf = Peek<VXObjectBase*>(sp + 32);
        return sp + 40;
    }
    if (first != 0) sp += 8;
    exec->pOther = Peek<VXObjectBase*>(sp + 8);
    exec->pSelf = Peek<VXObjectBase*>(sp + 16);
    return sp + 24;
}

VM_HANDLER(DoPopEnv)
{
    // Type byte 0xF0 ends the block at once, whatever targets are left.
    if (((word >> 16) & 0xFF) == 0xF0) return VM_EndWithRecord(sp, exec);
    const int64_t first = Peek<int64_t>(sp);
    const int32_t body = BranchTarget(word, exec, data);
    if (first == -1) {
        // For a list record the cursor steps back one entry; a non-null target becomes self and
        // control returns to the body.
        auto** cursor = Peek<VXObjectBase**>(sp + 8) - 1;
        Poke(sp + 8, cursor);
        if (*cursor != nullptr) {
            exec->pSelf = *cursor;
            VM_Jump(exec, body);
            return sp;
        }
        return VM_EndWithRecord(sp, exec);
    }
    // A pending second target runs the body once more, and its word is dropped, leaving the single
    // record below.
    if (first != 0) {
        exec->pSelf = reinterpret_cast<VXObjectBase*>(first);
        VM_Jump(exec, body);
        return sp + 8;
    }
    return VM_EndWithRecord(sp, exec);
}

// ---------------------------------------------------------------------------------------------
// Break codes

uint8_t* DoBreak(uint32_t word, int code, uint8_t* sp, const uint8_t* data, VMExec* exec, bool backUp)
{
    (void)data;
    // code is the signed low 16 bits of the break word.
    switch (code) {
    case 0:
        return VM_BreakpointStop(word, sp, exec, backUp);
    case -1: {
        // -1 checks the index on top without popping it: it must lie from 0 through 31999.
        const int32_t index = Peek<int32_t>(sp);
        if (index < 0) VMError(exec, "Array index must be positive");
        else if (index > 31999) VMError(exec, "Array index must be < %d", 32000);
        return sp;
    }
    case -2: {
        // -2 pops an index and replaces the array entry below with its element. A pointer entry is
        // read through and not released; any other held value is released after the read.
        const int32_t index = PopInt(sp);
        RValue holder = PeekValue(sp);
        RValue* array = KIND_RValue(&holder) == VALUE_PTR ? static_cast<RValue*>(holder.ptr) : &holder;
        RValue out;
        SetUnset(&out);
        g_fIndexOutOfRange = false;
        const bool ok = array != nullptr && GET_RValue(&out, array, nullptr, index, false, false);
        if (KIND_RValue(&holder) != VALUE_PTR) FREE_RValue(&holder);
        if (!ok) {
            SetUndefined(&out);
            if (g_fIndexOutOfRange) VMError(exec, "Variable Index [%d] out of range [%d]", g_nIndexOutOfRange1, g_nIndexOutOfRange2);
            else VMError(exec, "Variable Index [%d] out of range [%d]", index, 0);
        }
        PokeValue(sp, out);
        return sp;
    }
    case -3: {
        // -3 pops the index and a pointer to the cell, stores the value under them at that index
        // with g_pArraySetContainer as container, then drops that value. The container is cleared
        // either way.
        const int32_t index = PopInt(sp);
        RValue cell = PopValue(sp);
        RValue value = PeekValue(sp);
        if (KIND_RValue(&cell) != VALUE_PTR || cell.ptr == nullptr) {
            VXError("Array setup incorrect");
        } else {
            g_fIndexOutOfRange = false;
            SET_RValue(static_cast<RValue*>(cell.ptr), &value, g_pArraySetContainer, index);
            if (g_fIndexOutOfRange) VMError(exec, "Variable Index [%d] out of range [%d]", g_nIndexOutOfRange1, g_nIndexOutOfRange2);
        }
        g_pArraySetContainer = nullptr;
        ReleaseEntry(sp);
        return sp + 16;
    }
    case -4: {
        // -4 turns the array entry into a pointer to the element at index, for a nested store. The
        // array grows to index+1 when shorter, and the element becomes an array when it is not
        // one. Example: index 5 on an array of length 3 sets length 6 first.
        const int32_t index = PopInt(sp);
        RValue holder = PeekValue(sp);
        RValue* cell = KIND_RValue(&holder) == VALUE_PTR ? static_cast<RValue*>(holder.ptr) : nullptr;
        RValue* arrayValue = cell != nullptr ? cell : &holder;
        if (KIND_RValue(arrayValue) != VALUE_ARRAY || arrayValue->pArray == nullptr) {
            VMError(exec, "variable is not an array");
            return sp;
        }
        RefDynamicArrayOfRValue* array = arrayValue->pArray;
        Array_SetOwner(array);
        if (index < 0) {
            VMError(exec, "Variable Index [%d] out of range [%d]", index, Array_GetLength(array));
            return sp;
        }
        if (index >= Array_GetLength(array)) Array_SetLength(array, index + 1);
        RValue* element = Array_GetEntry(array, index);
        if (KIND_RValue(element) != VALUE_ARRAY) {
            FREE_RValue(element);
            element->pArray = ARRAY_RefAlloc();
            element->flags = 0;
            element->kind = VALUE_ARRAY;
            Array_SetOwner(element->pArray);
        }
        // The outer array stays referenced through its own holder; the entry now names the cell.
        if (cell == nullptr) FREE_RValue(&holder);
        RValue pointer;
        pointer.ptr = element;
        pointer.flags = 0;
        pointer.kind = VALUE_PTR;
        PokeValue(sp, pointer);
        g_pArraySetContainer = nullptr;
        return sp;
    }
    case -5:
        // -5 sets the array owner from a popped int.
        g_CurrentArrayOwner = static_cast<int64_t>(PopInt(sp));
        return sp;
    case -6: {
        // -6 and -7 test and set slot 99999 of the code's statics: -6 pushes 1 once -7 has run for
        // that statics object.
        VXObjectBase* statics = exec->pCCode != nullptr ? exec->pCCode->GetStatic() : nullptr;
        const bool set = statics != nullptr && statics->InternalReadVXVar(99999) != nullptr;
        sp -= 4;
        Poke<int32_t>(sp, set ? 1 : 0);
        return sp;
    }
    case -7: {
        VXObjectBase* statics = exec->pCCode != nullptr ? exec->pCCode->GetStatic() : nullptr;
        if (statics != nullptr) *statics->InternalGetVXVar(99999) = RealRValue(1.0);
        return sp;
    }
    case -8:
        // -8 saves g_pArraySetContainer; -9 restores it and clears the saved copy.
        g_pSavedArraySetContainer = g_pArraySetContainer;
        return sp;
    case -9:
        g_pArraySetContainer = g_pSavedArraySetContainer;
        g_pSavedArraySetContainer = nullptr;
        return sp;
    case -10: {
        RValue v = PeekValue(sp);
        // -10 pushes 1 when the top value, left in place, is undefined or a null pointer.
        const bool nullish = KIND_RValue(&v) == VALUE_UNDEFINED || (KIND_RValue(&v) == VALUE_PTR && v.ptr == nullptr);
        sp -= 4;
        Poke<int32_t>(sp, nullish ? 1 : 0);
        return sp;
    }
    default:
        // Only the low 16 bits of the code appear in the message.
        VMError(exec, "Unhandled break instruction %08x", static_cast<unsigned>(code & 0xFFFF));
        return sp;
    }
}

// Handler for each of the 32 opcodes in opcode order; the last two entries both run DoPopNull.
const VMHandler g_instructions[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop, DoDup, DoConv,
    DoMul, DoDiv, DoRem, DoMod, DoAdd, DoSub, DoAnd, DoOr,
    DoXor, DoNeg, DoNot, DoShl, DoShr, DoSet, DoBranch, DoBranchTrue,
    DoBranchFalse, DoCall, DoPushEnv, DoPopEnv, DoRet, DoExit, DoPopNull, DoPopNull,
};
