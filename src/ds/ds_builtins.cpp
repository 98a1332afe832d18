/*
 * Script built-ins over the data-structure pools: one sets the comparison precision, the other
 * tells whether a handle of a given kind names a live structure.
 */
#include "ds/ds_builtins.h"

#include "ds/ds_list.h"
#include "ds/ds_pools.h"
#include "ds/ds_priority.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "script/arg_getters.h"
#include "platform/error_raise.h"

// Leaves the result untouched.
void F_DsSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_SetPrecision(VXGetReal(args, 0));
}

void F_DsExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The pools are read under the data-structure lock, so another thread cannot change them
    // during the check.
    DS_AutoMutex lock;
    FREE_RValue(&result);
    // The result is reset to the real 0 before anything is checked, so every path returns a
    // number.
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    const int handle = VXGetInt32(args, 0);
    const int kind = VXGetInt32(args, 1);
    bool exists = false;
    using namespace Function_Data_Structures;
    // Each kind checks the handle against its own pool and count; a handle valid in one pool says
    // nothing of another.
    switch (kind) {
    case DS_KIND_MAP: exists = DS_ValidHandle(themaps, mapnumb, handle); break;
    case DS_KIND_LIST: exists = DS_ValidHandle(thelists, listnumb, handle); break;
    case DS_KIND_STACK: exists = DS_ValidHandle(thestacks, stacknumb, handle); break;
    case DS_KIND_QUEUE: exists = DS_ValidHandle(thequeues, queuenumb, handle); break;
    case DS_KIND_GRID: exists = DS_ValidHandle(thegrids, gridnumb, handle); break;
    case DS_KIND_PRIORITY: exists = DS_ValidHandle(theprio, prionumb, handle); break;
    // An unknown kind reports 0 rather than raising an error.
    default: break;
    }
    result.val = exists ? 1.0 : 0.0;
}
