#include "runner/hooks.h"

#include "ds/ds_pools.h"
#include "instance/instance.h"
#include "platform/error_raise.h"
#include "runner/run_state.h"
#include "script/arg_getters.h"
#include "script/builtin_variables.h"
#include "script/error.h"
#include "script/native_call.h"
#include "value/gc_collect.h"
#include "value/js_array.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/struct_convert.h"
#include "value/variable_names.h"

void Runner_InstallHooks()
{
    ErrorRaise_SetHandler(&Error_Show_Action);
    // The value floor's calls up: built-in variable names, the natives of method objects, the
    // argument reading of Array indices, instance ids, the data structures' held values, and
    // whether the game runs (disposal).
    Code_Variable_SetBuiltinTable({&Variable_BuiltIn_Find, &Variable_BuiltIn_Find_Name});
    MethodCall_SetNativeRunner(&Function_CallNative);
    JSArray_SetIndexReader(&VXGetInt32);
    StructConvert_SetInstanceIdReader(
        [](const VXObjectBase* instance) -> int { return static_cast<const CInstance*>(instance)->i_id; });
    GC_SetOutsideRootMarker(&DS_MarkAllForGC);
    ObjectBase_SetGameRunning([] { return Run_Running; });
}
