// Static structs: each script's (and code entry's) static variables, the prototype of the structs
// its constructor makes; the method objects of compiled functions, which take them; constructor
// names.
#pragma once

#include "value/rvalue.h"

class CInstance;
class VXObjectBase;
class VXRValue;
using PFUNC_VXC_SCRIPT = VXRValue& (*)(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);

// The static struct of script id (100000 up), made on first use; null below 100000 and for an
// index with no script or code entry. Answers are cached, null included.
VXObjectBase* VXQSL_GetStaticObject(int functionId);
VXObjectBase* VXQSL_GetStaticObject(CInstance* obj);
void VXQSL_SetStaticObject(CInstance* obj, CInstance* s);
// childStatic inherits from parentStatic; self takes childStatic as prototype.
void VXQSL_CopyStatic(CInstance* self, VXObjectBase* childStatic, VXObjectBase* parentStatic);
// "@@CopyStatic@@"(scriptId): self's prototype inherits from that script's static struct.
void F_CopyStatic(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The first constructor to name a struct keeps the name.
void VXQSL_SetObjectConstructorName(CInstance* self, const char* name);

// The method object of a compiled game function, for function literals and method values: v
// becomes a new method object for fn, bound to self when self is not null. With a script record
// for fn, the method is a constructor when the record says so and takes the script's static
// struct (made on first use), which is returned; without one the result is null.
VXObjectBase* VXSetScriptRef(RValue* v, PFUNC_VXC_SCRIPT fn, VXObjectBase* self);
