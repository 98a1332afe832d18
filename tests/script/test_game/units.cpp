// The test game's compiled units: each pushes its stack-trace frame, makes self the array owner,
// keeps its locals as values on its own stack and reaches every built-in and script through the
// id word of a link record.
#include "script/function_table.h"
#include "script/test_game/test_game.h"
#include "value/ref_string.h"

class CInstance;

namespace testgame {
// Name link records start at -1 and take their real ids from binding. ResetLinkRecords puts -1
// back.
LinkRecord g_VAR_score = {"score", -1};
LinkRecord g_FUNC_test_record = {"test_record", -1};
LinkRecord g_FUNC_test_add = {"test_add", -1};
LinkRecord g_FUNC_script_execute = {"script_execute", -1};
LinkRecord g_FUNC_test_nested = {"test_nested", -1};
LinkRecord g_FUNC_qsl_Script_sc_sum = {"qsl_Script_sc_sum", -1};
LinkRecord g_FUNC_qsl_Script_sc_fail = {"qsl_Script_sc_fail", -1};
LinkRecord g_FUNC_no_such_function = {"no_such_function", -1};

// Script link records hold 100000 plus their Unit index, so kObjectOther (7) has 100007.
// ResetLinkRecords restores exactly these values.
LinkRecord g_Script_qsl_GlobalScript_sc_sum = {"qsl_GlobalScript_sc_sum", 100000};
LinkRecord g_Script_qsl_Script_sc_sum = {"qsl_Script_sc_sum", 100001};
LinkRecord g_Script_qsl_Script_sc_fail = {"qsl_Script_sc_fail", 100002};
LinkRecord g_Script_qsl_Room_rTest_Create = {"qsl_Room_rTest_Create", 100003};
LinkRecord g_Script_qsl_Object_oTest_Create_0 = {"qsl_Object_oTest_Create_0", 100004};
LinkRecord g_Script_qsl_Object_oTest_Step_0 = {"qsl_Object_oTest_Step_0", 100005};
LinkRecord g_Script_qsl_Object_oTest_Draw_64 = {"qsl_Object_oTest_Draw_64", 100006};
LinkRecord g_Script_qsl_Object_oTest_Other_10 = {"qsl_Object_oTest_Other_10", 100007};
}  // namespace testgame

using namespace testgame;

namespace {
// Numeric constants.
VXRValue gs_real2(2.0);
// Units copy these constants into their argument slots instead of building new values for each
// call.
VXRValue gs_real3(3.0);
// Text constants, made once at process start without copying the literal.
VXRValue gs_text_room;
VXRValue gs_text_bind;
VXRValue gs_text_abc;
VXRValue gs_text_direct;
// The constructor runs during static initialization, so the text values are set before any unit
// can run.
struct TextConstants {
    TextConstants()
    {
        VXConstString(&gs_text_room, "room");
        VXConstString(&gs_text_bind, "bind sc_sum");
        VXConstString(&gs_text_abc, "abc");
        VXConstString(&gs_text_direct, "direct");
    }
} gs_textConstants;

// Frees whatever the slot held, then marks it undefined, so a reused return or result slot neither
// leaks nor carries an old value.
void ResetResult(VXRValue& v)
{
    FREE_RValue(&v);
    SetUndefined(&v);
}
}  // namespace

// Binds nothing: the game reaches its scripts through script_execute, so the binder only records
// that it ran in script form.
VXRValue& qsl_GlobalScript_sc_sum(CInstance* self, CInstance* other, VXRValue& __result, int, VXRValue**)
{
    // The frame is pushed when constructed and popped when the function returns. Each unit sets
    // line before a call, so test_record reports the current line.
    SVXStackTrace __trace("qsl_GlobalScript_sc_sum");
    VXC_SetArrayOwner(self);
    VXRValue __ret1;
    VXRValue __arg1;
    // Clears the caller's result slot on entry so that the binder returns undefined.
    ResetResult(__result);
    __trace.line = 1;
    ResetResult(__ret1);
    __arg1 = gs_text_bind;
    VXRValue* __args1[] = {&__arg1};
    VXQSL_CallLegacyFunction(self, other, __ret1, 1, g_FUNC_test_record.id, __args1);
    return __result;
}

VXRValue& qsl_Script_sc_sum(CInstance* self, CInstance* other, VXRValue& __result, int argc, VXRValue** args)
{
    SVXStackTrace __trace("qsl_Script_sc_sum");
    VXC_SetArrayOwner(self);
    VXRValue __total;
    VXRValue __ret1;
    VXRValue __arg1;
    ResetResult(__result);
    __trace.line = 2;
    // The arguments are summed into __total with +=. For script_execute(sc_sum, 2, 3), argc is 2
    // and the total is 5.
    __total = 0.0;
    __trace.line = 3;
    for (int k = 0; k < argc; ++k) __total += *args[k];
    __trace.line = 4;
    ResetResult(__ret1);
    // test_record receives the argument count, not the total.
    __arg1 = static_cast<double>(argc);
    VXRValue* __args1[] = {&__arg1};
    VXQSL_CallLegacyFunction(self, other, __ret1, 1, g_FUNC_test_record.id, __args1);
    __trace.line = 5;
    __result = __total;
    return __result;
}

VXRValue& qsl_Script_sc_fail(CInstance* self, CInstance* other, VXRValue& __result, int, VXRValue**)
{
    SVXStackTrace __trace("qsl_Script_sc_fail");
    VXC_SetArrayOwner(self);
    VXRValue __ret1;
    VXRValue __arg1;
    VXRValue __arg2;
    ResetResult(__result);
    __trace.line = 3;
    ResetResult(__ret1);
    // Passes the text "abc" and 2 to test_add. The script returns whatever test_add left in
    // __ret1.
    __arg1 = gs_text_abc;
    __arg2 = gs_real2;
    VXRValue* __args1[] = {&__arg1, &__arg2};
    VXQSL_CallLegacyFunction(self, other, __ret1, 2, g_FUNC_test_add.id, __args1);
    __trace.line = 4;
    __result = __ret1;
    return __result;
}

void qsl_Room_rTest_Create(CInstance* self, CInstance* other)
{
    SVXStackTrace __trace("qsl_Room_rTest_Create");
    VXC_SetArrayOwner(self);
    VXRValue __ret1;
    VXRValue __arg1;
    __trace.line = 1;
    ResetResult(__ret1);
    __arg1 = gs_text_room;
    VXRValue* __args1[] = {&__arg1};
    VXQSL_CallLegacyFunction(self, other, __ret1, 1, g_FUNC_test_record.id, __args1);
}

void qsl_Object_oTest_Create_0(CInstance* self, CInstance* other)
{
    SVXStackTrace __trace("qsl_Object_oTest_Create_0");
    VXC_SetArrayOwner(self);
    VXRValue __ret1;
    VXRValue __ret2;
    VXRValue __arg1;
    VXRValue __arg2;
    VXRValue __arg3;
    VXRValue __arg4;
    __trace.line = 1;
    ResetResult(__ret1);
    // sc_sum's bound id is passed as a real first argument, which script_execute reads back as an
    // int and strips off.
    __arg1 = static_cast<double>(g_FUNC_qsl_Script_sc_sum.id);
    __arg2 = gs_real2;
    __arg3 = gs_real3;
    VXRValue* __args1[] = {&__arg1, &__arg2, &__arg3};
    VXQSL_CallLegacyFunction(self, other, __ret1, 3, g_FUNC_script_execute.id, __args1);
    __trace.line = 2;
    ResetResult(__ret2);
    // Hands sc_sum's result through script_execute to test_record, so the record shows the total.
    __arg4 = __ret1;
    VXRValue* __args2[] = {&__arg4};
    VXQSL_CallLegacyFunction(self, other, __ret2, 1, g_FUNC_test_record.id, __args2);
}

void qsl_Object_oTest_Step_0(CInstance* self, CInstance* other)
{
    SVXStackTrace __trace("qsl_Object_oTest_Step_0");
    VXC_SetArrayOwner(self);
    VXRValue __ret1;
    VXRValue __arg1;
    __trace.line = 7;
    ResetResult(__ret1);
    __arg1 = static_cast<double>(g_FUNC_qsl_Script_sc_fail.id);
    VXRValue* __args1[] = {&__arg1};
    VXQSL_CallLegacyFunction(self, other, __ret1, 1, g_FUNC_script_execute.id, __args1);
}

void qsl_Object_oTest_Draw_64(CInstance* self, CInstance*)
{
    // Sets the array owner but pushes no frame, so while it runs the trace still shows its caller.
    VXC_SetArrayOwner(self);
}

void qsl_Object_oTest_Other_10(CInstance* self, CInstance* other)
{
    SVXStackTrace __trace("qsl_Object_oTest_Other_10");
    VXC_SetArrayOwner(self);
    VXRValue __ret1;
    VXRValue __ret2;
    VXRValue __ret3;
    VXRValue __arg1;
    VXRValue __arg2;
    VXRValue __arg3;
    __trace.line = 1;
    ResetResult(__ret1);
    VXQSL_CallLegacyFunction(self, other, __ret1, 0, g_FUNC_test_nested.id, nullptr);
    __trace.line = 2;
    ResetResult(__ret2);
    __arg1 = __ret1;
    VXRValue* __args1[] = {&__arg1};
    VXQSL_CallLegacyFunction(self, other, __ret2, 1, g_FUNC_test_record.id, __args1);
    __trace.line = 3;
    ResetResult(__ret3);
    // Passing test_record's own id makes script_execute take its built-in branch and call
    // test_record directly with "direct".
    __arg2 = static_cast<double>(g_FUNC_test_record.id);
    __arg3 = gs_text_direct;
    VXRValue* __args2[] = {&__arg2, &__arg3};
    VXQSL_CallLegacyFunction(self, other, __ret3, 2, g_FUNC_script_execute.id, __args2);
}

namespace {
// Both lists end in nullptr, which ResetLinkRecords and the binding walk depend on.
SCompiledSymbol* g_Vars[] = {&g_VAR_score, nullptr};
SCompiledSymbol* g_Funcs[] = {&g_FUNC_test_record, &g_FUNC_test_add, &g_FUNC_script_execute, &g_FUNC_test_nested,
                              &g_FUNC_qsl_Script_sc_sum, &g_FUNC_qsl_Script_sc_fail, &g_FUNC_no_such_function,
                              nullptr};

// Indexed by Unit. Each entry gives the unit's name, its function through the script or event
// member of the union, and its script link record.
SCompiledFunction g_QSLFuncs[kUnitCount] = {
    {"qsl_GlobalScript_sc_sum", {.script = qsl_GlobalScript_sc_sum}, &g_Script_qsl_GlobalScript_sc_sum},
    {"qsl_Script_sc_sum", {.script = qsl_Script_sc_sum}, &g_Script_qsl_Script_sc_sum},
    {"qsl_Script_sc_fail", {.script = qsl_Script_sc_fail}, &g_Script_qsl_Script_sc_fail},
    {"qsl_Room_rTest_Create", {.event = qsl_Room_rTest_Create}, &g_Script_qsl_Room_rTest_Create},
    {"qsl_Object_oTest_Create_0", {.event = qsl_Object_oTest_Create_0}, &g_Script_qsl_Object_oTest_Create_0},
    {"qsl_Object_oTest_Step_0", {.event = qsl_Object_oTest_Step_0}, &g_Script_qsl_Object_oTest_Step_0},
    {"qsl_Object_oTest_Draw_64", {.event = qsl_Object_oTest_Draw_64}, &g_Script_qsl_Object_oTest_Draw_64},
    {"qsl_Object_oTest_Other_10", {.event = qsl_Object_oTest_Other_10}, &g_Script_qsl_Object_oTest_Other_10},
};
}  // namespace

// Declares no wad and one global and one instance variable. ppStackTraceTop is pointed at the list
// the units push their frames onto.
void InitLLVM(SLLVMVars* vars)
{
    vars->pWad = nullptr;
    vars->nWadFileLength = 0;
    vars->nGlobalVariables = 1;
    vars->nInstanceVariables = 1;
    vars->nCodeEntries = kUnitCount;
    vars->ppVars = g_Vars;
    vars->ppFuncs = g_Funcs;
    vars->pFunctions = g_QSLFuncs;
    vars->ppStackTraceTop = &SVXStackTrace::s_pStart;
}

namespace testgame {
void ResetLinkRecords()
{
    // Walks each list up to its nullptr and sets every name record back to -1.
    for (SCompiledSymbol** p = g_Vars; *p; ++p) (*p)->id = -1;
    for (SCompiledSymbol** p = g_Funcs; *p; ++p) (*p)->id = -1;
    // Gives each unit's script record 100000 plus its index, matching the static initializers.
    for (int i = 0; i < kUnitCount; ++i) g_QSLFuncs[i].pSymbol->id = 100000 + i;
}
}  // namespace testgame
